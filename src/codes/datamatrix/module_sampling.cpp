// Module sampling: one grey value per module through the projective map, corrected by
// offsets that line the grid up with the timing modules, then the finder/space decision.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/vector_lanes.h"

namespace velk::codes::datamatrix {

namespace {

struct Offset {
  float a, b;
};

// The candidate's map and grid in locals, so that the alignment searches' many samples do not
// reload them through the decoder. Points go four at a time; every lane is computed as a lone
// float would be, in the same order.
struct UnitGrid {
  float h[9];
  float sizeRows, sizeCols, offsetA, offsetB;
  float topRow, topCol;
  int32_t lastRow, lastCol;
  uint8_t* const* rows;

  explicit UnitGrid(const TDM_Decoder* d) {
    const DM_Candidate& k = d->candidate;
    std::memcpy(h, k.projective, sizeof(h));
    sizeRows = static_cast<float>(k.sizeRows);
    sizeCols = static_cast<float>(k.sizeCols);
    offsetA = k.gridOffsetA;
    offsetB = k.gridOffsetB;
    lastRow = d->workRowsCount - 1;
    lastCol = d->workCols - 1;
    topRow = static_cast<float>(lastRow);
    topCol = static_cast<float>(lastCol);
    rows = d->workRows.get();
  }

  // Sum of the pixels under the first `count` unit-square points (a, b), clamped to the image;
  // 128 for a point where |w| < 1e-6 or a quotient is not finite.
  int32_t sample(F32x4 a, F32x4 b, int32_t count) const {
    const F32x4 w = h[2] * a + h[5] * b + h[8];
    const F32x4 y = (h[0] * a + h[3] * b + h[6]) / w;
    const F32x4 x = (h[1] * a + h[4] * b + h[7]) / w;
    // Infinities and NaN fail both bounds.
    constexpr float kMax = std::numeric_limits<float>::max();
    const I32x4 mapped =
        (w <= -1e-6f || w >= 1e-6f) & (y >= -kMax && y <= kMax) & (x >= -kMax && x <= kMax);
    // v > 0 ? v : 0, then the same below the top: the clamp of every finite quotient, and an
    // index inside the image for any other lane (NaN gives 0).
    F32x4 ly = y > 0.0f ? y : 0.0f, lx = x > 0.0f ? x : 0.0f;
    ly = ly < topRow ? ly : topRow;
    lx = lx < topCol ? lx : topCol;
    // Both are clamped at or above 0 already; the upper bound is taken again on the whole
    // parts, since a float near 2^24 can round up past the last index.
    I32x4 row = __builtin_convertvector(ly, I32x4), col = __builtin_convertvector(lx, I32x4);
    row = row < lastRow ? row : lastRow;
    col = col < lastCol ? col : lastCol;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += mapped[i] ? rows[row[i]][col[i]] : 128;
    return sum;
  }

