// The class-based template search (searchAlg::Templates).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <vector>

#include "platform/sync.h"
#include "search/search_common.h"

// The rotated templates and masks of one template and angle settings, made once and shared by
// the searches that use the same ones.
struct RotatedSet {
  struct Angle {
    double a;
    long k;         // the sweep's counter at this angle
    bool prepared;  // false: the rotation failed and the angle is skipped
    cv::Mat templ, mask;
  };
  cv::Mat source;
  int method;
  double range, step;
  std::vector<Angle> angles;

  static std::shared_ptr<const RotatedSet> make(const cv::Mat& templ, int method, double range,
                                                double step);
  bool fits(const cv::Mat& templ, int method, double range, double step) const;
};

// Finds up to Maximum_count copies of the template, each with position, angle and quality.
// Results go to sizeOfArray and oldStyleData under resultsLock (Data stays empty).
class SearchTemplates : public SearchCommon {
 public:
  SearchTemplates(cv::Mat Template, size_t Maximum_count, int match_algorithm, double MaxAngle,
                  double AngleStep, int quality);
  ~SearchTemplates() override;

  void Search(cv::Mat Image) override;
  void Search() override;
  int Draw(cv::Mat& Image) override;
  void UpdateConfig() override;
  int GetAlgorithmID() override;
  int ShowSearch(cv::Mat& Image) override;
  void printInfo() override;
  void makeOldStyle() override;
  void useGPU(bool enable) override;

  // Guards sizeOfArray and oldStyleData between the search and Draw.
  velk::platform::CriticalSection resultsLock;
  size_t drawCount = 0;
  _MYSEARCHDATA* drawData;  // the snapshot Draw draws
  cv::Mat Template;
  cv::Mat image;  // clone of the last stream frame handed to the worker
  size_t Maximum_count;
  int32_t match_algorithm;
  int32_t quality;
  double MaxAngle;
  double AngleStep;
  std::atomic<bool> isSearching{false};
  int32_t algorithmID = 0;

 protected:
  // The template and parameters a sweep works on, taken when it starts; UpdateConfig may run
  // on the host's thread meanwhile.
  struct Config {
    cv::Mat Template;
    size_t Maximum_count;
    int32_t match_algorithm;
    int32_t quality;
    double MaxAngle;
    double AngleStep;
  };
  Config config();
  // The rotated set of the sweep's template and settings, made when they changed.
  std::shared_ptr<const RotatedSet> rotatedSet(const Config& c);
  // Replaces the results with `count` records (taken over) under resultsLock.
  void publish(_MYSEARCHDATA* records, size_t count);

  std::mutex configMutex_;
  std::shared_ptr<const RotatedSet> rotated_;  // guarded by configMutex_
};
