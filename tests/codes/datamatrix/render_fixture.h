// DataMatrix views of the shared renderer: the symbol's true corners in the reader's (y, x)
// points.
#pragma once

#include <opencv2/core.hpp>

#include "codes/datamatrix/candidate.h"
#include "support/degrade.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace velk::test {

using velk::codes::datamatrix::PointF;

inline constexpr int kQuiet = 4;  // modules of quiet zone

// A rendered symbol and its true outer corners in image pixels (y, x): the L corner, the
// arm ends at the top-left and bottom-right, and the corner between the timing sides.
struct Rendered {
  cv::Mat image;
  PointF lCorner, armTop, armRight, far;
  PointF centre() const {
    return {(lCorner.y + armTop.y + armRight.y + far.y) / 4,
            (lCorner.x + armTop.x + armRight.x + far.x) / 4};
  }
};

Rendered render(const ModuleMatrix& m, int modulePx, double angleDeg, bool lightFinder);

}  // namespace velk::test
