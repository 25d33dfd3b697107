// The result record of a candidate: corners in the caller's image, size, text and the
// print-quality measures with their grades.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/vector_lanes.h"

namespace velk::codes::datamatrix {

namespace {

// Turns a decoded candidate into the caller's record and grades the print on a scale from 4 down
// to 0. DM_FillResult drives the work: it places corners and text, then calls the measuring
// functions and keeps the lowest of their grades. The geometric measures project unit-square
// points through mapPoint and read the working image, while DM_FixedPattern works mainly from the
// module values already sampled. DM_FixedPattern hands its results back through segmentGrades and
// modulationGrade in the decoder, so these must be cleared before it runs and read after it.
struct Point2 {
  float y, x;
};

// Unit-square point to working-image pixel; false when the map degenerates.
bool mapPoint(const TDM_Decoder* d, float a, float b, Point2* out) {
  const float* h = d->candidate.projective;
  const float w = h[2] * a + h[5] * b + h[8];
  if (w == 0) return false;
  out->y = (h[0] * a + h[3] * b + h[6]) / w;
  out->x = (h[1] * a + h[4] * b + h[7]) / w;
  // A w that is tiny but not zero can still overflow the quotients, and callers convert them to
  // integers, which is undefined for infinities and NaN.
  return std::isfinite(out->y) && std::isfinite(out->x);
}

// Keeps one pixel of border free on each side. NaN fails the comparisons too, so a point that
// passes can be truncated and used as an index directly, as locate does.
bool insideImage(const TDM_Decoder* d, float y, float x) {
  return y >= 1 && y <= d->workRowsCount - 2 && x >= 1 && x <= d->workCols - 2;
}

int32_t grey(const TDM_Decoder* d, float y, float x) {
  return pixelAt(d, d->workRows.get(), static_cast<int32_t>(y), static_cast<int32_t>(x));
}

// Limits must ascend, strictest first: 9 against {6, 8, 10, 12} misses 6 and 8, meets 10 and gets
// grade 2.
int32_t gradeAtMost(int32_t n, const int32_t (&limits)[4]) {
  for (int32_t g = 4; g >= 1; --g)
    if (n <= limits[4 - g]) return g;
  return 0;
}

// Limits must descend, strictest first: 56 against {70, 55, 40, 20} misses 70, meets 55 and gets
// grade 3.
int32_t gradeAtLeast(int32_t n, const int32_t (&limits)[4]) {
  for (int32_t g = 4; g >= 1; --g)
    if (n >= limits[4 - g]) return g;
  return 0;
}

// Grades r as a share of k, cross-multiplied to stay in integers: r = 6 of k = 10 compares 600
// with 620, then with 500, and gives 3. A k of zero or less gives 0.
int32_t uecGrade(int32_t r, int32_t k) {
  if (k <= 0) return 0;
  if (100 * r >= k * 62) return 4;
  if (100 * r >= k * 50) return 3;
  if (100 * r >= k * 37) return 2;
  if (100 * r >= k * 25) return 1;
  return 0;
}

// Classes the distance from the expected grey: up to 64 is class 4, 90 to 101 is class 1, and
// anything beyond is class 0.
int32_t moduleClass(int32_t g, int32_t expected) {
  const int32_t d = std::abs(g - expected);
  if (d < 65) return 4;
  if (d < 77) return 3;
  if (d < 90) return 2;
  if (d > 101) return 0;
  return 1;
}

// Grade of a segment from the counts of its module classes.
int32_t segmentGrade(const int32_t (&classes)[5], int32_t n) {
  int32_t best = 0, cumulative = 0;
  // At level k the modules of a class below k count as damage, and the level is worth the smaller
  // of k and the grade of that damage. With n = 20 and a single class 2 module, levels 1 and 2 see
  // no damage, while levels 3 and 4 see one module, within 9 %, so the segment gets 3.
  for (int32_t k = 1; k <= 4; ++k) {
    cumulative += classes[k - 1];
    int32_t g;
    if (cumulative == 0)
      g = 4;
    else if (cumulative <= 0.09f * n)
      g = 3;
    else if (cumulative <= 0.13f * n)
      g = 2;
    else if (cumulative <= 0.17f * n)
      g = 1;
    else
      g = 0;
    best = std::max(best, std::min(k, g));
  }
  return best;
}

// Located centre of the finder-coloured run around q on the probe q + 2s .. q - 2s.
bool locate(const TDM_Decoder* d, Point2 q, Point2 s, Point2* located) {
  // With s one module long the probe spans four modules centred on q, so a run three quarters of
  // its length covers about three modules and cannot be a single one.
  const Point2 p0{q.y + 2 * s.y, q.x + 2 * s.x}, p1{q.y - 2 * s.y, q.x - 2 * s.x};
  if (!insideImage(d, p0.y, p0.x) || !insideImage(d, p1.y, p1.x)) return false;
  const float L = std::hypot(p1.y - p0.y, p1.x - p0.x);
  *located = q;
  // Below one pixel per module no run can be measured, so q itself is accepted. This also keeps
  // steps at 4 or more for the division below.
  if (L < 4) return true;
  const int32_t steps = static_cast<int32_t>(L);
  const int32_t F = d->candidate.finderColour;
  uint8_t* const* rows = d->workRows.get();
  int32_t runStart = -1;
  float chosenDistance = 1e9f;
  bool chosen = false, tooLong = false;
  Point2 start{}, last{};
  // The points four at a time: each lane takes the operations of p0 + (p1 - p0) * i / steps
  // in the same order, so its value is the one-point value.
  const F32x4 y0 = F32x4{} + p0.y, x0 = F32x4{} + p0.x, n = F32x4{} + static_cast<float>(steps);
  const F32x4 dy = F32x4{} + (p1.y - p0.y), dx = F32x4{} + (p1.x - p0.x);
  for (int32_t i0 = 0; i0 <= steps; i0 += 4) {
    const F32x4 k = {static_cast<float>(i0), static_cast<float>(i0 + 1), static_cast<float>(i0 + 2),
                     static_cast<float>(i0 + 3)};
    const F32x4 ys = y0 + dy * k / n, xs = x0 + dx * k / n;
    for (int32_t l = 0; l < 4 && i0 + l <= steps; ++l) {
      const int32_t i = i0 + l;
      const Point2 p{ys[l], xs[l]};
      if (!insideImage(d, p.y, p.x)) {
        i0 = steps;  // ends the walk
        break;
      }
      // Inside the image the truncated coordinates need no clamping.
      const int32_t g = rows[static_cast<int32_t>(p.y)][static_cast<int32_t>(p.x)];
      // Splits the greys at the same place for both colours: with F = 0, 127 matches and 128 does
      // not; with F = 255, 128 matches and 127 does not.
      const bool match = std::abs(g - F) < 128;
      if (match) {
        if (runStart < 0) {
          runStart = i;
          start = p;
        }
        last = p;
        if (i - runStart + 1 >= 3 * L / 4) tooLong = true;
      } else if (runStart >= 0) {
        // A run is weighed when a non-matching pixel ends it, so one still open at the end of the
        // walk is not a choice. The nearest to the middle wins, and on a tie the earlier run
        // stays.
        const float centre = (runStart + i - 1) / 2.0f;
        if (std::fabs(centre - L / 2) < chosenDistance) {
          chosenDistance = std::fabs(centre - L / 2);
          *located = {(start.y + last.y) / 2, (start.x + last.x) / 2};
          chosen = true;
        }
        runStart = -1;
      }
    }
  }
  // Without a usable run the located point is put one module away from q, which
  // DM_GridNonUniformity then measures as a deviation of about a whole pitch.
  if (tooLong || !chosen) *located = {q.y + s.y, q.x + s.x};
  return true;
}

}  // namespace

// Mean grey of five points around the centre of module (i, j). Indices of -1 are allowed and reach
// the quiet zone just outside the symbol. On false, out is left unwritten, so the caller must
// supply its own fallback.
bool DM_SampleModule(TDM_Decoder* d, int32_t i, int32_t j, int32_t* out) {
  const DM_Candidate& c = d->candidate;
  int32_t R = c.moduleRows, C = c.moduleCols;
  // The projective map knows only the unmirrored grid, so indices and sizes are swapped together;
  // swapping one pair alone would project to a different module.
  if (c.mirrored) {
    std::swap(i, j);
    std::swap(R, C);
  }
  if (R <= 0 || C <= 0) return false;
  const float a = (j + 0.5f) / C + c.gridOffsetA;
  const float b = c.gridOffsetB + 1 - (i + 0.5f) / R;
  Point2 centre, corner;
  if (!mapPoint(d, a, b, &centre) || !mapPoint(d, a - 0.5f / C, b + 0.5f / R, &corner))
    return false;
  // A quarter of the way from the centre to a module corner. The points are the centre, this
  // vector both ways and its perpendicular both ways, which keeps them well inside the module.
  const float dy = (corner.y - centre.y) / 4, dx = (corner.x - centre.x) / 4;
  const Point2 pts[5] = {{centre.y, centre.x},
                         {centre.y + dy, centre.x + dx},
                         {centre.y - dy, centre.x - dx},
                         {centre.y + dx, centre.x - dy},
                         {centre.y - dx, centre.x + dy}};
  int32_t sum = 0;
  for (const Point2& p : pts) {
    if (!insideImage(d, p.y, p.x)) return false;
    sum += grey(d, p.y, p.x);
  }
  *out = sum / 5;
  return true;
}

int32_t DM_SymbolContrast(TDM_Decoder* d) {
  const PointF* p = d->candidate.symbolCorners;
  const TileTables& t = *d->tiles.get();
  const int32_t T = std::max(d->tileSize, 1);
  // These start outside the grey range, so hi stays negative when no visited tile has a maximum
  // above its minimum, and the contrast is then returned as 1.
  int32_t lo = 256, hi = -1;
  for (int32_t s = 0; s <= 20; ++s) {
    const int32_t ay = static_cast<int32_t>((s * p[0].y + (20 - s) * p[1].y) / 20);
    const int32_t ax = static_cast<int32_t>((s * p[0].x + (20 - s) * p[1].x) / 20);
    const int32_t by = static_cast<int32_t>((s * p[3].y + (20 - s) * p[2].y) / 20);
    const int32_t bx = static_cast<int32_t>((s * p[3].x + (20 - s) * p[2].x) / 20);
    for (int32_t k = 0; k <= 20; ++k) {
      // Interpolates between one point on side 0-1 and one on side 3-2, giving 21 by 21 probes
      // over the symbol. Only tile extremes are read, so the result covers whole tiles, including
      // parts that reach past the outline.
      const int32_t y = (k * ay + (20 - k) * by) / 20, x = (k * ax + (20 - k) * bx) / 20;
      const int32_t tr = clampi(y / T, 0, d->tileRows - 1), tc = clampi(x / T, 0, d->tileCols - 1);
      const int32_t idx = tr * d->tileCols + tc;
      if (idx < 0 || idx >= kTileGridMax * kTileGridMax) continue;
      if (t.maximum[idx] > t.minimum[idx]) {
        lo = std::min<int32_t>(lo, t.minimum[idx]);
        hi = std::max<int32_t>(hi, t.maximum[idx]);
      }
    }
  }
  if (hi < 0) return 1;
  // A percentage of 256 with a small lift: extremes of 20 and 200 give 184 * 100 / 256 = 71, and
  // the full range of 0 to 255 gives 101.
  return (hi - lo + 4) * 100 / 256;
}

// Largest distance between expected and located track modules, in pitches. Returns -1 when not
// requested and -100 for a symbol too small, both graded 0 by the caller; a failed mapping or
// probe returns 1, which also misses the loosest limit.
float DM_GridNonUniformity(TDM_Decoder* d) {
  if ((d->options.gradeMask & 8) == 0) return -1.0f;
  const DM_Candidate& c = d->candidate;
  const int32_t R = c.moduleRows, C = c.moduleCols;
  if (R < 7 || C < 7) return -100.0f;
  float gn = 0;
  for (int32_t track = 0; track < 2; ++track) {
    const int32_t n = track == 0 ? R : C;
    // Long tracks are cut into pieces that are each mapped anew, so that the even spacing assumed
    // inside a piece stays close to the perspective.
    const int32_t g = n < 32 ? 1 : (n < 64 ? 2 : (n < 120 ? 4 : 6));
    const int32_t m = n / g;
    const float a0 = c.gridOffsetA + 1 - 0.5f / C, b0 = c.gridOffsetB + 0.5f / R;
    for (int32_t k = 0; k < g; ++k) {
      const float f0 = static_cast<float>(k) / g, f1 = static_cast<float>(k + 1) / g;
      Point2 e0, e1;
      const bool ok = track == 0 ? mapPoint(d, a0, b0 + f0, &e0) && mapPoint(d, a0, b0 + f1, &e1)
                                 : mapPoint(d, a0 - f0, b0, &e0) && mapPoint(d, a0 - f1, b0, &e1);
      if (!ok || m <= 0) return 1.0f;
      const float pitch = std::hypot(e1.y - e0.y, e1.x - e0.x) / m;
      if (pitch <= 0) return 1.0f;
      const Point2 s{(e1.y - e0.y) / m, (e1.x - e0.x) / m};
      // Walks back from the end of the piece in steps of two to meet the finder-coloured modules.
      // With R = 32 there are two pieces of 16; the second ends one pitch past row 0, so t = 1, 3,
      // 5 land on rows 0, 2, 4.
      for (int32_t t = 1; t < m; t += 2) {
        const Point2 q{e1.y - t * s.y, e1.x - t * s.x};
        Point2 located;
        if (!locate(d, q, s, &located)) return 1.0f;
        // Only whole pixels count: a deviation of 2.3 pixels along one axis at pitch 5 becomes 2 /
        // 5 = 0.4, and one below a pixel becomes 0.
        const float dy = std::trunc(located.y - q.y), dx = std::trunc(located.x - q.x);
        gn = std::max(gn, std::hypot(dy, dx) / pitch);
      }
    }
  }
  return gn;
}

float DM_PrintGrowth(TDM_Decoder* d, int32_t axis) {
  if ((d->options.gradeMask & 2) == 0) return -1.0f;
  const DM_Candidate& c = d->candidate;
  const int32_t R = c.moduleRows, C = c.moduleCols;
  if (R < 7 || C < 7) return -100.0f;
  auto centre = [&](int32_t i, int32_t j, Point2* p) {
    return mapPoint(d, (j + 0.5f) / C + c.gridOffsetA, c.gridOffsetB + 1 - (i + 0.5f) / R, p);
  };
  Point2 A, B;
  const bool ok = axis == 0 ? centre(R - 1, C - 1, &A) && centre(0, C - 1, &B)
                            : centre(R - 1, C - 1, &A) && centre(R - 1, 0, &B);
  const int32_t n = ok ? static_cast<int32_t>(std::hypot(B.y - A.y, B.x - A.x)) : 0;
  int32_t count = 0;
  if (n >= 11)
    count = DM_CountOnLine(d, d->workRows.get(), {A.y, A.x, B.y - A.y, B.x - A.x}, 0, 127, n);
  if (c.finderColour == 255) count = n - count;
  // Lines under 11 pixels are not counted, which leaves a share of 0, or 100 after the complement
  // above; n = 0 takes the same values without dividing. A share of 50 gives growth 0, and 65
  // gives 1.
  const float share = n > 0 ? 100.0f * count / n : (c.finderColour == 255 ? 100.0f : 0.0f);
  return (share - 50) / 15;
}

// Leaves its results in segmentGrades, modulationGrade and idealSymbol; the return value is 0 on
// each path. The early returns touch none of them.
int32_t DM_FixedPattern(TDM_Decoder* d) {
  const DM_Candidate& c = d->candidate;
  const int32_t R = c.moduleRows, C = c.moduleCols;
  if (R < 7 || C < 7 || R > kMaxModuleSide || C > kMaxModuleSide) return 0;
  const SymbolWork& s = d->symbol;
  // The attributes are those of the last size set up; another size grades nothing.
  if (s.symbolRows != R || s.symbolCols != C || s.regionRows <= 0 || s.regionCols <= 0) return 0;
  const int32_t K = s.blocks * (s.eccPerBlock / 2);
  const int32_t F = c.finderColour, Sp = 255 - F;
  uint8_t* ideal = d->idealSymbol;
  std::memset(ideal, 127, static_cast<size_t>(R) * C);
  const uint8_t* v = d->moduleValues;

  // Quiet zones beside the two finder sides.
  int32_t classes[5] = {};
  for (int32_t i = 0; i < R; ++i) {
    int32_t g = F;
    // A quiet-zone module that cannot be sampled is taken as finder-coloured, the worst case,
    // since it lies 255 away from the space colour and falls in class 0.
    if (!DM_SampleModule(d, i, -1, &g)) g = F;
    ++classes[moduleClass(g, Sp)];
  }
  d->segmentGrades[0] = segmentGrade(classes, R);
  std::fill(classes, classes + 5, 0);
  for (int32_t j = 0; j < C; ++j) {
    int32_t g = F;
    if (!DM_SampleModule(d, -1, j, &g)) g = F;
    ++classes[moduleClass(g, Sp)];
  }
  d->segmentGrades[1] = segmentGrade(classes, C);
  // The finder sides: row 0 and column 0.
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t n = side == 0 ? C : R;
    std::fill(classes, classes + 5, 0);
    int32_t lastZero = -100;
    bool close = false;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t g = side == 0 ? v[k] : v[k * C];
      const int32_t cl = moduleClass(g, F);
      ++classes[cl];
      if (cl == 0) {
        // Two class 0 modules fewer than four apart fail the whole side, whatever its share of
        // damage: positions 5 and 8 do, 5 and 9 do not. The start value of -100 keeps the first
        // one from counting as close.
        if (k - lastZero < 4) close = true;
        lastZero = k;
      }
      ideal[side == 0 ? k : k * C] = static_cast<uint8_t>(F);
    }
    d->segmentGrades[2 + side] = close ? 0 : segmentGrade(classes, n);
  }
  // Clock tracks, and the solid alignment lines of the ideal symbol.
  int32_t clock = 4;
  auto track = [&](bool row, int32_t index) {
    const int32_t n = row ? C : R;
    auto at = [&](int32_t p) -> int32_t { return row ? v[index * C + p] : v[p * C + index]; };
    for (int32_t p = 0; p < n; ++p)
      ideal[row ? index * C + p : p * C + index] = static_cast<uint8_t>(p % 2 == 0 ? F : Sp);
    // Each window of five modules is compared with the alternation expected at its last one, and
    // at least three must agree. A single failing window sets the grade of all clock tracks to 0.
    for (int32_t p = 4; p < n; ++p) {
      const int32_t e = p % 2 == 0 ? F : Sp;
      int32_t holds = 0;
      for (int32_t q = 0; q <= 4; ++q) {
        const int32_t diff = std::abs(at(p - q) - e);
        holds += q % 2 == 0 ? diff < 128 : diff >= 128;
      }
      if (holds < 3) clock = 0;
    }
  };
  // Each region takes regionRows + 2 lines, its last being a clock track and the next line the
  // solid side of the following region. With R = 32 and regionRows = 14 the tracks are rows 15 and
  // 31 and the solid row is 16; the size test stops a write to row 32.
  for (int32_t k = 1; k * (s.regionRows + 2) - 1 < R; ++k) {
    track(true, k * (s.regionRows + 2) - 1);
    if (k * (s.regionRows + 2) < R)
      std::memset(ideal + k * (s.regionRows + 2) * C, F, static_cast<size_t>(C));
  }
  for (int32_t k = 1; k * (s.regionCols + 2) - 1 < C; ++k) {
    track(false, k * (s.regionCols + 2) - 1);
    if (k * (s.regionCols + 2) < C)
      for (int32_t r = 0; r < R; ++r)
        ideal[r * C + k * (s.regionCols + 2)] = static_cast<uint8_t>(F);
  }
  d->segmentGrades[4] = clock;

  // Modulation: the weakest module of each codeword read.
  int32_t counts[5] = {};
  const int32_t read = clampi(s.codewordsRead, 0, kMaxCodewords);
  for (int32_t cw = 0; cw < read; ++cw) {
    // The distance from mid grey is capped at 64, so this is also the best value. The classes
    // below cut it at 80, 60 and 40 % of the cap: a weakest module of grey 180 is 52 away and
    // gives class 3.
    float weakest = 64;
    for (int32_t bit = 0; bit < 8; ++bit) {
      const int32_t r = s.moduleLog[cw * 16 + bit * 2], col = s.moduleLog[cw * 16 + bit * 2 + 1];
      if (r >= R || col >= C) continue;
      const bool one = (s.codewords[cw] >> (7 - bit)) & 1;
      ideal[r * C + col] = static_cast<uint8_t>(one ? F : Sp);
      weakest = std::min(weakest, static_cast<float>(std::min(std::abs(v[r * C + col] - 128), 64)));
    }
    const int32_t cl = weakest >= 64      ? 4
                       : weakest >= 51.2f ? 3
                       : weakest >= 38.4f ? 2
                       : weakest >= 25.6f ? 1
                                          : 0;
    ++counts[cl];
  }
  int32_t grade = 0, z = counts[0];
  // At level L the codewords of a lower class are treated as errors and charged against the K
  // correctable ones. With K = 10 and counts of 1, 1, 1, 4 for classes 0 to 3, the rest is 9, 8, 7
  // and 3; the first three levels keep their own value, the last drops to 1, and the grade is 3.
  for (int32_t L = 1; L <= 4; ++L) {
    const int32_t rest = K - z;
    if (rest < 0) break;
    grade = std::max(grade, std::min(L, uecGrade(rest, K)));
    z += counts[L];
  }
  d->modulationGrade = static_cast<int8_t>(grade);
  return 0;
}

