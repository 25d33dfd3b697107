// Scan lines clipped to the image and the samplers that turn them into grey profiles. A sample
// is grey x 5 x n (n the line's Chebyshev length), so thresholds scale with the line.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

constexpr int32_t kAxialCap = 7999;
constexpr int32_t kObliqueCap = 15999;

inline int32_t grey(const TL_Decoder& d, int32_t r, int32_t c) { return d.rowPointers[r][c]; }

inline bool inside(const TL_Decoder& d, int32_t r, int32_t c) {
  return r >= 0 && r < d.rows && c >= 0 && c < d.cols;
}

inline bool inMargin(const TL_Decoder& d, int32_t r, int32_t c, int32_t margin) {
  return c < margin || c >= d.cols - margin || r < margin || r >= d.rows - margin;
}

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// Rounds as the clipping does: add 0.5 and truncate toward zero; false when far outside.
bool roundCoordinate(double v, int32_t limit, int32_t* out) {
  const double r = std::trunc(v + 0.5);
  if (!(r >= 0.0 && r < limit)) return false;
  *out = static_cast<int32_t>(r);
  return true;
}

// The walk below for a line of 2 steps or more whose ends lie inside the image: the major
// axis's term is then full / 2 + full > full at every step, so that axis steps at every sample
// and only the minor axis keeps its term; no step leaves the box of the ends, so none needs a
// clamp. Samples 0..n; true when one lies off the margin.
template <bool kColMajor>
bool walkInside(TL_Decoder& d, int32_t n, int32_t minor, int32_t majorStep, int32_t minorStep,
                int32_t scale, int32_t margin) {
  const TL_ScanLine& s = d.scanLine;
  const int32_t full = std::max(std::abs(s.col2 - s.col1), std::abs(s.row2 - s.row1));
  const uint8_t* const* pixels = d.rowPointers;
  int32_t* profile = d.profile;
  int32_t* sampleRow = d.sampleRow;
  int32_t* sampleCol = d.sampleCol;
  const int32_t rowEnd = d.rows - margin, colEnd = d.cols - margin;
  int32_t r = s.row1, c = s.col1, e = full / 2;
  const uint8_t* row = pixels[r];
  const auto advance = [&] {
    (kColMajor ? c : r) += majorStep;
    e += minor;
    if (e > full) {
      e -= full;
      (kColMajor ? r : c) += minorStep;
      if (kColMajor) row = pixels[r];
    }
    if (!kColMajor) row = pixels[r];
  };
  const auto sample = [&](int32_t i) {
    profile[i] = row[c] * scale;
    sampleRow[i] = r;
    sampleCol[i] = c;
  };
  // Up to the first sample off the margin, then the rest without the test.
  bool inner = false;
  int32_t i = 0;
  for (; i <= n && !inner; ++i) {
    if (i > 0) advance();
    sample(i);
    inner = r >= margin && r < rowEnd && c >= margin && c < colEnd;
  }
  for (; i <= n; ++i) {
    advance();
    sample(i);
  }
  return inner;
}

// Bresenham walk from end 1: index i is the pixel after i steps, so both ends are sampled.
// With allowEmpty a line that never leaves the margin gives 0 samples.
int32_t walkAxial(TL_Decoder& d, int32_t margin, bool allowEmpty, int32_t cap) {
  const TL_ScanLine& s = d.scanLine;
  const int32_t a = std::abs(s.col2 - s.col1), b = std::abs(s.row2 - s.row1);
  const int32_t full = std::max(a, b);
  const int32_t n = std::min(full, cap);
  const int32_t scale = 5 * std::max(n, 1);
  const int32_t sc = sign(s.col2 - s.col1), sr = sign(s.row2 - s.row1);
  int32_t r = s.row1, c = s.col1;
  int32_t ea = full / 2, eb = full / 2;
  bool metInner = false;
  const bool endsInside = inside(d, s.row1, s.col1) && inside(d, s.row2, s.col2);
  if (endsInside && full >= 2) {
    const bool inner = a >= b ? walkInside<true>(d, n, b, sc, sr, scale, margin)
                              : walkInside<false>(d, n, a, sr, sc, scale, margin);
    return allowEmpty && !inner ? 0 : n + 1;
  }
  for (int32_t i = 0; i <= n; ++i) {
    if (i > 0) {
      ea += a;
      if (ea > full) {
        ea -= full;
        c += sc;
      }
      eb += b;
      if (eb > full) {
        eb -= full;
        r += sr;
      }
    }
    r = std::clamp(r, 0, d.rows - 1);
    c = std::clamp(c, 0, d.cols - 1);
    if (!inMargin(d, r, c, margin)) metInner = true;
    d.profile[i] = grey(d, r, c) * scale;
    d.sampleRow[i] = r;
    d.sampleCol[i] = c;
  }
  if (allowEmpty && !metInner) return 0;
  return n + 1;
}

