// Renders module matrices with OpenCV: quiet zone, module size, rotation, perspective and
// polarity, with the transform that takes module coordinates to image pixels.
#pragma once

#include <opencv2/core.hpp>

#include "support/zint_symbols.h"

namespace velk::test {

struct RenderOptions {
  int modulePx = 4;
  int quiet = 4;        // modules of quiet zone on every side
  double angleDeg = 0;  // rotation about the image centre, counter-clockwise as shown
  double tilt = 0;      // perspective: the top edge of the canvas shortened by this fraction
  bool lightOnDark = false;
  // Stacked codes: each row as tall as zint's row height; the row coordinate of moduleToPixel
  // then runs in modules of height (row r starts at the sum of the heights above it).
  bool rowHeights = false;
  bool mirrored = false;  // left and right exchanged, before rotation and perspective
};

struct RenderedModules {
  cv::Mat image;  // 8-bit grey
  // Module coordinates (column, row; the symbol's outer top-left corner at 0, 0) to pixel
  // coordinates as the readers see them: pixel (x, y) covers x..x+1, its centre at x + 0.5.
  cv::Matx33d moduleToPixel;
  cv::Point2d pixelAt(double col, double row) const;
};

RenderedModules renderModules(const ModuleMatrix& m, const RenderOptions& options);

// Height of the rendered symbol in modules: the sum of zint's row heights with rowHeights,
// else the row count.
double renderedHeight(const ModuleMatrix& m, const RenderOptions& options);

// Dot-printed ("dotty") symbol: every dark module a filled circle of dotPx diameter on a
// module pitch of modulePx, dark dots on light ground, rotated about the centre.
cv::Mat renderDots(const ModuleMatrix& m, int modulePx, double dotPx, double angleDeg,
                   int quiet = 4);

}  // namespace velk::test
