// Finds the two solid sides of the finder and renumbers the corners so that C0 -> C1 and
// C1 -> C2 are the solid ones: C1 is the corner of the L.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/datamatrix/finder.h"

namespace velk::codes::datamatrix {

namespace {

// Passed to finderRange when sides are scored; DM_FitLSides compares pixels with finderColour
// exactly instead.
constexpr int32_t kSideWiden = 18;

// Common start of both methods; false when a corner is too near the border.
bool startSides(TDM_Decoder* d) {
  DM_Candidate& c = d->candidate;
  c.spaceColour = c.finderColour == 255 ? 0 : 255;
  // Taken before any corner moves, so after a fit symbolCorners still holds the positions found on
  // entry, only renumbered.
  std::memcpy(c.symbolCorners, c.corners, sizeof(c.corners));
  c.sizeScore = 9999.0f;
  c.sizeRows = c.sizeCols = -1;
  std::memset(c.solidSides, 0, sizeof(c.solidSides));
  for (const PointF& p : c.corners) {
    const int32_t y = static_cast<int32_t>(p.y), x = static_cast<int32_t>(p.x);
    // Coordinates are truncated first: with 100 rows, y = 3.9 and y = 96 are refused and 95.9
    // passes. Clearing cornerCount also tells DM_IdentifyLSides not to try the fit.
    if (y < 4 || x < 4 || y >= d->workRowsCount - 4 || x >= d->workCols - 4) {
      c.cornerCount = 0;
      return false;
    }
  }
  return true;
}

// Renumbers so that side `first` becomes side 0.
void rotateCorners(DM_Candidate& c, int32_t first, const PointF* oldSymbol) {
  // Built in temporaries because writing in place would overwrite corners still to be read. With
  // first = 3 the new order is 3, 0, 1, 2.
  PointF corners[4], symbol[4];
  for (int k = 0; k < 4; ++k) {
    corners[k] = c.corners[(first + k) % 4];
    symbol[k] = oldSymbol[(first + k) % 4];
  }
  std::memcpy(c.corners, corners, sizeof(corners));
  std::memcpy(c.symbolCorners, symbol, sizeof(symbol));
  c.solidSides[0] = c.solidSides[1] = 1;
  c.solidSides[2] = c.solidSides[3] = 0;
}

// A point and a direction; the direction need not have unit length.
struct Line {
  float py, px, dy, dx;
};

// Meeting point of two lines; the first line's point when they are (nearly) parallel.
PointF meet(const Line& a, const Line& b) {
  // Solves a + t * a.d = b + s * b.d for t. A level line through y = 10 from x = 0 and an upright
  // one at x = 30 give den = 1, t = 30 and the point (10, 30).
  const float den = b.dy * a.dx - b.dx * a.dy;
  float t = 0;
  if (std::fabs(den) > 1e-4f) t = ((a.py - b.py) * b.dx - (a.px - b.px) * b.dy) / den;
  return {a.py + t * a.dy, a.px + t * a.dx};
}

}  // namespace

// The fit is a fallback that needs option8 to be 1. A failed DM_FindLSides leaves the corners
// unmoved, so the fit starts from the same quadrilateral.
bool DM_IdentifyLSides(TDM_Decoder* d) {
  if (DM_FindLSides(d)) return true;
  if (d->options.option8 != 1 || d->candidate.cornerCount == 0) return false;
  return DM_FitLSides(d);
}

int32_t DM_SideScore(TDM_Decoder* d, uint8_t* const* rows, const Segment& s, int32_t low,
                     int32_t high, int32_t n) {
  if (n < 11) return 0;
  const PointF a = clampInside(d, {s.y0, s.x0});
  const PointF b = clampInside(d, {s.y0 + s.dy, s.x0 + s.dx});
  // Positions are held in 1/64 pixel so that the walk along the side is pure integer arithmetic.
  const int64_t y0 = static_cast<int64_t>(a.y * 64), x0 = static_cast<int64_t>(a.x * 64);
  const int64_t y1 = static_cast<int64_t>(b.y * 64), x1 = static_cast<int64_t>(b.x * 64);
  // Sample k is (y0 n + k (y1 - y0)) / (64 n) and likewise in x. Each quotient is carried
  // from one sample to the next as a floor with its remainder, kept less w in [-w, 0): the
  // truncated quotient wherever the numerator is non-negative; a numerator in [-w, 0) (an
  // image of one row or column) gives -1 for 0, and both are read at 0.
  const int64_t w = 64 * static_cast<int64_t>(n);
  struct Axis {
    int64_t q, rem, stepQ, stepRem;
  };
  const auto axis = [&](int64_t from, int64_t to) {
    // Floor division: C++ truncates towards zero, so a negative remainder takes one more off. For
    // a difference of -100 and w = 640, dq is -1 and stepRem 540, which keeps stepRem in [0, w).
    const int64_t dq = (to - from) / w - ((to - from) % w < 0 ? 1 : 0);
    return Axis{from / 64, (from % 64) * n - w, dq, (to - from) - dq * w};
  };
  Axis ay = axis(y0, y1), ax = axis(x0, x1);
  const auto step = [w](Axis& t) {
    t.rem += t.stepRem;
    // Without a branch: carry is -1 when rem has reached 0 or more and 0 otherwise. As rem was in
    // [-w, 0) and stepRem is below w, one carry per step is enough.
    const int64_t carry = ~(t.rem >> 63);
    t.rem -= w & carry;
    t.q += t.stepQ - carry;
  };
  // One unsigned comparison tests low <= v <= high; an empty range takes no value.
  const int32_t from = low <= high ? low : 256;
  const uint32_t span = low <= high ? static_cast<uint32_t>(high - low) : 0;
  // Samples 1 .. n - 2; those in [n / 4, 3 n / 4) count twice. With three rows and columns or
  // more the clamped ends lie in [1, rows - 2] x [1, cols - 2], and so does every sample
  // between them.
  const auto countTo = [&](int32_t end, int32_t k, auto read) {
    int32_t count = 0;
    for (; k < end; ++k) {
      step(ay);
      step(ax);
      count += static_cast<uint32_t>(read(ay.q, ax.q) - from) <= span;
    }
    return count;
  };
  const int32_t q1 = n / 4, q3 = (3 * n) / 4;
  const auto countAll = [&](auto read) {
    return countTo(q1, 1, read) + 2 * countTo(q3, q1, read) + countTo(n - 1, q3, read);
  };
  const int32_t count =
      d->workRowsCount >= 3 && d->workCols >= 3
          ? countAll([rows](int64_t y, int64_t x) -> int32_t { return rows[y][x]; })
          : countAll([d, rows](int64_t y, int64_t x) -> int32_t {
              return pixelAt(d, rows, std::max(static_cast<int32_t>(y), 0),
                             std::max(static_cast<int32_t>(x), 0));
            });
  // Scales the weighted count back to the n - 2 samples. For n = 40, 38 samples with 20 counted
  // twice give at most 58, and 38 * 58 / 58 = 38, so a full side scores n - 2.
  return (n - 2) * count / ((n - 2) + (q3 - q1));
}

bool DM_FindLSides(TDM_Decoder* d) {
  if (!startSides(d)) return false;
  DM_Candidate& cand = d->candidate;
  const PointF* C = cand.corners;
  int32_t low, high;
  finderRange(d, kSideWiden, &low, &high);
  // Lower is better. The starting 100 lies above the limit of 48 below, so a side skipped as too
  // short cannot be chosen.
  int32_t score[4] = {100, 100, 100, 100};
  bool solid[4] = {};
  for (int k = 0; k < 4; ++k) {
    const PointF P = C[k], Q = C[(k + 1) % 4], R = C[(k + 2) % 4], S = C[(k + 3) % 4];
    const int32_t n = static_cast<int32_t>(std::hypot(Q.y - P.y, Q.x - P.x));
    // The sum of the two adjoining sides points from this side towards the opposite one. It is
    // twice their mean, so the limit of 12 means a mean depth of 6 pixels.
    const float wy = (R.y - Q.y) + (S.y - P.y), wx = (R.x - Q.x) + (S.x - P.x);
    const float wl = std::hypot(wy, wx);
    if (n < 12 || static_cast<int32_t>(wl) < 12) continue;
    const float uy = 0.8f * wy / wl, ux = 0.8f * wx / wl;
    const int32_t threshold = static_cast<int32_t>(0.8f * n);
    int32_t best = -1;
    for (int j = 0; j <= 4; ++j) {
      // The side is moved inwards in growing steps: with the 0.8 in u, about 0, 0.96, 2.3, 4.1 and
      // 6.6 pixels.
      const float o = static_cast<float>(j * std::pow(1.2, j));
      const Segment seg{P.y + o * uy, P.x + o * ux, Q.y - P.y, Q.x - P.x};
      const int32_t s = DM_SideScore(d, d->workRows.get(), seg, low, high, n);
      if (s >= threshold) {
        // A side that reaches the threshold is scored by how far in it had to move, so one that
        // fits at its original place beats one found deeper.
        score[k] = j - s / (8 * n);
        solid[k] = j <= 3;
        break;
      }
      if (s > best) {
        best = s;
        // Sides below the threshold score at least 21, behind every side that passed. For n = 40,
        // s = 20 gives 40 and stays eligible, while s = 15 gives 48 and is dropped.
        score[k] = 72 - (64 * s) / n;
      } else if (s < best - (n / 16 + 1)) {
        break;
      }
    }
  }
  // Four solid sides cannot show which corner is that of the L.
  if (solid[0] && solid[1] && solid[2] && solid[3]) return false;
  int32_t first = -1, second = -1;
  for (int k = 0; k < 4; ++k) {
    if (score[k] >= 48) continue;
    if (first < 0 || score[k] < score[first]) {
      second = first;
      first = k;
    } else if (second < 0 || score[k] < score[second]) {
      second = k;
    }
  }
  // The two best sides must share a corner; opposite ones are refused.
  if (second < 0 || (first + 2) % 4 == second) return false;
  // Picks the side whose successor is the other one: for sides 0 and 3 that is 3, since side 3
  // runs into side 0.
  const int32_t j = (first + 1) % 4 == second ? first : second;
  PointF oldSymbol[4];
  std::memcpy(oldSymbol, cand.symbolCorners, sizeof(oldSymbol));
  rotateCorners(cand, j, oldSymbol);
  return true;
}

bool DM_FitLSides(TDM_Decoder* d) {
  if (!startSides(d)) return false;
  DM_Candidate& cand = d->candidate;
  if (cand.cornerCount < 4) return false;
  PointF* C = cand.corners;
  const int32_t rows = d->workRowsCount, cols = d->workCols;
  Line lines[4];
  float residual[4];
  bool fitted[4] = {};
  bool collecting = true;
  for (int k = 0; k < 4 && collecting; ++k) {
    const PointF P = C[k], Q = C[(k + 1) % 4], R = C[(k + 2) % 4], S = C[(k + 3) % 4];
    if (std::hypot(Q.y - P.y, Q.x - P.x) < 12) continue;
    const float wy = ((R.y - Q.y) + (S.y - P.y)) / 2, wx = ((R.x - Q.x) + (S.x - P.x)) / 2;
    const float wl = std::hypot(wy, wx);
    // Too shallow a quadrilateral ends the collecting, but sides already fitted remain in the
    // choice below.
    if (wl <= 12) {
      collecting = false;
      break;
    }
    const float uy = wy / wl, ux = wx / wl;
    PointF pts[12];
    int32_t count = 0;
    // Positive offsets go inwards, negative ones outwards; the nearest pixel of the finder colour
    // wins.
    static constexpr float kOffsets[7] = {0, -0.5f, 1, -1.5f, 2, -2.5f, 3};
    for (int i = 0; i < 12; ++i) {
      // Base points run from 76% down to 32% of the way from P to Q, which keeps them away from
      // both corners.
      const PointF b{((19 - i) * Q.y + (6 + i) * P.y) / 25, ((19 - i) * Q.x + (6 + i) * P.x) / 25};
      for (float o : kOffsets) {
        const PointF q{b.y + o * uy, b.x + o * ux};
        const int32_t y = static_cast<int32_t>(q.y), x = static_cast<int32_t>(q.x);
        if (y < 1 || x < 1 || y > rows - 2 || x > cols - 2) break;
        if (d->workRows[y][x] == cand.finderColour) {
          pts[count++] = q;
          break;
        }
      }
    }
    if (count < 5) continue;
    float my = 0, mx = 0;
    for (int i = 0; i < count; ++i) {
      my += pts[i].y / count;
      mx += pts[i].x / count;
    }
    float syy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < count; ++i) {
      syy += (pts[i].y - my) * (pts[i].y - my);
      sxx += (pts[i].x - mx) * (pts[i].x - mx);
      sxy += (pts[i].x - mx) * (pts[i].y - my);
    }
    float res = 0;
    // Regresses along the axis with the larger spread, so the slope stays finite for upright sides
    // too. A spread below 16 is too small to give a direction.
    if (sxx > syy) {
      if (sxx < 16) continue;
      const float a = sxy / sxx, b = my - a * mx;
      lines[k] = {my, mx, a, 1};
      for (int i = 0; i < count; ++i) res += std::fabs(pts[i].y - (a * pts[i].x + b));
    } else {
      if (syy < 16) continue;
      const float c = sxy / syy, e = mx - c * my;
      lines[k] = {my, mx, 1, c};
      for (int i = 0; i < count; ++i) res += std::fabs(pts[i].x - (c * pts[i].y + e));
    }
    residual[k] = res;
    fitted[k] = true;
  }
  // The three fitted sides with the smallest residuals, best first. Three are enough: only one
  // side lies opposite the best, so the second or the third adjoins it.
  int32_t best[3] = {-1, -1, -1};
  for (int k = 0; k < 4; ++k) {
    if (!fitted[k]) continue;
    int slot = 3;
    while (slot > 0 && (best[slot - 1] < 0 || residual[k] < residual[best[slot - 1]])) --slot;
    if (slot >= 3) continue;
    for (int s = 2; s > slot; --s) best[s] = best[s - 1];
    best[slot] = k;
  }
  if (best[1] < 0) return false;
  int32_t other = best[1];
  if ((best[0] + 2) % 4 == other) {
    other = best[2];
    if (other < 0) return false;
  }
  const int32_t s1 = (best[0] + 1) % 4 == other ? best[0] : other;
  const int32_t s2 = (s1 + 1) % 4;
  // The old corners are needed because C is overwritten step by step while the unfitted sides are
  // still taken from them.
  const PointF old[4] = {C[0], C[1], C[2], C[3]};
  auto through = [&](PointF a, PointF b) { return Line{a.y, a.x, b.y - a.y, b.x - a.x}; };
  // The L corner is where both fitted lines meet; the outer ends are where each meets its unfitted
  // neighbour. For s1 = 3, corners 0, 1 and 3 move and corner 2 stays.
  C[s2] = clampInside(d, meet(lines[s1], lines[s2]));
  C[(s2 + 1) % 4] = clampInside(d, meet(lines[s2], through(old[(s2 + 1) % 4], old[(s2 + 2) % 4])));
  C[s1] = clampInside(d, meet(lines[s1], through(old[(s1 + 3) % 4], old[s1])));
  PointF oldSymbol[4];
  std::memcpy(oldSymbol, cand.symbolCorners, sizeof(oldSymbol));
  rotateCorners(cand, s1, oldSymbol);
  return true;
}

}  // namespace velk::codes::datamatrix
