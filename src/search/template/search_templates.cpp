// The class-based template search: the template rotated step by step through the angle range,
// each rotation matched with a mask of its valid pixels.
#include "search/template/search_templates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "search/search.h"
#include "search/template/found_object_drawing.h"
#include "search/template/rotated_match.h"

namespace {

struct Sweep {
  const cv::Mat& scene;
  const cv::Mat& templ;
  int method;
  double level;
  size_t maxCount;
  double step;
  double range;
};

// Method 1 rates the distance from a perfect match; the unnormalised methods can leave 0..100,
// where a percent means nothing, so they are held inside it.
double sweepQuality(int method, double v) {
  double q = method == cv::TM_SQDIFF_NORMED ? (1 - v) * 100 : v * 100;
  if (method == cv::TM_CCORR || method == cv::TM_CCOEFF) q = std::clamp(q, 0.0, 100.0);
  return q;
}

std::vector<_MYSEARCHDATA> sweep(const Sweep& sw) {
  std::vector<_MYSEARCHDATA> found;
  const float minSide = static_cast<float>(std::min(sw.templ.cols, sw.templ.rows));
  cv::Mat scene = sw.scene;
  if (scene.channels() == 3) cv::cvtColor(scene, scene, cv::COLOR_BGR2GRAY);
  const bool lowest = sw.method == cv::TM_SQDIFF || sw.method == cv::TM_SQDIFF_NORMED;
  double start = -sw.range, end = sw.range, a;
  // A step that is not positive would never reach the end: only the unrotated template.
  if (sw.method == cv::TM_CCOEFF_NORMED || !(sw.step > 0)) {
    start = end = a = 0;
  } else {
    a = std::trunc(-sw.range / sw.step) * sw.step;
  }
  for (long k = 1; a <= end; a = start + k * sw.step, ++k) {
    cv::Mat rotated, mask;
    if (!rotatedTemplate(sw.templ, a, rotated, mask)) continue;
    if (rotated.cols > scene.cols || rotated.rows > scene.rows) continue;
    // Near candidates merge from the second angle on.
    const PeakRule rule{sw.method, lowest, sw.level, sw.maxCount, sweepQuality, k > 1, minSide};
    collectPeaks(scene, rotated, mask, -a, rule, found);
    if (start == end) break;
  }
  return found;
}

}  // namespace

SearchTemplates::SearchTemplates(cv::Mat Template, size_t Maximum_count, int match_algorithm,
                                 double MaxAngle, double AngleStep, int quality)
    : drawData(new _MYSEARCHDATA[0]),
      Template(Template),
      Maximum_count(Maximum_count),
      match_algorithm(match_algorithm),
      quality(quality),
      MaxAngle(MaxAngle),
      AngleStep(AngleStep) {
  resultsLock.create();
}

SearchTemplates::~SearchTemplates() {
  resultsLock.destroy();
  delete[] drawData;
}

SearchTemplates::Config SearchTemplates::config() {
  std::lock_guard<std::mutex> guard(configMutex_);
  return {Template, Maximum_count, match_algorithm, quality, MaxAngle, AngleStep};
}

void SearchTemplates::publish(_MYSEARCHDATA* records, size_t count) {
  velk::platform::ScopedLock lock(resultsLock);
  delete[] oldStyleData;
  oldStyleData = records;
  sizeOfArray = count;
}

void SearchTemplates::Search(cv::Mat Image) {
  struct ClearBusy {
    std::atomic<bool>& flag;
    ~ClearBusy() { flag = false; }
  } clearBusy{isSearching};
  Config c = config();
  std::printf("Search Template\n");
  std::printf("S[%dx%d], T[%dx%d], Match[%d], Q[%d], Max[%d], AStep[%f], ARange[%f] \n", Image.cols,
              Image.rows, c.Template.cols, c.Template.rows, c.match_algorithm, c.quality,
              static_cast<int>(c.Maximum_count), c.AngleStep, c.MaxAngle);
  const auto begin = std::chrono::steady_clock::now();
  std::vector<_MYSEARCHDATA> found;
  if (!Image.empty())
    found = sweep({Image, c.Template, c.match_algorithm, static_cast<double>(c.quality),
                   c.Maximum_count, c.AngleStep, c.MaxAngle});
  _MYSEARCHDATA* records = new _MYSEARCHDATA[found.size()];
  std::copy(found.begin(), found.end(), records);
  publish(records, found.size());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - begin)
                      .count();
  std::printf("Search Time %d ms \n", static_cast<int>(ms));
  std::fflush(stdout);
}

void SearchTemplates::Search() { Search(image); }

int SearchTemplates::Draw(cv::Mat& Image) {
  {
    velk::platform::TryLock lock(resultsLock);
    if (lock.owns()) {
      _MYSEARCHDATA* snapshot = CloneObject(oldStyleData, sizeOfArray);
      delete[] drawData;
      drawData = snapshot;
      drawCount = sizeOfArray;
    }
  }
  if (Image.empty()) return 0;
  const cv::Size2f size(config().Template.size());
  for (size_t i = 0; i < drawCount; ++i) {
    const _MYSEARCHDATA& rec = drawData[i];
    const ObjectOutline outline =
        rotatedOutline(size, static_cast<int>(rec.X), static_cast<int>(rec.Y), rec.Angle);
    drawFoundObject(Image, rec, outline, 1, cv::Scalar(0, 255, 255));
  }
  return 0;
}

void SearchTemplates::UpdateConfig() {
  cv::Mat clone = templateHeader().clone();
  std::lock_guard<std::mutex> guard(configMutex_);
  Maximum_count = static_cast<size_t>(searchSetting.SearchCount);
  quality = searchSetting.SearchLevel;
  match_algorithm = searchSetting.Match_method;
  MaxAngle = searchSetting.TMatchAngleMax;
  AngleStep = searchSetting.TMatchAngleStep;
  Template = clone;
}

int SearchTemplates::GetAlgorithmID() { return algorithmID; }

int SearchTemplates::ShowSearch(cv::Mat& Image) {
  if (!isSearching) {
    image = Image.clone();
    startWorker(isSearching, [this] { Search(); });
  }
  Draw(Image);
  return 0;
}

void SearchTemplates::printInfo() {
  velk::platform::ScopedLock lock(resultsLock);
  std::printf("\nFound objects: %zd\n", sizeOfArray);
  std::fflush(stdout);
  for (size_t i = 0; i < sizeOfArray; ++i)
    std::cout << "Obj" << i << " Quality: " << oldStyleData[i].Quality
              << " X = " << oldStyleData[i].X << " Y = " << oldStyleData[i].Y
              << " A = " << oldStyleData[i].Angle << "\n";
  std::cout << "\n" << std::flush;
}

void SearchTemplates::makeOldStyle() {}

void SearchTemplates::useGPU(bool) {}
