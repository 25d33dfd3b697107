// Re-centring the ends of a found bar run across the bars: a run found on a line near one end
// of the bars is moved to where the bars reach equally far to both sides of it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

// Shifts the two ends of a bar run sideways so that the line between them runs through the middle
// of the bars. The refine function walks the line, finds each bar as a dip in brightness, and
// probes how far it reaches on both sides. The first eight bars then correct the first end and the
// last eight the second. The three public functions differ in the style they pass, and the ends
// stay unchanged when the line is too short, too near the border or has too few bars.
constexpr int32_t kMaxRefineBars = 104 + 5;

struct RefineStyle {
  bool chebyshev;  // step count max(|drow|, |dcol|) rather than the Euclidean length
  // Must be at least 1, because the step count divides every interpolation and shift.
  int32_t minSteps;
  // Must not exceed kMaxRefineBars, since this limit alone stops the filling of the probe array.
  int32_t barLimit;
  // Must be at least 8, the size of the group taken from each end.
  int32_t minBars;
  bool strictFirstGroup;
};

struct BarProbe {
  int32_t row, col;
  int32_t up, down;
};

int32_t pixel(const TL_Decoder& d, int32_t row, int32_t col) { return d.rowPointers[row][col]; }

// Probes at 1.5 .. 11.5 step units along (vRow, vCol)/n; a probe that would read outside the
// image ends the extent there.
int32_t extent(const TL_Decoder& d, int32_t row, int32_t col, int32_t vRow, int32_t vCol, int32_t n,
               int32_t limit) {
  int32_t passed = 0;
  for (int32_t k = 0; k < 11; ++k) {
    const double t = (k + 1.5) / n;
    const int32_t r = static_cast<int32_t>(std::floor(row + t * vRow + 0.5));
    const int32_t c = static_cast<int32_t>(std::floor(col + t * vCol + 0.5));
    // The border of one pixel leaves room for the four neighbours read next.
    if (r < 1 || r >= d.rows - 1 || c < 1 || c >= d.cols - 1) return passed;
    // The bar ends where the whole cross is lighter than the limit; one dark pixel of the five is
    // enough to go on.
    if (pixel(d, r, c) > limit && pixel(d, r - 1, c) > limit && pixel(d, r + 1, c) > limit &&
        pixel(d, r, c - 1) > limit && pixel(d, r, c + 1) > limit)
      return passed;
    ++passed;
  }
  // Eleven passed probes count as 10, so the result stays within 0 to 10.
  return 10;
}

// The shift of one end from its group of eight bars, or false when it stays.
bool groupShift(const BarProbe* bars, bool strict, int64_t* numerator, int64_t* denominator) {
  int32_t totalUp = 0, totalDown = 0;
  for (int32_t i = 0; i < 8; ++i) totalUp += bars[i].up, totalDown += bars[i].down;
  // Bars reaching clearly further than average are left out. Extents of four 2s and four 7s give a
  // limit of 36 / 8 + 1 = 5, so the 2s count. The added 1 lets a group of equal bars pass the
  // strict test too.
  const int32_t tUp = totalUp / 8 + 1, tDown = totalDown / 8 + 1;
  int32_t countUp = 0, sumUp = 0, countDown = 0, sumDown = 0;
  for (int32_t i = 0; i < 8; ++i) {
    if (strict ? bars[i].up < tUp : bars[i].up <= tUp) ++countUp, sumUp += bars[i].up;
    if (strict ? bars[i].down < tDown : bars[i].down <= tDown) ++countDown, sumDown += bars[i].down;
  }
  // Below, the shift is half the difference of the two means, positive toward down: means of 6
  // down and 2 up give 2 units.
  if (countUp < 3 || countDown < 3) return false;
  *numerator = static_cast<int64_t>(countUp) * sumDown - static_cast<int64_t>(countDown) * sumUp;
  *denominator = 2 * static_cast<int64_t>(countUp) * countDown;
  return true;
}

