// Finder candidates: the row and column lists joined into candidates ordered by strength, their
// local grey levels and the outline of their centre squares.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codes/qr/qr_search.h"

namespace velk::codes {

namespace {

// Merges finder hits from row and column scans into a short list of candidates, strongest first,
// then measures single candidates in the image. clusterQrCandidates sorts both lists so that a
// binary search can limit the pairs to test, joins hits that lie close together, and copies the
// best into the candidate slots. The slots are a fixed array used from both ends: active
// candidates at the front, parked ones at the back. measureQrCandidate sets grey levels first,
// because its outline fill depends on the threshold.
constexpr int kSortDepth = 29;

int keyOf(const QrSegment& s, QrSortKey key) {
  switch (key) {
    case QrSortKey::X:
      return s.x;
    case QrSortKey::Y:
      return s.y;
    // Negated so that an ascending sort puts the highest count first.
    case QrSortKey::CountDown:
      return -int(s.count);
  }
  return 0;
}

void insertionSort(QrSegment* r, int lo, int hi, QrSortKey key) {
  for (int i = lo + 1; i <= hi; ++i) {
    const QrSegment v = r[i];
    int j = i - 1;
    while (j >= lo && keyOf(r[j], key) > keyOf(v, key)) {
      r[j + 1] = r[j];
      --j;
    }
    r[j + 1] = v;
  }
}

// Partitions around the middle key and sorts both sides. Records with equal keys may change
// places, so callers cannot rely on their order.
void quickSort(QrSegment* r, int lo, int hi, QrSortKey key, int insertionBelow, int depth) {
  if (lo >= hi || depth > kSortDepth) return;  // a deeper range keeps its order
  if (insertionBelow > 0 && hi - lo + 1 < insertionBelow) return insertionSort(r, lo, hi, key);
  const int pivot = keyOf(r[lo + (hi - lo) / 2], key);
  int i = lo, j = hi;
  while (i <= j) {
    while (keyOf(r[i], key) < pivot) ++i;
    while (keyOf(r[j], key) > pivot) --j;
    // Both indices move even on equal keys, which keeps the loop advancing when many records share
    // the pivot's key.
    if (i <= j) std::swap(r[i++], r[j--]);
  }
  quickSort(r, lo, j, key, insertionBelow, depth + 1);
  quickSort(r, i, hi, key, insertionBelow, depth + 1);
}

// Neither width may be more than twice the other: 10 and 20 pass, 10 and 21 do not.
bool widthsCompatible(int w, int v) { return v <= 2 * w && w <= 2 * v; }

bool mergeable(const QrSegment& r, const QrSegment& s) {
  if (!widthsCompatible(r.width, s.width)) return false;
  const int dx = r.x - s.x, dy = r.y - s.y;
  const int narrow = std::min(r.width, s.width);
  // The centres may lie up to the narrower width divided by the root of 2 apart. For widths 20 and
  // 30, an offset of (10, 10) gives 400 <= 400 and just passes.
  return 2 * (dx * dx + dy * dy) <= narrow * narrow;
}

// Averages are rebuilt from the running sums, so each hit weighs the same and rounding does not
// build up over several merges.
void merge(QrSegment& into, const QrSegment& from) {
  into.count = uint16_t(into.count + from.count);
  into.sumX += from.sumX;
  into.sumY += from.sumY;
  into.sumWidth += from.sumWidth;
  if (into.count == 0) return;
  into.x = int16_t(into.sumX / into.count);
  into.y = int16_t(into.sumY / into.count);
  into.width = uint16_t(into.sumWidth / into.count);
}

// First index in [lo, hi) whose key is at least value (records sorted by key ascending).
int lowerBound(const QrSegment* r, int lo, int hi, int value, QrSortKey key) {
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (keyOf(r[mid], key) < value)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Shoelace formula without the final halving. The result is twice the area, which is enough to
// compare two outlines; the points must go round the shape in order.
int area(const QrOutlinePoint* q) {
  long long twice = 0;
  for (int i = 0; i < 4; ++i) {
    const QrOutlinePoint& p = q[i];
    const QrOutlinePoint& n = q[(i + 1) % 4];
    twice += (long long)p.x * n.y - (long long)n.x * p.y;
  }
  return int(std::llabs(twice));
}

}  // namespace

void sortQrSegments(QrSegment* records, int count, QrSortKey key, int insertionBelow) {
  if (count <= 1 || count > kQrSegmentFull) return;
  quickSort(records, 0, count - 1, key, insertionBelow, 0);
}

// Column records only strengthen row records: one that joins no row record never becomes a
// candidate itself.
void clusterQrCandidates(QrSegmentList& rowList, QrSegmentList& colList, QrCandidates& cands,
                         int maxSymbols, int option9) {
  cands.count = 0;
  sortQrSegments(rowList.records, rowList.count, QrSortKey::X, 0);
  sortQrSegments(colList.records, colList.count, QrSortKey::Y, 0);

  for (int i = 0; i < rowList.count; ++i) {
    QrSegment& r = rowList.records[i];
    // Copied before merging, because merge changes r; the search window must stay fixed during the
    // inner loop. With w = 20 and y = 100 it spans 90 to 110.
    const int w = r.width, y = r.y;
    const int first = lowerBound(colList.records, 0, colList.count, y - w / 2, QrSortKey::Y);
    int last = lowerBound(colList.records, first, colList.count, y + w / 2 + 1, QrSortKey::Y) - 1;
    // Runs downwards so that a removal does not disturb the indices still to be visited.
    for (int k = last; k >= first; --k) {
      const QrSegment& s = colList.records[k];
      if (!mergeable(r, s)) continue;
      merge(r, s);
      removeQrRecord(colList.records, colList.count, k);
    }
  }
  // Now row records are joined with each other. Each one goes into the nearest match at a lower
  // index and is removed, hence the break after the first merge.
  for (int i = rowList.count - 1; i >= 1; --i) {
    const QrSegment r = rowList.records[i];
    const int half = r.width / 2;
    const int first = lowerBound(rowList.records, 0, i, r.x - half, QrSortKey::X);
    const int last = lowerBound(rowList.records, first, i, r.x + half + 1, QrSortKey::X) - 1;
    for (int k = last; k >= first; --k) {
      QrSegment& t = rowList.records[k];
      if (!mergeable(t, r)) continue;
      merge(t, r);
      removeQrRecord(rowList.records, rowList.count, i);
      break;
    }
  }
  if (rowList.count == 0) return;

  // From here on a lower index means a stronger candidate; the cut to the slot count and the steps
  // below depend on that.
  sortQrSegments(rowList.records, rowList.count, QrSortKey::CountDown, 8);
  cands.count = std::min(rowList.count, kQrCandidatesCopied);
  std::copy(rowList.records, rowList.records + cands.count, cands.slots);

  const int spread = option9 == 1 ? 6 : 0;
  for (int i = cands.count - 1; i >= 1; --i) {
    const QrSegment& c = cands.slots[i];
    for (int j = 0; j < i; ++j) {
      const QrSegment& e = cands.slots[j];
      // Drops the weaker of two candidates whose larger coordinate distance is below the weaker
      // one's width. With width 20 and option9 set to 1, that means closer than 26.
      if (std::max(std::abs(c.x - e.x), std::abs(c.y - e.y)) < c.width + spread) {
        removeQrCandidate(cands, i);
        break;
      }
    }
  }
  // The first three always stay, as a QR Code needs three finders. Later ones must have at least
  // as many hits as their width.
  if (cands.count > 3)
    for (int i = cands.count - 1; i >= 3; --i)
      if (cands.slots[i].count < cands.slots[i].width) removeQrCandidate(cands, i);
  // Three finders per symbol, with room for two extra symbols: maxSymbols 10 keeps up to 36.
  cands.count = std::min(cands.count, 3 * (maxSymbols + 2));
}

void removeQrCandidate(QrCandidates& cands, int index) {
  removeQrRecord(cands.slots, cands.count, index);
}

void parkQrCandidate(QrCandidates& cands, int index) {
  const int slot = kQrCandidateSlots - 1 - cands.parked;
  // Parks only where the back of the array is still clear of the active slots. Otherwise the
  // candidate is just removed, as the call below runs in both cases. singles points into the
  // array, so parked slots must not move.
  if (slot >= cands.count && slot > index) {
    cands.slots[slot] = cands.slots[index];
    cands.singles[cands.singleCount++] = &cands.slots[slot];
    ++cands.parked;
  }
  removeQrCandidate(cands, index);
}

void measureQrCandidate(const QrPixels& im, QrSegment& s, QrCandidates& work) {
  // Grey levels over the square of ±width, in 64 bins.
  const int w = s.width;
  const int x0 = std::max(0, s.x - w), x1 = std::min(im.cols - 1, s.x + w);
  const int y0 = std::max(0, s.y - w), y1 = std::min(im.rowCount - 1, s.y + w);
  int hist[64] = {};
  int pixels = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      ++hist[im.rows[y][x] / 4];
      ++pixels;
    }
  int darkBin = 63, lightBin = -1, sum = 0;
  for (int b = 0; b < 64; ++b) {
    sum += hist[b];
    // The dark level is the first bin where the running total passes a sixteenth of the pixels, so
    // a few outliers do not set it. A full square of width 20 has 1681 pixels and needs 106.
    if (16 * sum > pixels) {
      darkBin = b;
      break;
    }
  }
  sum = 0;
  for (int b = 63; b > darkBin; --b) {
    sum += hist[b];
    if (16 * sum > pixels) {
      lightBin = b;
      break;
    }
  }
  // Without a lighter bin both levels are equal. If all pixels share one bin, the centre is not
  // below the threshold and no fill starts.
  if (lightBin < 0) lightBin = darkBin;
  s.dark = uint8_t(4 * darkBin);
  s.light = uint8_t(4 * lightBin);
  // Bins 10 and 51 give 4 * 30 = 120.
  s.threshold = uint8_t(4 * ((darkBin + lightBin) / 2));

