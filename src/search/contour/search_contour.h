// The class-based contour search (searchAlg::Contour).
#pragma once

#include <atomic>
#include <opencv2/core.hpp>
#include <vector>

#include "core/settings_records.h"
#include "platform/sync.h"
#include "search/contour/contour_steps.h"
#include "search/search_common.h"

// Finds outer contours after a threshold and morphology chain, keeps those whose shape matches
// the template contour (millimetres, scaled by Correlation_mm_px) and reports their centres in
// pixels and their turn against the template. Results live in sizeOfArray and Data (R = 0,
// Quality = 0), largest perimeter first.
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

  // The search of one image; publishes into the given count, records and contour lists under
  // resultsLock. Always 0.
  int ContourSearchPosition(const cv::Mat& Image, size_t& count, _COINSEARCHDATA*& records,
                            ContourList& allContours, ContourList& goodContours);
  // The pre-processing chain and the outer contours; changes the grey image in place.
  ContourList ContourSearch(cv::Mat& Image);
  // Perimeter window and shape distance against the template.
  bool compareContoursWithTemplate(ContourPoints contour, double maxDistance);
  // Turns a record by 180 degrees where the search template fits better that way.
  void ExtraSearchAngleTemplate(cv::Mat& grey, cv::Mat templ, size_t& count,
                                _COINSEARCHDATA*& records);

  // Guards sizeOfArray, Data, oldStyleData, GoodContours and AllContours.
  velk::platform::CriticalSection resultsLock;
  // Guards TemplateContour, templatePerimeter and Params.
  velk::platform::CriticalSection templateLock;
  // Drawing copies of the results (frame pass only).
  size_t drawCount = 0;
  _COINSEARCHDATA* drawData;
  std::vector<cv::Point2f> TemplateContour;
  double templatePerimeter = 0;
  SearchContourSetting Params;
  ContourList GoodContours;
  ContourList AllContours;
  ContourList drawGoodContours;
  ContourList drawAllContours;
  cv::Mat image;  // clone of the stream frame handed to the worker
  std::atomic<bool> isSearching{false};

 private:
  SearchContourSetting settingsCopy();
};

// Sort order of the contour searches: true when a has the strictly greater closed perimeter.
bool compareContourPerimetr(ContourPoints a, ContourPoints b);
