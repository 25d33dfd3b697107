// Finder-pattern line scans: an adaptive edge detector along rows, columns and both diagonals,
// the 1:1:3:1:1 window test, and the two segment lists that merge hits on the same spot.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codes/qr/qr_search.h"

namespace velk::codes {

namespace {

// Finds places where a line crosses a finder pattern. Each direction's scan walks every second
// line, scanQrLine turns the greys into alternating falling and rising edges, and each window of
// six edges in the right proportions goes to addQrHit, which merges it with a nearby record or
// opens a new one. The swing that separates edges from noise is carried from line to line within
// one scan. thinQrList belongs after the scans, as it drops spots that were hit only once.
constexpr int kStartSwing = 12;
constexpr int kRatio[5] = {1, 1, 3, 1, 1};

}  // namespace

bool qrWindowPasses(const uint16_t* e) {
  const int total = e[5] - e[0];
  if (total < 7) return false;
  for (int m = 0; m < 5; ++m) {
    const int run = e[m + 1] - e[m];
    // Each run may be off by half a module, a module being total / 7. For total 21 the narrow runs
    // may be 2 to 4 and the centre 8 to 10.
    if (std::abs(7 * run - total * kRatio[m]) * 2 > total) return false;
  }
  const int left = e[2] - e[0], right = e[5] - e[3];
  return left <= right * 13 / 8 && right <= left * 13 / 8;
}

namespace {

// Scans one line and, when it gave a hit, its neighbour line once.
void scanWithNeighbour(const QrPixels& im, int x0, int y0, int dx, int dy, int n, int nx, int ny,
                       int32_t& swing, QrSegmentList& list) {
  // The neighbour is one of the lines that the callers' step of two leaves out, so a real pattern
  // collects extra hits.
  if (scanQrLine(im, x0, y0, dx, dy, n, swing, list) > 0)
    scanQrLine(im, nx, ny, dx, dy, n, swing, list);
}

}  // namespace

void removeQrRecord(QrSegment* records, int32_t& count, int index) {
  // Closes the gap and keeps the order; index must lie within 0 to count - 1.
  std::memmove(records + index, records + index + 1, sizeof(QrSegment) * (count - index - 1));
  --count;
}

void addQrHit(QrSegmentList& list, const QrLineHit& hit) {
  // A full list also turns away hits that could have merged.
  if (list.count >= kQrSegmentFull) return;
  const int extent = list.kind == 0 ? hit.col[2] - hit.col[1] : hit.row[2] - hit.row[1];
  // The extent runs from the first to the last pixel of the centre run, hence the 1; it is
  // negative along rising diagonals, where columns decrease.
  const int w = std::abs(extent) + 1;
  const int cy = (hit.row[0] + hit.row[3]) / 2, cx = (hit.col[0] + hit.col[3]) / 2;
  for (int i = list.count - 1; i >= 0; --i) {
    QrSegment& s = list.records[i];
    const int dy = s.y - cy, dx = s.x - cx;
    const int d2 = dx * dx + dy * dy;
    const int narrow = std::min<int>(s.width, w);
    // Centres merge when closer than half the narrower width. For widths 9 and 12, an offset of
    // (4, 2) gives 4 * 20 < 81 and merges, while (4, 3) gives 100 and does not.
    if (d2 < w * w + 1 && 4 * d2 < narrow * narrow) {
      ++s.count;
      s.sumY += cy;
      s.sumX += cx;
      s.sumWidth += w;
      // Averaging from the full sums keeps rounding from building up over many hits.
      s.y = int16_t(s.sumY / s.count);
      s.x = int16_t(s.sumX / s.count);
      s.width = uint16_t(s.sumWidth / s.count);
      return;
    }
  }
  QrSegment& s = list.records[list.count++];
  s = QrSegment{};  // no outline or levels from an earlier run
  s.y = int16_t(cy);
  s.x = int16_t(cx);
  s.count = 1;
  s.width = uint16_t(w);
  s.sumY = cy;
  s.sumX = cx;
  s.sumWidth = w;
}

int scanQrLine(const QrPixels& im, int x0, int y0, int dx, int dy, int n, int32_t& swing,
               QrSegmentList& list) {
  if (n - 1 < 1 || !qrInside(im, x0, y0) || !qrInside(im, x0 + n * dx, y0 + n * dy)) return 0;
  uint16_t edges[kQrMaxCols + 2];
  int count = 0;
  int state = 0;
  int first = im.rows[y0][x0];
  int lo = first, hi = first;
  int rise = 0, risePos = 0, fall = 0, fallPos = 0;
  int largestSwing = 0;
  int previous = first;
  for (int k = 1; k < n; ++k) {
    const int p = im.rows[y0 + k * dy][x0 + k * dx];
    const int d = p - previous;
    if (hi - lo > swing) {
      // State 1 is inside a dark run: its rising edge, put at the steepest step, is confirmed once
      // the grey drops back from the peak by over a quarter of that step.
      if (state == 1 && hi - p > rise / 4) {
        edges[count++] = uint16_t(risePos);
        largestSwing = std::max(largestSwing, hi - lo);
        state = 0;
        // The next swing is measured from the peak just reached, not from the old minimum.
        lo = hi;
        rise = fall = 0;
        // State 0 awaits a falling edge, so even entries of edges start dark runs. If no fall was
        // seen, the edge goes in at 0.
        risePos = fallPos = 0;
      } else if (state == 0 && p - lo > std::abs(fall) / 4) {
        edges[count++] = uint16_t(fallPos);
        largestSwing = std::max(largestSwing, hi - lo);
        state = 1;
        hi = lo;
        rise = fall = 0;
        risePos = fallPos = 0;
      }
    }
    if (d > rise) {
      rise = d;
      risePos = k;
    } else if (d < fall) {
      fall = d;
      fallPos = k;
    }
    lo = std::min(lo, previous);
    hi = std::max(hi, previous);
    previous = p;
  }
  if (count < 3) return 0;
  // The line ended before this rise was confirmed; without it the last dark run would have no end.
  if (state == 1) edges[count++] = uint16_t(risePos);
  // Moves a sixteenth of the way to the new target, for the next line. From 12, a largest swing of
  // 160 gives 60, clamped to 48, and (180 + 48) / 16 = 14.
  swing = (15 * swing + std::clamp(largestSwing * 6 / 16, 14, 48)) / 16;
  if (count < 6) return 0;
  int hits = 0;
  // Steps of two keep each window starting at a dark run.
  for (int j = 0; j < count - 5; j += 2) {
    const uint16_t* e = edges + j;
    if (!qrWindowPasses(e)) continue;
    // An edge is the first pixel after the change, so a run's last pixel is one before its closing
    // edge.
    const int at[4] = {e[0], e[2], e[3] - 1, e[5] - 1};
    QrLineHit hit;
    for (int i = 0; i < 4; ++i) {
      hit.col[i] = int16_t(x0 + at[i] * dx);
      hit.row[i] = int16_t(y0 + at[i] * dy);
    }
    addQrHit(list, hit);
    ++hits;
  }
  return hits;
}

void scanQrRows(const QrPixels& im, QrSegmentList& list) {
  int32_t swing = kStartSwing;
  for (int y = 1; y < im.rowCount - 1; y += 2)
    scanWithNeighbour(im, 0, y, 1, 0, im.cols - 1, 0, y - 1, swing, list);
}

void scanQrColumns(const QrPixels& im, QrSegmentList& list) {
  int32_t swing = kStartSwing;
  for (int x = 1; x < im.cols - 1; x += 2)
    scanWithNeighbour(im, x, 0, 0, 1, im.rowCount - 1, x - 1, 0, swing, list);
}

void scanQrFallingDiagonals(const QrPixels& im, QrSegmentList& list) {
  int32_t swing = kStartSwing;
  const int rows = im.rowCount, cols = im.cols;
  for (int d = 20; d < rows + cols - 21; d += 2) {
    const int k = cols - 1 - d;  // column - row along the diagonal
    // Diagonals start on the top row while k is positive, then on the left column.
    const int x0 = std::max(k, 0), y0 = std::max(-k, 0);
    const int steps = std::min(cols - 1 - x0, rows - 1 - y0);
    if (steps < 20) continue;
    scanWithNeighbour(im, x0, y0, 1, 1, steps, x0 + 1, y0, swing, list);
  }
}

void scanQrRisingDiagonals(const QrPixels& im, QrSegmentList& list) {
  int32_t swing = kStartSwing;
  const int rows = im.rowCount, cols = im.cols;
  for (int d = 20; d < rows + cols - 21; d += 2) {
    // Starts move along the top row, then down the right column: with 100 columns, d = 120 starts
    // at column 99, row 21.
    const int x0 = std::min(d, cols - 1), y0 = d - x0;  // column + row = d
    if (y0 > rows - 1) continue;
    const int steps = std::min(x0, rows - 1 - y0);
    if (steps < 20) continue;
    scanWithNeighbour(im, x0, y0, -1, 1, steps, x0 - 1, y0, swing, list);
  }
}

// Compacts in place and keeps the order of the remaining records.
void thinQrList(QrSegmentList& list) {
  int kept = 0;
  for (int i = 0; i < list.count; ++i)
    if (list.records[i].count != 1) list.records[kept++] = list.records[i];
  list.count = kept;
}

}  // namespace velk::codes
