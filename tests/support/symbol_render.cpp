/*
 * Draws the symbol upright on a flat image in whole pixels, then resamples it once onto a square
 * canvas that has room for the turned image. renderModules and renderDots share that path through
 * rotationIntoCanvas. renderModules also composes the warp with the module scale, so that pixelAt
 * can tell where a module landed.
 */
#include "support/symbol_render.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace velk::test {

namespace {

// Rotation about the centre of a w × h image into a square canvas that holds every angle.
cv::Matx33d rotationIntoCanvas(int w, int h, double angleDeg, int& side) {
  // The diagonal is the widest extent at any angle: 300 × 400 gives 500 + 8 = 508.
  side = static_cast<int>(std::ceil(std::hypot(w, h))) + 8;
  cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(w / 2.0f, h / 2.0f), angleDeg, 1.0);
  // getRotationMatrix2D keeps the image's centre in place; the shift brings it to the canvas
  // centre, 104 pixels right for a width of 300 on 508.
  rot.at<double>(0, 2) += (side - w) / 2.0;
  rot.at<double>(1, 2) += (side - h) / 2.0;
  cv::Matx33d out = cv::Matx33d::eye();
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) out(r, c) = rot.at<double>(r, c);
  return out;
}

cv::Matx33d tiltOfCanvas(int side, double tilt) {
  const float s = static_cast<float>(side), t = static_cast<float>(tilt * side / 2);
  const cv::Point2f from[4] = {{0, 0}, {s, 0}, {s, s}, {0, s}};
  // The bottom edge stays. A tilt of 0.2 on a side of 500 gives t = 50, so the top edge runs from
  // 50 to 450.
  const cv::Point2f to[4] = {{t, 0}, {s - t, 0}, {s, s}, {0, s}};
  return cv::Matx33d(cv::getPerspectiveTransform(from, to));
}

}  // namespace

cv::Point2d RenderedModules::pixelAt(double col, double row) const {
  const cv::Vec3d p = moduleToPixel * cv::Vec3d(col, row, 1.0);
  return {p[0] / p[2], p[1] / p[2]};
}

double renderedHeight(const ModuleMatrix& m, const RenderOptions& o) {
  if (!o.rowHeights || static_cast<int>(m.rowHeights.size()) != m.rows) return m.rows;
  double height = 0;
  for (float rowHeight : m.rowHeights) height += rowHeight;
  return height;
}

RenderedModules renderModules(const ModuleMatrix& m, const RenderOptions& o) {
  const int px = o.modulePx;
  // Must be the same condition as in renderedHeight, or the rows would not fill the height
  // computed from it.
  const bool tall = o.rowHeights && static_cast<int>(m.rowHeights.size()) == m.rows;
  const int symbolPx = static_cast<int>(std::lround(renderedHeight(m, o) * px));
  const int w = (m.cols + 2 * o.quiet) * px, h = symbolPx + 2 * o.quiet * px;
  const uint8_t ground = o.lightOnDark ? 0 : 255, ink = o.lightOnDark ? 255 : 0;
  cv::Mat flat(h, w, CV_8U, cv::Scalar(ground));
  double top = 0;  // of the current row, in modules
  for (int r = 0; r < m.rows; ++r) {
    const double rowHeight = tall ? m.rowHeights[r] : 1.0;
    // Both edges are rounded from the running sum, so rounding errors do not add up and rows meet
    // without gaps. Heights of 1.4 at 4 pixels give edges 0, 6 and 11.
    const int y0 = static_cast<int>(std::lround(top * px)) + o.quiet * px;
    const int y1 = static_cast<int>(std::lround((top + rowHeight) * px)) + o.quiet * px;
    top += rowHeight;
    for (int c = 0; c < m.cols; ++c) {
      if (!m.at(r, c) || y1 <= y0) continue;
      const int x = o.mirrored ? (m.cols - 1 - c + o.quiet) * px : (c + o.quiet) * px;
      flat(cv::Rect(x, y0, px, y1 - y0)) = ink;
    }
  }
  int side = 0;
  cv::Matx33d warp = rotationIntoCanvas(w, h, o.angleDeg, side);
  RenderedModules out;
  if (o.tilt == 0) {
    cv::Mat affine(2, 3, CV_64F);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) affine.at<double>(r, c) = warp(r, c);
    cv::warpAffine(flat, out.image, affine, cv::Size(side, side), cv::INTER_AREA,
                   cv::BORDER_CONSTANT, cv::Scalar(ground));
  } else {
    // Applied after the rotation, so it is the canvas that narrows towards its top, whatever way
    // the symbol is turned.
    warp = tiltOfCanvas(side, o.tilt) * warp;
    cv::warpPerspective(flat, out.image, cv::Mat(warp), cv::Size(side, side), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(ground));
  }
  // OpenCV puts pixel centres at integer coordinates, the readers at half-integers.
  const cv::Matx33d toOpenCv(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  const cv::Matx33d fromOpenCv(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
  const cv::Matx33d modules = o.mirrored
                                  ? cv::Matx33d(-px, 0, w - o.quiet * px, 0, px, o.quiet * px, 0, 0, 1)
                                  : cv::Matx33d(px, 0, o.quiet * px, 0, px, o.quiet * px, 0, 0, 1);
  // Read from the right: modules to flat pixels, half a pixel back for OpenCV, the warp, then half
  // a pixel forward for the readers.
  out.moduleToPixel = fromOpenCv * warp * toOpenCv * modules;
  return out;
}

cv::Mat renderDots(const ModuleMatrix& m, int modulePx, double dotPx, double angleDeg, int quiet) {
  // Drawn at 8x and reduced, so that the circle outlines are anti-aliased.
  constexpr int kScale = 8;
  const int w = (m.cols + 2 * quiet) * modulePx, h = (m.rows + 2 * quiet) * modulePx;
  cv::Mat big(h * kScale, w * kScale, CV_8U, cv::Scalar(255));
  const int radius = static_cast<int>(dotPx * kScale / 2);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      if (m.at(r, c)) {
        // Doubling keeps the half pixel of an odd pitch in integers: column 0 with quiet 4 and
        // pitch 5 gives 45 * 8 / 2 = 180, which is 22.5 * 8.
        const cv::Point centre(((c + quiet) * modulePx * 2 + modulePx) * kScale / 2,
                               ((r + quiet) * modulePx * 2 + modulePx) * kScale / 2);
        cv::circle(big, centre, radius, cv::Scalar(0), cv::FILLED, cv::LINE_8);
      }
  cv::Mat flat;
  cv::resize(big, flat, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  int side = 0;
  const cv::Matx33d warp = rotationIntoCanvas(w, h, angleDeg, side);
  cv::Mat affine(2, 3, CV_64F);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) affine.at<double>(r, c) = warp(r, c);
  cv::Mat out;
  cv::warpAffine(flat, out, affine, cv::Size(side, side), cv::INTER_AREA, cv::BORDER_CONSTANT,
                 cv::Scalar(255));
  return out;
}

}  // namespace velk::test
