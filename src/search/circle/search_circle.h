// The class-based circle search (searchAlg::Circle).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <opencv2/core.hpp>

#include "core/settings_records.h"
#include "platform/sync.h"
#include "search/circle/circle_angle.h"
#include "search/circle/circle_finders.h"
#include "search/search_common.h"

// Finds the one dominant circular object with one of four circle finders and, with
// CoinSearchAngle, its turn against the circular template. Results live in sizeOfArray and
// Data: at most one record, centre and radius in pixels.
class SearchCircle : public SearchCommon {
 public:
  SearchCircle(cv::Mat Template, SearchCoinSettings settings);
  ~SearchCircle() override;

  // The single-image search with the optional angle detection.
  void Search(cv::Mat Image) override;
  // Three frames of the stream, the mean of the circles found in them.
  void Search() override;
  // Draws the last results in red; never waits for a running search.
  int Draw(cv::Mat& Image) override;
  void UpdateConfig() override;
  int GetAlgorithmID() override;
  int ShowSearch(cv::Mat& Image) override;
  void printInfo() override;
  void makeOldStyle() override;
  void useGPU(bool enable) override;

  // Finds one circle in the scene and publishes it into count and records under resultsLock.
  void CircleSearcher(cv::Mat scene, double expectedRadius, size_t& count,
                      _COINSEARCHDATA*& records);
  // The angle detection against Template; may move the centre. False without a template, or
  // when the object's square lies wholly outside the image (nothing written then).
  bool CircleAngleMatchTemplate(cv::Mat Image, double& X, double& Y, double R, double& Angle,
                                double& Quality);
  void SearchAngleFast(cv::Mat image, cv::Mat templ, double& Angle, double& Quality);
  void SearchAngleCoordinate(cv::Mat image, cv::Mat templ, int& shiftX, int& shiftY, double& Angle,
                             double& Quality);
  void SearchAngleBig(cv::Mat image, cv::Mat templ, int& shiftX, int& shiftY, double& Angle,
                      double& Quality);

  // Guards sizeOfArray, Data and oldStyleData.
  velk::platform::CriticalSection resultsLock;
  // Drawing copy of the results (frame pass only).
  size_t drawCount = 0;
  _COINSEARCHDATA* drawData;
  // Template and settings are replaced by UpdateConfig under configMutex_.
  cv::Mat Template;
  cv::Mat image;  // clone of the last stream frame handed to the worker
  SearchCoinSettings settings;
  std::atomic<bool> isSearching{false};

 private:
  SearchCoinSettings settingsCopy();
  // The angle detection on image for the first record, written back under resultsLock.
  void detectAngle(const cv::Mat& image);

  std::mutex configMutex_;
};

// Where the three-frame search takes its frames: a new copy of the drawn frame (FrameC) by
// default; tests script it. An empty function restores the default.
void setCircleFrameSource(std::function<cv::Mat()> source);
// The next frame of the circle searches from that source: an empty image when there is none.
cv::Mat circleFrame();