// The five-tap weights across a line of major length n and minor length m: per tap the major
// offsets of its two pixels (in the lean's direction) and their weights.
struct Taps {
  int32_t offset[2][2];
  int32_t weight[2][2];
};

Taps obliqueTaps(int32_t n, int32_t m) {
  Taps t{};
  if (m >= n) {  // the exact diagonal: one and two diagonal steps away
    t.offset[0][0] = 1, t.offset[0][1] = 2, t.weight[0][0] = n, t.weight[0][1] = 0;
    t.offset[1][0] = 2, t.offset[1][1] = 3, t.weight[1][0] = n, t.weight[1][1] = 0;
    return t;
  }
  int32_t e1 = 2 * m, c1 = 0;
  if (e1 > n) e1 -= n, c1 = 1;
  int32_t e2 = e1 + m, c2 = c1;
  if (e2 > n) e2 -= n, c2 = c1 + 1;
  t.offset[0][0] = 0, t.offset[0][1] = 1;
  t.weight[0][0] = c1 == 1 ? e1 : n - e1;
  t.weight[0][1] = n - t.weight[0][0];
  t.offset[1][0] = c1, t.offset[1][1] = c1 + 1;
  t.weight[1][0] = c2 > c1 ? e2 : n - e2;
  t.weight[1][1] = n - t.weight[1][0];
  return t;
}

// 4-connected walk from end 1 to end 2 with the five-tap filter away from the border.
int32_t walkOblique(TL_Decoder& d) {
  const TL_ScanLine& s = d.scanLine;
  const int32_t dc = s.col2 - s.col1, dr = s.row2 - s.row1;
  const int32_t a = std::abs(dc), b = std::abs(dr);
  const int32_t n = std::max(std::max(a, b), 1), m = std::min(a, b);
  const int32_t count = std::min(a + b + 1, kObliqueCap);
  const int32_t sc = sign(dc), sr = sign(dr);
  const bool colMajor = a >= b;
  const Taps taps = obliqueTaps(n, m);
  // Tap k on side +1 lies k pixels along the minor axis, leaning -(minor sign x major sign)
  // along the major axis; side -1 mirrors it.
  const int32_t majorSign = colMajor ? sc : sr, minorSign = colMajor ? sr : sc;
  const int32_t lean = -(minorSign == 0 ? 1 : minorSign) * (majorSign == 0 ? 1 : majorSign);
  int32_t r = s.row1, c = s.col1, movedC = 0, movedR = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      // Step the axis that lags its share of the line.
      const bool stepCol =
          movedR >= b || (movedC < a && (2 * movedC + 1) * b < (2 * movedR + 1) * a);
      if (stepCol)
        c += sc, ++movedC;
      else
        r += sr, ++movedR;
    }
    int32_t v;
    if (inMargin(d, r, c, 2) || !inside(d, r, c)) {
      v = grey(d, std::clamp(r, 0, d.rows - 1), std::clamp(c, 0, d.cols - 1)) * 5 * n;
    } else {
      v = grey(d, r, c) * n;
      for (int32_t side = -1; side <= 1; side += 2)
        for (int32_t k = 0; k < 2; ++k)
          for (int32_t p = 0; p < 2; ++p) {
            const int32_t major = side * lean * taps.offset[k][p];
            const int32_t minor = side * (k + 1);
            const int32_t rr = std::clamp(r + (colMajor ? minor : major), 0, d.rows - 1);
            const int32_t cc = std::clamp(c + (colMajor ? major : minor), 0, d.cols - 1);
            v += grey(d, rr, cc) * taps.weight[k][p];
          }
    }
    d.profile[i] = v;
    d.sampleRow[i] = r;
    d.sampleCol[i] = c;
  }
  return count;
}

// Lengthens the segment (c1, r1)-(c2, r2) by `steps` pixels beyond the given end, stopping at
// the last pixel inside the image.
TL_Point extend(const TL_Decoder& d, TL_Point from, int32_t dc, int32_t dr, int32_t steps) {
  const int32_t n = std::max(std::abs(dc), std::abs(dr));
  TL_Point p = from;
  if (n == 0) return p;
  for (int32_t s = 1; s <= steps; ++s) {
    const int32_t r = from.row + static_cast<int32_t>(std::lround(static_cast<double>(s) * dr / n));
    const int32_t c = from.col + static_cast<int32_t>(std::lround(static_cast<double>(s) * dc / n));
    if (!inside(d, r, c)) break;
    p = {r, c};
  }
  return p;
}

