/*
 * Manages a byte plane as one pixel block plus a table of row pointers, which usePlane re-aims for
 * each image size without allocating again.
 */
#include "codes/aztec/aztec_plane.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace velk::codes {

void allocatePlane(AztecPlane& plane, int32_t rows, int32_t cols) {
  // Stored before the row table is allocated, so releasePlane can still free it if that allocation
  // throws.
  plane.pixels = static_cast<uint8_t*>(std::calloc(size_t(rows) * size_t(cols), 1));
  if (!plane.pixels) throw std::bad_alloc();
  plane.rows = new uint8_t*[rows];
  plane.allocRows = rows;
  plane.allocCols = cols;
  for (int32_t r = 0; r < rows; ++r) plane.rows[r] = plane.pixels + size_t(r) * cols;
}

void usePlane(AztecPlane& plane, int32_t rows, int32_t cols) {
  plane.usedRows = std::clamp(rows, 0, plane.allocRows);
  plane.usedCols = std::clamp(cols, 0, plane.allocCols);
  // Rows are packed at the used width: with 100 columns used of 1000, row 1 starts at byte 100.
  for (int32_t r = 0; r < plane.usedRows; ++r)
    plane.rows[r] = plane.pixels + size_t(r) * size_t(plane.usedCols);
}

void releasePlane(AztecPlane& plane) {
  std::free(plane.pixels);  // calloc'd: untouched pages of a large plane cost nothing
  delete[] plane.rows;
  plane = AztecPlane{};
}

}  // namespace velk::codes
