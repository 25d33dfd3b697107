/*
 * Draws a module matrix as an image with its true corners, and runs a throwaway decoder over an
 * image, keeping only the records that decoded.
 */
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
    // The renderer gives (x, y) points; PointF takes y first.
    return PointF{static_cast<float>(p.y), static_cast<float>(p.x)};
  };
  Rendered out;
  out.image = r.image;
  // Module rows count downwards, so row m.rows is the bottom edge and (0, m.rows) the bottom-left
  // corner.
  out.lCorner = corner(0, m.rows);
  out.armTop = corner(0, 0);
  out.armRight = corner(m.cols, m.rows);
  out.far = corner(m.cols, 0);
  return out;
}

DecodedImage decodeImage(const cv::Mat& image, const TDM_OptMode& options) {
  TDM_Decoder* d = DM_CreateDecoder(image.rows, image.cols);
  TDM_DecOpt* o = DM_CreateDecOpt(d, &options);
  std::vector<const uint8_t*> rows(image.rows);
  for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
  DM_Decode(o, image.rows, image.cols, rows.data());
  DecodedImage out;
  for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
    const TDM_Info* r = DM_GetInfo(o, i);
    // Skipping failures before both lists grow keeps records[k] and texts[k] in step.
    if (r->decodeStatus < 0) continue;
    out.records.push_back(*r);
    out.texts.emplace_back(r->data, r->length);
  }
  DM_DeleteDecoder(&d);
  return out;
}

}  // namespace velk::test
