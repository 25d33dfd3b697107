// The optional sharpening before the search: the image's gradients decide between a 3 × 3 and a
// 5 × 5 filter, or none for flat or already sharp images.
#include <algorithm>
#include <cstdlib>

#include "codes/qr/qr_search.h"

namespace velk::codes {

namespace {

// The highest level at which the counts from top down reach need (0 when never).
int levelReaching(const int* hist, int top, int need) {
  int sum = 0;
  for (int level = top; level >= 0; --level) {
    sum += hist[level];
    if (sum >= need) return level;
  }
  return 0;
}

void countGradient(int a, int c, int b, int* extrema, int* all) {
  const int g = std::max(std::abs(c - a), std::abs(c - b));
  ++all[g];
  const bool first = a - c >= 0, second = c - b >= 0;  // a zero difference counts as positive
  if (first != second) ++extrema[g];
}

}  // namespace

int prepareQrImage(uint8_t* const* rows, int rowCount, int cols) {
  // The histograms read five pixels either side of each sample.
  if (rowCount < 20 || cols < 20) return 0;
  int h0[257] = {}, h1[257] = {}, h2[257] = {};
  for (int r = rowCount / 4; r < 3 * rowCount / 4; r += 2)
    for (int c = cols / 4; c < 3 * cols / 4; c += 2) {
      const int p = rows[r][c];
      countGradient(rows[r - 1][c], p, rows[r + 1][c], h0, h1);
      countGradient(rows[r][c - 1], p, rows[r][c + 1], h0, h1);
      const int wide = std::max(std::abs(rows[r][c + 5] - rows[r][c - 5]),
                                std::abs(rows[r - 5][c] - rows[r + 5][c]));
      ++h2[wide];
    }
  const int g5 = levelReaching(h2, 256, 5);
  if (g5 < 12) return 0;
  const int e10 = levelReaching(h0, g5, 10);
  const int a5 = levelReaching(h1, g5, 5);
  if (e10 >= g5 / 3) return 0;
  const bool small = a5 >= g5 / 3 && 1.44 * e10 <= a5;
  // Each write lands two rows up and two columns left, where no later pixel reads.
  for (int r = 2; r <= rowCount - 3; ++r)
    for (int c = 2; c <= cols - 3; ++c) {
      int v;
      if (small) {
        int ring = 0;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc)
            if (dr || dc) ring += rows[r + dr][c + dc];
        v = (16 * rows[r][c] - ring) / 8;
      } else {
        int ring = 0;
        for (int k = -1; k <= 1; ++k)
          ring += rows[r - 2][c + k] + rows[r + 2][c + k] + rows[r + k][c - 2] + rows[r + k][c + 2];
        const int diagonal =
            rows[r - 1][c - 1] + rows[r - 1][c + 1] + rows[r + 1][c - 1] + rows[r + 1][c + 1];
        v = (2 * (18 * rows[r][c] - ring) - diagonal) / 8;
      }
      rows[r - 2][c - 2] = uint8_t(std::clamp(v, 0, 249));
    }
  return small ? 3 : 5;
}

}  // namespace velk::codes
