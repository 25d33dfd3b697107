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

// One bar end; (vr, vc) points from the edge into the symbol, `mark` is the strongest contrast
// already known on the read's outer edges (0 for none), scaled to a full window like this
// trace's own. Returns this trace's strongest.
int32_t traceEdge(TL_Decoder* decoder, float dirCol, float dirRow, TL_Point start, int32_t vr,
                  int32_t vc, int32_t* row, int32_t* col, int32_t mark) {
  const TL_Decoder& d = *decoder;
  const int32_t stepC = static_cast<int32_t>(dirCol * 256.0f);
  const int32_t stepR = static_cast<int32_t>(dirRow * 256.0f);
  *row = start.row;
  *col = start.col;
  if ((stepC == 0 && stepR == 0) || (vr == 0 && vc == 0)) return 0;
  const TL_Point l1 = reduced(vr, vc, 1), l2 = reduced(vr, vc, 2);
  const int32_t major = std::max(std::abs(stepC), std::abs(stepR));
  const bool colMajor = std::abs(stepC) >= std::abs(stepR);
  const int32_t minor = colMajor ? std::abs(stepR) : std::abs(stepC);
  const int32_t sc = sign(stepC), sr = sign(stepR);
  const bool darkBars = d.polarity == 1;
  int32_t r = start.row, c = start.col, err = 0;
  int32_t outer[kWindow] = {}, inner[kWindow] = {};
  // Per step of the window: its own outer - inner difference and where it left the trace.
  int32_t own[kWindow] = {};
  TL_Point placed[kWindow] = {};
  int32_t steps = 0, sumOuter = 0, sumInner = 0, diff = 0, reference = 0;
  int32_t seen = 0, seenSign = 0;  // this trace's largest |diff|, scaled to a full window
  int32_t previous[5] = {};
  bool havePrevious = false;
  const auto nearBorder = [&](int32_t rr, int32_t cc) {
    return rr < 3 || cc < 3 || rr >= d.rows - 3 || cc >= d.cols - 3;
  };
  // Steps at the window's end that are weak on their own (under half the strongest contrast
  // per step) lie beyond the edge's end. On a clean ground the uniform-area test fires one
  // such step past the bars; in noise both stops fire only several steps on, each of which
  // the edge-following has moved a pixel inwards, so those are given back but the first.
  const auto giveBackWeakSteps = [&](int32_t least) {
    const int32_t strongest = std::max(seen, mark);
    int32_t k = steps - 1;
    while (k >= 0 && 2 * seenSign * own[k] * kWindow < strongest) --k;
    if (steps - 1 - k >= least) r = placed[k + 1].row, c = placed[k + 1].col;
  };
  if (nearBorder(r, c)) return 0;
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
      if (havePrevious && (allHigh || allLow)) {
        giveBackWeakSteps(3);
        break;
      }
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
      std::move(own + 1, own + kWindow, own);
      std::move(placed + 1, placed + kWindow, placed);
    }
    outer[slot] = outerPair, inner[slot] = innerPair;
    own[slot] = outerPair - innerPair, placed[slot] = {r, c};
    sumOuter += outerPair, sumInner += innerPair;
    if (steps < kWindow) ++steps;
    diff = sumOuter - sumInner;
    if (steps >= 2 && std::abs(diff) < 20) break;
    // In noise neither test above fires beyond the bars: no pixel run is uniform and the sums
    // never meet within 20. The edge has ended, too, once its contrast over the window has
    // fallen below a quarter of the strongest it had, or of the mark.
    const int32_t contrast = std::abs(diff) * kWindow / steps;
    if (steps >= 2 && 4 * contrast < std::max(seen, mark)) {
      giveBackWeakSteps(2);
      break;
    }
    if (contrast > seen) seen = contrast, seenSign = sign(diff);
  }
  *row = r;
  *col = c;
  return seen;
}

