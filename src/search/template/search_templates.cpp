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

// Finds rotated copies of a template in a frame and keeps the results for drawing. ShowSearch
// clones a frame and starts a worker; Search takes one config() copy, fetches or builds the
// RotatedSet for it, and sweep offers the set's usable angles to sweepInParallel. The records then
// go through publish, under resultsLock, to Draw, which paints from its own snapshot. configMutex_
// covers the settings and the cached set, so UpdateConfig may change them during a sweep, which
// goes on with its copy.
struct Sweep {
  const cv::Mat scene;
  const cv::Mat templ;
  int method;
  double level;
  size_t maxCount;
  double step;
  double range;
};

// Method 1 rates the distance from a perfect match; the unnormalised methods can leave 0..100,
// where a percent means nothing, so they are held inside it.
double sweepQuality(int method, double v) {
  // TM_SQDIFF_NORMED is 0 for a perfect match, so 0.1 becomes 90, while 0.9 from TM_CCORR_NORMED
  // is 90 directly. A TM_CCORR value of 250 would give 25000 and is held at 100.
  double q = method == cv::TM_SQDIFF_NORMED ? (1 - v) * 100 : v * 100;
  if (method == cv::TM_CCORR || method == cv::TM_CCOEFF) q = std::clamp(q, 0.0, 100.0);
  return q;
}

// The angles of a sweep in order, with k counted as the sweep counts it.
std::vector<std::pair<double, long>> sweepAngles(const Sweep& sw) {
  std::vector<std::pair<double, long>> angles;
  double start = -sw.range, end = sw.range, a;
  // A step that is not positive would never reach the end: only the unrotated template.
  if (sw.method == cv::TM_CCOEFF_NORMED || !(sw.step > 0)) {
    start = end = a = 0;
  } else {
    a = std::trunc(-sw.range / sw.step) * sw.step;
  }
  // Later angles count from start, not from the truncated first one: range 10 and step 3 give
  // trunc(-3.33) * 3 = -9, then -10 + 3 = -7, -4, -1, 2, 5 and 8. Multiplying by k keeps rounding
  // errors from adding up.
  for (long k = 1; a <= end; a = start + k * sw.step, ++k) {
    angles.emplace_back(a, k);
    // With start and end both 0, a step of 0 would keep a at 0 and the loop would not end.
    if (start == end) break;
  }
  return angles;
}

std::vector<_MYSEARCHDATA> sweep(const Sweep& sw, const RotatedSet& set) {
  std::vector<_MYSEARCHDATA> found;
  const float minSide = static_cast<float>(std::min(sw.templ.cols, sw.templ.rows));
  cv::Mat scene = sw.scene;
  // The conversion gives the local header a new buffer, so the caller's colour frame keeps its
  // pixels.
  if (scene.channels() == 3) cv::cvtColor(scene, scene, cv::COLOR_BGR2GRAY);
  const bool lowest = sw.method == cv::TM_SQDIFF || sw.method == cv::TM_SQDIFF_NORMED;
  const PeakRule rule{sw.method, lowest, sw.level, sw.maxCount, sweepQuality, true, minSide};
  sweepInParallel(
      scene, set.angles.size(),
      [&](size_t i, AngleMatch& match) {
        const RotatedSet::Angle& angle = set.angles[i];
        if (!angle.prepared) return false;
        // A rotated box can be wider or taller than the unrotated template, so the fit is checked
        // for each angle and only the oversized ones drop out.
        if (angle.templ.cols > scene.cols || angle.templ.rows > scene.rows) return false;
        match.templ = angle.templ;
        match.mask = angle.mask;
        // Records carry the opposite sign of the sweep's angle: a copy matched at -9 is recorded
        // as 9.
        match.recordedAngle = -angle.a;
        // Near candidates merge from the second angle on.
        match.mergeNear = angle.k > 1;
        return true;
      },
      rule, found);
  return found;
}

}  // namespace

std::shared_ptr<const RotatedSet> RotatedSet::make(const cv::Mat& templ, int method, double range,
                                                   double step) {
  auto set = std::make_shared<RotatedSet>();
  set->source = templ;
  set->method = method;
  set->range = range;
  set->step = step;
  // sweepAngles reads only method, step and range, so scene, level and count are left empty.
  const Sweep sw{cv::Mat(), templ, method, 0, 0, step, range};
  for (const auto& [a, k] : sweepAngles(sw)) {
    Angle angle{a, k, false, {}, {}};
    angle.prepared = rotatedTemplate(templ, a, angle.templ, angle.mask);
    set->angles.push_back(std::move(angle));
  }
  return set;
}

