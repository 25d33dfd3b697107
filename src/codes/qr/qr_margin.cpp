// The image's edge as the light quiet zone a printed symbol had: a test for finders cut by the
// edge, and the copy of the image inside a light margin that the search then reads.
#include <algorithm>

#include "codes/qr/qr_search.h"

namespace velk::codes {

namespace {

// Samples of a line end looked at: a finder of up to about 28 pixels a module.
constexpr int kEndSamples = 200;
constexpr int kEndContrast = 24;
// Lines at the edge that must show a finder's cross-section.
constexpr int kLinesNeeded = 2;

// The line of n samples from (x0, y0) by (dx, dy), as if a light sample preceded it: when its
// first five runs (thresholded at mid-level between its darkest and lightest sample) are dark,
// light, dark, light, dark in the finder's widths, their total; 0 otherwise. Runs of a single
// sample count, which the scans' edge detector does not resolve.
int finderAtLineStart(const QrPixels& im, bool invert, int x0, int y0, int dx, int dy, int n) {
  const int flip = invert ? 255 : 0;  // p ^ 255 == 255 - p
  n = std::min(n, kEndSamples);
  int lo = 255, hi = 0;
  for (int k = 0; k < n; ++k) {
    const int p = im.rows[y0 + k * dy][x0 + k * dx] ^ flip;
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  if (hi - lo < kEndContrast) return 0;
  const int mid = (lo + hi) / 2;
  if ((im.rows[y0][x0] ^ flip) >= mid) return 0;  // the line starts light: the scans see its edges
  uint16_t e[6] = {0};
  int edges = 1;
  bool dark = true;
  for (int k = 1; k < n && edges < 6; ++k) {
    const bool d = (im.rows[y0 + k * dy][x0 + k * dx] ^ flip) < mid;
    if (d != dark) {
      e[edges++] = uint16_t(k);
      dark = d;
    }
  }
  return edges == 6 && qrWindowPasses(e) ? e[5] : 0;
}

// The searched polarity's light: the level that the lightest sixteenth of the pixels reach.
// The inverted pass so reads the dark ground of a light-on-dark symbol as its quiet zone.
int lightLevel(const QrPixels& im, bool invert) {
  int hist[256] = {0};
  int total = 0;
  for (int y = 0; y < im.rowCount; y += 2)
    for (int x = 0; x < im.cols; x += 2) {
      const int p = im.rows[y][x];
      ++hist[invert ? 255 - p : p];
      ++total;
    }
  int sum = 0;
  for (int level = 255; level > 0; --level) {
    sum += hist[level];
    if (16 * sum > total) return level;
  }
  return 0;
}

}  // namespace

QrEdgeFinders qrEdgeFinders(const QrPixels& im, bool invert) {
  QrEdgeFinders found;
  const int rows = im.rowCount, cols = im.cols;
  if (rows < 7 || cols < 7) return found;
  int totals[kEndSamples + 1] = {0};
  int lines = 0;
  auto take = [&](int total) {
    if (total == 0) return;
    ++lines;
    ++totals[total];
  };
  for (int y = 0; y < rows; ++y) {
    take(finderAtLineStart(im, invert, 0, y, 1, 0, cols));
    take(finderAtLineStart(im, invert, cols - 1, y, -1, 0, cols));
  }
  for (int x = 0; x < cols; ++x) {
    take(finderAtLineStart(im, invert, x, 0, 0, 1, rows));
    take(finderAtLineStart(im, invert, x, rows - 1, 0, -1, rows));
  }
  if (lines < kLinesNeeded) return found;
  for (int total = 0, seen = 0; total <= kEndSamples; ++total) {
    if (totals[total] == 0) continue;
    seen += totals[total];
    if (found.median == 0 && 2 * seen >= lines) found.median = total;
    found.widest = total;
  }
  return found;
}

QrPixels makeQrMarginCopy(const QrPixels& src, uint8_t* const* rows, bool invert, int margin,
                          int scale) {
  const int cols = src.cols * scale + 2 * margin, rowCount = src.rowCount * scale + 2 * margin;
  const uint8_t fill = uint8_t(lightLevel(src, invert));
  for (int r = 0; r < rowCount; ++r) {
    uint8_t* dst = rows[r];
    const int y = (r - margin) / scale;
    if (r < margin || y >= src.rowCount) {
      std::fill(dst, dst + cols, fill);
      continue;
    }
    const uint8_t* from = src.rows[y];
    std::fill(dst, dst + margin, fill);
    for (int x = 0; x < src.cols; ++x) {
      const uint8_t p = invert ? uint8_t(255 - from[x]) : from[x];
      for (int s = 0; s < scale; ++s) dst[margin + x * scale + s] = p;
    }
    std::fill(dst + margin + src.cols * scale, dst + cols, fill);
  }
  return QrPixels{rows, cols, rowCount};
}

}  // namespace velk::codes
