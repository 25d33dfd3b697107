// An 8-bit grey image as the readers take it: a pixel block and one pointer per row.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::testing {

struct GreyImage {
  int32_t rows;
  int32_t cols;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t*> rowPointers;

  GreyImage(int32_t r, int32_t c) : rows(r), cols(c), pixels(size_t(r) * c), rowPointers(r) {
    // A pattern with every grey level, so any in-place change shows.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 251);
    for (int32_t y = 0; y < r; ++y) rowPointers[y] = pixels.data() + size_t(y) * c;
  }
  uint8_t** table() { return rowPointers.data(); }
};

}  // namespace velk::testing
