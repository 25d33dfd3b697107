// Second-pass local normalisation: a background level per 12 x 12 cell, grown from flat seed
// cells into the textured parts, and every pixel stretched around its local level.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codes/datamatrix/image_stages.h"

namespace velk::codes::datamatrix {

namespace {

constexpr int32_t kCell = 12;
// Growing keeps its stack top below this so that one step's three pushes still fit.
constexpr int32_t kGrowLimit = 31996;

struct CellGrid {
  int32_t rows, cols;
  uint8_t* background;
  uint8_t* contrast;
  uint8_t* visited;
  uint8_t& B(int32_t r, int32_t c) const { return background[r * cols + c]; }
  uint8_t& C(int32_t r, int32_t c) const { return contrast[r * cols + c]; }
  uint8_t& V(int32_t r, int32_t c) const { return visited[r * cols + c]; }
  bool inside(int32_t r, int32_t c) const { return r >= 0 && c >= 0 && r < rows && c < cols; }
};

// Background and contrast of every interior cell from thirteen samples; the border cells copy
// their inner neighbours.
void sampleCells(TDM_Decoder* d, const CellGrid& g) {
  uint8_t* const* p = d->workRows.get();
  const size_t n = static_cast<size_t>(g.rows) * g.cols;
  std::memset(g.background, 0, n);
  std::memset(g.contrast, 0, n);
  for (int32_t r = 1; r <= g.rows - 2; ++r)
    for (int32_t c = 1; c <= g.cols - 2; ++c) {
      const int32_t y = kCell * r + 6, x = kCell * c + 6;
      const int32_t m = p[y][x], ul = p[y - 5][x - 5], ur = p[y - 5][x + 5];
      const int32_t dl = p[y + 5][x - 5], dr = p[y + 5][x + 5];
      const int32_t lo = std::min({m, ul, ur, dl, dr}), hi = std::max({m, ul, ur, dl, dr});
      g.C(r, c) = static_cast<uint8_t>(hi - lo);
      d->normaliseLow = std::min(d->normaliseLow, lo);
      d->normaliseHigh = std::max(d->normaliseHigh, hi);
      const bool diagonal = (m - dr) * (m - ul) < -36 || (m - dl) * (m - ur) < -36;
      const int32_t s8 = p[y - 12][x] + p[y + 12][x] + p[y][x - 12] + p[y][x + 12] +
                         p[y - 9][x - 9] + p[y - 9][x + 9] + p[y + 9][x - 9] + p[y + 9][x + 9];
      const int32_t w = diagonal ? 8 : 5;
      g.B(r, c) = static_cast<uint8_t>((s8 + w * (hi + lo) + 4) / (8 + 2 * w));
    }
  for (int32_t r = 1; r <= g.rows - 2; ++r) {
    g.B(r, 0) = g.B(r, 1);
    g.C(r, 0) = g.C(r, 1);
    g.B(r, g.cols - 1) = g.B(r, g.cols - 2);
    g.C(r, g.cols - 1) = g.C(r, g.cols - 2);
  }
  const size_t row = static_cast<size_t>(g.cols);
  std::memcpy(g.background, g.background + row, row);
  std::memcpy(g.contrast, g.contrast + row, row);
  std::memcpy(g.background + (g.rows - 1) * row, g.background + (g.rows - 2) * row, row);
  std::memcpy(g.contrast + (g.rows - 1) * row, g.contrast + (g.rows - 2) * row, row);
}

// Flat cells on a shifting lattice, with a contrast limit that rises until enough are found.
// The list is bounded: seeding stops when it is full.
int32_t seedCells(TDM_Decoder* d, const CellGrid& g, int32_t mean, int32_t* limit) {
  const int32_t R = g.rows, C = g.cols;
  int32_t seeds = 0, previous = 0, T = mean, s = mean;
  for (int32_t k = 0; k < 16; ++k) {
    int32_t sweep = 0;
    for (int32_t r = R / 8 - 3 * (k / 3) + k; r < 7 * R / 8 - 1; r += 3)
      for (int32_t c = C / 8 - 5 * (k / 5) + k; c < 7 * C / 8 - 1; c += 3) {
        if (g.C(r, c) >= T || g.V(r, c)) continue;
        if (seeds >= kGrowLimit) {
          *limit = T;
          return seeds;
        }
        g.V(r, c) = 1;
        d->cellList[seeds++] = {static_cast<int16_t>(r), static_cast<int16_t>(c)};
        ++sweep;
      }
    if (seeds >= R * C / 3 || T >= std::min(5 * s, 255)) break;
    if (sweep > 2 * previous + 16)
      s -= s / 4;
    else if (sweep <= previous + 2)
      s += s / 3;
    T += s;
    previous = sweep;
  }
  *limit = T;
  return seeds;
}

// Spreads the seeds' background into similar neighbours, depth first.
void growBackground(TDM_Decoder* d, const CellGrid& g, int32_t seeds, int32_t limit) {
  const int32_t m = std::min(limit, 64);
  const int32_t most = g.rows * g.cols / 2;
  int32_t visited = seeds;
  CellPoint* list = d->cellList.get();
  int32_t top = seeds - 1;
  while (top >= 0 && top < kGrowLimit && visited <= most) {
    const int32_t r = list[top].row, c = list[top].col;
    const int32_t b = g.B(r, c);
    int32_t count = 0, sum = 0;
    auto similar = [&](int32_t y, int32_t x) {
      if (!g.inside(y, x) || std::abs(b - g.B(y, x)) > m) return false;
      ++count;
      sum += g.B(y, x);
      g.B(y, x) = static_cast<uint8_t>((b + 1 + g.B(y, x)) / 2);
      return true;
    };
    if (similar(r + 1, c) && !g.V(r + 1, c)) {
      g.V(r + 1, c) = 1;
      ++visited;
      list[top] = {static_cast<int16_t>(r + 1), static_cast<int16_t>(c)};
    } else {
      --top;
    }
    const int32_t around[3][2] = {{r - 1, c}, {r, c - 1}, {r, c + 1}};
    for (const auto& q : around)
      if (similar(q[0], q[1]) && !g.V(q[0], q[1])) {
        g.V(q[0], q[1]) = 1;
        ++visited;
        list[++top] = {static_cast<int16_t>(q[0]), static_cast<int16_t>(q[1])};
      }
    if (count > 0) g.B(r, c) = static_cast<uint8_t>((sum / count + 3 * (b + 1)) / 4);
  }
}

// Every pixel stretched around its cell's smoothed level: black and white beyond the band.
void mapPixels(TDM_Decoder* d, const CellGrid& g, int32_t level, int32_t band) {
  uint8_t* const* p = d->workRows.get();
  const int32_t rows = d->workRowsCount, cols = d->workCols;
  // The stretch of every difference -255..255 from the local level, looked up instead of
  // divided per pixel.
  uint8_t stretch[511];
  for (int32_t v = -255; v <= 255; ++v)
    stretch[v + 255] = static_cast<uint8_t>(v < -band ? 0 : v > band ? 255 : 127 + v * 127 / band);
  for (int32_t r = 0; r < g.rows; ++r)
    for (int32_t c = 0; c < g.cols; ++c) {
      int32_t sum = 0, n = 0;
      for (int32_t y = r - 1; y <= r + 1; ++y)
        for (int32_t x = c - 1; x <= c + 1; ++x) {
          if (!g.inside(y, x)) continue;
          const int32_t w = y == r && x == c ? 8 : 1;
          sum += w * g.B(y, x);
          n += w;
        }
      const int32_t avg = (2 * sum + n) / (2 * n);
      const int32_t L = (15 * avg + level + 8) / 16;
      const int32_t y1 = r == g.rows - 1 ? rows : kCell * (r + 1);
      const int32_t x1 = c == g.cols - 1 ? cols : kCell * (c + 1);
      for (int32_t y = kCell * r; y < y1; ++y) {
        uint8_t* row = p[y];
        const uint8_t* s = stretch + 255 - L;
        for (int32_t x = kCell * c; x < x1; ++x) row[x] = s[row[x]];
      }
    }
}

}  // namespace

int32_t DM_NormaliseLocal(TDM_Decoder* d) {
  if (!d->deep) return 0;
  const CellGrid g{d->workRowsCount / kCell, d->workCols / kCell, d->secondPass[0].get(),
                   d->secondPass[1].get(), d->secondPass[2].get()};
  // Fewer than four cells a side leave no central cells to measure.
  if (g.rows < 4 || g.cols < 4) return 0;
  if (static_cast<size_t>(g.rows) * g.cols > d->secondPassSize) return 0;
  d->normaliseLow = 255;
  d->normaliseHigh = 0;
  sampleCells(d, g);

  int32_t n = 0, sum = 0;
  for (int32_t r = g.rows / 4; r <= 3 * g.rows / 4 - 2; ++r)
    for (int32_t c = g.cols / 4; c <= 3 * g.cols / 4 - 2; ++c)
      if (g.C(r, c) >= 6) {
        ++n;
        sum += g.C(r, c);
      }
  if (n < g.rows * g.cols / 128 + 4) return 0;
  const int32_t mean = sum / n;
  const int32_t half = mean >= 4 ? mean / 2 : 1;

  std::memset(g.visited, 0, static_cast<size_t>(g.rows) * g.cols);
  int32_t limit = mean;
  const int32_t seeds = seedCells(d, g, mean, &limit);
  if (seeds >= 3) growBackground(d, g, seeds, limit);

  const int32_t hi = d->normaliseHigh, lo = d->normaliseLow;
  const int32_t level = (hi + 1 + lo) / 2;
  const int32_t band = std::clamp((half + 2 * (hi - lo) / 16) / 3, 4, 24);
  mapPixels(d, g, level, band);
  return 0;
}

}  // namespace velk::codes::datamatrix
