/*
 * Turns a rendered grey image into a harder one for readers, each function returning a new image
 * of the same size. degrade picks by condition name and fixes the strength. Only its "noise" and
 * "uneven" conditions draw from the caller's rng, so the order of those calls decides their
 * pixels.
 */
#include "support/degrade.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace velk::test {

cv::Mat blurred(const cv::Mat& image, double sigma) {
  // GaussianBlur derives its kernel size from sigma here, so zero must not reach it.
  if (sigma <= 0) return image.clone();
  cv::Mat out;
  cv::GaussianBlur(image, out, cv::Size(), sigma);
  return out;
}

cv::Mat withNoise(const cv::Mat& image, double sigma, cv::RNG& rng) {
  // Signed 16-bit sums keep negative values until the last conversion clamps them: 10 - 30 = -20
  // becomes 0.
  cv::Mat n(image.size(), CV_16S), wide, out;
  rng.fill(n, cv::RNG::NORMAL, 0, sigma);
  image.convertTo(wide, CV_16S);
  cv::Mat(wide + n).convertTo(out, CV_8U);
  return out;
}

cv::Mat lowContrast(const cv::Mat& image, int dark, int light) {
  cv::Mat out;
  // With 100 and 140, black gives 100 and white 255 * 40 / 255 + 100 = 140.
  image.convertTo(out, CV_8U, (light - dark) / 255.0, dark);
  return out;
}

cv::Mat unevenLight(const cv::Mat& in) {
  cv::Mat out(in.size(), CV_8U);
  const double w = in.cols, h = in.rows;
  for (int y = 0; y < in.rows; ++y)
    for (int x = 0; x < in.cols; ++x) {
      // g is 0.25 at the top-left, 0.625 in the middle and nearly 1 at the bottom-right.
      const double g = 0.25 + 0.75 * (x / w + y / h) / 2;
      const double band = std::abs(x - 0.6 * w) < 0.08 * w ? 0.6 : 1.0;
      out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(in.at<uint8_t>(y, x) * g * band + 10);
    }
  return out;
}

cv::Mat perspective(const cv::Mat& image, double amount) {
  const float w = image.cols, h = image.rows, a = static_cast<float>(amount);
  const cv::Point2f from[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const cv::Point2f to[4] = {
      {0.12f * a * w, 0.05f * a * h}, {(1 - 0.1f * a) * w, 0}, {w, h}, {0, (1 - 0.15f * a) * h}};
  cv::Mat out;
  cv::warpPerspective(image, out, cv::getPerspectiveTransform(from, to), image.size(),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  return out;
}

cv::Mat bowed(const cv::Mat& image, double bow) {
  cv::Mat mapX(image.size(), CV_32F), mapY(image.size(), CV_32F);
  const double halfW = image.cols / 2.0, halfH = image.rows / 2.0;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) {
      const double u = (x - halfW) / halfW;
      mapX.at<float>(y, x) = float(x);
      // remap asks where each output pixel comes from, so a stretch divides: with bow 0.1 and u =
      // 0, the pixel 55 rows off the middle reads 50 rows off.
      mapY.at<float>(y, x) = float(halfH + (y - halfH) / (1 + bow * (1 - u * u)));
    }
  cv::Mat out;
  cv::remap(image, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  return out;
}

cv::Mat inverted(const cv::Mat& image) { return 255 - image; }

cv::Mat degrade(const cv::Mat& clean, const std::string& condition, double modulePx,
                cv::RNG& rng) {
  if (condition == "blur") return blurred(clean, 0.45 * modulePx);
  if (condition == "noise") return withNoise(clean, 30, rng);
  if (condition == "lowcontrast") return lowContrast(clean, 100, 140);
  if (condition == "uneven") return withNoise(unevenLight(clean), 3, rng);
  if (condition == "perspective") return perspective(clean);
  if (condition == "inverted") return inverted(clean);
  return clean.clone();
}

}  // namespace velk::test
