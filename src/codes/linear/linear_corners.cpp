// The four corners of a read: from its start and end on the scan line, the outermost bar edge
// is followed both ways along the bars until it fades.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

constexpr int32_t kWindow = 5;

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// The vector v reduced to Chebyshev length k in whole pixels.
TL_Point reduced(int32_t vr, int32_t vc, int32_t k) {
  const int32_t m = std::max(std::abs(vr), std::abs(vc));
  if (m == 0) return {0, 0};
  if (std::abs(vc) >= std::abs(vr)) return {vr * k / m, sign(vc) * k};
  return {sign(vr) * k, vc * k / m};
}

inline int32_t at(const TL_Decoder& d, int32_t r, int32_t c) { return d.rowPointers[r][c]; }

}  // namespace

void L_TraceBarEnd(TL_Decoder* decoder, float dirCol, float dirRow, TL_Point start, int32_t* row,
                   int32_t* col) {
  const TL_Decoder& d = *decoder;
  const int32_t stepC = static_cast<int32_t>(dirCol * 256.0f);
  const int32_t stepR = static_cast<int32_t>(dirRow * 256.0f);
  const int32_t vr = *row - start.row, vc = *col - start.col;
  *row = start.row;
  *col = start.col;
  if ((stepC == 0 && stepR == 0) || (vr == 0 && vc == 0)) return;
  const TL_Point l1 = reduced(vr, vc, 1), l2 = reduced(vr, vc, 2);
  const int32_t major = std::max(std::abs(stepC), std::abs(stepR));
  const bool colMajor = std::abs(stepC) >= std::abs(stepR);
  const int32_t minor = colMajor ? std::abs(stepR) : std::abs(stepC);
  const int32_t sc = sign(stepC), sr = sign(stepR);
  const bool darkBars = d.polarity == 1;
  int32_t r = start.row, c = start.col, err = 0;
  int32_t outer[kWindow] = {}, inner[kWindow] = {};
  int32_t steps = 0, sumOuter = 0, sumInner = 0, diff = 0, reference = 0;
  int32_t strongest = 0;  // the largest |diff| so far, scaled to a full window
  int32_t previous[5] = {};
  bool havePrevious = false;
  const auto nearBorder = [&](int32_t rr, int32_t cc) {
    return rr < 3 || cc < 3 || rr >= d.rows - 3 || cc >= d.cols - 3;
  };
  if (nearBorder(r, c)) return;
  for (int32_t guard = 0; guard < 2 * kLinearMaxSide; ++guard) {
    const int32_t beforeR = r, beforeC = c;
    err += minor;
    if (colMajor) {
      c += sc;
      if (err >= major) err -= major, r += sr;
    } else {
      r += sr;
      if (err >= major) err -= major, c += sc;
    }
    if (nearBorder(r, c)) break;
    const int32_t centre = at(d, r, c);
    const int32_t in1 = at(d, r + l1.row, c + l1.col), in2 = at(d, r + l2.row, c + l2.col);
    const int32_t out1 = at(d, r - l1.row, c - l1.col), out2 = at(d, r - l2.row, c - l2.col);
    const int32_t five[5] = {centre, in1, in2, out1, out2};
    if (steps == 0) reference = (centre + in1 + in2 + out1 + out2) / 5;
    if (steps > 0) {
      // Both this step and the last in a uniform area: the edge has ended.
      const int32_t weight = 2 * steps;
      const int32_t dd = std::abs(diff / 128);
      const int32_t hi = std::max(sumOuter, sumInner) - dd, lo = std::min(sumOuter, sumInner) + dd;
      bool allHigh = true, allLow = true;
      for (int32_t k = 0; k < 5; ++k) {
        allHigh = allHigh && five[k] * weight > hi && (!havePrevious || previous[k] * weight > hi);
        allLow = allLow && five[k] * weight < lo && (!havePrevious || previous[k] * weight < lo);
      }
      if (havePrevious && (allHigh || allLow)) break;
    }
    std::copy(five, five + 5, previous);
    havePrevious = true;
    // Follow the edge: pixels are weighed to the sums' size, the reference level lies between.
    const int32_t weight = steps == 0 ? 1 : 2 * steps;
    const int32_t level = steps == 0 ? reference : (sumOuter + sumInner) / 2;
    int32_t outerPair = out1 + out2, innerPair = in1 + centre;
    const bool edgeInside = darkBars ? centre * weight > level : centre * weight < level;
    const bool edgeOutside =
        steps > 0 && (darkBars ? out1 * weight < level : out1 * weight > level);
    if (edgeInside) {
      r += l1.row, c += l1.col;
      outerPair = centre + out1;
      innerPair = in1 + in2;
    } else if (edgeOutside) {
      r -= l1.row, c -= l1.col;
      innerPair = centre + out1;
      outerPair = 2 * out2;
    }
    if (r == beforeR && c == beforeC) break;
    const int32_t slot = steps < kWindow ? steps : kWindow - 1;
    if (steps >= kWindow) {
      sumOuter -= outer[0], sumInner -= inner[0];
      std::move(outer + 1, outer + kWindow, outer);
      std::move(inner + 1, inner + kWindow, inner);
    }
    outer[slot] = outerPair, inner[slot] = innerPair;
    sumOuter += outerPair, sumInner += innerPair;
    if (steps < kWindow) ++steps;
    diff = sumOuter - sumInner;
    if (steps >= 2 && std::abs(diff) < 20) break;
    // In noise neither test above fires beyond the bars: no pixel run is uniform and the sums
    // never meet within 20. The edge has ended, too, once its contrast over the window has
    // fallen below a quarter of the strongest it had. On a clean ground the uniform-area test
    // nearly always stops first, a step or two after the bars end.
    const int32_t contrast = std::abs(diff) * kWindow / steps;
    if (steps >= 2 && 4 * contrast < strongest) break;
    strongest = std::max(strongest, contrast);
  }
  *row = r;
  *col = c;
}

bool L_ResultCorners(TL_Decoder* decoder, const TL_LineRequest* request, TL_Point a, TL_Point b,
                     TL_Point corners[4]) {
  const TL_Point req{request->y, request->x};
  for (int32_t k = 0; k < 4; ++k) corners[k] = req;
  const float uCol = -request->dy, uRow = request->dx;
  const auto trace = [&](TL_Point from, float dc, float dr) {
    TL_Point p = req;
    L_TraceBarEnd(decoder, dc, dr, from, &p.row, &p.col);
    return p;
  };
  if (!decoder->reversed) {
    corners[0] = trace(a, uCol, uRow);
    corners[3] = trace(b, uCol, uRow);
    corners[1] = trace(a, -uCol, -uRow);
    corners[2] = trace(b, -uCol, -uRow);
  } else {
    corners[1] = trace(a, uCol, uRow);
    corners[2] = trace(b, uCol, uRow);
    corners[0] = trace(a, -uCol, -uRow);
    corners[3] = trace(b, -uCol, -uRow);
  }
  const int64_t cross =
      static_cast<int64_t>(corners[0].row - req.row) * (corners[3].col - req.col) -
      static_cast<int64_t>(corners[3].row - req.row) * (corners[0].col - req.col);
  if (cross > 0) {
    std::swap(corners[0], corners[1]);
    std::swap(corners[3], corners[2]);
  }
  return true;
}

}  // namespace velk::codes
