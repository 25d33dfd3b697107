// Moves the candidate's sides onto the symbol's edges and re-intersects them; the border and
// finder check before fitting, the arm extension and the fourth-corner refinement.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/vector_lanes.h"

namespace velk::codes::datamatrix {

namespace {

constexpr int32_t kEdgeWiden = 14;

// Four copies of v.
I32x4 splat32(int32_t v) { return I32x4{v, v, v, v}; }
constexpr I32x4 kLaneIndex = {0, 1, 2, 3};
constexpr I32x4 kLanesFrom1 = {0, -1, -1, -1}, kLanesFrom2 = {0, 0, -1, -1},
                kLanesFrom3 = {0, 0, 0, -1};
// Lines this long or longer take the scalar walk: below it a remainder plus a step, under
// 2 * 64 n, fits a 32-bit lane.
constexpr int32_t kLanesMaxN = 1 << 24;

// Number of set bits (std::popcount is a library call without POPCNT).
int32_t ones(uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int32_t>((v * 0x0101010101010101u) >> 56);
}

float length(float y, float x) { return std::sqrt(y * y + x * x); }

// Where the line p + t u meets the line s + w v; p itself when they are (nearly) parallel.
PointF intersect(PointF p, float uy, float ux, PointF s, float vy, float vx) {
  const float den = ux * vy - uy * vx;
  float t = 0;
  if (std::fabs(den) > 1) t = ((p.y - s.y) * vx - (p.x - s.x) * vy) / den;
  return {p.y + t * uy, p.x + t * ux};
}

// Shape test at A with a = E - A and b = B - A: 1 for an angle strictly between 45 and 135
// degrees with arms long enough, below 1 otherwise.
int32_t shapeTest(PointF a0, PointF b0, PointF e0) {
  const int64_t ay = static_cast<int32_t>(e0.y - a0.y), ax = static_cast<int32_t>(e0.x - a0.x);
  const int64_t by = static_cast<int32_t>(b0.y - a0.y), bx = static_cast<int32_t>(b0.x - a0.x);
  const int64_t la = ay * ay + ax * ax, lb = by * by + bx * bx;
  const int64_t cross = by * ax - ay * bx;
  if (la > 64 * lb || lb > 64 * la || la < 180 || lb < 180 || cross < 180) return -1;
  return static_cast<int32_t>(1 - std::llabs(ay * by + ax * bx) / cross);
}

// Runs the probes of one half side; returns the k at which it stopped, kLast the last probe.
int32_t probeHalf(TDM_Decoder* d, PointF start, float hy, float hx, float svy, float svx,
                  float step, int32_t K, int32_t hlen, int32_t tf, int32_t tmin, int32_t* kLast) {
  int32_t low, high;
  finderRange(d, kEdgeWiden, &low, &high);
  const bool method5 = d->options.binarization == 5;
  const int32_t thin = method5 ? hlen / 8 : hlen * 106 / 256;
  const int32_t wide = method5 ? 4 * hlen / 7 : hlen / 2;
  // The count settles each test once it is past both of its bounds, or can no longer reach
  // the lower one; the spread is only read between them.
  const int32_t enough = step > 0 ? std::max(tmin, thin) : std::max(tf, wide) + 1;
  const int32_t need = step > 0 ? tmin : tf + 1;
  int32_t k = 1;
  *kLast = 0;
  for (; k <= K; k = k + 1 + k / 8) {
    *kLast = k;
    const Segment s{start.y + k * svy, start.x + k * svx, hy, hx};
    LineTally tally;
    const int32_t count = DM_TallyLine(d, d->workRows.get(), s, low, high, hlen, tally, enough, need);
    if (step > 0) {
      if (count < tmin) break;
      if (count < thin && tally.spread(hlen) < 3) break;
    } else {
      if (count <= tf) continue;
      if (count > wide || tally.spread(hlen) >= 4) break;
    }
  }
  return k;
}

}  // namespace

int32_t DM_LineProfile(TDM_Decoder* d, uint8_t* const* rows, const Segment& s, int32_t low,
                       int32_t high, int32_t n, int32_t out[2], int32_t enough, int32_t need) {
  LineTally tally;
  out[0] = DM_TallyLine(d, rows, s, low, high, n, tally, enough, need);
  out[1] = tally.spread(n);
  return out[0];
}

int32_t DM_TallyLine(TDM_Decoder* d, uint8_t* const* rows, const Segment& s, int32_t low,
                     int32_t high, int32_t n, LineTally& tally, int32_t enough, int32_t need) {
  if (n < 5) return 0;
  const PointF a = clampInside(d, {s.y0, s.x0});
  const PointF b = clampInside(d, {s.y0 + s.dy, s.x0 + s.dx});
  const float dy = b.y - a.y, dx = b.x - a.x;
  const int64_t full = 64 * static_cast<int64_t>(n);
  const int64_t incY = static_cast<int64_t>(std::fabs(dy) * 64);
  const int64_t incX = static_cast<int64_t>(std::fabs(dx) * 64);
  const int32_t sy = dy < 0 ? -1 : 1, sx = dx < 0 ? -1 : 1;
  const int32_t r = static_cast<int32_t>(a.y), c = static_cast<int32_t>(a.x);
  const int64_t fy = static_cast<int64_t>((a.y - r) * 64) * n;
  const int64_t fx = static_cast<int64_t>((a.x - c) * 64) * n;
  const int64_t accY0 = dy < 0 ? full - fy - 1 : fy;
  const int64_t accX0 = dx < 0 ? full - fx - 1 : fx;
  // One unsigned comparison tests low <= v <= high; an empty range takes no value.
  const int32_t from = low <= high ? low : 256;
  const uint32_t span = low <= high ? static_cast<uint32_t>(high - low) : 0;
  const auto inRange = [from, span](int32_t v) -> uint32_t {
    return static_cast<uint32_t>(v - from) < span + 1;
  };
  // Pixel k lies at r + sy floor((accY0 + k incY) / full), c + sx floor((accX0 + k incX) /
  // full): each pixel moves every axis by whole rows or columns of its step, plus one more
  // whenever the remainder crosses full.
  // A step under two pixels on an axis (a line's own length is n, so that is the usual case)
  // moves it by one whole pixel or none: no division.
  const auto wholeOf = [full](int64_t inc) -> int64_t {
    return inc < 2 * full ? static_cast<int64_t>(inc >= full) : inc / full;
  };
  const int64_t stepsY = wholeOf(incY), stepsX = wholeOf(incX);
  const int32_t wholeY = static_cast<int32_t>(stepsY) * sy;
  const int32_t wholeX = static_cast<int32_t>(stepsX) * sx;
  const int64_t restY = incY - stepsY * full, restX = incX - stepsX * full;
  int32_t count = 0, m = 0;
  int64_t sum = 0, sum2 = 0;
  // Pixels 0..n in words of 64, the earliest pixel in the top bit, without a test per pixel:
  // the count, the value changes and their positions come from each word. The walk stops
  // after a word once the count has reached enough or can no longer reach need (after pixel
  // k it can grow by n - k at most), which keeps its side of both bounds.
  const auto walk = [&](auto word) {
    uint64_t previous = 0;
    for (int64_t k0 = 0; k0 <= n; k0 += 64) {
      const int32_t len = static_cast<int32_t>(std::min<int64_t>(64, n + 1 - k0));
      const uint64_t bits = word(len);
      if (k0 == 0) previous = bits >> (len - 1);
      count += ones(bits);
      uint64_t flips = bits ^ ((bits >> 1) | (previous << (len - 1)));
      previous = bits & 1;
      const int64_t last = k0 + len - 1;
      for (; flips != 0; flips &= flips - 1) {
        const int64_t k = last - __builtin_ctzll(flips);
        ++m;
        sum += k;
        sum2 += k * k;
      }
      if (count >= enough || count - last < static_cast<int64_t>(need) - n) return;
    }
  };
  // The walk moves one way on each axis: when both of its ends lie in the image, every pixel
  // on it does, and none needs clamping.
  // With inc = 64 q + e: (acc0 + n inc) / full = q + (acc0 + n e) / full, and acc0 + n e stays
  // below 2 full.
  const auto lastOffset = [n, full](int64_t acc0, int64_t inc) -> int64_t {
    return (inc >> 6) + static_cast<int64_t>(acc0 + n * (inc & 63) >= full);
  };
  const int64_t rEnd = r + sy * lastOffset(accY0, incY);
  const int64_t cEnd = c + sx * lastOffset(accX0, incX);
  const auto inRows = [&](int64_t v) { return v >= 0 && v < d->workRowsCount; };
  const auto inCols = [&](int64_t v) { return v >= 0 && v < d->workCols; };
  const bool inside = inRows(r) && inRows(rEnd) && inCols(c) && inCols(cEnd);
  if (inside && n < kLanesMaxN) {
    // Four pixels at a time, one per lane: lane j holds pixel k + j with its remainder in
    // [0, full), and moves by four pixels' steps, whose remainder is below full too (at most
    // one carry). The lanes start as copies of pixel 0; lanes 1..3 then take one step, lanes
    // 2..3 a second, lane 3 a third.
    I32x4 laneY = splat32(r), laneX = splat32(c);
    I32x4 remY = splat32(static_cast<int32_t>(accY0)), remX = splat32(static_cast<int32_t>(accX0));
    const I32x4 full4 = splat32(static_cast<int32_t>(full)), last4 = full4 - 1;
    const I32x4 signY = splat32(sy), signX = splat32(sx);
    const auto advance = [&](I32x4& lane, I32x4& rem, const I32x4& rest, const I32x4& by,
                             const I32x4& sign) {
      rem += rest;
      const I32x4 carry = rem > last4;
      rem -= full4 & carry;
      lane += by + (sign & carry);
    };
    for (const I32x4& steps : {kLanesFrom1, kLanesFrom2, kLanesFrom3}) {
      advance(laneY, remY, splat32(static_cast<int32_t>(restY)) & steps, splat32(wholeY) & steps,
              signY);
      advance(laneX, remX, splat32(static_cast<int32_t>(restX)) & steps, splat32(wholeX) & steps,
              signX);
    }
    // Four steps: 4 rest is below 4 full.
    const auto fourSteps = [full](int64_t rest, int32_t whole, int32_t sign, int32_t* by) {
      const int64_t t = 4 * rest;
      const int32_t carries = (t >= full) + (t >= 2 * full) + (t >= 3 * full);
      *by = 4 * whole + carries * sign;
      return static_cast<int32_t>(t - carries * full);
    };
    int32_t byY, byX;
    const I32x4 rest4Y = splat32(fourSteps(restY, wholeY, sy, &byY));
    const I32x4 rest4X = splat32(fourSteps(restX, wholeX, sx, &byX));
    const I32x4 by4Y = splat32(byY), by4X = splat32(byX);
    const auto read4 = [&](const I32x4& ly, const I32x4& lx) {
      uint32_t nib = 0;
      for (int32_t j = 0; j < 4; ++j)
        nib = 2 * nib + inRange(rows[static_cast<uint32_t>(ly[j])][static_cast<uint32_t>(lx[j])]);
      return nib;
    };
    walk([&](int32_t len) {
      uint64_t bits = 0;
      int32_t j = 0;
      for (; j + 4 <= len; j += 4) {
        bits = (bits << 4) | read4(laneY, laneX);
        advance(laneY, remY, rest4Y, by4Y, signY);
        advance(laneX, remX, rest4X, by4X, signX);
      }
      if (j < len) {
        // The last pixels: the lanes past pixel n read lane 0's pixel again, and are dropped.
        const int32_t left = len - j;
        const I32x4 keep = kLaneIndex < left;
        const I32x4 ly = (laneY & keep) | (splat32(laneY[0]) & ~keep);
        const I32x4 lx = (laneX & keep) | (splat32(laneX[0]) & ~keep);
        bits = (bits << left) | (read4(ly, lx) >> (4 - left));
      }
      return bits;
    });
  } else {
    // One pixel at a time, each remainder kept less full, in [-full, 0), where its sign tells
    // the carry.
    int64_t accY = accY0 - full, accX = accX0 - full;
    int32_t y = r, x = c;
    const auto step = [full](int64_t& acc, int32_t& at, int64_t rest, int32_t whole, int32_t sign) {
      acc += rest;
      const int64_t carry = ~(acc >> 63);
      acc -= full & carry;
      at += whole + (sign & static_cast<int32_t>(carry));
    };
    const auto scalar = [&](auto read) {
      walk([&](int32_t len) {
        uint64_t bits = 0;
        for (int32_t j = 0; j < len; ++j) {
          bits = 2 * bits + inRange(read(y, x));
          step(accY, y, restY, wholeY, sy);
          step(accX, x, restX, wholeX, sx);
        }
        return bits;
      });
    };
    if (inside)
      scalar([rows](int32_t py, int32_t px) -> int32_t { return rows[py][px]; });
    else
      scalar([d, rows](int32_t py, int32_t px) -> int32_t { return pixelAt(d, rows, py, px); });
  }
  tally = {count, m, sum, sum2};
  return count;
}

float DM_ShiftEdge(TDM_Decoder* d, Segment& seg, const Segment& dir, float fraction, float step,
                   float range) {
  d->candidate.spaceColour = static_cast<uint8_t>(255 - d->candidate.finderColour);
  if ((std::fabs(seg.dy) < 10 && std::fabs(seg.dx) < 10) ||
      (std::fabs(dir.dy) < 10 && std::fabs(dir.dx) < 10))
    return -1;
  const PointF a = clampInside(d, {seg.y0, seg.x0});
  const PointF b = clampInside(d, {seg.y0 + seg.dy, seg.x0 + seg.dx});
  const float hy = (b.y - a.y) / 2, hx = (b.x - a.x) / 2;
  const int32_t hlen = static_cast<int32_t>(length(hy, hx));
  if (hlen < 5) return -2;
  const float l1 = static_cast<float>(static_cast<int32_t>(std::fabs(dir.dy) + std::fabs(dir.dx)));
  const float svy = dir.dy * step / l1, svx = dir.dx * step / l1;
  if (step == 0) return -3;
  const int32_t K = static_cast<int32_t>(range / std::fabs(step));
  if (K < 1) return -3;
  const int32_t tf = static_cast<int32_t>(hlen * fraction);
  const int32_t tmin = std::max(tf, 3);
  int32_t last1 = 0, last2 = 0;
  const int32_t k1 = probeHalf(d, a, hy, hx, svy, svx, step, K, hlen, tf, tmin, &last1);
  const int32_t k2 = probeHalf(d, b, -hy, -hx, svy, svx, step, K, hlen, tf, tmin, &last2);
  const PointF s{a.y + last1 * svy, a.x + last1 * svx};
  const PointF e{b.y + last2 * svy, b.x + last2 * svx};
  seg = {s.y, s.x, e.y - s.y, e.x - s.x};
  return step > 0 ? static_cast<float>(std::max(k1, k2)) * step : 1.0f;
}

int32_t DM_FitEdges(TDM_Decoder* d, float step, float range, float fraction, int32_t first) {
  DM_Candidate& cand = d->candidate;
  const int32_t n = cand.cornerCount;
  if (n < 1 || first > n - 1) return 1;
  PointF* C = cand.corners;
  for (int32_t k = first; k < n; ++k) {
    PointF& A = C[k];
    PointF& B = C[(k + 1) % n];
    const PointF D = C[(k + 2) % n], E = C[(k + 3) % n];
    Segment seg{A.y, A.x, B.y - A.y, B.x - A.x};
    const PointF from{(E.y + D.y) / 2, (E.x + D.x) / 2};
    const Segment dir{from.y, from.x, (A.y + B.y) / 2 - from.y, (A.x + B.x) / 2 - from.x};
    const float r = DM_ShiftEdge(d, seg, dir, 0.95f * fraction, step, range);
    if (!(r >= range && range > 50)) {
      const float back = r > 0 ? r / 0.67f : 0;
      DM_ShiftEdge(d, seg, dir, fraction, -0.67f * step, range / 2 + back);
    }
    const PointF s{seg.y0, seg.x0};
    const PointF newA = intersect(A, E.y - A.y, E.x - A.x, s, seg.dy, seg.dx);
    const PointF newB = intersect(B, D.y - B.y, D.x - B.x, s, seg.dy, seg.dx);
    A = clampInside(d, newA);
    B = clampInside(d, newB);
    const int32_t shape = shapeTest(A, B, E);
    if (shape < 1) return shape;
  }
  return 1;
}

bool DM_CheckCandidateBorder(TDM_Decoder* d) {
  DM_Candidate& cand = d->candidate;
  const int32_t rows = d->workRowsCount, cols = d->workCols;
  int32_t y[4], x[4];
  for (int k = 0; k < 4; ++k) {
    y[k] = static_cast<int32_t>(cand.corners[k].y);
    x[k] = static_cast<int32_t>(cand.corners[k].x);
    if (y[k] < 5 || x[k] < 5 || y[k] >= rows - 5 || x[k] >= cols - 5) {
      cand.cornerCount = 0;
      return false;
    }
  }
  uint8_t* const* img = d->workRows.get();
  for (int j = 0; j < 4; ++j) {
    const int a = j, b = (j + 1) % 4, c2 = (j + 2) % 4, c3 = (j + 3) % 4;
    const int32_t wy =
        static_cast<int32_t>((cand.corners[c3].y + cand.corners[c2].y - y[a] - y[b]) / 2);
    const int32_t wx =
        static_cast<int32_t>((cand.corners[c3].x + cand.corners[c2].x - x[a] - x[b]) / 2);
    const int32_t big = std::max(std::abs(wy), std::abs(wx));
    if (big < 8) return false;
    const int32_t sy = wy * 64 / big, sx = wx * 64 / big;
    int32_t hits = 0;
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t py = ((15 - 2 * i) * y[a] + (1 + 2 * i) * y[b]) / 16;
      const int32_t px = ((15 - 2 * i) * x[a] + (1 + 2 * i) * x[b]) / 16;
      for (int32_t q = 0; q <= 5; ++q)
        if (pixelAt(d, img, py + q * sy / 64, px + q * sx / 64) == cand.finderColour) {
          ++hits;
          break;
        }
    }
    if (hits >= 4) return true;
  }
  return false;
}

