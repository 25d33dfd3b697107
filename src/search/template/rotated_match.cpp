#include "search/template/rotated_match.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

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
    // RotatedRect turns positive angles the other way from getRotationMatrix2D, so +angle
    // covers the template turned by -angle.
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

void addCandidate(std::vector<_MYSEARCHDATA>& found, const _MYSEARCHDATA& cand, bool mergeNear,
                  float mergeDistance, size_t maxCount) {
  if (mergeNear) {
    for (auto& rec : found) {
      float dx = static_cast<float>(rec.X - cand.X), dy = static_cast<float>(rec.Y - cand.Y);
      if (std::sqrt(dx * dx + dy * dy) < mergeDistance) {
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

namespace {

// The result map and the search mask of one match, kept by a worker from angle to angle. A
// match makes a few megabytes of temporaries, which the allocator hands back to the system
// when they are freed together; with these two kept, what each angle frees stays small enough
// to be kept for the next one instead of being faulted in again.
struct PeakBuffers {
  cv::Mat resultStore, maskStore;
};

// Width times height without the int overflow of cv::Size::area.
size_t pixelCount(cv::Size size) {
  return static_cast<size_t>(std::max(size.width, 0)) *
         static_cast<size_t>(std::max(size.height, 0));
}

// A continuous header of the given size over store. A store too small grows to the scene's
// size, which holds the map of any template. matchTemplate writes into a result of the right
// size and type in place, so the map is the one it would have allocated, laid out the same way.
cv::Mat sizedIn(cv::Mat& store, cv::Size size, int type, cv::Size scene) {
  const size_t bytes = pixelCount(size) * CV_ELEM_SIZE(type);
  const size_t room = std::max(bytes, pixelCount(scene) * CV_ELEM_SIZE(type));
  if (room > static_cast<size_t>(std::numeric_limits<int>::max())) return cv::Mat();
  if (store.total() * store.elemSize() < bytes) store.create(1, static_cast<int>(room), CV_8U);
  return cv::Mat(size, type, store.data);
}

// The masked match converts an 8-bit scene, template and mask to float before it matches; a
// sweep converts its scene once and hands it to every angle. The float mask holds 1 where the
// 8-bit one is set, as the match itself would make it, so the result is the same to the bit,
// and the caller's mask is left as it is (the match would binarise an 8-bit one in place).
void matchPeaks(const cv::Mat& scene, const cv::Mat& floatScene, cv::Mat templ, const cv::Mat& mask,
                double recordedAngle, const PeakRule& rule, PeakBuffers* buffers,
                std::vector<_MYSEARCHDATA>& candidates) {
  if (templ.channels() == 3) cv::cvtColor(templ, templ, cv::COLOR_BGR2GRAY);
  cv::Mat result;
  const cv::Size resultSize(scene.cols - templ.cols + 1, scene.rows - templ.rows + 1);
  if (buffers && resultSize.width > 0 && resultSize.height > 0)
    result = sizedIn(buffers->resultStore, resultSize, CV_32FC1, scene.size());
  // A failure here is the caller's.
  if (mask.empty()) {
    cv::matchTemplate(scene, templ, result, rule.method);
  } else if (!floatScene.empty() && templ.depth() == CV_8U && mask.depth() == CV_8U) {
    cv::Mat floatTempl, binary, floatMask;
    templ.convertTo(floatTempl, CV_32F);
    cv::threshold(mask, binary, 0, 1.0, cv::THRESH_BINARY);
    binary.convertTo(floatMask, CV_32F);
    cv::matchTemplate(floatScene, floatTempl, result, rule.method, floatMask);
  } else {
    cv::Mat ownMask = mask;
    if (mask.depth() == CV_8U) cv::threshold(mask, ownMask = cv::Mat(), 0, 1.0, cv::THRESH_BINARY);
    cv::matchTemplate(scene, templ, result, rule.method, ownMask);
  }
  try {
    cv::Mat searchMask;
    if (buffers) searchMask = sizedIn(buffers->maskStore, result.size(), CV_8UC1, scene.size());
    if (searchMask.empty()) searchMask.create(result.size(), CV_8UC1);
    searchMask.setTo(1);
    const int clearW = static_cast<int>(std::ceil(templ.cols * 1.99f));
    const int clearH = static_cast<int>(std::ceil(templ.rows * 1.99f));
    for (size_t n = 0; n < rule.maxCount; ++n) {
      double minV, maxV;
      cv::Point minLoc, maxLoc;
      cv::minMaxLoc(result, &minV, &maxV, &minLoc, &maxLoc, searchMask);
      const cv::Point loc = rule.lowest ? minLoc : maxLoc;
      if (loc.x < 0) return;
      cv::Rect window(loc.x - clearW / 2, loc.y - clearH / 2, clearW, clearH);
      searchMask(window & cv::Rect(0, 0, searchMask.cols, searchMask.rows)).setTo(0);
      const double q = rule.quality(rule.method, result.at<float>(loc));
      if (!(q > rule.level)) return;
      candidates.push_back({static_cast<double>(templ.cols / 2 + loc.x),
                            static_cast<double>(templ.rows / 2 + loc.y), recordedAngle, q});
    }
  } catch (...) {
    // A candidate that cannot be evaluated ends this angle only.
  }
}

}  // namespace

void peakCandidates(const cv::Mat& scene, cv::Mat templ, const cv::Mat& mask, double recordedAngle,
                    const PeakRule& rule, std::vector<_MYSEARCHDATA>& candidates) {
  matchPeaks(scene, cv::Mat(), templ, mask, recordedAngle, rule, nullptr, candidates);
}

void collectPeaks(const cv::Mat& scene, cv::Mat templ, const cv::Mat& mask, double recordedAngle,
                  const PeakRule& rule, std::vector<_MYSEARCHDATA>& found) {
  std::vector<_MYSEARCHDATA> candidates;
  peakCandidates(scene, templ, mask, recordedAngle, rule, candidates);
  for (const auto& cand : candidates)
    addCandidate(found, cand, rule.mergeNear, rule.mergeDistance, rule.maxCount);
}

namespace {

// The buffers of the workers of one sweep: an angle takes a set and gives it back when done,
// so there are as many sets as angles ever ran at once.
class BufferPool {
 public:
  // Sets for up to count workers, made by the calling thread before the workers start, so
  // that a worker's own heap holds only what its matches free.
  BufferPool(size_t count, cv::Size scene) {
    const size_t pixels = pixelCount(scene);
    // A scene whose float map would not fit one Mat row gets no sets: its angles allocate.
    if (pixels * 4 > static_cast<size_t>(std::numeric_limits<int>::max())) return;
    try {
      for (size_t i = 0; i < count; ++i) {
        auto buffers = std::make_unique<PeakBuffers>();
        buffers->resultStore.create(1, static_cast<int>(pixels * 4), CV_8U);
        buffers->maskStore.create(1, static_cast<int>(pixels), CV_8U);
        free_.push_back(std::move(buffers));
      }
    } catch (...) {
      // Fewer sets: the workers make the others.
    }
  }

  // Null when no set can be made: that angle allocates its own.
  std::unique_ptr<PeakBuffers> take() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (free_.empty()) return std::unique_ptr<PeakBuffers>(new (std::nothrow) PeakBuffers);
    auto buffers = std::move(free_.back());
    free_.pop_back();
    return buffers;
  }
  void give(std::unique_ptr<PeakBuffers> buffers) {
    if (!buffers) return;
    std::lock_guard<std::mutex> guard(mutex_);
    try {
      free_.push_back(std::move(buffers));
    } catch (...) {
      // Not kept: the set is freed here.
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<PeakBuffers>> free_;
};

struct AngleSlot {
  bool used = false;
  bool mergeNear = true;
  std::vector<_MYSEARCHDATA> candidates;
  std::exception_ptr failure;
  // Published by the worker that filled the slot: the pool's own hand-over is invisible to
  // the thread checker.
  std::atomic<bool> done{false};
};

}  // namespace

void sweepInParallel(const cv::Mat& scene, size_t count,
                     const std::function<bool(size_t, AngleMatch&)>& prepare, const PeakRule& rule,
                     std::vector<_MYSEARCHDATA>& found) {
  if (count == 0) return;
  std::unique_ptr<AngleSlot[]> slots(new AngleSlot[count]);
  cv::Mat floatScene;
  if (count > 1 && scene.type() == CV_8UC1) scene.convertTo(floatScene, CV_32F);
  BufferPool pool(std::min(count, static_cast<size_t>(std::max(cv::getNumThreads(), 1))),
                  scene.size());
  std::atomic<bool> started{false};
  started.store(true, std::memory_order_release);
  cv::parallel_for_(cv::Range(0, static_cast<int>(count)), [&](const cv::Range& range) {
    (void)started.load(std::memory_order_acquire);
    std::unique_ptr<PeakBuffers> buffers = pool.take();
    for (int j = range.start; j < range.end; ++j) {
      // The ends of the range first, its middle last: the widest turns have the largest boxes
      // and the slowest matches, so the short ones fill the threads at the end. Each angle
      // still has its own slot, merged in angle order below.
      const int half = j / 2;
      const int i = j % 2 == 0 ? half : static_cast<int>(count) - 1 - half;
      AngleSlot& slot = slots[i];
      try {
        AngleMatch match;
        if (prepare(static_cast<size_t>(i), match)) {
          slot.used = true;
          slot.mergeNear = match.mergeNear;
          matchPeaks(scene, floatScene, match.templ, match.mask, match.recordedAngle, rule,
                     buffers.get(), slot.candidates);
        }
      } catch (...) {
        slot.failure = std::current_exception();
      }
      slot.done.store(true, std::memory_order_release);
    }
    pool.give(std::move(buffers));
  });
  for (size_t i = 0; i < count; ++i) {
    AngleSlot& slot = slots[i];
    if (!slot.done.load(std::memory_order_acquire)) continue;
    if (slot.failure) std::rethrow_exception(slot.failure);
    if (!slot.used) continue;
    for (const auto& cand : slot.candidates)
      addCandidate(found, cand, slot.mergeNear, rule.mergeDistance, rule.maxCount);
  }
}
