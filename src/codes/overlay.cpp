// The live-stream code overlay: a background search per frame pass when none runs, the codes
// of the last search, the success statistic and the target rectangle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "codes/codes.h"
#include "codes/driver.h"
#include "codes/overlay_statistic.h"
#include "core/core.h"

using namespace velk::codes;
using velk::platform::ScopedLock;

// Draws code outlines, texts, a success bar and a target on live frames while searches run on a
// thread of their own. CodesForShow hands a copy of the frame to a new search when isCodesNow is
// free, then draws whatever the last finished search published, which may belong to an earlier
// frame. SearchCodesThread frees the flag at its end. The target has its own lock and is
// independent of the searches.
std::atomic<bool> ShowCodes{false};
std::atomic<bool> StatisticCode{false};
std::atomic<bool> ShowTarget{false};

namespace {

// The target is set by the host's thread and drawn by the frame pass.
std::mutex targetLock;
// x and y hold the centre, not the top-left corner, as TargetForShow draws it: this default covers
// 422 to 512 both ways.
cv::Rect TargetCode(467, 467, 90, 90);
float TargetAngle = 0;

// The statistic lives in the frame pass only (under the pass lock).
SuccessStatistic statistic;

const cv::Scalar kGreen(0, 255, 0);
const cv::Scalar kRed(0, 0, 255);

void drawStatistic(cv::Mat& image, bool found) {
  statistic.add(found);
  const double rate = statistic.rate();
  const cv::Scalar colour = statistic.colour();
  cv::putText(image, "Succes search:", {20, 20}, cv::FONT_HERSHEY_DUPLEX, 0.5, colour, 1);
  cv::putText(image, "0", {20, 40}, cv::FONT_HERSHEY_DUPLEX, 0.5, colour, 1);
  cv::putText(image, std::to_string(static_cast<int>(rate * 100)), {145, 40},
              cv::FONT_HERSHEY_DUPLEX, 0.5, colour, 1);
  // A rate of 0.75 shows as 75 and draws the bar from x 40 to 115.
  cv::line(image, {40, 35}, {40 + static_cast<int>(rate * 100), 35}, colour, 10);
}

}  // namespace

// An up-and-down counter rather than a record of the last 20 passes: after 20 hits, 5 misses leave
// 15 of 20, a rate of 0.75. Since max grows first, hits never exceeds it.
void SuccessStatistic::add(bool found) {
  if (max < 20) max += 1;
  if (found) {
    if (hits < 20) hits += 1;
  } else if (hits > 0) {
    hits -= 1;
  }
}

double SuccessStatistic::rate() const { return max > 0 ? hits / max : 0.0; }

cv::Scalar SuccessStatistic::colour() const {
  const double r = rate();
  // Colours are in BGR order. The limits are exclusive, so 16 of 20 is still yellow.
  if (r > 0.8) return {0, 255, 0};
  if (r > 0.4) return {0, 255, 255};
  return {0, 0, 255};
}

void resetOverlayStatistic() { statistic = {}; }

void SearchCodesThread() {
  try {
    SearchALLDM_Show(depthOfSearch.load());
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
  // Reached after a failed search too; if the flag stayed set, CodesForShow would start no further
  // search.
  isCodesNow.store(false);
}

void CodesForShow(cv::Mat& image) {
  bool expected = false;
  if (isCodesNow.compare_exchange_strong(expected, true)) {
    try {
      {
        ScopedLock search(Protect_SearchAllCodes);
        // The clone is taken before anything is drawn, so the search sees neither outlines nor
        // texts. The lock keeps the frame from being replaced under a running search.
        ImageForSearchTempCode = image.clone();
      }
      velk::platform::startDetachedThread(SearchCodesThread);
    } catch (...) {
      // No thread exists to free the flag when the copy or the start failed.
      isCodesNow.store(false);
      throw;
    }
  }

  std::vector<_CODEDATA> draw;
  {
    ScopedLock show(Protect_foundCodes_Show);
    // Copied under the lock and drawn after its release, so slow drawing does not hold up a search
    // that wants to publish.
    CopyAllData(foundCodes_Show.codes, draw, codeValue_Show);
  }
  for (const _CODEDATA& code : draw) {
    cv::Point p[4];
    for (int k = 0; k < 4; ++k)
      p[k] = cv::Point(static_cast<int>(code.corners[2 * k]),
                       static_cast<int>(code.corners[2 * k + 1]));
    for (int k = 0; k < 4; ++k) cv::line(image, p[k], p[(k + 1) % 4], kGreen, 2, cv::LINE_8);
    const int textY = p[1].y + 25;
    if (textY > 0 && textY < image.rows)
      cv::putText(image, code.text, {p[1].x, textY}, cv::FONT_HERSHEY_DUPLEX, 1.0, kGreen, 2);
  }
  if (StatisticCode.load()) drawStatistic(image, !draw.empty());
}

void TargetForShow(cv::Mat& image, cv::Rect rect, float angle) {
  if (image.empty()) return;
  cv::RotatedRect box(cv::Point2f(static_cast<float>(rect.x), static_cast<float>(rect.y)),
                      cv::Size2f(static_cast<float>(rect.width), static_cast<float>(rect.height)),
                      angle);
  cv::Point2f corners[4];
  box.points(corners);
  for (int k = 0; k < 4; ++k)
    cv::line(image, corners[k], corners[(k + 1) % 4], kRed, 1, cv::LINE_8);
}

cv::Rect currentTarget() {
  std::lock_guard<std::mutex> hold(targetLock);
  return TargetCode;
}

float currentTargetAngle() {
  std::lock_guard<std::mutex> hold(targetLock);
  return TargetAngle;
}

ReturnCode TargetOfCodes(float X, float Y, float width, float height, float angle) {
  try {
    const double k = calibration.Correlation_mm_px;
    if (k == 0 || !std::isfinite(k)) return ReturnCode::Error;
    const int W = cameraSetting.WidthFrame;
    const int H = cameraSetting.HeightFrame;
    // Millimetres from the frame centre, Y upwards, become pixels from the top-left corner: at 0.1
    // mm per pixel in a 1000 x 800 frame, (10, 5) gives (600, 350).
    const double x = X / k + W / 2;
    const double y = H / 2 - Y / k;
    const double w = width / k;
    const double h = height / k;
    const auto round = [](double v) {
      // lround has no defined result for NaN, infinity or values too large for its type, hence the
      // 0 and the clamp to a range that fits an int.
      if (!std::isfinite(v)) return 0;
      return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
    };
    {
      std::lock_guard<std::mutex> hold(targetLock);
      TargetCode = cv::Rect(round(x), round(y), round(w), round(h));
      // Radians become degrees, with the sign turned because image rows run downwards.
      TargetAngle = static_cast<float>(-angle * 180 / 3.1415926);
    }
    ShowTarget.store(true);
    const bool inside =
        x >= 0 && x <= W && y >= 0 && y <= H && x + w <= W && y + h <= H && w >= 0 && h >= 0;
    return inside ? ReturnCode::Ok : ReturnCode::Error;
  } catch (...) {
    return ReturnCode::Error;
  }
}
