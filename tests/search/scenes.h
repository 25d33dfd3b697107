// Seeded textured templates and noise scenes with pasted, rotated copies.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace velk::test {

// Blurred noise stretched to the full grey range: rotation and resampling keep it matchable.
inline cv::Mat texture(cv::Size size, uint64_t seed, double blur = 1.5) {
  cv::RNG rng(seed);
  cv::Mat noise(size, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(noise, noise, cv::Size(), blur);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  return noise;
}

// Pastes templ into scene turned counter-clockwise (as displayed) by angle degrees and scaled,
// with its centre (the pixel at half its width and height) at centre.
inline void paste(cv::Mat& scene, const cv::Mat& templ, cv::Point2f centre, double angle,
                  double scale = 1.0) {
  cv::Point2f c(static_cast<float>(templ.cols / 2), static_cast<float>(templ.rows / 2));
  cv::Mat m = cv::getRotationMatrix2D(c, angle, scale);
  m.at<double>(0, 2) += centre.x - c.x;
  m.at<double>(1, 2) += centre.y - c.y;
  cv::Mat warped, mask;
  cv::warpAffine(templ, warped, m, scene.size(), cv::INTER_LINEAR);
  cv::warpAffine(cv::Mat(templ.size(), CV_8UC1, cv::Scalar(255)), mask, m, scene.size(),
                 cv::INTER_NEAREST);
  warped.copyTo(scene, mask);
}

}  // namespace velk::test