  // Outline: a four-neighbour fill of the dark centre square, within the visited map.
  const int radius = std::min(w, 39);
  const int cx = s.x, cy = s.y, t = s.threshold;
  if (!qrInside(im, cx, cy) || im.rows[cy][cx] >= t) return;
  std::memset(work.visited, 0, sizeof work.visited);
  auto seen = [&](int x, int y) -> uint8_t& {
    return work.visited[(y - cy + kQrOutlineRadius) * kQrOutlineMap + (x - cx + kQrOutlineRadius)];
  };
  auto inMap = [&](int x, int y) {
    return std::abs(x - cx) <= kQrOutlineRadius && std::abs(y - cy) <= kQrOutlineRadius;
  };
  int top = 0;
  work.stack[top][0] = int16_t(cy);
  work.stack[top][1] = int16_t(cx);
  ++top;
  // Marked when pushed, not when popped, so no pixel enters the stack twice.
  seen(cx, cy) = 1;
  QrOutlinePoint diag[4] = {}, axis[4] = {};  // least r+c, least c-r, most r+c, most c-r
  bool diagSet = false;
  int minRow = cy, minCol = cx, maxRow = cy, maxCol = cx;
  axis[0] = axis[1] = axis[2] = axis[3] = QrOutlinePoint{int16_t(cx), int16_t(cy)};
  int filled = 0;
  static constexpr int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};  // right, left, down, up
  while (top > 0) {
    --top;
    const int y = work.stack[top][0], x = work.stack[top][1];
    ++filled;
    // The diagonal extremes only use pixels within the radius, while the axis extremes below
    // follow the whole fill.
    if (std::abs(x - cx) <= radius && std::abs(y - cy) <= radius) {
      const QrOutlinePoint p{int16_t(x), int16_t(y)};
      if (!diagSet) {
        diag[0] = diag[1] = diag[2] = diag[3] = p;
        diagSet = true;
      } else {
        if (x + y < diag[0].x + diag[0].y) diag[0] = p;
        if (x - y < diag[1].x - diag[1].y) diag[1] = p;
        if (x + y > diag[2].x + diag[2].y) diag[2] = p;
        if (x - y > diag[3].x - diag[3].y) diag[3] = p;
      }
    }
    for (const auto& step : kSteps) {
      const int nx = x + step[0], ny = y + step[1];
      if (!inMap(nx, ny) || !qrInside(im, nx, ny) || seen(nx, ny) || im.rows[ny][nx] >= t) continue;
      if (top >= kQrFillStack - 8) return;  // gives up: the outline stays as it was
      seen(nx, ny) = 1;
      work.stack[top][0] = int16_t(ny);
      work.stack[top][1] = int16_t(nx);
      ++top;
      const QrOutlinePoint q{int16_t(nx), int16_t(ny)};
      if (ny < minRow) minRow = ny, axis[0] = q;
      if (nx < minCol) minCol = nx, axis[1] = q;
      if (ny > maxRow) maxRow = ny, axis[2] = q;
      if (nx > maxCol) maxCol = nx, axis[3] = q;
    }
  }
  // Less than a 3 x 3 patch is too small for an outline; the previous one stays.
  if (filled < 9 || !diagSet) return;
  // Diagonal extremes hit the corners of an upright square, axis extremes those of one turned by
  // 45 degrees. The set that misses the corners encloses less area, so the larger one is taken.
  const QrOutlinePoint* best = area(diag) >= area(axis) ? diag : axis;
  std::copy(best, best + 4, s.outline);
}

}  // namespace velk::codes
