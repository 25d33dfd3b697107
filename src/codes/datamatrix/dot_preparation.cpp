// Half-resolution dot preparation: an edge image in which every dot becomes a bright ring, the
// dot pitch and size from the small bright blobs, and dots grown until neighbours touch.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codes/datamatrix/image_stages.h"

namespace velk::codes::datamatrix {

namespace {

constexpr uint8_t kMarked = 64;
constexpr int32_t kFloodStack = 32000;
constexpr int32_t kBlobCellsMax = 25;
// Dot diameter in pixels by blob size in 3 x 3 cells.
constexpr int32_t kDotSize[kBlobCellsMax + 1] = {
    0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 23, 24, 25, 26};

// Roberts cross of the half-size mean image; the last row and column keep their values.
void edgeImage(TDM_Decoder* d, int32_t R, int32_t C) {
  const uint8_t* H = d->halfResolution;
  const size_t stride = static_cast<size_t>(d->halfCols);
  for (int32_t r = 0; r + 1 < R; ++r) {
    const uint8_t* a = H + r * stride;
    const uint8_t* b = a + stride;
    uint8_t* out = d->workRows[r];
    for (int32_t c = 0; c + 1 < C; ++c)
      out[c] = static_cast<uint8_t>((std::abs(b[c] - a[c + 1]) + std::abs(a[c] - b[c + 1])) / 2);
  }
}

// One growing step in place: every pixel's neighbourhood maximum mixed into the pixel one up
// and one left, so each step reads only values it has not written yet.
void growDots(TDM_Decoder* d, int32_t R, int32_t C, int32_t gap) {
  uint8_t* const* p = d->workRows.get();
  for (int32_t r = gap + 1; r <= R - gap - 2; ++r) {
    const uint8_t* up = p[r - 1];
    const uint8_t* mid = p[r];
    const uint8_t* down = p[r + 1];
    uint8_t* out = p[r - 1];
    for (int32_t c = gap + 1; c <= C - gap - 2; ++c) {
      const int32_t a = std::max({up[c], down[c], mid[c - 1], mid[c + 1]});
      const int32_t e = std::max({up[c - 1], up[c + 1], down[c - 1], down[c + 1]});
      out[c - 1] = static_cast<uint8_t>(((a + e) / 2 + mid[c]) / 2);
    }
  }
}

// The deep scan restores its rows from the reader's own copy of the dot image.
void keepDotCopy(TDM_Decoder* d, int32_t R, int32_t C) {
  if (!d->dotCopy) {
    const size_t rows = static_cast<size_t>(d->maxRows / 2 + 1);
    const size_t cols = static_cast<size_t>(d->maxCols / 2 + 1);
    d->dotCopy = allocateZeroed<uint8_t>(rows * cols);
    d->dotCopyRows = allocateZeroed<const uint8_t*>(rows);
  }
  for (int32_t r = 0; r < R; ++r) {
    uint8_t* row = d->dotCopy.get() + static_cast<size_t>(r) * C;
    std::memcpy(row, d->workRows[r], static_cast<size_t>(C));
    d->dotCopyRows[r] = row;
  }
  d->deepSource = d->dotCopyRows.get();
}

// The map entries of the 16 cells j .. j + 15 of a cell row (its three pixel rows in rows):
// the strong pixels (at least 25) of each of the 48 pixel columns are counted in byte lanes,
// then summed by cell, and the cell is marked or left cleared (8).
[[gnu::always_inline]] inline void markCells16(const uint8_t* const (&rows)[3], int32_t j,
                                               uint8_t* map) {
  alignas(16) uint8_t strong[48];
  for (int32_t part = 0; part < 3; ++part) {
    const int32_t x = 3 * j - 1 + 16 * part;
    U8x16 n = {};
    for (const uint8_t* row : rows) {
      n -= reinterpret_cast<U8x16>(load16(row + x) > 24);
    }
    std::memcpy(strong + 16 * part, &n, sizeof(n));
  }
  // Keeps the counts in memory: otherwise GCC stores the whole vector again for every cell.
  asm("" : "+m"(strong));
  for (int32_t k = 0; k < 16; ++k)
    map[j + k] = strong[3 * k] + strong[3 * k + 1] + strong[3 * k + 2] >= 4 ? kMarked : 8;
}

}  // namespace

void DM_MarkEdgeCells(TDM_Decoder* d) {
  const int32_t last = d->cellRow1, lastCol = d->cellCol1;
  for (int32_t i = 0; i <= last + 1; ++i) std::memset(d->cellMapRows[i], 8, lastCol + 2);
  uint8_t* const* p = d->workRows.get();
  for (int32_t i = 1; i <= last - 1; ++i) {
    uint8_t* map = d->cellMapRows[i];
    // 16 cells at a time, the last 16 overlapping the ones before; rows of fewer cells one by
    // one.
    if (lastCol - 1 >= 16) {
      const uint8_t* const rows[3] = {p[3 * i - 1], p[3 * i], p[3 * i + 1]};
      for (int32_t j = 1; j <= lastCol - 1; j += 16)
        markCells16(rows, std::min(j, lastCol - 16), map);
      continue;
    }
    for (int32_t j = 1; j <= lastCol - 1; ++j) {
      int32_t strong = 0;
      for (int32_t y = 3 * i - 1; y <= 3 * i + 1; ++y)
        for (int32_t x = 3 * j - 1; x <= 3 * j + 1; ++x) strong += p[y][x] >= 25 ? 1 : 0;
      if (strong >= 4) map[j] = kMarked;
    }
  }
}

int32_t DM_FloodBlob(TDM_Decoder* d, int32_t row, int32_t col) {
  CellPoint* stack = d->cellList.get();
  int32_t top = 0, count = 0, sumRows = 0, sumCols = 0;
  d->cellMapRows[row][col] = 0;
  stack[top++] = {static_cast<int16_t>(row), static_cast<int16_t>(col)};
  while (top > 0) {
    const CellPoint at = stack[--top];
    ++count;
    sumRows += at.row;
    sumCols += at.col;
    const int32_t next[4][2] = {
        {at.row, at.col + 1}, {at.row, at.col - 1}, {at.row + 1, at.col}, {at.row - 1, at.col}};
    for (const auto& q : next) {
      // The map carries a border of unmarked cells around the cell bounds.
      if (q[0] < 0 || q[1] < 0 || q[0] > d->cellRow1 + 1 || q[1] > d->cellCol1 + 1) continue;
      uint8_t& cell = d->cellMapRows[q[0]][q[1]];
      if (!(cell & kMarked) || top >= kFloodStack) continue;
      cell = static_cast<uint8_t>(cell & ~kMarked);
      stack[top++] = {static_cast<int16_t>(q[0]), static_cast<int16_t>(q[1])};
    }
  }
  if (count > kBlobCellsMax || d->blobCount >= kMaxDotBlobs) return 0;
  d->blobs[d->blobCount] = {3 * sumRows / count + 1, 3 * sumCols / count + 1, count, 0};
  return 1;
}

int32_t DM_DotPitch(TDM_Decoder* d) {
  int32_t* hist = d->distanceHistogram;
  std::fill(hist, hist + kDotHistogramBins, 0);
  if (d->blobCount < 21) {
    d->dotSize = 0;
    return 0;
  }
  DotBlob* b = d->blobs;
  const int32_t n = d->blobCount;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (b[i].distance != 0) {
      b[kept++] = b[i];
      continue;
    }
    int32_t best = 1000000, nearest = -1;
    for (int32_t j = i + 1; j < n; ++j) {
      const int32_t dy = b[j].row - b[i].row, dx = b[j].col - b[i].col;
      const int32_t d2 = dy * dy + dx * dx;
      if (d2 < best) {
        best = d2;
        nearest = j;
      }
    }
    if (nearest < 0 || best >= 2401) continue;
    const int32_t dist = static_cast<int32_t>(std::sqrt(static_cast<double>(best)));
    DotBlob kept1 = b[i];
    kept1.distance = dist;
    b[kept++] = kept1;
    b[nearest].distance = dist;
    ++hist[dist];
  }
  d->blobCount = kept;

