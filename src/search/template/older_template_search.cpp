// The older generation's template searches: the rotated set read from "TemplateVars" angle by
// angle for method 3, the unrotated template for every other method.
#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "search/search.h"
#include "search/template/older_search.h"
#include "search/template/rotated_match.h"
#include "search/template/rotation_angles.h"
#include "search/template/template_vars.h"

std::atomic<bool> WarningSize{false};

namespace {

// A template taken at another frame quality has another scale than the scene: no search.
bool frameQualityMatchesTemplate(const OlderSweepSettings& settings) {
  if (settings.QualityFrame == settings.TemplateQuality) return true;
  if (!WarningSize.exchange(true)) {
    std::printf("ErrorSize\n");
    std::fflush(stdout);
  }
  return false;
}

double rotatedQuality(int, double v) { return v * 100; }

// Methods 2 and 4 have no percent of their own: every peak rates 100.
double plainQuality(int method, double v) {
  if (method == cv::TM_SQDIFF_NORMED) return (1 - v) * 100;
  if (method == cv::TM_CCOEFF_NORMED) return v * 100;
  return 100;
}

bool fitsInto(const cv::Mat& templ, const cv::Mat& scene) {
  return !templ.empty() && templ.cols <= scene.cols && templ.rows <= scene.rows;
}

// Both searches; the host-image one records every angle of the range, the image-file one
// drops both end angles.
void sweep(const OlderSweepSettings& settings, const cv::Mat& sceneIn, const cv::Mat& Temple,
           int method, double level, bool everyAngle, std::vector<_MYSEARCHDATA>& found) {
  if (!frameQualityMatchesTemplate(settings)) return;
  if (sceneIn.empty() || Temple.empty()) return;
  const size_t count = static_cast<size_t>(std::max(settings.SearchCount, 0));
  const float distance = maxDistanse;
  cv::Mat scene = sceneIn.clone();
  if (scene.channels() == 3) cv::cvtColor(scene, scene, cv::COLOR_BGR2GRAY);

  if (method != cv::TM_CCORR_NORMED) {
    cv::Mat templ = Temple.clone();
    if (!fitsInto(templ, scene)) return;
    const PeakRule rule{method,  method == cv::TM_SQDIFF_NORMED, level, count, plainQuality, true,
                        distance};
    collectPeaks(scene, templ, cv::Mat(), 0, rule, found);
    return;
  }

  const float range = settings.TMatchAngleMax;
  const bool noRotation = range == 0;
  const PeakRule rule{method, false, level, count, rotatedQuality, true, distance};
  RotationAngles angles(range, settings.TMatchAngleStep, everyAngle);
  std::vector<float> sweepAngles;
  for (float a; angles.next(a);) {
    // The image-file search records nothing at its first angle, except for a range of 0,
    // whose single angle it would otherwise never record.
    if (!everyAngle && a <= angles.min() && !noRotation) continue;
    sweepAngles.push_back(a);
  }
  // Each angle reads its own pair of files, so the reads run in parallel with the matches.
  sweepInParallel(
      scene, sweepAngles.size(),
      [&](size_t i, AngleMatch& match) {
        const float a = sweepAngles[i];
        if (a == 0 || noRotation)
          match.templ = Temple.clone();
        else if (!readRotatedPair(settings.dataFolder, a, match.templ, match.mask))
          return false;
        if (!fitsInto(match.templ, scene)) return false;
        match.recordedAngle = a == 0 ? 0.0 : -a;
        return true;
      },
      rule, found);
}

// Runs the sweep on the caller's records: they take part in the merging, and the array is
// replaced only when it has to grow.
void searchInto(const OlderSweepSettings& settings, const cv::Mat& scene, const cv::Mat& Temple,
                int method, double level, bool everyAngle, int& sizeOfArray,
                _MYSEARCHDATA*& Searchpoints) {
  std::vector<_MYSEARCHDATA> found;
  if (sizeOfArray > 0 && Searchpoints) found.assign(Searchpoints, Searchpoints + sizeOfArray);
  const size_t before = found.size();
  sweep(settings, scene, Temple, method, level, everyAngle, found);
  if (found.size() == before) {
    std::copy(found.begin(), found.end(), Searchpoints);
    return;
  }
  auto* records = new _MYSEARCHDATA[found.size()];
  std::copy(found.begin(), found.end(), records);
  delete[] Searchpoints;
  Searchpoints = records;
  sizeOfArray = static_cast<int>(found.size());
}

}  // namespace

OlderSweepSettings OlderSweepSettings::current() {
  return {searchSetting.SearchCount,  searchSetting.TMatchAngleMax,  searchSetting.TMatchAngleStep,
          searchSetting.QualityFrame, searchSetting.TemplateQuality, PathToSaveFiles};
}

void SearchAndDrawBig(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                      int& sizeOfArray, _MYSEARCHDATA*& Searchpoints) {
  std::printf("Start TemplateMatching (Old)\n");
  std::printf(
      "Scene[%dx%d], Template [%dx%d], MatchAlg[%d], Quality[%d], MaxCount[%d], "
      "AngleStep[%f],AngleRange[%f] \n",
      Scene.cols, Scene.rows, Temple.cols, Temple.rows, searchSetting.Match_method,
      searchSetting.SearchLevel, searchSetting.SearchCount,
      static_cast<double>(searchSetting.TMatchAngleStep),
      static_cast<double>(searchSetting.TMatchAngleMax));
  std::fflush(stdout);
  searchInto(OlderSweepSettings::current(), Scene, Temple, match_method, level, true, sizeOfArray,
             Searchpoints);
}

cv::Mat SearchAndDraw(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                      int& sizeOfArray, _MYSEARCHDATA*& Searchpoints) {
  return SearchAndDraw(OlderSweepSettings::current(), Scene, Temple, match_method, level,
                       sizeOfArray, Searchpoints);
}

cv::Mat SearchAndDraw(const OlderSweepSettings& settings, cv::Mat Scene, cv::Mat Temple,
                      int match_method, double level, int& sizeOfArray,
                      _MYSEARCHDATA*& Searchpoints) {
  searchInto(settings, Scene, Temple, match_method, level, false, sizeOfArray, Searchpoints);
  cv::Mat result = Scene.clone();
  if (!result.empty() && result.channels() == 1) cv::cvtColor(result, result, cv::COLOR_GRAY2BGR);
  return result;
}
