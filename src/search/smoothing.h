// The smoothing codes shared by the circle and contour searches and their dialogs.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

enum class CoinSmoothAlgorithm : int32_t {
  None = 0,
  Blur = 1,       // box filter 3 x 3
  Gaussian = 2,   // 3 x 3, sigmas from the size
  Median = 3,     // aperture 3
  Bilateral = 4,  // diameter 2, sigma colour 6.0, sigma space 1.0
};

// Smooths the image in place by the code; any code outside 1..4 leaves it as it is.
void SmoothImage(cv::Mat& image, CoinSmoothAlgorithm algorithm);
void SmoothImage(cv::Mat& image, int algorithm);
