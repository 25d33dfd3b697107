// Symbol size: the outline is nudged onto the timing sides, mapped projectively, and every
// admissible size of the ECC200 table is scored against the timing pattern.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/vector_lanes.h"

namespace velk::codes::datamatrix {

namespace {

struct Size {
  int32_t rows, cols;
};
constexpr Size kSizes[36] = {{8, 18},  {8, 32},  {12, 26},   {12, 36},   {16, 36},   {16, 48},
                             {10, 10}, {12, 12}, {14, 14},   {16, 16},   {18, 18},   {20, 20},
                             {22, 22}, {24, 24}, {26, 26},   {32, 32},   {36, 36},   {40, 40},
                             {44, 44}, {48, 48}, {52, 52},   {64, 64},   {72, 72},   {80, 80},
                             {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
                             {18, 8},  {32, 8},  {26, 12},   {36, 12},   {36, 16},   {48, 16}};

PointF sub(PointF a, PointF b) { return {a.y - b.y, a.x - b.x}; }
float length(PointF v) { return std::sqrt(v.y * v.y + v.x * v.x); }

// Moves corner `at` along `g` probes stepped by `e`; false when the half side is too short.
bool nudgeEnd(TDM_Decoder* d, PointF& at, PointF g, PointF e, int32_t solid) {
  const int32_t m = static_cast<int32_t>(length(g));
  if (m < 7) return false;
  const int32_t t = static_cast<int32_t>((solid + 1) * m * d->moduleFraction);
  int32_t low, high;
  finderRange(d, 14, &low, &high);
  const bool method5 = d->options.binarization == 5;
  const int32_t thin = method5 ? m / 8 : m * 106 / 256;
  PointF start = at;
  for (int32_t j = 0; j < 3; ++j) {
    start = {at.y + j * e.y, at.x + j * e.x};
    LineTally tally;
    // The test is settled once the count is past both bounds or cannot reach t.
    const int32_t count = DM_TallyLine(d, d->workRows.get(), {start.y, start.x, g.y, g.x}, low,
                                       high, m, tally, std::max(t, thin), t);
    if (count < t || (count < thin && tally.spread(m) < 3)) break;
  }
  at = start;
  return true;
}

// Share in tenths of the two timing sides; side 2 runs Q2 -> Q3, side 3 Q3 -> Q0.
void timingBalance(TDM_Decoder* d) {
  const DM_Candidate& c = d->candidate;
  const PointF* q = c.symbolCorners;
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t n = side == 0 ? c.sizeRows : c.sizeCols;
    const PointF a = side == 0 ? q[2] : q[3], b = side == 0 ? q[3] : q[0];
    const PointF ai = side == 0 ? q[1] : q[2], bi = side == 0 ? q[0] : q[1];
    const PointF p0 = {a.y + (ai.y - a.y) / (2 * n), a.x + (ai.x - a.x) / (2 * n)};
    const PointF p1 = {b.y + (bi.y - b.y) / (2 * n), b.x + (bi.x - b.x) / (2 * n)};
    const Segment s{p0.y, p0.x, p1.y - p0.y, p1.x - p0.x};
    const int32_t len = static_cast<int32_t>(length(sub(p1, p0)));
    const int32_t light = DM_CountOnLine(d, d->workRows.get(), s, 224, 255, len);
    const int32_t dark = DM_CountOnLine(d, d->workRows.get(), s, 0, 31, len);
    d->timingDark[side] = len > 0 ? 10 * dark / len : 0;
    d->timingLight[side] = len > 0 ? static_cast<int32_t>(light * 10.0f / len) : 0;
  }
}

// Moves a and b apart along a -> b by f of the side at each end.
void spread(PointF& a, PointF& b, float f) {
  const PointF v = sub(b, a);
  a = {a.y - f * v.y, a.x - f * v.x};
  b = {b.y + f * v.y, b.x + f * v.x};
}

bool within(float p, float q, float ratio) { return ratio * q > p && ratio * p > q; }

}  // namespace

bool DM_ProjectiveMap(TDM_Decoder* d) {
  const PointF* q = d->candidate.symbolCorners;
  float* h = d->candidate.projective;
  const float det = (q[3].y - q[2].y) * (q[2].x - q[1].x) - (q[3].x - q[2].x) * (q[2].y - q[1].y);
  if (std::fabs(det) < 100) return false;
  h[2] = ((q[3].x - q[0].x) * (q[2].y - q[1].y) - (q[3].y - q[0].y) * (q[2].x - q[1].x)) / det;
  h[5] = ((q[1].x - q[0].x) * (q[3].y - q[2].y) - (q[1].y - q[0].y) * (q[3].x - q[2].x)) / det;
  h[0] = h[2] * q[3].y + (q[3].y - q[0].y);
  h[1] = h[2] * q[3].x + (q[3].x - q[0].x);
  h[3] = h[5] * q[1].y + (q[1].y - q[0].y);
  h[4] = h[5] * q[1].x + (q[1].x - q[0].x);
  h[6] = q[0].y;
  h[7] = q[0].x;
  h[8] = 1;
  return true;
}

bool DM_IsDuplicate(TDM_Decoder* d) {
  if (!d->results) return false;
  const float f = d->halfResolutionPass ? 2.0f : 1.0f;
  const PointF* q = d->candidate.symbolCorners;
  int64_t sides = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const int64_t sy = static_cast<int64_t>(f * (q[k].y - q[(k + 1) % 4].y));
    const int64_t sx = static_cast<int64_t>(f * (q[k].x - q[(k + 1) % 4].x));
    sides += sy * sy + sx * sx;
  }
  const int32_t n = std::min(d->resultCount, d->options.maxSymbols);
  for (int32_t i = 0; i < n; ++i) {
    const TDM_Info& r = d->results[i];
    if (i == 0 && r.decodeStatus < 0) continue;
    int64_t sum = 0;
    for (int32_t k = 0; k < 4; ++k) {
      const int64_t dy = static_cast<int64_t>(f * q[k].y - r.corners[2 * k]);
      const int64_t dx = static_cast<int64_t>(f * q[k].x - r.corners[2 * k + 1]);
      sum += dy * dy + dx * dx;
    }
    if (sum < sides / 64) return true;
  }
  return false;
}

