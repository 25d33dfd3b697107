// The corners of a DataBar region read: the smallest rectangle aligned with the region's
// direction that encloses every scan hit collected in the region.
#include <cmath>
#include <cstring>

#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

// A line in normal form n . p + c = 0, (row, column) components, with the image origin on its
// non-negative side.
struct NormalLine {
  double nRow, nCol, c;
  double at(TL_Point p) const { return nRow * p.row + nCol * p.col + c; }
};

NormalLine throughPoint(double nRow, double nCol, TL_Point p) {
  const double length = std::hypot(nRow, nCol);
  NormalLine line{nRow / length, nCol / length, 0.0};
  line.c = -(line.nRow * p.row + line.nCol * p.col);
  if (line.c < 0.0) line = {-line.nRow, -line.nCol, -line.c};
  return line;
}

void emptyHits(TL_RegionBlock& block) {
  block.hitCount = 0;
  block.scanCount = 0;
  std::memset(&block.scan, 0, sizeof block.scan);
}

}  // namespace

void L_ResultBoundingBox(TL_RegionBlock* block, int32_t out[8]) {
  TL_RegionBlock& b = *block;
  const TL_Point ref{b.refRow, b.refCol};
  if (b.dirRow == 0 && b.dirCol == 0) {
    // No direction, no normal form: the box shrinks to the reference point.
    for (int32_t k = 0; k < 4; ++k) out[2 * k] = ref.row, out[2 * k + 1] = ref.col;
    emptyHits(b);
    return;
  }
  const NormalLine across = throughPoint(b.dirCol, -b.dirRow, ref);
  const NormalLine along = throughPoint(b.dirRow, b.dirCol, ref);
  double minAcross = 100000.0, maxAcross = -100000.0;
  double minAlong = 100000.0, maxAlong = -100000.0;
  const int32_t hits = b.hitCount < kLinearRegionHits ? b.hitCount : kLinearRegionHits;
  for (int32_t h = 0; h < hits; ++h)
    for (const TL_Point& p : b.hits[h]) {
      const double u = across.at(p), v = along.at(p);
      minAcross = std::fmin(minAcross, u), maxAcross = std::fmax(maxAcross, u);
      minAlong = std::fmin(minAlong, v), maxAlong = std::fmax(maxAlong, v);
    }
  // The point at distance u from the across line and v from the along line.
  const auto corner = [&](double u, double v, int32_t* pair) {
    const double row = (u - across.c) * across.nRow + (v - along.c) * along.nRow;
    const double col = (u - across.c) * across.nCol + (v - along.c) * along.nCol;
    pair[0] = static_cast<int32_t>(std::floor(row));
    pair[1] = static_cast<int32_t>(std::floor(col));
  };
  corner(maxAcross, minAlong, out);
  corner(minAcross, minAlong, out + 2);
  corner(minAcross, maxAlong, out + 4);
  corner(maxAcross, maxAlong, out + 6);
  emptyHits(b);
}

}  // namespace velk::codes