bool DM_ExtendArms(TDM_Decoder* d) {
  DM_Candidate& cand = d->candidate;
  PointF* C = cand.corners;
  const int32_t rows = d->workRowsCount, cols = d->workCols;
  auto inside = [&](int32_t y, int32_t x) {
    return y >= 1 && x >= 1 && y <= rows - 2 && x <= cols - 2;
  };
  for (int arm = 0; arm < 2; ++arm) {
    PointF& E = C[arm == 0 ? 0 : 2];
    const PointF O = C[arm == 0 ? 2 : 0];
    const int32_t ey = static_cast<int32_t>(E.y), ex = static_cast<int32_t>(E.x);
    const int32_t cy = static_cast<int32_t>(C[1].y), cx = static_cast<int32_t>(C[1].x);
    const int32_t ay = ey - cy, ax = ex - cx;
    const int32_t la = std::max(std::abs(ay), std::abs(ax));
    const int32_t oy = static_cast<int32_t>(O.y) - cy, ox = static_cast<int32_t>(O.x) - cx;
    const int32_t lo = std::max(std::abs(oy), std::abs(ox));
    if (lo < 5) return false;
    int32_t s = 1;
    for (; la > 0 && s < la / 4; ++s) {
      const int32_t py = ey + s * ay / la, px = ex + s * ax / la;
      if (!inside(py, px) || !inside(py + 5 * oy / lo, px + 5 * ox / lo)) break;
      bool found = false;
      for (int32_t i = 0; i < 5 && !found; ++i)
        found =
            pixelAt(d, d->workRows.get(), py + i * oy / lo, px + i * ox / lo) == cand.finderColour;
      if (!found) break;
    }
    if (la > 0) {
      E.y += static_cast<float>((s - 1) * ay / la);
      E.x += static_cast<float>((s - 1) * ax / la);
    }
  }
  return true;
}