  // The window reads only bins inside the histogram.
  auto bin = [&](int32_t k) { return k >= 0 && k < kDotHistogramBins ? hist[k] : 0; };
  int32_t pitch = 3, best = 1, cumulative = bin(0) + bin(1) + bin(2);
  for (int32_t k = 3; k <= 49; ++k) {
    const int32_t w = bin(k - 1) + bin(k) + bin(k + 1);
    if (w > best) {
      pitch = k;
      best = w;
    }
    cumulative += bin(k);
    if (cumulative >= kept) break;
  }

  int32_t sizes = 0, counted = 0;
  for (int32_t i = 0; i < kept; ++i)
    if (b[i].distance >= pitch - 1 && b[i].distance <= pitch + 1) {
      sizes += kDotSize[std::clamp(b[i].size, 0, kBlobCellsMax)];
      ++counted;
    }
  d->dotSize = counted > 0 ? sizes / counted : 0;
  return pitch;
}

int32_t DM_PrepareDots(TDM_Decoder* d) {
  const int32_t R = d->halfRows, C = d->halfCols;
  d->workRowsCount = R;
  d->workCols = C;
  d->dotShift = 0;
  d->blobCount = 0;
  d->dotPitch = d->dotSize = 0;
  if (R < 2 || C < 2 || !d->halfResolution) return 0;
  edgeImage(d, R, C);

  d->cellRow0 = d->cellCol0 = 1;
  // The map is sized for the largest image, whose dot image never exceeds it.
  d->cellRow1 = std::min(R / 3, d->cellRows - 2);
  d->cellCol1 = std::min(C / 3, d->cellCols - 2);
  DM_MarkEdgeCells(d);
  for (int32_t i = d->cellRow0; i < d->cellRow1 && d->blobCount < kMaxDotBlobs; ++i)
    for (int32_t j = d->cellCol0; j < d->cellCol1 && d->blobCount < kMaxDotBlobs; ++j)
      if (d->cellMapRows[i][j] & kMarked) d->blobCount += DM_FloodBlob(d, i, j);

  d->dotPitch = DM_DotPitch(d);
  const int32_t gap = d->dotPitch - d->dotSize;
  for (int32_t k = 0; k < gap / 2; ++k) growDots(d, R, C, gap);
  d->dotShift = std::max(gap / 2, 0);

  if (d->deep) keepDotCopy(d, R, C);
  return 0;
}

}  // namespace velk::codes::datamatrix
