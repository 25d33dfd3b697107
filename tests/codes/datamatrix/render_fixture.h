// DataMatrix views of the shared renderer: the symbol's true corners in the reader's (y, x)
// points.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "codes/datamatrix/candidate.h"
#include "codes/datamatrix/datamatrix.h"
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

// The decoded records of one run on a context sized for the image (the code engine must have
// been marked started).
struct DecodedImage {
  std::vector<TDM_Info> records;
  std::vector<std::string> texts;
};
DecodedImage decodeImage(const cv::Mat& image, const TDM_OptMode& options);

}  // namespace velk::test
