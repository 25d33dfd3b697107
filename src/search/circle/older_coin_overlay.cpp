// The older coin overlay of the live stream: one worker at a time searches a grey copy of a
// frame; every frame draws the last coin found.
#include <opencv2/imgproc.hpp>

#include "search/circle/older_coin.h"
#include "search/contour/contour_steps.h"
#include "search/search.h"

cv::Point2d CoinCenter(0, 0);
double CoinRadius = 0;
cv::Mat CoinSearchImageTemp;
std::atomic<bool> isCoinSearchNow{false};

namespace {

// The settings of the frame that started the running worker (written only while none runs).
SearchCoinSettings workerSettings;

}  // namespace

uint32_t SearchCoinforDraw(void*) {
  try {
    SmoothImage(CoinSearchImageTemp, workerSettings.CoinSmooth);
    olderCoinSearch(CoinSearchImageTemp, CoinCenter.x, CoinCenter.y, CoinRadius, workerSettings);
  } catch (...) {
    // The stream goes on drawing the coin found before.
    velk::core::printException(std::current_exception());
  }
  isCoinSearchNow = false;
  return 0;
}

void Search_and_draw_coins(cv::Mat& frame) {
  if (!isCoinSearchNow.exchange(true)) {
    try {
      CoinSearchImageTemp = velk::search::greyCopy(frame);
      workerSettings = CoinSettings;
      velk::platform::startDetachedThread([] { SearchCoinforDraw(nullptr); });
    } catch (...) {
      isCoinSearchNow = false;
      throw;
    }
  }
  cv::Point2d centre;
  double radius = 0;
  {
    velk::platform::ScopedLock lock(CS_CoinsData);
    centre = CoinCenter;
    radius = CoinRadius;
  }
  if (!(radius > 0)) return;
  const cv::Scalar green(0, 255, 0);
  cv::circle(frame, cv::Point(cvRound(centre.x), cvRound(centre.y)), static_cast<int>(radius),
             green, 3, cv::LINE_8);
  const int x = static_cast<int>(centre.x), y = static_cast<int>(centre.y);
  cv::line(frame, cv::Point(static_cast<int>(centre.x - 5), y),
           cv::Point(static_cast<int>(centre.x + 5), y), green, 1);
  cv::line(frame, cv::Point(x, static_cast<int>(centre.y - 5)),
           cv::Point(x, static_cast<int>(centre.y + 5)), green, 1);
}
