// Degradations every reader's tests and benches share: blur, noise, low contrast, uneven
// light, perspective and inversion of a rendered 8-bit grey image.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace velk::test {

// Gaussian blur of sigma pixels (0 leaves the image as it is).
cv::Mat blurred(const cv::Mat& image, double sigma);

// Additive Gaussian noise of sigma grey levels, saturated to 0..255.
cv::Mat withNoise(const cv::Mat& image, double sigma, cv::RNG& rng);

// Grey levels squeezed linearly so that black becomes dark and white becomes light.
cv::Mat lowContrast(const cv::Mat& image, int dark, int light);

// Uneven illumination: light falling off from the bottom-right corner to a quarter at the
// top-left, with a darker band across the image.
cv::Mat unevenLight(const cv::Mat& image);

// Perspective: the top-left corner pulled in and down, the top-right in and the bottom-left
// up by fractions of the size; uncovered pixels white.
cv::Mat perspective(const cv::Mat& image, double amount = 1.0);

// A card bowed toward the camera about its vertical axis: each column stretched about the
// image's middle row by bow times (1 - u²), u running -1..1 from the left edge to the right, so
// the top and bottom edges bulge out most in the middle; uncovered pixels white.
cv::Mat bowed(const cv::Mat& image, double bow);

cv::Mat inverted(const cv::Mat& image);

// The named conditions of the reader benches: "clean", "blur" (sigma 0.45 module), "noise"
// (sigma 30), "lowcontrast" (100 to 140), "uneven", "perspective", "inverted". An unknown name
// gives the clean image.
cv::Mat degrade(const cv::Mat& clean, const std::string& condition, double modulePx,
                cv::RNG& rng);

}  // namespace velk::test