void refine(const TL_Decoder& d, const RefineStyle& style, int32_t* row1, int32_t* row2,
            int32_t* col1, int32_t* col2) {
  const auto insideInset = [&](int32_t r, int32_t c) {
    return r >= 14 && r < d.rows - 13 && c >= 14 && c < d.cols - 13;
  };
  if (!insideInset(*row1, *col1) || !insideInset(*row2, *col2)) return;
  const int32_t dRow = *row2 - *row1, dCol = *col2 - *col1;
  const int32_t n =
      style.chebyshev ? std::max(std::abs(dRow), std::abs(dCol))
                      : static_cast<int32_t>(std::sqrt(double(dRow) * dRow + double(dCol) * dCol));
  if (n < style.minSteps) return;

  BarProbe bars[kMaxRefineBars];
  int32_t count = 0;
  int32_t maxV = 0, minV = 256;
  bool fallen = false;
  int32_t darkRow = *row1, darkCol = *col1, prevRow = *row1, prevCol = *col1;
  for (int32_t k = 1; k < n && count < style.barLimit; ++k) {
    const int32_t r =
        static_cast<int32_t>((static_cast<int64_t>(n - k) * *row1 + int64_t(k) * *row2) / n);
    const int32_t c =
        static_cast<int32_t>((static_cast<int64_t>(n - k) * *col1 + int64_t(k) * *col2) / n);
    const int32_t v = pixel(d, r, c);
    if (!fallen) {
      if (v > maxV)
        maxV = v;
      else if (v < maxV - 20)
        fallen = true;
    } else if (v <= minV) {
      minV = v, darkRow = r, darkCol = c;
    } else if (v > minV + 20) {
      BarProbe& b = bars[count++];
      // Midway between the last darkest sample and the last one before the rise.
      b.row = (darkRow + prevRow + 1) / 2;
      b.col = (darkCol + prevCol + 1) / 2;
      const int32_t limit = pixel(d, b.row, b.col) + 20;
      b.up = extent(d, b.row, b.col, -dCol, dRow, n, limit);
      b.down = extent(d, b.row, b.col, dCol, -dRow, n, limit);
      maxV = v, minV = 256, fallen = false;
    }
    prevRow = r, prevCol = c;
  }
  if (count < style.minBars) return;

  int64_t num = 0, den = 1;
  const int32_t r1 = *row1, c1 = *col1;
  if (groupShift(bars, style.strictFirstGroup, &num, &den)) {
    *row1 = r1 + static_cast<int32_t>(num * dCol / (den * n));
    *col1 = c1 - static_cast<int32_t>(num * dRow / (den * n));
  }
  // With fewer than 16 bars the two groups share some. Both shifts use the direction measured
  // before either end moved.
  if (groupShift(bars + count - 8, false, &num, &den)) {
    *row2 += static_cast<int32_t>(num * dCol / (den * n));
    *col2 -= static_cast<int32_t>(num * dRow / (den * n));
  }
}

}  // namespace

void POSTNET_RefineEnds(const TL_Decoder* decoder, int32_t* row1, int32_t* row2, int32_t* col1,
                        int32_t* col2) {
  refine(*decoder, RefineStyle{true, 10, 71, 11, false}, row1, row2, col1, col2);
}

void FourStateRS_RefineEnds(const TL_Decoder* decoder, int32_t* row1, int32_t* row2, int32_t* col1,
                            int32_t* col2) {
  refine(*decoder, RefineStyle{false, 2, decoder->option18 + 5, 21, true}, row1, row2, col1, col2);
}

void IMB_RefineEnds(const TL_Decoder* decoder, int32_t* row1, int32_t* row2, int32_t* col1,
                    int32_t* col2) {
  refine(*decoder, RefineStyle{false, 2, 71, 21, false}, row1, row2, col1, col2);
}

}  // namespace velk::codes