// Sets the scan line to the lengthened segment; n receives its Chebyshev length.
void setupSegment(TL_Decoder& d, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                  int32_t extendStart, int32_t extendEnd, int32_t* n) {
  // Ends outside the image are clipped first.
  TL_Point p1{std::clamp(row1, 0, d.rows - 1), std::clamp(col1, 0, d.cols - 1)};
  TL_Point p2{std::clamp(row2, 0, d.rows - 1), std::clamp(col2, 0, d.cols - 1)};
  const int32_t dc = p2.col - p1.col, dr = p2.row - p1.row;
  const int32_t room = kAxialCap - std::max(std::abs(dc), std::abs(dr));
  const int32_t before = std::clamp(2 * extendStart, 0, std::max(room / 2, 0));
  const int32_t after = std::clamp(2 * extendEnd, 0, std::max(room / 2, 0));
  p1 = extend(d, p1, -dc, -dr, before);
  p2 = extend(d, p2, dc, dr, after);
  d.scanLine = {p1.row, p1.col, p2.row, p2.col};
  if (n) *n = std::max(std::abs(p2.col - p1.col), std::abs(p2.row - p1.row));
}

}  // namespace

bool L_SetupScanLine(TL_Decoder* decoder, const TL_LineRequest* request) {
  TL_Decoder& d = *decoder;
  const TL_LineRequest& q = *request;
  if (!(std::isfinite(q.dx) && std::isfinite(q.dy))) return false;
  if (std::fabs(q.dx) < 1.0f) {
    if (q.x < 0 || q.x >= d.cols) return false;
    d.scanLine = {0, q.x, d.rows - 1, q.x};
    return true;
  }
  if (std::fabs(q.dy) < 1.0f) {
    if (q.y < 0 || q.y >= d.rows) return false;
    d.scanLine = {q.y, 0, q.y, d.cols - 1};
    return true;
  }
  const double x = q.x, y = q.y, dx = q.dx, dy = q.dy;
  TL_Point kept[4];
  int32_t count = 0;
  int32_t r, c;
  if (roundCoordinate(y - x * dy / dx, d.rows, &r)) kept[count++] = {r, 0};
  if (roundCoordinate(x - y * dx / dy, d.cols, &c)) kept[count++] = {0, c};
  if (roundCoordinate((d.rows - y - 1) * dx / dy + x, d.cols, &c)) kept[count++] = {d.rows - 1, c};
  if (roundCoordinate((d.cols - x - 1) * dy / dx + y, d.rows, &r)) kept[count++] = {r, d.cols - 1};
  if (count < 2) return false;
  int32_t bi = 0, bj = 1, best = -1;
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j) {
      const int32_t len =
          std::max(std::abs(kept[i].row - kept[j].row), std::abs(kept[i].col - kept[j].col));
      if (len > best) best = len, bi = i, bj = j;
    }
  d.scanLine = {kept[bi].row, kept[bi].col, kept[bj].row, kept[bj].col};
  return true;
}

int32_t L_SampleScanLine(TL_Decoder* decoder) {
  const TL_ScanLine& s = decoder->scanLine;
  const int64_t a = std::abs(s.col2 - s.col1), b = std::abs(s.row2 - s.row1);
  if (decoder->regionMode > 0) return L_SampleProfileAxial(decoder);
  const bool offAxes = 9 * a <= 50 * b && 9 * b <= 50 * a;
  const bool nearDiagonal = 3 * a < 4 * b && 3 * b < 4 * a;
  if (offAxes && (nearDiagonal || decoder->denseEdges)) return L_SampleProfileOblique(decoder);
  return L_SampleProfileAxial(decoder);
}

int32_t L_SampleProfileAxial(TL_Decoder* decoder) {
  return walkAxial(*decoder, 3, true, kAxialCap);
}

int32_t L_SampleProfileOblique(TL_Decoder* decoder) { return walkOblique(*decoder); }

int32_t L_SampleLineSegment(TL_Decoder* decoder, int32_t col1, int32_t row1, int32_t col2,
                            int32_t row2, int32_t extendStart, int32_t extendEnd, int32_t* n) {
  setupSegment(*decoder, col1, row1, col2, row2, extendStart, extendEnd, n);
  return walkAxial(*decoder, 2, false, kAxialCap);
}

int32_t L_SampleSegmentOblique(TL_Decoder* decoder, int32_t col1, int32_t row1, int32_t col2,
                               int32_t row2, int32_t extendStart, int32_t extendEnd, int32_t* n) {
  setupSegment(*decoder, col1, row1, col2, row2, extendStart, extendEnd, n);
  return walkOblique(*decoder);
}

}  // namespace velk::codes
