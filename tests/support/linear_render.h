// 1-D symbols of libzint drawn as a camera would see them: fractional module widths by
// supersampling, a quiet zone, rotation and mirroring, with the true corners of the bars.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>

#include "support/zint_symbols.h"

namespace velk::test {

struct LinearRenderStyle {
  double modulePx = 3.0;
  double heightPx = 0.0;  // bar height; 0 makes it a third of the symbol's length (at least 40)
  int quietModules = 20;  // light modules before and after the bars
  double angleDeg = 0.0;  // rotation about the symbol's centre, counter-clockwise as shown
  bool mirrored = false;  // bars in reverse order, as seen from behind
  int dark = 0, light = 255;
  int supersample = 4;  // sub-samples per pixel and axis
};

// Corners of the bars (without the quiet zone) in pixel coordinates (x column, y row): the
// start's top and bottom, then the end's bottom and top, in the unrotated reading order.
using LinearCorners = std::array<cv::Point2f, 4>;

struct RenderedLinear {
  cv::Mat image;  // 8-bit grey
  LinearCorners corners;
  bool ok() const { return !image.empty(); }
};

// Dark columns of a zint linear symbol's first row, margins included as zint gives them.
std::vector<uint8_t> linearPattern(const ModuleMatrix& symbol);

// Draws the pattern centred at centre into image (light ground already there); the corners.
LinearCorners drawLinear(cv::Mat& image, const std::vector<uint8_t>& pattern,
                         const LinearRenderStyle& style, cv::Point2d centre);

// The symbol alone on a light image just large enough for it and its quiet zone at any angle,
// or of the given size (cols x rows) when both are above 0.
RenderedLinear renderLinear(const ModuleMatrix& symbol, const LinearRenderStyle& style,
                            int cols = 0, int rows = 0);

// Shorthand: zint symbology and data straight to an image; empty image when zint refused it.
RenderedLinear renderLinear(int zintSymbology, const std::string& data,
                            const LinearRenderStyle& style, int cols = 0, int rows = 0);

// Every row of a zint symbol (stacked and composite symbols) at zint's row heights times the
// module size; style.heightPx is not used. The corners are those of all rows together.
LinearCorners drawStacked(cv::Mat& image, const ModuleMatrix& symbol,
                          const LinearRenderStyle& style, cv::Point2d centre);
RenderedLinear renderStacked(const ModuleMatrix& symbol, const LinearRenderStyle& style,
                             int cols = 0, int rows = 0);

}  // namespace velk::test
