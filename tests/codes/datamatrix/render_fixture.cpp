#include "render_fixture.h"

#include <cmath>

namespace velk::test {

Rendered render(const ModuleMatrix& m, int modulePx, double angleDeg, bool lightFinder) {
  RenderOptions options;
  options.modulePx = modulePx;
  options.quiet = kQuiet;
  options.angleDeg = angleDeg;
  options.lightOnDark = lightFinder;
  RenderedModules r = renderModules(m, options);
  auto corner = [&](double col, double row) {
    const cv::Point2d p = r.pixelAt(col, row);
    return PointF{static_cast<float>(p.y), static_cast<float>(p.x)};
  };
  Rendered out;
  out.image = r.image;
  out.lCorner = corner(0, m.rows);
  out.armTop = corner(0, 0);
  out.armRight = corner(m.cols, m.rows);
  out.far = corner(m.cols, 0);
  return out;
}

cv::Mat unevenLight(const cv::Mat& in) {
  cv::Mat out(in.size(), CV_8U);
  const double w = in.cols, h = in.rows;
  for (int y = 0; y < in.rows; ++y)
    for (int x = 0; x < in.cols; ++x) {
      const double g = 0.25 + 0.75 * (x / w + y / h) / 2;
      const double band = std::abs(x - 0.6 * w) < 0.08 * w ? 0.6 : 1.0;
      out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(in.at<uint8_t>(y, x) * g * band + 10);
    }
  return out;
}

}  // namespace velk::test
