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

// Contour scenes. Shapes are polygons in template units (millimetres), placed at pxPerMm *
// scale pixels per unit, turned counter-clockwise (as displayed) by angle degrees about the
// centre of their bounding box, which lands on centre.
inline std::vector<cv::Point2f> placedPolygon(const std::vector<cv::Point2f>& shape,
                                              cv::Point2f centre, double angle,
                                              double pxPerMm = 1.0, double scale = 1.0) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const cv::Point2f& p : shape) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  const cv::Point2f mid((x0 + x1) / 2, (y0 + y1) / 2);
  const double r = angle * CV_PI / 180, k = pxPerMm * scale;
  std::vector<cv::Point2f> placed;
  for (const cv::Point2f& p : shape) {
    const double dx = (p.x - mid.x) * k, dy = (p.y - mid.y) * k;
    placed.emplace_back(static_cast<float>(centre.x + dx * std::cos(r) + dy * std::sin(r)),
                        static_cast<float>(centre.y - dx * std::sin(r) + dy * std::cos(r)));
  }
  return placed;
}

// Fills a polygon anti-aliased, at 1/256 pixel precision.
inline void fillPolygon(cv::Mat& scene, const std::vector<cv::Point2f>& polygon, double value) {
  std::vector<cv::Point> fixed;
  for (const cv::Point2f& p : polygon)
    fixed.emplace_back(cvRound(p.x * 256), cvRound(p.y * 256));
  cv::fillPoly(scene, std::vector<std::vector<cv::Point>>{fixed}, cv::Scalar::all(value),
               cv::LINE_AA, 8);
}

// Dark noise (grey 10..40), the ground of the contour scenes.
inline cv::Mat darkNoise(cv::Size size, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat noise(size, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 10, 41);
  return noise;
}

// The default template contour: a 180 x 250 rectangle.
inline std::vector<cv::Point2f> rectangleShape(float w = 180, float h = 250) {
  return {{0, 0}, {0, h}, {w, h}, {w, 0}, {0, 0}};
}

// An L: a 200 x 60 foot and a 60 wide upright, 240 high in all.
inline std::vector<cv::Point2f> lShape() {
  return {{0, 0}, {60, 0}, {60, 180}, {200, 180}, {200, 240}, {0, 240}};
}

// Distractors that match neither template: kind 0 and 1 discs (radius 70 and 40), 2 a
// 120 square, 3 and 4 the rectangle at 0.3 and 2 times its size.
inline void drawDistractor(cv::Mat& scene, int kind, cv::Point2f at, double angle,
                           double pxPerMm = 1.0) {
  const float k = static_cast<float>(pxPerMm);
  if (kind < 2)
    cv::circle(scene, at, cvRound((kind ? 40 : 70) * k), cv::Scalar(200), -1, cv::LINE_AA);
  else if (kind == 2)
    fillPolygon(scene, placedPolygon(rectangleShape(120, 120), at, angle, pxPerMm), 200);
  else
    fillPolygon(scene, placedPolygon(rectangleShape(), at, angle, pxPerMm, kind == 3 ? 0.3 : 2.0),
                200);
}

// Circle scenes. Mid-grey noise (grey 128, sigma 5) is their ground.
inline cv::Mat midGreyNoise(cv::Size size, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat noise(size, CV_8UC1);
  rng.fill(noise, cv::RNG::NORMAL, 128, 5);
  return noise;
}

// An anti-aliased filled disc at 1/256 pixel precision.
inline void drawDisc(cv::Mat& scene, cv::Point2f centre, double r, double value) {
  cv::circle(scene, cv::Point(cvRound(centre.x * 256), cvRound(centre.y * 256)), cvRound(r * 256),
             cv::Scalar::all(value), cv::FILLED, cv::LINE_AA, 8);
}

// An anti-aliased ring: a disc of value with a hole of grey 128.
inline void drawRing(cv::Mat& scene, cv::Point2f centre, double outer, double inner, double value) {
  drawDisc(scene, centre, outer, value);
  drawDisc(scene, centre, inner, 128);
}

// A coin face as the circular template shows it: a square of side 2 r + 2, black outside the
// disc of radius r about the pixel (r + 1, r + 1); a narrow bright rim around a bright texture
// with a broad dark bar from the centre to the right and a dark dot above, so that every turn
// looks different.
inline cv::Mat coinFace(int r, uint64_t seed) {
  const int side = 2 * r + 2;
  cv::Mat face;
  texture({side, side}, seed, 2.0).convertTo(face, CV_8U, 0.5, 125);
  const cv::Point2f c(static_cast<float>(r + 1), static_cast<float>(r + 1));
  cv::rectangle(face, cv::Rect(r + 1, r + 1 - r / 7, r * 7 / 10, r * 2 / 7), cv::Scalar(10),
                cv::FILLED);
  drawDisc(face, {c.x - r * 0.25f, c.y - r * 0.5f}, r * 0.2, 20);
  cv::Mat rim = cv::Mat::zeros(face.size(), CV_8UC1);
  drawDisc(rim, c, r, 255);
  drawDisc(rim, c, r * 0.95, 0);
  face.setTo(cv::Scalar(230), rim);
  cv::Mat mask = cv::Mat::zeros(face.size(), CV_8UC1);
  drawDisc(mask, c, r, 255);
  cv::Mat out = cv::Mat::zeros(face.size(), CV_8UC1);
  face.copyTo(out, mask);
  return out;
}

// Puts the coin face turned clockwise (as displayed) by angle degrees into the scene with its
// disc centre at centre; only the disc is pasted, its anti-aliased edge blending into the
// ground.
inline void placeCoin(cv::Mat& scene, const cv::Mat& face, cv::Point2f centre, double clockwise) {
  const float r = static_cast<float>(face.cols / 2 - 1);
  const cv::Point2f c(r + 1, r + 1);
  cv::Mat m = cv::getRotationMatrix2D(c, -clockwise, 1.0);
  m.at<double>(0, 2) += centre.x - c.x;
  m.at<double>(1, 2) += centre.y - c.y;
  cv::Mat disc = cv::Mat::zeros(face.size(), CV_8UC1), warped, alpha;
  drawDisc(disc, c, r, 255);
  cv::warpAffine(face, warped, m, scene.size(), cv::INTER_LINEAR);
  cv::warpAffine(disc, alpha, m, scene.size(), cv::INTER_LINEAR);
  cv::Mat a, fg, bg;
  alpha.convertTo(a, CV_32F, 1.0 / 255);
  warped.convertTo(fg, CV_32F);
  scene.convertTo(bg, CV_32F);
  cv::Mat blended = bg + (fg - bg).mul(a);
  blended.convertTo(scene, CV_8U);
}

}  // namespace velk::test