// The method counts because TM_CCOEFF_NORMED reduces the sweep to the single angle 0. Quality and
// maximum count are not compared, as they change neither angles nor rotated images.
bool RotatedSet::fits(const cv::Mat& templ, int method_, double range_, double step_) const {
  // The template is always replaced, never written in place: the same pixels are the same
  // template, and the set's own header keeps them from being reused for another.
  return templ.data == source.data && templ.size() == source.size() &&
         templ.type() == source.type() && templ.step == source.step && method_ == method &&
         range_ == range && step_ == step;
}

std::shared_ptr<const RotatedSet> SearchTemplates::rotatedSet(const Config& c) {
  {
    std::lock_guard<std::mutex> guard(configMutex_);
    if (rotated_ && rotated_->fits(c.Template, c.match_algorithm, c.MaxAngle, c.AngleStep))
      return rotated_;
  }
  // Built outside the lock, so config() and UpdateConfig do not wait for the rotations. The caller
  // gets the set made from its own c, even if another call replaces rotated_ meanwhile.
  auto set = RotatedSet::make(c.Template, c.match_algorithm, c.MaxAngle, c.AngleStep);
  std::lock_guard<std::mutex> guard(configMutex_);
  rotated_ = set;
  return set;
}

SearchTemplates::SearchTemplates(cv::Mat Template, size_t Maximum_count, int match_algorithm,
                                 double MaxAngle, double AngleStep, int quality)
    : drawData(new _MYSEARCHDATA[0]),
      Template(Template),
      Maximum_count(Maximum_count),
      match_algorithm(match_algorithm),
      quality(quality),
      MaxAngle(MaxAngle),
      AngleStep(AngleStep) {
  // The lock has to exist before the first publish, Draw or printInfo enters it.
  resultsLock.create();
}

SearchTemplates::~SearchTemplates() {
  resultsLock.destroy();
  delete[] drawData;
}

// Copies all settings in one locked step, so a sweep cannot mix old and new ones. The Mat copy
// shares its pixels, which stay valid because UpdateConfig puts a new clone in place.
SearchTemplates::Config SearchTemplates::config() {
  std::lock_guard<std::mutex> guard(configMutex_);
  return {Template, Maximum_count, match_algorithm, quality, MaxAngle, AngleStep};
}

// The records must come from new[], since the next publish frees them with delete[]. Pointer and
// count change under one lock, so readers see a matching pair.
void SearchTemplates::publish(_MYSEARCHDATA* records, size_t count) {
  velk::platform::ScopedLock lock(resultsLock);
  delete[] oldStyleData;
  oldStyleData = records;
  sizeOfArray = count;
}

void SearchTemplates::Search(cv::Mat Image) {
  // Clears the flag on every way out, exceptions included; otherwise ShowSearch would start no
  // further search. Declared first, it is destroyed last, after the results are published.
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
  // The temporary shared_ptr lives until the whole statement ends, so the set outlasts the sweep
  // even if the cache is replaced. An empty image skips this and publishes no records, which
  // clears the earlier results.
  if (!Image.empty())
    found = sweep({Image, c.Template, c.match_algorithm, static_cast<double>(c.quality),
                   c.Maximum_count, c.AngleStep, c.MaxAngle},
                  *rotatedSet(c));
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
    // Does not wait for a search that is publishing; the previous snapshot is drawn instead. The
    // clone is made before the old snapshot is freed, so drawData stays valid if cloning throws.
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
  // Cloned before configMutex_ is taken, so this lock is not nested with the one inside
  // templateHeader(). The new pixel buffer also makes fits() fail for a non-empty template, so the
  // next search rotates it again even with equal settings.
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
    // image is replaced only while no search is reading it. The clone comes before Draw, so the
    // outlines painted below do not end up in the searched picture.
    image = Image.clone();
    startWorker(isSearching, [this] { Search(); });
  }
  Draw(Image);
  return 0;
}

void SearchTemplates::printInfo() {
  velk::platform::ScopedLock lock(resultsLock);
  std::printf("\nFound objects: %zd\n", sizeOfArray);
  // Flushed so the heading written by printf comes before the lines written by cout.
  std::fflush(stdout);
  for (size_t i = 0; i < sizeOfArray; ++i)
    std::cout << "Obj" << i << " Quality: " << oldStyleData[i].Quality
              << " X = " << oldStyleData[i].X << " Y = " << oldStyleData[i].Y
              << " A = " << oldStyleData[i].Angle << "\n";
  std::cout << "\n" << std::flush;
}

// Nothing to convert: publish already stores the records in oldStyleData.
void SearchTemplates::makeOldStyle() {}

void SearchTemplates::useGPU(bool) {}