float DM_SeekFarSide(TDM_Decoder* d, Segment& seg, const Segment& dir, float step, float range) {
  int32_t low, high;
  finderRange(d, kEdgeWiden, &low, &high);
  if ((std::fabs(seg.dy) < 10 && std::fabs(seg.dx) < 10) ||
      (std::fabs(dir.dy) < 10 && std::fabs(dir.dx) < 10))
    return -1;
  const PointF a = clampInside(d, {seg.y0, seg.x0});
  const PointF b = clampInside(d, {seg.y0 + seg.dy, seg.x0 + seg.dx});
  const int32_t n = static_cast<int32_t>(length(b.y - a.y, b.x - a.x));
  if (n < 5) return -2;
  seg = {a.y, a.x, b.y - a.y, b.x - a.x};
  const float l1 = static_cast<float>(static_cast<int32_t>(std::fabs(dir.dy) + std::fabs(dir.dx)));
  const float svy = dir.dy * step / l1, svx = dir.dx * step / l1;
  if (step == 0) return -3;
  const int32_t K = static_cast<int32_t>(range / std::fabs(step));
  if (K < 1) return -3;
  int64_t best = -1;
  int32_t bestK = 0;
  for (int32_t k = 0; k <= K; k += 2) {
    const Segment probe{a.y, a.x, seg.dy + k * svy, seg.dx + k * svx};
    LineTally tally;
    const int32_t count = DM_TallyLine(d, d->workRows.get(), probe, low, high, n, tally);
    // The count is of finder-coloured samples whatever the finder's colour, so both senses
    // score it alike (a light finder scored by its complement would never meet the stop).
    const int64_t score = count;
    if (score > best) {
      best = score;
      bestK = k;
    } else if (score < 3 * best / 4) {
      break;
    }
  }
  if (bestK == K) return 0;
  seg.dy += bestK * svy;
  seg.dx += bestK * svx;
  return bestK * step;
}

int32_t DM_RefineFourthCorner(TDM_Decoder* d) {
  PointF* C = d->candidate.corners;
  for (int arm = 0; arm < 2; ++arm) {
    const PointF E = C[arm == 0 ? 0 : 2], O = C[arm == 0 ? 2 : 0];
    Segment seg{E.y, E.x, C[3].y - E.y, C[3].x - E.x};
    const PointF from{(O.y + C[1].y) / 2, (O.x + C[1].x) / 2};
    const Segment dir{from.y, from.x, (E.y + C[3].y) / 2 - from.y, (E.x + C[3].x) / 2 - from.x};
    DM_SeekFarSide(d, seg, dir, 1, 10);
    C[3] =
        clampInside(d, intersect(O, C[3].y - O.y, C[3].x - O.x, {seg.y0, seg.x0}, seg.dy, seg.dx));
  }
  return 0;
}

}  // namespace velk::codes::datamatrix