float DM_ScoreSize(TDM_Decoder* d, int32_t R, int32_t C, float offA, float offB, float stopAt) {
  const DM_Candidate& cand = d->candidate;
  const float* h = cand.projective;
  int64_t S;
  if (R * C < 2048) {
    S = 2048 - 2048 % (R * C);
  } else {
    const int64_t s1 = 2048 - 2048 % C;
    S = 2048 - 2048 % s1;
  }
  const int64_t hC = S / (2 * C), hR = S / (2 * R);
  const int64_t oa = static_cast<int64_t>(offA * S), ob = static_cast<int64_t>(offB * S);
  const int32_t rows = d->workRowsCount, cols = d->workCols;
  const int32_t fc = cand.finderColour, sc = 255 - cand.finderColour;
  uint8_t* const* img = d->workRows.get();
  // The misfit from which the score reaches stopAt: the norm of all lines is known before the
  // first sample (the misfit only grows), so a size that cannot beat it stops early.
  int64_t stopMisfit = INT64_MAX, stopTotal = 1;
  if (stopAt <= 100.0f) {
    int64_t total = 0;
    for (int32_t line = 0; line < 4; ++line) {
      if ((line == 0 && C < 32) || (line == 1 && R < 32)) continue;
      const bool alongB = line == 0 || line == 2;
      const int64_t N = alongB ? R : C;
      if (d->retryFlag != 0) {
        total += 255 * N;
        continue;
      }
      const float pa = alongB ? 0.0f : 0.31f * S, pb = alongB ? -0.31f * S : 0.0f;
      const int64_t ly = static_cast<int64_t>(h[0] * pa + h[3] * pb) / S;
      const int64_t lx = static_cast<int64_t>(h[1] * pa + h[4] * pb) / S;
      total += (ly * ly + lx * lx >= N * N ? 765 : 510) * N;
    }
    if (total > 0) {
      auto score = [&](int64_t m) { return 100.0f * m / total; };
      int64_t m = std::max<int64_t>(0, static_cast<int64_t>(stopAt * total / 100.0) - 2);
      while (m > 0 && score(m - 1) >= stopAt) --m;
      while (score(m) < stopAt) ++m;
      stopMisfit = m;
      stopTotal = total;
    }
  }
  int64_t misfit = 0, norm = 0;
  float early = 100.0f;  // the score of a line that ended the scoring
  for (int32_t line = 0; line < 4; ++line) {
    if (line == 0 && C < 32) continue;
    if (line == 1 && R < 32) continue;
    const bool alongB = line == 0 || line == 2;
    const int64_t N = alongB ? R : C;
    int64_t a0, b0, da, db;
    if (alongB) {
      a0 = (line == 0 ? S / 2 : S) - hC;
      b0 = S - hR;
      da = 0;
      db = -(S / R);
    } else {
      b0 = line == 1 ? S / 2 - hR : hR;
      a0 = hC;
      da = S / C;
      db = 0;
    }
    a0 += oa;
    b0 += ob;
    // Along and across offsets through the linear part of the map.
    const float pa = alongB ? 0.0f : 0.31f * S, pb = alongB ? -0.31f * S : 0.0f;
    const float qa = alongB ? 0.25f * S : 0.0f, qb = alongB ? 0.0f : 0.25f * S;
    const int64_t parY = static_cast<int64_t>(h[0] * pa + h[3] * pb);
    const int64_t parX = static_cast<int64_t>(h[1] * pa + h[4] * pb);
    const int64_t perY = static_cast<int64_t>(h[0] * qa + h[3] * qb);
    const int64_t perX = static_cast<int64_t>(h[1] * qa + h[4] * qb);
    const int64_t ly = parY / S, lx = parX / S;
    const bool third = ly * ly + lx * lx >= N * N;
    // Every offset of a sample is at most |par| + |per| along each axis.
    const bool smallOffsets = belowQuotientBound(std::llabs(parY) + std::llabs(perY)) &&
                              belowQuotientBound(std::llabs(parX) + std::llabs(perX));
    struct Numerators {
      int64_t y, x, w;
    };
    // Each numerator is h[i] a + h[i + 3] b in float; the fixed one of a and b gives the same
    // product at every sample, so it is taken once (the float sum does not depend on order).
    const float fixed = static_cast<float>(alongB ? a0 : b0);
    const float fixedY = h[alongB ? 0 : 3] * fixed, fixedX = h[alongB ? 1 : 4] * fixed;
    const float fixedW = h[alongB ? 2 : 5] * fixed;
    const float moveY = h[alongB ? 3 : 0], moveX = h[alongB ? 4 : 1], moveW = h[alongB ? 5 : 2];
    const int64_t start = alongB ? b0 : a0, step = alongB ? db : da;
    const int64_t baseY = static_cast<int64_t>(h[6] * S) * N;
    const int64_t baseX = static_cast<int64_t>(h[7] * S) * N;
    const int64_t baseW = static_cast<int64_t>(h[8] * S) * N;
    const auto numerators = [&](int64_t k) {
      const float m = static_cast<float>(start + k * step);
      return Numerators{static_cast<int64_t>(fixedY + moveY * m) * N + baseY,
                        static_cast<int64_t>(fixedX + moveX * m) * N + baseX,
                        static_cast<int64_t>(fixedW + moveW * m) * N + baseW};
    };
    // Only one of a and b moves along a line, so each numerator is monotonic in k (every
    // rounding step is) and lies between its values at the two ends.
    const Numerators first = numerators(0), last = numerators(N - 1);
    const bool lineSmall = smallOffsets && belowQuotientBound(first.y) &&
                           belowQuotientBound(first.x) && belowQuotientBound(first.w) &&
                           belowQuotientBound(last.y) && belowQuotientBound(last.x) &&
                           belowQuotientBound(last.w);
    // Every sample of the line is n / w with n between the sums of its end numerators and
    // offsets and w between its end weights (all monotone): when the quotients of those
    // extremes lie well inside the image, no sample needs clamping.
    bool inside = false;
    if ((first.w > 0 && last.w > 0) || (first.w < 0 && last.w < 0)) {
      const int64_t oY = std::llabs(parY) + std::llabs(perY);
      const int64_t oX = std::llabs(parX) + std::llabs(perX);
      const auto fits = [&](int64_t n0, int64_t n1, int64_t o, int32_t size) {
        const double lo = static_cast<double>(std::min(n0, n1) - o);
        const double hi = static_cast<double>(std::max(n0, n1) + o);
        const double w0 = static_cast<double>(first.w), w1 = static_cast<double>(last.w);
        const double q[4] = {lo / w0, lo / w1, hi / w0, hi / w1};
        return *std::min_element(q, q + 4) > -0.5 && *std::max_element(q, q + 4) < size - 0.5;
      };
      inside = fits(first.y, last.y, oY, rows) && fits(first.x, last.x, oX, cols);
    }
    // A line inside the image with small numerators (the usual case) takes every quotient
    // through double and reads unclamped; w keeps the sign of its ends there, so it is never 0.
    // The general body below decides both per sample, with the same results.
    const auto runLine = [&](auto fastLine, auto retryLine) -> bool {
      constexpr bool fast = decltype(fastLine)::value;
      constexpr bool retry = decltype(retryLine)::value;
      // Only the two end samples test the weight and the corners of their reach; kept inline,
      // so that the samples between them run without those tests.
      const auto sample = [&](int64_t k, auto endSample) __attribute__((always_inline))->bool {
        const auto [ny, nx, w] = numerators(k);
        if constexpr (decltype(endSample)::value) {
          if (std::llabs(w) < S * N / 2 || std::llabs(w) > 2 * S * N) {
            early = 100.0f;
            return false;
          }
          for (int32_t sp = -1; sp <= 1; sp += 2)
            for (int32_t ss = -1; ss <= 1; ss += 2) {
              const int64_t y = (ny + 5 * (ss * perY + sp * parY) / 4) / w;
              const int64_t x = (nx + 5 * (ss * perX + sp * parX) / 4) / w;
              if (y < 1 || y >= rows - 1 || x < 1 || x >= cols - 1) {
                early = 100.0f;
                return false;
              }
            }
        }
        const bool viaDouble =
            fast || (w != 0 && (lineSmall || (belowQuotientBound(w) && belowQuotientBound(ny) &&
                                              belowQuotientBound(nx) && smallOffsets)));
        const double wd = static_cast<double>(w);
        // Through int64 as the integer quotient goes, so that a far point wraps the same way.
        auto divide = [&](int64_t num) { return viaDouble ? quotient(num, wd) : num / w; };
        // The fast line adds the offsets in double: both parts are integers under the bound,
        // so the sum is exact and the quotient the same. Row and column share one two-lane
        // division (each lane rounds as a lone one would).
        const F64x2 n = {static_cast<double>(ny), static_cast<double>(nx)}, wv = {wd, wd};
        auto p = [&](int64_t oy, int64_t ox) -> int32_t {
          if constexpr (fast) {
            const F64x2 o = {static_cast<double>(oy), static_cast<double>(ox)};
            const F64x2 q = (n + o) / wv;
            return img[static_cast<int64_t>(q[0])][static_cast<int64_t>(q[1])];
          }
          const auto y = static_cast<int32_t>(divide(ny + oy));
          const auto x = static_cast<int32_t>(divide(nx + ox));
          return inside ? img[y][x] : pixelAt(d, img, y, x);
        };
        const int32_t e = (k % 2 == 0) ? fc : sc;
        if constexpr (!retry) {
          int64_t m = std::abs(p(-perY, -perX) + p(perY, perX) - 2 * e) / 2 + std::abs(p(0, 0) - e);
          if (third) {
            m += std::abs(p(-parY, -parX) + p(parY, parX) - 2 * e) / 2;
            norm += 765;
          } else {
            norm += 510;
          }
          misfit += m;
        } else {
          const int32_t c0 = std::abs(p(0, 0) - e);
          const int32_t c1 = std::max(std::abs(p(-perY, -perX) - e), std::abs(p(perY, perX) - e));
          const int32_t c2 =
              std::max({std::abs(p(parY, parX) - e), std::abs(p(parY - perY, parX - perX) - e),
                        std::abs(p(parY + perY, parX + perX) - e)});
          const int32_t c3 =
              std::max({std::abs(p(-parY, -parX) - e), std::abs(p(-parY - perY, -parX - perX) - e),
                        std::abs(p(-parY + perY, -parX + perX) - e)});
          misfit += std::min({c0, c1, c2, c3});
          norm += 255;
        }
        if (misfit >= stopMisfit) {
          early = 100.0f * misfit / stopTotal;
          return false;
        }
        return true;
      };
      if (N < 1) return true;  // no samples, as the loop over k < N had
      if (!sample(0, std::true_type{})) return false;
      for (int64_t k = 1; k < N - 1; ++k)
        if (!sample(k, std::false_type{})) return false;
      return N < 2 || sample(N - 1, std::true_type{});
    };
    // One loop per kind of line and scoring rule: neither is tested per sample.
    const bool complete = inside && lineSmall
                              ? (d->retryFlag != 0 ? runLine(std::true_type{}, std::true_type{})
                                                   : runLine(std::true_type{}, std::false_type{}))
                              : (d->retryFlag != 0 ? runLine(std::false_type{}, std::true_type{})
                                                   : runLine(std::false_type{}, std::false_type{}));
    if (!complete) return early;
  }
  return norm > 0 ? 100.0f * misfit / norm : 100.0f;
}

