// The module sampler every stage after the bull's eye reads the symbol through.
#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

// Pixel (trunc(x + 0.5), trunc(y + 0.5)) anywhere in the image: a module centre in the
// two-pixel border the walks keep clear of still reads, or a symbol printed up to its image's
// edge loses its outermost modules (at 2 px per module, their centres lie in that border).
bool moduleInImage(const AztecPlane& plane, float x, float y, int32_t& px, int32_t& py) {
  return AZ_PixelWithin(x, y, 0.0f, float(plane.usedCols), float(plane.usedRows), px, py);
}

}  // namespace

int32_t AZ_SampleModule(const TAZ_DecOpt& instance, int32_t u, int32_t v) {
  const AztecWork& w = *instance.work;
  int32_t px = 0, py = 0;
  bool inside = false;
  if (u >= -kAztecGridRadius && u <= kAztecGridRadius && v >= -kAztecGridRadius &&
      v <= kAztecGridRadius) {
    const AZ_Point& cell = w.grid[v + kAztecGridRadius][u + kAztecGridRadius];
    if (cell.x != kAztecUnset || cell.y != kAztecUnset)
      inside = moduleInImage(w.ternary, cell.x, cell.y, px, py);
  }
  if (!inside) {
    float x = 0, y = 0;
    if (w.fullFound)
      AZ_MapPoint(w.fullMap, float(u), float(v), x, y);
    else if (w.compactFound)
      AZ_MapPoint(w.compactMap, float(u), float(v), x, y);
    inside = moduleInImage(w.ternary, x, y, px, py);
  }
  const bool dark = inside && w.ternary.rows[py][px] < 128;
  return dark == w.centreDark ? 1 : 0;
}

}  // namespace velk::codes
