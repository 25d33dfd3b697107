// What one decode has found so far steers the rest: crossing tests against stored results and
// against reads of another symbology, the adjoining test along the bars, and the visited map.
#include <algorithm>
#include <cstdint>

#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

// Answers whether a line or quadrilateral conflicts with something already read. The crossing
// queries reduce to L_SegmentsCross on the four sides, so a segment lying wholly inside a
// quadrilateral crosses nothing. Stored results come from the first resultCount slots, other
// symbologies from a bounded list in the work area. The visited map is coarser: L_MarkQuadVisited
// fills 4 by 4 pixel cells once a symbol is stored, and L_CellVisited looks them up before new
// work starts.
bool crossesQuad(const TL_Point q[4], TL_Point p, TL_Point r) {
  for (int32_t k = 0; k < 4; ++k)
    if (L_SegmentsCross(q[k], q[(k + 1) % 4], p, r)) return true;
  return false;
}

void quadOf(const LinearResult& result, TL_Point q[4]) {
  for (int32_t k = 0; k < 4; ++k) q[k] = {result.corners[2 * k], result.corners[2 * k + 1]};
}

// 64 bits, since a difference of 50000 already squares to 2.5 billion.
int64_t squared(TL_Point a, TL_Point b) {
  const int64_t dr = a.row - b.row, dc = a.col - b.col;
  return dr * dr + dc * dc;
}

}  // namespace

// Solves for the fractions t and u along both segments; they cross when both lie in 0 to 1, so
// touching ends count. For (0,0)-(4,4) and (0,4)-(4,0) both are 0.5.
bool L_SegmentsCross(TL_Point a1, TL_Point a2, TL_Point b1, TL_Point b2) {
  const double dRow = a1.row - a2.row, dCol = a1.col - a2.col;
  const double eRow = a1.row - b1.row, eCol = a1.col - b1.col;
  const double fRow = b2.row - b1.row, fCol = b2.col - b1.col;
  const double denominator = fRow * dCol - fCol * dRow;
  // Parallel segments, overlapping ones included, and segments of no length count as not crossing.
  if (denominator == 0.0) return false;
  const float t = static_cast<float>((eCol * fRow - eRow * fCol) / denominator);
  const float u = static_cast<float>((eRow * dCol - eCol * dRow) / denominator);
  return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

bool L_CrossesStoredResult(const TL_Decoder* decoder, TL_Point p, TL_Point q) {
  for (int32_t r = 0; r < decoder->resultCount; ++r) {
    TL_Point quad[4];
    quadOf(decoder->resultSlots[r], quad);
    if (crossesQuad(quad, p, q)) return true;
  }
  return false;
}

bool L_CrossesOtherSymbology(const TL_Decoder* decoder, int32_t count, TL_Point p, TL_Point q) {
  count = std::min(count, kLinearOtherQuads - 1);
  for (int32_t k = 0; k < count; ++k)
    if (crossesQuad(decoder->work->otherQuads[k], p, q)) return true;
  return false;
}

void L_AddOtherSymbology(TL_Decoder* decoder, const TL_Point quad[4]) {
  LinearWork& w = *decoder->work;
  // The count stops one short of the capacity; quadrilaterals added after that share the last
  // place.
  const int32_t place = std::min(w.otherCount, kLinearOtherQuads - 1);
  std::copy(quad, quad + 4, w.otherQuads[place]);
  if (w.otherCount < kLinearOtherQuads - 1) ++w.otherCount;
}

bool L_AdjoinsStoredResult(const TL_Decoder* decoder, const TL_Point n[4]) {
  const double narrow = decoder->narrowWidth;
  // Five narrow widths, squared to avoid a root: at narrow width 3 the limit is 225, so corners 14
  // pixels apart adjoin and corners 15 apart do not.
  const double limit = 25.0 * narrow * narrow;
  for (int32_t r = 0; r < decoder->resultCount; ++r) {
    TL_Point q[4];
    quadOf(decoder->resultSlots[r], q);
    // Corners are paired crosswise, 0 with 1 and 2 with 3, so one symbol's end is compared with
    // the facing end of the next along the bars. One close pair is enough.
    const int64_t d[4] = {squared(q[0], n[1]), squared(q[1], n[0]), squared(q[2], n[3]),
                          squared(q[3], n[2])};
    for (const int64_t v : d)
      if (static_cast<double>(v) < limit) return true;
  }
  return false;
}

bool L_CellVisited(const TL_Decoder* decoder, int32_t row, int32_t col) {
  if (decoder->visitedClear || row < 0 || col < 0 || row >= decoder->rows || col >= decoder->cols)
    return false;
  return decoder->visitedMap[(row / 4) * kLinearMapStride + col / 4] != 0;
}

void L_MarkQuadVisited(TL_Decoder* decoder, const TL_Point quad[4]) {
  TL_Decoder& d = *decoder;
  // While this flag is set, lookups ignore the map, so it must drop for the marks to count.
  d.visitedClear = 0;
  TL_Point c[4];
  int32_t r0 = INT32_MAX, r1 = INT32_MIN, c0 = INT32_MAX, c1 = INT32_MIN;
  for (int32_t k = 0; k < 4; ++k) {
    c[k] = {quad[k].row / 4, quad[k].col / 4};
    r0 = std::min(r0, c[k].row), r1 = std::max(r1, c[k].row);
    c0 = std::min(c0, c[k].col), c1 = std::max(c1, c[k].col);
  }
  r0 = std::max(r0 - 2, 0);
  r1 = std::min({r1 + 2, d.rows / 4 - 1, kLinearMapRows - 1});
  c0 = std::max(c0 - 2, 0);
  c1 = std::min({c1 + 2, d.cols / 4 - 1, kLinearMapStride - 1});
  for (int32_t R = r0; R <= r1; ++R)
    for (int32_t C = c0; C <= c1; ++C) {
      int32_t negative = 0, positive = 0;
      for (int32_t k = 0; k < 4; ++k) {
        const TL_Point a = c[k], b = c[(k + 1) % 4];
        const int64_t cross = static_cast<int64_t>(a.row - R) * (b.col - C) -
                              static_cast<int64_t>(a.col - C) * (b.row - R);
        negative += cross <= 0;
        positive += cross >= 0;
      }
      // Accepting either sign makes the winding of the corners irrelevant, and cells on a side
      // count as inside. If all corners fall in one cell, every product is 0 and the whole widened
      // box is marked.
      if (negative == 4 || positive == 4) d.visitedMap[R * kLinearMapStride + C] = 1;
    }
}

}  // namespace velk::codes
