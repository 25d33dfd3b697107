// The class-based contour search (searchAlg::Contour).
#pragma once

#include <atomic>
#include <mutex>
#include <opencv2/core.hpp>
#include <vector>

#include "core/settings_records.h"
#include "platform/sync.h"
#include "search/search_common.h"

// Results live in sizeOfArray and Data (R = 0). Until the contour subsystem lands it finds
// nothing.
class SearchContour : public SearchCommon {
 public:
  SearchContour(std::vector<cv::Point2f> TemplateContour, SearchContourSetting Params);
  ~SearchContour() override;

  void Search(cv::Mat Image) override;
  void Search() override;
  int Draw(cv::Mat& Image) override;
  void UpdateConfig() override;
  int GetAlgorithmID() override;
  int ShowSearch(cv::Mat& Image) override;
  void printInfo() override;
  void makeOldStyle() override;
  void useGPU(bool enable) override;

  // Guards sizeOfArray, Data and oldStyleData.
  velk::platform::CriticalSection resultsLock;
  std::atomic<bool> isSearching{false};
  cv::Mat image;  // clone of the last stream frame handed to the worker

 private:
  std::mutex templateMutex_;  // the template contour and the settings copy
  std::vector<cv::Point2f> templateContour_;
  SearchContourSetting params_;
};
