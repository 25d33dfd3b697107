// What the DataBar end-to-end tests ask of a stored box, and the camera grain they render on.
#pragma once

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include "../linear/linear_image_fixture.h"
#include "support/degrade.h"

namespace velk::codes::testing {

// A camera's ground is never flat: a light grey with a few grey levels of grain.
constexpr int kGrainLight = 240;
constexpr double kGrainSigma = 3.0;

inline cv::Mat onGrain(const cv::Mat& image, cv::RNG& rng) {
  return velk::test::withNoise(image, kGrainSigma, rng);
}

// The read box against the bars' true corners, in the symbol's own axes: along the code its
// ends lie within tolerance of the bars' ends; along the bars it covers every row (each true
// edge inside or within tolerance) and runs on by at most `runOn` pixels beyond them.
inline bool boxCoversBars(const LinearRead& read, const velk::test::LinearCorners& truth,
                          float tolerance, float runOn) {
  const cv::Point2f along = truth[3] - truth[0], across = truth[1] - truth[0];
  const float la = std::hypot(along.x, along.y), lc = std::hypot(across.x, across.y);
  if (la <= 0.0f || lc <= 0.0f) return false;
  const cv::Point2f u = along / la, v = across / lc;
  float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
  for (const cv::Point2f& c : read.corners) {
    const cv::Point2f p = c - truth[0];
    u0 = std::min(u0, p.dot(u)), u1 = std::max(u1, p.dot(u));
    v0 = std::min(v0, p.dot(v)), v1 = std::max(v1, p.dot(v));
  }
  const bool ends = std::fabs(u0) <= tolerance && std::fabs(u1 - la) <= tolerance;
  const bool rows = v0 <= tolerance && v1 >= lc - tolerance;
  const bool tight = v0 >= -tolerance - runOn && v1 <= lc + tolerance + runOn;
  return ends && rows && tight;
}

}  // namespace velk::codes::testing