// Returns false when there is no slot for the index or the text does not fit; in the latter case
// the record already holds status, size and corners. A candidate without four corners is still a
// filled record, with sizes of -1.
bool DM_FillResult(TDM_Decoder* d, int32_t index, int32_t status, int32_t dataOffset, int32_t) {
  if (!d->results || index < 0 || index >= d->options.maxSymbols) return false;
  TDM_Info& r = d->results[index];
  DM_ClearResult(r);
  r.decodeStatus = status;
  const DM_Candidate& c = d->candidate;
  if (c.cornerCount != 4) {
    r.symbolRows = r.symbolCols = -1;
    return true;
  }
  r.symbolRows = c.moduleRows;
  r.symbolCols = c.moduleCols;
  r.halfResolution = d->halfResolutionPass ? 1 : 0;
  r.mirrored = c.mirrored;
  r.polarity = c.finderColour;
  // Corners in the caller's full-resolution image. The dot image was made from the pre-filtered
  // one; a symbol read on the caller's own pixels (the deep scan, and the second pass after it)
  // has no pre-filter shift to undo.
  // The filters store their result up and left by their reach: 2 for the 5 x 5 ones, 1 for the
  // 2 x 2 maximum, the kernel's reach for the adaptive sharpening.
  const int32_t method = d->options.binarization;
  int32_t filterShift = method == 3 || method == 6 ? 2 : method == 5 ? 1 : 0;
  if (method == 4) filterShift = d->sharpenLevel;
  if (d->callerPixels && !d->halfResolutionPass) filterShift = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const float coords[2] = {c.symbolCorners[k].y, c.symbolCorners[k].x};
    for (int32_t i = 0; i < 2; ++i) {
      // The steps run from the working image outward, so their order matters. With v = 100,
      // dotShift 1 and filterShift 2 on a half-resolution pass in image mode 1: 2 * 101 + 1 = 203,
      // then 205, then 410.
      int32_t v = static_cast<int32_t>(coords[i]);
      // The dot pass's growing moved the content up and left by dotShift pixels.
      if (d->halfResolutionPass) v = 2 * (v + d->dotShift) + 1;
      v += filterShift;
      if (d->options.imageMode == 1) v *= 2;
      r.corners[2 * k + i] = static_cast<float>(v);
    }
  }
  const SymbolWork& s = d->symbol;
  if (status >= 0) {
    const int32_t length = std::max(s.outputLength - kIdentifierLength, 0);
    if (!d->text || dataOffset < 0 || dataOffset + kIdentifierLength + length + 1 > d->textSize)
      return false;
    char* out = d->text + dataOffset;
    std::memcpy(out, s.output, static_cast<size_t>(kIdentifierLength + length));
    out[kIdentifierLength + length] = 0;
    // The identifier is copied in front of the text but is not part of data or length. The pointer
    // refers into the decoder's text buffer and is valid only as long as that buffer is.
    r.data = out + kIdentifierLength;
    r.length = length;
    if (s.readerProgramming) {
      r.appendCount = 255;
    } else if (s.appendCount >= 0) {
      r.appendCount = s.appendCount;
      r.appendPosition = s.appendPosition;
      r.fileId1 = s.fileId1;
      r.fileId2 = s.fileId2;
    }
    d->runStatus = 0;
  }

  const int32_t mask = d->options.gradeMask;
  const int32_t R = c.moduleRows, C = c.moduleCols;
  int32_t axialGrade = 0;
  r.axialNonUniformity = -1;
  if ((mask & 1) && R > 7 && C > 7) {
    // The outline corners are not transposed with the modules, so a mirrored symbol needs its
    // counts swapped to divide each side by the modules along it.
    const int32_t k1 = c.mirrored ? C : R, k2 = c.mirrored ? R : C;
    const PointF* p = c.symbolCorners;
    const float X = std::hypot(p[0].y - p[1].y, p[0].x - p[1].x) / k1;
    const float Y = std::hypot(p[2].y - p[1].y, p[2].x - p[1].x) / k2;
    if (X >= 1 && Y >= 1) {
      const float an = std::fabs(X - Y) / ((X + Y) / 2);
      r.axialNonUniformity = an;
      // Rounded to whole percent before grading: pitches of 5 and 5.4 give 0.4 / 5.2, or 8 %, and
      // grade 3. A pitch under one pixel is not measured and leaves grade 0.
      axialGrade = gradeAtMost(static_cast<int32_t>(100 * an + 0.5f), {6, 8, 10, 12});
    }
  }
  r.axialGrade = static_cast<float>(axialGrade);
  const int32_t sc = (mask & 4) ? DM_SymbolContrast(d) : 0;
  r.symbolContrast = static_cast<float>(sc);
  const int32_t contrastGrade = gradeAtLeast(sc, {70, 55, 40, 20});
  r.contrastGrade = static_cast<float>(contrastGrade);
  if (mask == 0) {
    r.decodeGrade = 0;
    r.grade = 0;
    return true;
  }
  int32_t uec = 0;
  if (R >= 7 && C >= 7) {
    r.unusedErrorCorrection = s.unusedErrorCorrection;
    uec =
        gradeAtLeast(static_cast<int32_t>(100 * s.unusedErrorCorrection + 0.5f), {62, 50, 37, 25});
  }
  r.uecGrade = static_cast<float>(uec);
  const float gn = DM_GridNonUniformity(d);
  r.gridNonUniformity = gn;
  const int32_t gnN = static_cast<int32_t>(100 * gn + 0.5f);
  const int32_t gridGrade = gn < 0 || gnN < 0 ? 0 : gradeAtMost(gnN, {38, 50, 63, 75});
  r.gridGrade = static_cast<float>(gridGrade);
  r.printGrowthColumn = DM_PrintGrowth(d, 0);
  r.printGrowthRow = DM_PrintGrowth(d, 1);
  int32_t fixedGrade = 0, modulation = 0;
  if (mask & 8) {
    // DM_FixedPattern can return early without writing these, and the grades of an earlier symbol
    // would then be reported for this one.
    d->modulationGrade = 0;
    std::fill(d->segmentGrades, d->segmentGrades + 5, 0);
    DM_FixedPattern(d);
    modulation = d->modulationGrade;
    r.modulationGrade = static_cast<float>(modulation);
    int32_t sum = 0, lowest = 4;
    for (int32_t g : d->segmentGrades) {
      sum += g;
      lowest = std::min(lowest, g);
    }
    const float average = sum / 5.0f;
    r.fixedPatternAverage = average;
    const int32_t avgGrade =
        gradeAtLeast(static_cast<int32_t>(100 * average + 0.5f), {400, 350, 300, 250});
    // The average can be stricter than the weakest segment: five grades of 3 average 300, which
    // earns only 2, so both are compared.
    fixedGrade = std::min(lowest, avgGrade);
    r.fixedPatternGrade = static_cast<float>(fixedGrade);
  }
  r.decodeGrade = status >= 0 ? 4.0f : 0.0f;
  if (status < 0) {
    r.grade = 0;
  } else {
    // A measure left out by the mask has grade 0 here, so a grade above 0 needs bits 1, 4 and 8
    // all set. Print growth is reported but does not enter the minimum.
    int32_t g = std::min({contrastGrade, axialGrade, uec, gridGrade});
    if (mask & 8) g = std::min({g, modulation, fixedGrade});
    r.grade = static_cast<float>(g);
  }
  return true;
}

}  // namespace velk::codes::datamatrix
