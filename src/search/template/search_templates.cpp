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

// The template rotated by -angle degrees into its bounding box, and the mask of its pixels.
// False when the angle cannot be prepared.
bool rotatedTemplate(const cv::Mat& templ, double angle, cv::Mat& rotated, cv::Mat& mask) {
  try {
    if (templ.empty()) return false;
    if (angle == 0) {
      rotated = templ.clone();
      mask.release();
      return true;
    }
    cv::Point2f centre((templ.cols - 1) * 0.5f, (templ.rows - 1) * 0.5f);
    cv::Rect2f box =
        cv::RotatedRect(cv::Point2f(), cv::Size2f(templ.size()), static_cast<float>(-angle))
            .boundingRect2f();
    cv::Mat rot = cv::getRotationMatrix2D(centre, -angle, 1.0);
    rot.at<double>(0, 2) += box.width * 0.5 - templ.cols * 0.5;
    rot.at<double>(1, 2) += box.height * 0.5 - templ.rows * 0.5;
    cv::Size size(cvRound(box.width), cvRound(box.height));
    cv::warpAffine(templ, rotated, rot, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    mask = cv::Mat::zeros(size, CV_8UC1);
    cv::Point2f corners[4];
    cv::RotatedRect(
        cv::Point2f(static_cast<float>(rotated.cols / 2), static_cast<float>(rotated.rows / 2)),
        cv::Size2f(templ.size()), static_cast<float>(angle))
        .points(corners);
    cv::Point poly[4];
    for (int i = 0; i < 4; ++i) poly[i] = cv::Point(cvRound(corners[i].x), cvRound(corners[i].y));
    cv::fillConvexPoly(mask, poly, 4, cv::Scalar(255), cv::LINE_8);
    return true;
  } catch (...) {
    return false;
  }
}

// Puts a candidate into the working list: merged with a near record from the second angle on,
// otherwise appended or replacing the weakest record.
void addCandidate(std::vector<_MYSEARCHDATA>& found, const _MYSEARCHDATA& cand, bool mergeNear,
                  float minSide, size_t maxCount) {
  if (mergeNear) {
    for (auto& rec : found) {
      float dx = static_cast<float>(rec.X - cand.X), dy = static_cast<float>(rec.Y - cand.Y);
      if (std::sqrt(dx * dx + dy * dy) < minSide) {
        if (rec.Quality < cand.Quality) rec = cand;
        return;
      }
    }
  }
  if (found.size() < maxCount) {
    found.push_back(cand);
    return;
  }
  if (found.empty()) return;
  auto weakest = std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.Quality < b.Quality;
  });
  if (weakest->Quality < cand.Quality) *weakest = cand;
}

// The peaks of one rotation, best first, until the level or the count stops them.
void searchAngle(const Sweep& sw, const cv::Mat& scene, cv::Mat rotated, const cv::Mat& mask,
                 double angle, bool mergeNear, float minSide, std::vector<_MYSEARCHDATA>& found) {
  if (rotated.channels() == 3) cv::cvtColor(rotated, rotated, cv::COLOR_BGR2GRAY);
  cv::Mat result;
  // A failure here is the caller's: the sweep ends.
  if (mask.empty())
    cv::matchTemplate(scene, rotated, result, sw.method);
  else
    cv::matchTemplate(scene, rotated, result, sw.method, mask);
  try {
    cv::Mat searchMask(result.size(), CV_8UC1, cv::Scalar(1));
    const bool lowest = sw.method == cv::TM_SQDIFF || sw.method == cv::TM_SQDIFF_NORMED;
    const int clearW = static_cast<int>(std::ceil(rotated.cols * 1.99f));
    const int clearH = static_cast<int>(std::ceil(rotated.rows * 1.99f));
    for (size_t n = 0; n < sw.maxCount; ++n) {
      double minV, maxV;
      cv::Point minLoc, maxLoc;
      cv::minMaxLoc(result, &minV, &maxV, &minLoc, &maxLoc, searchMask);
      const cv::Point loc = lowest ? minLoc : maxLoc;
      if (loc.x < 0) return;
      cv::Rect window(loc.x - clearW / 2, loc.y - clearH / 2, clearW, clearH);
      searchMask(window & cv::Rect(0, 0, searchMask.cols, searchMask.rows)).setTo(0);
      const double v = result.at<float>(loc);
      double q = sw.method == cv::TM_SQDIFF_NORMED ? (1 - v) * 100 : v * 100;
      // The unnormalised methods can leave 0..100; a percent outside it means nothing.
      if (sw.method == cv::TM_CCORR || sw.method == cv::TM_CCOEFF) q = std::clamp(q, 0.0, 100.0);
      if (!(q > sw.level)) return;
      _MYSEARCHDATA cand{static_cast<double>(rotated.cols / 2 + loc.x),
                         static_cast<double>(rotated.rows / 2 + loc.y), -angle, q};
      addCandidate(found, cand, mergeNear, minSide, sw.maxCount);
    }
  } catch (...) {
    // A candidate that cannot be evaluated ends this angle only.
  }
}

std::vector<_MYSEARCHDATA> sweep(const Sweep& sw) {
  std::vector<_MYSEARCHDATA> found;
  const float minSide = static_cast<float>(std::min(sw.templ.cols, sw.templ.rows));
  cv::Mat scene = sw.scene;
  if (scene.channels() == 3) cv::cvtColor(scene, scene, cv::COLOR_BGR2GRAY);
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
    searchAngle(sw, scene, rotated, mask, a, k > 1, minSide, found);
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
    const int x = static_cast<int>(rec.X), y = static_cast<int>(rec.Y);
    cv::Point2f corners[4];
    cv::RotatedRect(cv::Point2f(static_cast<float>(x), static_cast<float>(y)), size,
                    static_cast<float>(-rec.Angle))
        .points(corners);
    cv::Point poly[4];
    for (int j = 0; j < 4; ++j) poly[j] = cv::Point(cvRound(corners[j].x), cvRound(corners[j].y));
    for (int j = 0; j < 4; ++j)
      cv::line(Image, poly[j], poly[(j + 1) % 4], cv::Scalar(0, 255, 0), 1, cv::LINE_8);
    const float t = static_cast<float>(-rec.Angle * 3.1415926 / 180);
    const float c = std::cos(t), s = std::sin(t);
    const int c50 = static_cast<int>(50 * c), s50 = static_cast<int>(50 * s);
    cv::line(Image, cv::Point(x - c50, y - s50), cv::Point(x + c50, y + s50),
             cv::Scalar(0, 255, 255), 1);
    cv::line(Image, cv::Point(x + s50, y - c50), cv::Point(x - s50, y + c50),
             cv::Scalar(0, 255, 255), 1);
    // A good match turns greener, a poor one redder.
    cv::Mat inside = cv::Mat::zeros(Image.size(), CV_8UC1);
    cv::fillConvexPoly(inside, poly, 4, cv::Scalar(1));
    cv::add(Image,
            cv::Scalar(0, static_cast<int>(rec.Quality * 0.5),
                       static_cast<int>((100 - rec.Quality) * 2)),
            Image, inside);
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
