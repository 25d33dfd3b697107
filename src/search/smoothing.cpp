/*
 * Smooths an image in place with one of four small OpenCV filters; the integer overload checks the
 * code, then hands it to the enum overload that filters.
 */
#include "search/smoothing.h"

#include <opencv2/imgproc.hpp>

void SmoothImage(cv::Mat& image, CoinSmoothAlgorithm algorithm) {
  switch (algorithm) {
    case CoinSmoothAlgorithm::Blur:
      cv::blur(image, image, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_DEFAULT);
      break;
    case CoinSmoothAlgorithm::Gaussian:
      cv::GaussianBlur(image, image, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
      break;
    case CoinSmoothAlgorithm::Median:
      cv::medianBlur(image, image, 3);
      break;
    case CoinSmoothAlgorithm::Bilateral: {
      // The bilateral filter refuses to write over its own source.
      cv::Mat smoothed;
      cv::bilateralFilter(image, smoothed, 2, 6.0, 1.0, cv::BORDER_DEFAULT);
      // Copying into the existing buffer lets other headers on the same pixels see the result.
      smoothed.copyTo(image);
      break;
    }
    case CoinSmoothAlgorithm::None:
      break;
  }
}

void SmoothImage(cv::Mat& image, int algorithm) {
  // Codes 0 and 5 both return before the cast.
  if (algorithm < 1 || algorithm > 4) return;
  SmoothImage(image, static_cast<CoinSmoothAlgorithm>(algorithm));
}