  // Unit-square points of modules (r, c) moved by (oa, ob) modules; r5 and c5 are r + 0.5 and
  // c + 0.5.
  void point(F32x4 r5, F32x4 c5, F32x4 oa, F32x4 ob, F32x4* a, F32x4* b) const {
    *a = (c5 + oa) / sizeCols + offsetA;
    *b = 1.0f - (r5 - ob) / sizeRows + offsetB;
  }
};

// A nine-point pattern in lanes; the last three lanes repeat the centre and are not read.
struct Pattern {
  F32x4 a[3], b[3];
  explicit Pattern(const Offset (&p)[9]) {
    for (int32_t i = 0; i < 12; ++i) {
      a[i / 4][i % 4] = i < 9 ? p[i].a : p[0].a;
      b[i / 4][i % 4] = i < 9 ? p[i].b : p[0].b;
    }
  }
};

// Sum of a nine-point pattern at module (r, c) moved by (oa, ob).
int32_t patternSum(const UnitGrid& g, const Pattern& pattern, float r, float c, float oa,
                   float ob) {
  const F32x4 r5 = F32x4{} + (r + 0.5f), c5 = F32x4{} + (c + 0.5f);
  int32_t sum = 0;
  for (int32_t i = 0; i < 3; ++i) {
    F32x4 a, b;
    g.point(r5, c5, oa + pattern.a[i], ob + pattern.b[i], &a, &b);
    sum += g.sample(a, b, i < 2 ? 4 : 1);
  }
  return sum;
}

// Fills odd entries between two computed even ones with their mean.
void fillOdd(float* t, int32_t n) {
  for (int32_t k = 2; k < n; k += 2) t[k - 1] = (t[k - 2] + t[k]) / 2;
}

void clearTables(TDM_Decoder* d) {
  std::memset(d->rowShiftA, 0, sizeof(d->rowShiftA));
  std::memset(d->rowShiftB, 0, sizeof(d->rowShiftB));
  std::memset(d->colShiftA, 0, sizeof(d->colShiftA));
  std::memset(d->colShiftB, 0, sizeof(d->colShiftB));
}

// Edge sweep across the solid column (column) or row (!column): true when the warm start holds.
bool solidEdgeFlag(TDM_Decoder* d, bool column) {
  const DM_Candidate& k = d->candidate;
  const int32_t n = column ? k.sizeRows - 2 : k.sizeCols - 2;
  const int32_t target = n * k.finderColour;
  const UnitGrid g(d);
  int32_t prev = -1;
  const F32x4 half = F32x4{} + 0.5f, zero = {};
  for (int32_t i = 0; i <= 10; ++i) {
    const float t = -0.80f + 0.05f * i;
    const F32x4 along = F32x4{} + t;
    int32_t sum = 0;
    // Four modules at a time; lanes past the last one are not summed.
    for (int32_t j = 1; j <= n; j += 4) {
      const F32x4 j5 = __builtin_convertvector(I32x4{0, 1, 2, 3} + j, F32x4) + 0.5f;
      F32x4 a, b;
      if (column)
        g.point(j5, half, along, zero, &a, &b);
      else
        g.point(half, j5, zero, -along, &a, &b);
      sum += g.sample(a, b, std::min(4, n + 1 - j));
    }
    const int32_t dev = std::abs(sum - target);
    if (prev >= 0 && dev < 32 * n && prev < 64 * n) return prev <= 6 * dev;
    prev = dev;
  }
  return false;
}

// Mean of the two largest of each entry and its neighbours, from the unsmoothed values.
void smooth(float* t, int32_t n) {
  float copy[kMaxModuleSide];
  std::memcpy(copy, t, sizeof(float) * n);
  for (int32_t i = 1; i < n - 1; ++i) {
    float v[3] = {copy[i - 1], copy[i], copy[i + 1]};
    std::sort(v, v + 3);
    t[i] = (v[1] + v[2]) / 2;
  }
}

// Weighted integer mean of the pixels at base + t * s + z * p over the given t range.
int32_t edgeProfile(const TDM_Decoder* d, PointF base, PointF s, PointF p, float z, int32_t t0,
                    const int32_t* weights, int32_t count) {
  int64_t sum = 0, total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = t0 + i;
    const int32_t y =
        clampi(static_cast<int32_t>(base.y + t * s.y + z * p.y), 1, d->workRowsCount - 2);
    const int32_t x = clampi(static_cast<int32_t>(base.x + t * s.x + z * p.x), 1, d->workCols - 2);
    sum += static_cast<int64_t>(weights[i]) * d->workRows[y][x];
    total += weights[i];
  }
  return total > 0 ? static_cast<int32_t>(sum / total) : 0;
}

// Offset across the side (units of p) of the strongest edge near base; false when none holds.
bool seekEdge(const TDM_Decoder* d, PointF base, PointF s, PointF p, int32_t t0,
              const int32_t* weights, int32_t count, float g, bool midpoint, float* w) {
  static constexpr int32_t kOrder[11] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
  int32_t profiles[11];
  for (int32_t i = 0; i < 11; ++i)
    profiles[i] = edgeProfile(d, base, s, p, static_cast<float>(kOrder[i]), t0, weights, count);
  auto profileAt = [&](int32_t z) { return profiles[z == 0 ? 0 : (z > 0 ? 2 * z - 1 : -2 * z)]; };
  float limit = 0;
  int32_t bestZ = 0, bestJump = 0;
  bool found = false;
  for (int32_t i = 1; i < 11; ++i) {
    const int32_t z = kOrder[i];
    const int32_t prev = z > 0 ? z - 1 : z + 1;
    const int32_t jump = profileAt(z) - profileAt(prev);
    const float floor = midpoint ? std::trunc((std::abs(z) >= 3 ? 6.0f : 5.5f) * g)
                                 : (std::abs(z) >= 3 ? 12.0f : 11.0f) * g;
    limit = std::max(limit, floor);
    if (std::abs(jump) < limit) continue;
    const bool sameSign = !found || (jump > 0) == (bestJump > 0);
    if (midpoint || sameSign || (bestZ * z <= 0 && std::abs(jump) >= 2 * std::abs(bestJump))) {
      found = true;
      bestZ = z;
      bestJump = jump;
      limit = static_cast<float>(std::abs(jump));
    }
  }
  if (!found) return false;
  const float q = bestZ > 0 ? 0.25f : -0.25f;
  float pr[5];
  for (int32_t i = 0; i < 5; ++i)
    pr[i] = static_cast<float>(edgeProfile(d, base, s, p, bestZ - i * q, t0, weights, count));
  float D[4] = {pr[4] - pr[3], pr[3] - pr[2], pr[2] - pr[1], pr[1] - pr[0]};
  for (float& v : D)
    if (v * bestJump >= 1) v = 0;
  const float sum = D[0] + D[1] + D[2] + D[3];
  if (std::fabs(sum) <= (midpoint ? 5.9f : 11.8f) * g) return false;
  *w = bestZ - (0.875f * D[0] + 0.625f * D[1] + 0.375f * D[2] + 0.125f * D[3]) / std::fabs(sum);
  return true;
}

// Edge-following: nudges the outline's corners and side midpoints onto the edges found across
// each side, and fills per-side shift tables (pixels) that peak at the side's middle.
void followEdges(TDM_Decoder* d, int32_t margin, PointF (&shift)[4][kMaxModuleSide]) {
  static constexpr int32_t kCornerP3[13] = {1, 1, 1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1};
  static constexpr int32_t kCorner[13] = {1, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  static constexpr int32_t kHalf[13] = {2, 2, 3, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1};
  int32_t midWeights[25];
  for (int32_t t = -12; t <= 12; ++t) midWeights[t + 12] = t >= 0 ? kHalf[t] : kHalf[-t - 1];
  DM_Candidate& k = d->candidate;
  const int32_t R = k.sizeRows, C = k.sizeCols;
  PointF P[4];
  std::memcpy(P, k.symbolCorners, sizeof(P));
  auto clampPoint = [&](PointF q) {
    return PointF{
        clampf(q.y, static_cast<float>(margin), static_cast<float>(d->workRowsCount - margin - 1)),
        clampf(q.x, static_cast<float>(margin), static_cast<float>(d->workCols - margin - 1))};
  };
  auto geometry = [&](int32_t side, PointF* s, PointF* p, float* g) {
    const int32_t n = side % 2 == 0 ? R : C;
    const PointF a = P[side], b = P[(side + 1) % 4];
    *s = {(b.y - a.y) / (3 * n), (b.x - a.x) / (3 * n)};
    *p = {-s->x / 2, s->y / 2};
    *g = side < 2 ? 12.0f : 6.0f;
  };
  for (int32_t side = 0; side < 4; ++side) {
    PointF s, p;
    float g;
    geometry(side, &s, &p, &g);
    for (int32_t end = 0; end < 2; ++end) {
      const int32_t idx = (side + end) % 4;
      // From the far end the probe runs back along the side.
      const PointF along = end == 0 ? s : PointF{-s.y, -s.x};
      float w;
      if (seekEdge(d, P[idx], along, p, 0, idx == 3 ? kCornerP3 : kCorner, 13, g, false, &w)) {
        P[idx] = clampPoint({P[idx].y + w * p.y, P[idx].x + w * p.x});
        break;
      }
    }
  }
  PointF displacement[4] = {};
  for (int32_t side = 0; side < 4; ++side) {
    PointF s, p;
    float g;
    geometry(side, &s, &p, &g);
    const PointF a = P[side], b = P[(side + 1) % 4];
    const PointF mid{(a.y + b.y) / 2, (a.x + b.x) / 2};
    float w;
    if (seekEdge(d, mid, s, p, -12, midWeights, 25, g, true, &w)) {
      const PointF moved = clampPoint({mid.y + w * p.y, mid.x + w * p.x});
      displacement[side] = {moved.y - mid.y, moved.x - mid.x};
    }
  }
  std::memcpy(k.symbolCorners, P, sizeof(P));
  for (int32_t side = 0; side < 4; ++side) {
    const int32_t n = side % 2 == 0 ? R : C;
    for (int32_t m = 0; m <= n / 2 && m < n; ++m) {
      const float f = 2.0f * m / n;
      const PointF v{f * displacement[side].y, f * displacement[side].x};
      shift[side][m] = v;
      shift[side][n - 1 - m] = v;
    }
  }
}

}  // namespace

void DM_AlignTiming(TDM_Decoder* d) {
  static constexpr Offset kPattern[9] = {
      {0, 0},           {0.201f, 0},       {-0.201f, 0},      {0, 0.201f},       {0, -0.201f},
      {0.134f, 0.134f}, {-0.134f, 0.134f}, {0.134f, -0.134f}, {-0.134f, -0.134f}};
  static constexpr Offset kDirs[9] = {
      {0, 0},           {0.081f, 0},  {0, -0.081f}, {0.054f, -0.054f}, {-0.054f, -0.054f},
      {0.054f, 0.054f}, {-0.081f, 0}, {0, 0.081f},  {-0.054f, 0.054f}};
  const DM_Candidate& k = d->candidate;
  const int32_t R = k.sizeRows, C = k.sizeCols;
  const int32_t target = k.finderColour;
  const UnitGrid g(d);
  const Pattern pattern(kPattern);
  auto align = [&](float r, float c) {
    Offset off{0, 0};
    float s = 1;
    for (int32_t i = 0; i < 7; ++i) {
      int32_t bestDev = 1 << 30, bestDir = 0;
      for (int32_t j = 0; j < 9; ++j) {
        const int32_t sum =
            patternSum(g, pattern, r, c, off.a + s * kDirs[j].a, off.b + s * kDirs[j].b);
        const int32_t dev = std::abs(target - sum / 9);
        if (dev < bestDev) {
          bestDev = dev;
          bestDir = j;
        }
        if (dev == 0) break;
      }
      off.a += 0.7f * s * kDirs[bestDir].a + 0.1f * off.a;
      off.b += 0.7f * s * kDirs[bestDir].b + 0.1f * off.b;
      if (bestDev == 0) break;
      off.a = clampf(off.a, -0.3f, 0.3f);
      off.b = clampf(off.b, -0.3f, 0.3f);
      s *= (bestDir == 0 && s < 2) ? 1.0f / (i + 2) + 1.3f : 0.8f;
    }
    return off;
  };
  for (int32_t r = 0; r < R; r += 2) {
    const Offset o = align(static_cast<float>(r), static_cast<float>(C - 1));
    d->rowShiftA[r] = o.a;
    d->rowShiftB[r] = o.b;
  }
  for (int32_t c = 0; c < C; c += 2) {
    const Offset o = align(static_cast<float>(R - 1), static_cast<float>(c));
    d->colShiftA[c] = o.a;
    d->colShiftB[c] = o.b;
  }
  fillOdd(d->rowShiftA, R);
  fillOdd(d->rowShiftB, R);
  fillOdd(d->colShiftA, C);
  fillOdd(d->colShiftB, C);
}

void DM_AlignEdges(TDM_Decoder* d) {
  static constexpr Offset kPattern[9] = {
      {0, 0},           {0.141f, 0},       {-0.141f, 0},      {0, 0.141f},       {0, -0.141f},
      {0.094f, 0.094f}, {-0.094f, 0.094f}, {0.094f, -0.094f}, {-0.094f, -0.094f}};
  static constexpr Offset kDirs[9] = {{0, 0},          {0.285f, 0},      {0, -0.285f},
                                      {0.19f, -0.19f}, {-0.19f, -0.19f}, {0.19f, 0.19f},
                                      {-0.285f, 0},    {0, 0.285f},      {-0.19f, 0.19f}};
  const DM_Candidate& k = d->candidate;
  const int32_t R = k.sizeRows, C = k.sizeCols;
  const int32_t target = 9 * k.finderColour;
  const bool flags[2] = {solidEdgeFlag(d, true), solidEdgeFlag(d, false)};
  const UnitGrid g(d);
  const Pattern pattern(kPattern);
  auto search = [&](float r, float c, Offset start) {
    Offset off = start;
    int32_t prevDev = -1;
    const float steps[2] = {1.0f, 1.5f};
    for (float step : steps) {
      int32_t bestDev = 1 << 30, bestDir = 0;
      for (int32_t j = 0; j < 9; ++j) {
        const int32_t dev = std::abs(
            patternSum(g, pattern, r, c, off.a + step * kDirs[j].a, off.b + step * kDirs[j].b) -
            target);
        if (dev < bestDev) {
          bestDev = dev;
          bestDir = j;
        }
        if (dev == 0) break;
      }
      if (prevDev >= 0 && bestDev > prevDev) break;
      off.a = clampf(0.8f * off.a + step * kDirs[bestDir].a, -0.9f, 0.9f);
      off.b = clampf(0.8f * off.b + step * kDirs[bestDir].b, -0.9f, 0.9f);
      if (bestDev == 0) break;
      prevDev = bestDev;
    }
    return off;
  };
  Offset prev{0, 0};
  for (int32_t r = 0; r < R; r += 2) {
    const Offset o =
        search(static_cast<float>(r), static_cast<float>(C - 1), flags[0] ? prev : Offset{0, 0});
    prev = o;
    d->rowShiftA[r] = flags[0] ? o.a / 3 : o.a;
    d->rowShiftB[r] = o.b;
  }
  prev = {0, 0};
  for (int32_t c = 0; c < C; c += 2) {
    const Offset o =
        search(static_cast<float>(R - 1), static_cast<float>(c), flags[1] ? prev : Offset{0, 0});
    prev = o;
    d->colShiftA[c] = o.a;
    d->colShiftB[c] = flags[1] ? o.b / 3 : o.b;
  }
  float* rowTables[2] = {d->rowShiftA, d->rowShiftB};
  float* colTables[2] = {d->colShiftA, d->colShiftB};
  for (float* t : rowTables) {
    fillOdd(t, R);
    t[0] = t[R - 1] = 0;
    smooth(t, R);
  }
  for (float* t : colTables) {
    fillOdd(t, C);
    t[0] = t[C - 1] = 0;
    smooth(t, C);
  }
}

bool DM_SampleModules(TDM_Decoder* d, int32_t mode) {
  DM_Candidate& k = d->candidate;
  const int32_t R = k.sizeRows, C = k.sizeCols;
  k.moduleRows = R;
  k.moduleCols = C;
  if (R < 8 || C < 8 || R > kMaxModuleSide || C > kMaxModuleSide) return false;
  const bool lightFinder = k.finderColour == 255;
  int32_t L = d->timingLight[0] + d->timingLight[1];
  int32_t D = d->timingDark[0] + d->timingDark[1];
  if (R < 37) {
    const int32_t u = 3 - R / 6;
    L = std::min(9, L + (lightFinder ? 0 : u));
    D = std::min(9, D + (lightFinder ? u : 0));
  }
  const float rhoL = 2.0f * L / (L + D + 0.01f), rhoD = 2.0f * D / (L + D + 0.01f);
  const float m = (k.moduleStepRows + k.moduleStepCols) / 2;
  int64_t S;
  if (R * C < 16384) {
    S = 16384 - 16384 % (R * C);
  } else {
    const int64_t s1 = 16384 - 16384 % C;
    S = 16384 - 16384 % s1;
  }
  const float rho = std::min(rhoL, rhoD);
  const int64_t d1 = static_cast<int64_t>(S * rho * m * 0.13f);
  const int64_t d2 = static_cast<int64_t>(S * rho * m * 0.19f);

  const PointF* cn = k.corners;
  const float side2 = std::hypot(cn[2].y - cn[3].y, cn[2].x - cn[3].x);
  const float side3 = std::hypot(cn[0].y - cn[3].y, cn[0].x - cn[3].x);
  const int32_t margin =
      std::max(static_cast<int32_t>(side2) / (2 * R), static_cast<int32_t>(side3) / (2 * C)) + 1;
  bool inside = true;
  for (int32_t i = 0; i < 4; ++i)
    if (cn[i].y < margin || cn[i].y >= d->workRowsCount - margin || cn[i].x < margin ||
        cn[i].x >= d->workCols - margin)
      inside = false;
  const bool method5 = d->options.binarization >= 5;
  // Tables start clear for every candidate so that no shift of an earlier one is reused.
  clearTables(d);
  if (inside) {
    if (method5)
      DM_AlignTiming(d);
    else if (mode >= 1)
      DM_AlignEdges(d);
  } else if (mode >= 1) {
    return false;
  }
  const bool shifts = method5 || mode >= 1;
  // Read only from mode 2 up, where the edge following fills every entry that is read.
  PointF edgeShift[4][kMaxModuleSide];
  if (mode >= 2) {
    std::memset(edgeShift, 0, sizeof(edgeShift));
    followEdges(d, margin, edgeShift);
  }

  const float* h = k.projective;
  const int64_t a0 = static_cast<int64_t>((0.5f / C + k.gridOffsetA) * S);
  const int64_t b0 = static_cast<int64_t>((1 + k.gridOffsetB - 0.5f / R) * S);
  const int64_t dy[9] = {0, d2, -d2, 0, 0, d1, d1, -d1, -d1};
  const int64_t dx[9] = {0, 0, 0, d2, -d2, d1, -d1, d1, -d1};
  uint8_t* const* img = d->workRows.get();
  const int64_t lastRow = d->workRowsCount - 1, lastCol = d->workCols - 1;
  const F64x2 last = {static_cast<double>(lastRow), static_cast<double>(lastCol)};
  const F64x2 grid = {static_cast<double>(C), static_cast<double>(R)};
  // The nine samples of a module are its centre numerator plus offsets of at most d2 and d1.
  const bool smallOffsets = belowQuotientBound(d1) && belowQuotientBound(d2);
  const auto small = [&](int64_t v) { return smallOffsets && belowQuotientBound(v); };
  // Each numerator is h[i] a + h[i + 3] b + S h[i + 6] in float: lanes y, x and w of packed
  // floats, each lane as the lone float was. Without shifts a depends on the column only and b
  // on the row only, so their quotients and products are taken once per column and row.
  const F32x4 hA = {h[0], h[1], h[2], 0}, hB = {h[3], h[4], h[5], 0};
  const F32x4 hS = {S * h[6], S * h[7], S * h[8], 0};
  const auto gridQuotient = [](int64_t n, int32_t size) {
    return belowQuotientBound(n) ? quotient(n, size) : n / size;
  };
  F32x4 colProducts[kMaxModuleSide];
  if (!shifts)
    for (int32_t c = 0; c < C; ++c)
      colProducts[c] = hA * static_cast<float>(gridQuotient(C * a0 + c * S, C));
  // A row at a time: first the centre numerators of its modules, then their samples. Two
  // short chains per module instead of one long one, so that more modules overlap.
  struct Centre {
    int64_t y, x, w;
  };
  Centre centres[kMaxModuleSide];
  for (int32_t r = 0; r < R; ++r) {
    const F32x4 rowProducts = hB * static_cast<float>(gridQuotient(R * b0 - r * S, R));
    for (int32_t c = 0; c < C; ++c) {
      F32x4 pa, pb;
      if (shifts) {
        const int64_t aC =
            C * a0 + c * S + static_cast<int64_t>(S * (d->rowShiftA[r] + d->colShiftA[c]));
        const int64_t bR =
            R * b0 - r * S + static_cast<int64_t>(S * (d->rowShiftB[r] + d->colShiftB[c]));
        int64_t a, b;
        if (belowQuotientBound(aC) && belowQuotientBound(bR)) {
          // Both quotients in one two-lane division, each lane rounding as a lone one would.
          const F64x2 q = F64x2{static_cast<double>(aC), static_cast<double>(bR)} / grid;
          a = static_cast<int64_t>(q[0]);
          b = static_cast<int64_t>(q[1]);
        } else {
          a = aC / C;
          b = bR / R;
        }
        pa = hA * static_cast<float>(a);
        pb = hB * static_cast<float>(b);
      } else {
        pa = colProducts[c];
        pb = rowProducts;
      }
      const F32x4 v = pa + pb + hS;
      const int64_t ny = static_cast<int64_t>(v[0]), nx = static_cast<int64_t>(v[1]);
      const int64_t w = static_cast<int64_t>(v[2]);
      int64_t sy = 0, sx = 0;
      if (mode >= 2) {
        const PointF t3 = edgeShift[3][C - 1 - c], t1 = edgeShift[1][c];
        const PointF t0 = edgeShift[0][r], t2 = edgeShift[2][R - 1 - r];
        const float fy =
            (r * t3.y + (R - 1 - r) * t1.y) / (R - 1) + ((C - 1 - c) * t0.y + c * t2.y) / (C - 1);
        const float fx =
            (r * t3.x + (R - 1 - r) * t1.x) / (R - 1) + ((C - 1 - c) * t0.x + c * t2.x) / (C - 1);
        sy = static_cast<int64_t>(w * fy);
        sx = static_cast<int64_t>(w * fx);
      }
      centres[c] = {ny + sy, nx + sx, w};
    }
    for (int32_t c = 0; c < C; ++c) {
      const auto [cy, cx, w] = centres[c];
      int32_t sum = 0;
      if (w != 0 && small(w) && small(cy) && small(cx)) {
        // The nine samples take five rows and five columns: the centre and the centre moved by
        // d2 and d1 either way. Row and column share one two-lane division (each lane rounds as
        // a lone one would); clamping the quotient before truncating it gives the same index.
        const F64x2 n = {static_cast<double>(cy), static_cast<double>(cx)};
        const F64x2 wv = {static_cast<double>(w), static_cast<double>(w)};
        struct Index {
          int64_t y, x;
        };
        const auto index = [&](int64_t o) {
          F64x2 q = (n + static_cast<double>(o)) / wv;
          q = q > 0.0 ? q : 0.0;
          q = q < last ? q : last;
          return Index{static_cast<int64_t>(q[0]), static_cast<int64_t>(q[1])};
        };
        const Index c0 = index(0), pA = index(d2), mA = index(-d2), pB = index(d1), mB = index(-d1);
        sum = img[c0.y][c0.x] + img[pA.y][c0.x] + img[mA.y][c0.x] + img[c0.y][pA.x] +
              img[c0.y][mA.x] + img[pB.y][pB.x] + img[pB.y][mB.x] + img[mB.y][pB.x] +
              img[mB.y][mB.x];
      } else {
        for (int32_t i = 0; i < 9; ++i) {
          const int64_t y = w != 0 ? (cy + dy[i]) / w : 0;
          const int64_t x = w != 0 ? (cx + dx[i]) / w : 0;
          // Clamped here already, so read directly.
          sum += img[std::clamp<int64_t>(y, 0, lastRow)][std::clamp<int64_t>(x, 0, lastCol)];
        }
      }
      d->moduleValues[r * C + c] = static_cast<uint8_t>((sum * 2 / 9) / 2);
    }
  }

  int32_t t1, t2;
  if (m < 4) {
    t1 = rhoL >= 1 ? 12 : 16;
    t2 = rhoD < 1 ? 12 : 16;
  } else if (m < 9) {
    t1 = rhoL >= 1 ? 24 : 32;
    t2 = rhoD < 1 ? 24 : 32;
  } else {
    t1 = t2 = 64;
  }
  const int32_t beta = clampi(static_cast<int32_t>((rhoL - rhoD) * 200 + 127), 1, 254);
  int32_t count = 0;
  const uint8_t* v = d->moduleValues;
  for (int32_t r = 1; r < R - 1; ++r)
    for (int32_t c = 1; c < C - 1; ++c) {
      int32_t val = v[r * C + c];
      const int32_t mu =
          (v[(r - 1) * C + c] + v[(r + 1) * C + c] + v[r * C + c - 1] + v[r * C + c + 1]) / 4;
      const int32_t T = (5 * beta + 3 * mu) / 8;
      bool finder;
      if (!lightFinder) {
        if (val > mu + t1) val = 255;
        finder = val <= T;
      } else {
        if (val < mu - t2) val = 0;
        finder = val > T;
      }
      k.modules[r * kModuleStride + c] = finder ? 1 : 0;
      count += finder;
    }
  const int32_t n = (R - 2) * (C - 2);
  return 0.2f * n < count && count < 0.8f * n;
}

void DM_TransposeModules(TDM_Decoder* d) {
  DM_Candidate& k = d->candidate;
  const int32_t R = k.moduleRows, C = k.moduleCols;
  if (R <= 0 || C <= 0 || R > kMaxModuleSide || C > kMaxModuleSide) return;
  for (int32_t i = 0; i < R; ++i)
    for (int32_t j = 0; j < std::min(i, C); ++j)
      std::swap(k.modules[i * kModuleStride + j], k.modules[j * kModuleStride + i]);
  uint8_t copy[kMaxModuleSide * kMaxModuleSide];
  std::memcpy(copy, d->moduleValues, static_cast<size_t>(R) * C);
  for (int32_t i = 0; i < R; ++i)
    for (int32_t j = 0; j < C; ++j) d->moduleValues[j * R + i] = copy[i * C + j];
  k.moduleRows = C;
  k.moduleCols = R;
}

}  // namespace velk::codes::datamatrix
