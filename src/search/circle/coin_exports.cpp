// The host's coin exports. With the class-based generation a new circle search replaces the
// one-shot search object and the angle exports read its first record; otherwise the older
// wrappers search and the older angle detection measures the turn.
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "api/velk_search.h"
#include "search/circle/older_coin.h"
#include "search/circle/search_circle.h"
#include "search/search.h"

namespace {

// A new circle search on the image as the one-shot search object; true with its record.
bool classCoinSearch(const cv::Mat& image, float* X, float* Y, float* Radius) {
  auto search = std::make_shared<SearchCircle>(templateHeader(), CoinSettings);
  SearchOld = search;
  search->Search(image);
  velk::platform::ScopedLock lock(search->resultsLock);
  if (search->sizeOfArray == 0) return false;
  *X = static_cast<float>(search->Data[0].X);
  *Y = static_cast<float>(search->Data[0].Y);
  *Radius = static_cast<float>(search->Data[0].R);
  return true;
}

// The turn of the last class-based coin search; 0, 0 and false after any other search.
bool classCoinAngle(float* Angle, float* Quality) {
  *Angle = 0;
  *Quality = 0;
  const auto circle = std::dynamic_pointer_cast<SearchCircle>(SearchOld);
  if (!circle) return false;
  velk::platform::ScopedLock lock(circle->resultsLock);
  if (circle->sizeOfArray == 0) return false;
  *Angle = static_cast<float>(circle->Data[0].Angle);
  *Quality = static_cast<float>(circle->Data[0].Quality);
  return true;
}

bool olderCoinAngle(const cv::Mat& grey, float* X, float* Y, float* Radius, float* Angle,
                    float* Quality) {
  double angle = 0, quality = 0;
  const bool done = CoinAngleDetect(grey, *X, *Y, *Radius, angle, quality);
  *Angle = static_cast<float>(angle);
  *Quality = static_cast<float>(quality);
  return done;
}

// The host's pixels as an image, used in place; empty for a null or empty buffer.
cv::Mat hostImage(unsigned char* data, int32_t Width, int32_t Height) {
  if (!data || Width <= 0 || Height <= 0) return {};
  return cv::Mat(Height, Width, CV_8UC1, data);
}

cv::Mat greyFrame() {
  cv::Mat frame = circleFrame();
  if (!frame.empty() && frame.channels() != 1) cv::cvtColor(frame, frame, cv::COLOR_BGR2GRAY);
  return frame;
}

}  // namespace

VELK_API bool SearchCoinFrame(float* X, float* Y, float* Radius) {
  if (!X || !Y || !Radius) return false;
  return velk::core::guarded(false, [&] {
    if (useSearchAll) return classCoinSearch(circleFrame(), X, Y, Radius);
    const SearchCoinSettings settings = CoinSettings;
    std::printf("Coin algorithm %i, smooth %i\n", settings.CoinAlgorithm, settings.CoinSmooth);
    std::fflush(stdout);
    float sumX = 0, sumY = 0, sumR = 0;
    int finds = 0;
    for (int i = 0; i < 3; ++i) {
      cv::Mat grey = greyFrame();
      if (grey.empty()) continue;
      SmoothImage(grey, settings.CoinSmooth);
      double x = 0, y = 0, r = 0;
      if (!olderCoinSearch(grey, x, y, r, settings)) continue;
      sumX += static_cast<float>(x);
      sumY += static_cast<float>(y);
      sumR += static_cast<float>(r);
      ++finds;
    }
    if (finds == 0) return false;
    *X = sumX / static_cast<float>(finds);
    *Y = sumY / static_cast<float>(finds);
    *Radius = sumR / static_cast<float>(finds);
    return true;
  });
}

VELK_API bool SearchCoinMyFrame(unsigned char* data, int32_t Width, int32_t Height, float* X,
                                float* Y, float* Radius) {
  if (!X || !Y || !Radius) return false;
  return velk::core::guarded(false, [&] {
    cv::Mat image = hostImage(data, Width, Height);
    if (image.empty()) return false;
    if (useSearchAll) return classCoinSearch(image, X, Y, Radius);
    // The editor cuts its template from these smoothed pixels afterwards.
    SmoothImage(image, CoinSettings.CoinSmooth);
    double x = 0, y = 0, r = 0;
    const bool found = olderCoinSearch(image, x, y, r);
    *X = static_cast<float>(x);
    *Y = static_cast<float>(y);
    *Radius = static_cast<float>(r);
    return found;
  });
}

VELK_API bool SearchCoinAngle(float* X, float* Y, float* Radius, float* Angle, float* Quality) {
  if (!X || !Y || !Radius || !Angle || !Quality) return false;
  return velk::core::guarded(false, [&] {
    if (useSearchAll) return classCoinAngle(Angle, Quality);
    *Angle = 0;
    *Quality = 0;
    cv::Mat grey = greyFrame();
    if (grey.empty()) return false;
    return olderCoinAngle(grey, X, Y, Radius, Angle, Quality);
  });
}

VELK_API bool SearchCoinAngleMyFrame(unsigned char* data, int32_t Width, int32_t Height, float* X,
                                     float* Y, float* Radius, float* Angle, float* Quality) {
  if (!X || !Y || !Radius || !Angle || !Quality) return false;
  return velk::core::guarded(false, [&] {
    // The class-based turn is that of the last search; the host's pixels are not read.
    if (useSearchAll) return classCoinAngle(Angle, Quality);
    *Angle = 0;
    *Quality = 0;
    cv::Mat image = hostImage(data, Width, Height);
    if (image.empty()) return false;
    return olderCoinAngle(image, X, Y, Radius, Angle, Quality);
  });
}
