// The module sampler every stage after the bull's eye reads the symbol through.
#include <cmath>

#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

// The test is made on the float, so points far off the image or not finite never reach an
// integer conversion.
bool AZ_PixelInside(const AztecPlane& plane, float x, float y, int32_t& px, int32_t& py) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const float fx = x + 0.5f, fy = y + 0.5f;
  if (!(fx >= 2.0f && fx < float(plane.usedCols - 1) && fy >= 2.0f &&
        fy < float(plane.usedRows - 1)))
    return false;
  px = static_cast<int32_t>(fx);
  py = static_cast<int32_t>(fy);
  return true;
}

int32_t AZ_SampleModule(const TAZ_DecOpt& instance, int32_t u, int32_t v) {
  const AztecWork& w = *instance.work;
  int32_t px = 0, py = 0;
  bool inside = false;
  if (u >= -kAztecGridRadius && u <= kAztecGridRadius && v >= -kAztecGridRadius &&
      v <= kAztecGridRadius) {
    const AZ_Point& cell = w.grid[v + kAztecGridRadius][u + kAztecGridRadius];
    if (cell.x != kAztecUnset || cell.y != kAztecUnset)
      inside = AZ_PixelInside(w.ternary, cell.x, cell.y, px, py);
  }
  if (!inside) {
    float x = 0, y = 0;
    if (w.fullFound)
      AZ_MapPoint(w.fullMap, float(u), float(v), x, y);
    else if (w.compactFound)
      AZ_MapPoint(w.compactMap, float(u), float(v), x, y);
    inside = AZ_PixelInside(w.ternary, x, y, px, py);
  }
  const bool dark = inside && w.ternary.rows[py][px] < 128;
  return dark == w.centreDark ? 1 : 0;
}

}  // namespace velk::codes