// The four traces of a read from its ends a and b along the bars (uCol, uRow) and back, the
// inward vectors from a and from b given; then the orientation about `inside`.
void traceCorners(TL_Decoder* decoder, float uCol, float uRow, TL_Point a, TL_Point b,
                  TL_Point inA, TL_Point inB, TL_Point inside, TL_Point corners[4]) {
  // The traces from A along u and -u, then from B; which corner each gives.
  const TL_Point from[4] = {a, a, b, b};
  const TL_Point in[4] = {inA, inA, inB, inB};
  const float sense[4] = {1.0f, -1.0f, 1.0f, -1.0f};
  const int32_t corner[4] = {decoder->reversed ? 1 : 0, decoder->reversed ? 0 : 1,
                             decoder->reversed ? 2 : 3, decoder->reversed ? 3 : 2};
  int32_t seen[4];
  for (int32_t i = 0; i < 4; ++i) {
    TL_Point& q = corners[corner[i]];
    seen[i] = traceEdge(decoder, sense[i] * uCol, sense[i] * uRow, from[i], in[i].row, in[i].col,
                        &q.row, &q.col, 0);
  }
  // A trace that never had a quarter of the contrast of the read's strongest outer edge has
  // not followed that edge: it started at a bar end, or on no edge, and wandered through what
  // lies beyond (in noise, tens of pixels). It is traced again against that mark.
  const int32_t mark = std::max(std::max(seen[0], seen[1]), std::max(seen[2], seen[3]));
  for (int32_t i = 0; i < 4; ++i) {
    if (4 * seen[i] >= mark) continue;
    TL_Point& q = corners[corner[i]];
    traceEdge(decoder, sense[i] * uCol, sense[i] * uRow, from[i], in[i].row, in[i].col, &q.row,
              &q.col, mark);
  }
  const int64_t cross =
      static_cast<int64_t>(corners[0].row - inside.row) * (corners[3].col - inside.col) -
      static_cast<int64_t>(corners[3].row - inside.row) * (corners[0].col - inside.col);
  if (cross > 0) {
    std::swap(corners[0], corners[1]);
    std::swap(corners[3], corners[2]);
  }
}

}  // namespace

void L_TraceBarEnd(TL_Decoder* decoder, float dirCol, float dirRow, TL_Point start, int32_t* row,
                   int32_t* col) {
  traceEdge(decoder, dirCol, dirRow, start, *row - start.row, *col - start.col, row, col, 0);
}

bool L_ResultCorners(TL_Decoder* decoder, const TL_LineRequest* request, TL_Point a, TL_Point b,
                     TL_Point corners[4]) {
  const TL_Point req{request->y, request->x};
  for (int32_t k = 0; k < 4; ++k) corners[k] = req;
  const TL_Point inA{req.row - a.row, req.col - a.col}, inB{req.row - b.row, req.col - b.col};
  traceCorners(decoder, -request->dy, request->dx, a, b, inA, inB, req, corners);
  return true;
}

bool L_ResultCornersAcross(TL_Decoder* decoder, int32_t dirRow, int32_t dirCol, TL_Point a,
                           TL_Point b, TL_Point corners[4]) {
  const TL_Point middle{a.row + (b.row - a.row) / 2, a.col + (b.col - a.col) / 2};
  for (int32_t k = 0; k < 4; ++k) corners[k] = middle;
  const int64_t towardsB =
      static_cast<int64_t>(b.row - a.row) * dirRow + static_cast<int64_t>(b.col - a.col) * dirCol;
  if (towardsB == 0 || (dirRow == 0 && dirCol == 0)) return false;
  const int32_t sr = towardsB > 0 ? dirRow : -dirRow, sc = towardsB > 0 ? dirCol : -dirCol;
  const float m = static_cast<float>(std::max(std::abs(dirRow), std::abs(dirCol)));
  traceCorners(decoder, static_cast<float>(-dirRow) / m, static_cast<float>(dirCol) / m, a, b,
               {sr, sc}, {-sr, -sc}, middle, corners);
  return true;
}

}  // namespace velk::codes
