// The reader's six calls on whole images: rendered libzint symbols (mirrored when asked) with
// where their modules land, and one run of a fresh reader.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "aztec_symbol_fixture.h"
#include "support/symbol_render.h"

namespace velk::codes::testing {

struct RenderedSymbol {
  cv::Mat image;
  // Symbol module (u, v), (0, 0) the centre module, to the reader's pixel coordinates (a
  // pixel's index is its centre).
  cv::Matx33d moduleToReader;
  cv::Point2d pixelOf(double u, double v) const;
};

// Renders the matrix; mirrored flips the image left to right after rendering.
RenderedSymbol renderAztec(const velk::test::ModuleMatrix& matrix,
                           const velk::test::RenderOptions& options, bool mirrored = false);

// Text that fills a good part of a symbol of zint's size option (1-4 compact, 5-36 full-range).
std::string sizedText(int size);

struct ImageRead {
  int32_t result = -1;
  TAZ_ImageInfo info{};
  bool hasInfo = false;  // AZ_GetInfo gave a record
  TAZ_Info record{};
  std::string text;
};

// One run of a reader created for rows x cols (0: the image's own size).
ImageRead readAztec(const cv::Mat& image, int32_t rows = 0, int32_t cols = 0,
                    const TAZ_OptMode& options = {10, 0, 0, 0, 0, 0, 0, 0, 0});

// The corner (y, x) pairs of a result against the symbol's corner module centres, in the
// symbol's reading order top-left, bottom-left, bottom-right, top-right: the largest distance.
double cornerError(const TAZ_Info& record, const RenderedSymbol& symbol, int radius);

}  // namespace velk::codes::testing