void DM_DecideSize(TDM_Decoder* d) {
  DM_Candidate& c = d->candidate;
  c.spaceColour = static_cast<uint8_t>(255 - c.finderColour);
  PointF* q = c.symbolCorners;
  PointF s[4];
  for (int32_t k = 0; k < 4; ++k) s[k] = sub(q[(k + 1) % 4], q[k]);
  for (int32_t k = 0; k < 4; ++k) {
    const PointF a = s[k], b = s[(k + 1) % 4];
    if (static_cast<int32_t>(a.y * b.x - a.x * b.y) < 90) return;
  }
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t n = static_cast<int32_t>(length(s[k]));
    if (n < 13) return;
    const PointF e = {0.2f * s[k].y / n, 0.2f * s[k].x / n};
    const int32_t next = (k + 1) % 4, prev = (k + 3) % 4;
    const PointF gf = {s[next].y / 2, s[next].x / 2};
    if (!nudgeEnd(d, q[next], gf, e, c.solidSides[next])) return;
    const PointF gb = {-s[prev].y / 2, -s[prev].x / 2};
    if (!nudgeEnd(d, q[k], gb, {-e.y, -e.x}, c.solidSides[prev])) return;
  }
  if (DM_IsDuplicate(d)) {
    c.sizeScore = 101.0f;
    return;
  }
  if (!DM_ProjectiveMap(d)) return;

  const int32_t area = static_cast<int32_t>((std::fabs(s[2].y * s[3].x - s[2].x * s[3].y) +
                                             std::fabs(s[0].y * s[1].x - s[0].x * s[1].y)) /
                                            2);
  const float L2 = length(s[2]), L3 = length(s[3]);
  const int32_t first = d->options.hypotheses == 2 ? 6 : 0;
  const int32_t last = d->options.hypotheses == 1 ? 29 : 35;
  float best = 100, second = 100;
  int32_t secondR = -1, secondC = -1;
  float secondStepR = 0, secondStepC = 0;
  c.sizeRows = c.sizeCols = -1;
  for (int32_t i = first; i <= last; ++i) {
    const int32_t R = kSizes[i].rows, C = kSizes[i].cols;
    const float stepR = L2 / R, stepC = L3 / C;
    if (!(area > 2 * R * C && 2.6f * stepC > stepR && 2.6f * stepR > stepC)) continue;
    // Only a score below the second best changes the choice.
    const float sc = DM_ScoreSize(d, R, C, 0, 0, second);
    if (sc < best) {
      if (c.sizeRows > 0) {
        second = best;
        secondR = c.sizeRows;
        secondC = c.sizeCols;
        secondStepR = c.moduleStepRows;
        secondStepC = c.moduleStepCols;
      }
      best = sc;
      c.sizeRows = R;
      c.sizeCols = C;
      c.moduleStepRows = stepR;
      c.moduleStepCols = stepC;
      if (best < 4) break;
    } else if (sc < second) {
      second = sc;
      secondR = R;
      secondC = C;
      secondStepR = stepR;
      secondStepC = stepC;
    }
  }
  c.sizeScore = best;
  if (c.sizeRows < 0) return;
  const int32_t bestR = c.sizeRows, bestC = c.sizeCols;

  const int32_t entryRetry = d->retryFlag;
  const int32_t N = c.sizeRows * c.sizeCols;
  const float limit = (N < 313 ? 0 : 3) + (N < 1024 ? 0 : 4) + (d->retryFlag == 1 ? 27 : 36);
  const bool accepted = best <= limit && c.moduleStepRows <= 2 * c.moduleStepCols &&
                        c.moduleStepCols <= 2 * c.moduleStepRows;
  bool rescore = false;
  if (accepted) {
    rescore = d->options.imageMode >= 5 || d->retryFlag == 1;
  } else {
    if (d->options.imageMode < 5) return;
    const float gate = std::max(best + 7, d->retryFlag == 1 ? 34.0f : 46.0f);
    if (!(second < gate)) return;
    int32_t R = c.sizeRows, C = c.sizeCols;
    float sr = c.moduleStepRows, scl = c.moduleStepCols;
    if (within(sr, scl, 1.2f)) {
      // keep the best size
    } else if (const int32_t M = std::max(R, C); R != C && within(L2 / M, L3 / M, 1.3f)) {
      R = C = M;
      sr = L2 / M;
      scl = L3 / M;
    } else {
      if (secondR < 0) return;
      if (within(secondStepR, secondStepC, 1.3f)) {
        R = secondR;
        C = secondC;
        sr = secondStepR;
        scl = secondStepC;
      } else if (const int32_t M2 = std::max(secondR, secondC);
                 secondR != secondC && within(L2 / M2, L3 / M2, 1.3f)) {
        R = C = M2;
        sr = L2 / M2;
        scl = L3 / M2;
      } else {
        return;
      }
    }
    c.sizeRows = R;
    c.sizeCols = C;
    c.moduleStepRows = sr;
    c.moduleStepCols = scl;
    c.sizeScore = second;
    rescore = true;
  }
  // Without the retry the loop above already scored its best size in full (a bounded score
  // stops only at or above its bound, the runner-up, which the best is below), so scoring it
  // again would give the same value.
  const bool loopBest = c.sizeRows == bestR && c.sizeCols == bestC;
  if (rescore && !(entryRetry == 0 && loopBest)) {
    d->retryFlag = 0;
    best = DM_ScoreSize(d, c.sizeRows, c.sizeCols, 0, 0);
  }
  c.sizeScore = best;
  timingBalance(d);

  c.gridOffsetA = c.gridOffsetB = 0;
  const int32_t dark = d->timingDark[0] + d->timingDark[1];
  const int32_t light = d->timingLight[0] + d->timingLight[1];
  const float D = static_cast<float>(c.finderColour == 255 ? dark - light : light - dark);
  const float f1 = D / (40.0f * c.sizeRows);
  spread(q[0], q[1], f1);
  spread(q[3], q[2], f1);
  const float f2 = D / (40.0f * c.sizeCols);
  spread(q[0], q[3], f2);
  spread(q[1], q[2], f2);

  if (d->options.imageMode != 1 && best >= 4 && DM_ProjectiveMap(d)) {
    constexpr int32_t kDirA[4] = {0, 1, 0, -1}, kDirB[4] = {1, 0, -1, 0};
    const float startBest = best;
    float scale = 1;
    int32_t lastDir = -1;
    for (;;) {
      const float ua = scale * 0.3f / (4.2f * c.sizeRows);
      const float ub = scale * 0.3f / (4.2f * c.sizeCols);
      bool improved = false, done = false;
      float lastScore = best;
      for (int32_t dir = 0; dir < 4; ++dir) {
        if (lastDir >= 0 && dir == (lastDir + 2) % 4) continue;
        const float na = c.gridOffsetA + kDirA[dir] * ua, nb = c.gridOffsetB + kDirB[dir] * ub;
        // Whether a direction improves needs the score only up to best - 0.21; the last one
        // tried also decides the stop below, so it runs up to that bound.
        const bool lastTried = dir == 3 || (dir == 2 && lastDir == 1);
        const float stopAt =
            lastTried ? std::nextafter(best + 4 * scale + 1.5f, 1000.0f) : best - 0.21f;
        const float sc = DM_ScoreSize(d, c.sizeRows, c.sizeCols, na, nb, stopAt);
        lastScore = sc;
        if (sc < best - 0.21f) {
          best = c.sizeScore = sc;
          c.gridOffsetA = na;
          c.gridOffsetB = nb;
          lastDir = dir;
          improved = true;
          done = sc < 8 || sc < startBest / 4;
          break;
        }
      }
      if (done) break;
      if (!improved) {
        if (lastScore > best + 4 * scale + 1.5f) break;
        if (scale < 0.25f) break;
        scale *= 0.67f;
        lastDir = -1;
      }
      if (std::fabs(c.gridOffsetA) >= 0.3f / c.sizeRows ||
          std::fabs(c.gridOffsetB) >= 0.3f / c.sizeCols)
        break;
    }
  }
  d->retryFlag = entryRetry;
  c.sizeScore = best;
}

}  // namespace velk::codes::datamatrix
