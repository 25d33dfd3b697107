#include "render_fixture.h"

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

}  // namespace velk::test
