// The older template-matching generation: free functions over process-wide state.
#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

#include "api/velk_search.h"

// Duplicate distance of the older searches: the smaller side of the template last loaded.
extern std::atomic<float> maxDistanse;
// "ErrorSize\n" has been printed (once per process).
extern std::atomic<bool> WarningSize;

// What an older template search reads of the settings and the data folder, taken once when
// it starts: the stream worker works with those of the frame that started it.
struct OlderSweepSettings {
  int32_t SearchCount;
  float TMatchAngleMax;
  float TMatchAngleStep;
  int32_t QualityFrame;
  int32_t TemplateQuality;
  std::string dataFolder;

  static OlderSweepSettings current();
};

// The older stream worker: whether it runs, what it searches with, what it found.
extern std::atomic<bool> isSearchNow;
extern cv::Mat ImageForSearchTemp;
extern cv::Mat TemplateForSearchTemp;
extern int32_t Match_Method;
extern double Quality_param;
extern bool FeaturesSearchOn;
extern std::string Detector;
extern std::string Decscriptor;
extern std::string Match_Type;
extern OlderSweepSettings WorkerSettings;
extern _MYSEARCHDATA* FoundPoints;
extern int32_t ObjectValue;
// The stream's drawing snapshot of the published results (frame pass only).
extern _MYSEARCHDATA* PointsToDraw;
extern int32_t ObjectToDraw;
// Identifier of the last worker thread.
extern std::atomic<uint32_t> Lp733;

// Template = "Template.jpg" under PathToFile as 8-bit grey (a zero 50 x 50 image when it is
// missing), TemplateQuality from "Template.yml", then the prepared data of the older searches:
// the rotated set in "TemplateVars" for method 3, or the template keypoints with the feature
// search on. Catches its own failures and prints them.
void loadTemple(cv::Mat& Template, std::string PathToFile, std::string Detect_tyoe,
                std::string Decs_tyoe);

// Rotated template search on a host image, both end angles included; appends to Searchpoints
// and sizeOfArray.
void SearchAndDrawBig(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                      int& sizeOfArray, _MYSEARCHDATA*& Searchpoints);
// The same for an image file and the stream worker, recording neither end angle; returns the
// scene in colour, undrawn.
cv::Mat SearchAndDraw(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                      int& sizeOfArray, _MYSEARCHDATA*& Searchpoints);
cv::Mat SearchAndDraw(const OlderSweepSettings& settings, cv::Mat Scene, cv::Mat Temple,
                      int match_method, double level, int& sizeOfArray,
                      _MYSEARCHDATA*& Searchpoints);
// The older stream worker's body; the argument is not read. Always answers 0.
uint32_t ImageSearch(void* param);
