// Seeded textured templates and noise scenes with pasted, rotated copies.
#pragma once

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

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

// Smooth low-contrast noise around grey 128: a background that gives detectors few keypoints.
inline cv::Mat quietNoise(cv::Size size, uint64_t seed) {
  cv::Mat quiet;
  texture(size, seed, 6.0).convertTo(quiet, CV_8U, 0.2, 102);
  return quiet;
}

// A template with distinct structure for feature points: textured ground with dark discs and
// bright squares (corners, blobs and stable regions), fading to grey 128 over its outer edge
// pixels so that a pasted copy has no hard outline of its own.
inline cv::Mat featureTemplate(cv::Size size, uint64_t seed, int shapes = 24, int edge = 10) {
  cv::Mat ground;
  texture(size, seed, 2.0).convertTo(ground, CV_8U, 0.6, 51);
  cv::RNG rng(seed + 1);
  std::vector<cv::Vec3i> placed;
  for (int tries = 0; tries < 2000 && static_cast<int>(placed.size()) < shapes; ++tries) {
    const int r = rng.uniform(4, 9);
    const int x = rng.uniform(edge + r, size.width - edge - r);
    const cv::Point c(x, rng.uniform(edge + r, size.height - edge - r));
    const bool apart = std::all_of(placed.begin(), placed.end(), [&](const cv::Vec3i& p) {
      return std::hypot(p[0] - c.x, p[1] - c.y) >= p[2] + r + 6;
    });
    if (!apart) continue;
    placed.push_back({c.x, c.y, r});
    if (placed.size() % 3 == 2)
      cv::rectangle(ground, cv::Rect(c.x - r, c.y - r, 2 * r, 2 * r), cv::Scalar(235), -1);
    else
      cv::circle(ground, c, r, cv::Scalar(rng.uniform(10, 40)), -1, cv::LINE_AA);
  }
  cv::Mat fade(size, CV_32F), work;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const int d = std::min({x, y, size.width - 1 - x, size.height - 1 - y});
      fade.at<float>(y, x) = std::min(1.f, static_cast<float>(d) / static_cast<float>(edge));
    }
  ground.convertTo(work, CV_32F);
  work = 128 + (work - 128).mul(fade);
  work.convertTo(ground, CV_8U);
  return ground;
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
