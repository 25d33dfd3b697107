// PDF417 symbols from libzint rendered with their row heights, and the grey images the reader
// takes, for the tests of the reader's real stage.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "support/symbol_render.h"

namespace velk::codes::testing {

struct Pdf417Scene {
  cv::Mat image;
  std::array<cv::Point2d, 4>
      corners;  // outer corners (x, y): top-left, top-right, bottom-right, bottom-left
  double modulePx = 0;
};

// A full (or compact) PDF417 symbol of three data columns, and the text it holds.
const velk::test::ModuleMatrix& pdf417Matrix(bool compact);
const char* pdf417Text(bool compact);

Pdf417Scene renderPdf417(bool compact, const velk::test::RenderOptions& options);

// Row pointers over a continuous 8-bit image.
struct RowTable {
  explicit RowTable(const cv::Mat& image);
  std::vector<const uint8_t*> rows;
  const uint8_t* const* table() const { return rows.data(); }
};

}  // namespace velk::codes::testing
