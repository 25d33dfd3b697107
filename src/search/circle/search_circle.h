// The class-based circle search (searchAlg::Circle).
#pragma once

#include <atomic>
#include <mutex>
#include <opencv2/core.hpp>

#include "core/settings_records.h"
#include "platform/sync.h"
#include "search/search_common.h"

// Results live in sizeOfArray and Data (with the radius). Until the circle subsystem lands it
// finds nothing.
class SearchCircle : public SearchCommon {
 public:
  SearchCircle(cv::Mat Template, SearchCoinSettings settings);
  ~SearchCircle() override;

  // Searches the given image (the stream worker passes its frame clone).
  void Search(cv::Mat Image) override;
  // Takes its own frames and searches them.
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
  void publishNothing();

  std::mutex configMutex_;  // the template and the settings copy
  cv::Mat template_;
  SearchCoinSettings settings_;
};
