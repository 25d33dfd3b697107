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

// The level a cell's pixels are stretched around: its background smoothed with the neighbours
// inside the grid (the cell itself weighted 8), moved a sixteenth towards the middle level.
int32_t cellLevel(const CellGrid& g, int32_t r, int32_t c, int32_t level) {
  int32_t sum = 0, n = 0;
  for (int32_t y = r - 1; y <= r + 1; ++y)
    for (int32_t x = c - 1; x <= c + 1; ++x) {
      if (!g.inside(y, x)) continue;
      const int32_t w = y == r && x == c ? 8 : 1;
      sum += w * g.B(y, x);
      n += w;
    }
  const int32_t avg = (2 * sum + n) / (2 * n);
  return (15 * avg + level + 8) / 16;
}

// The ramp 127 a / band for 0 <= a <= band as (a x factor) >> 9 in 16 bits: the product stays
// below 65536 and the quotient is exact for every band the normalisation uses (4..24).
constexpr int32_t rampFactor(int32_t band) { return (127 * 512 + band - 1) / band; }
constexpr bool rampIsExact() {
  for (int32_t band = 4; band <= 24; ++band)
    for (int32_t a = 0; a <= band; ++a)
      if (a * rampFactor(band) > 65535 || (a * rampFactor(band)) >> 9 != 127 * a / band)
        return false;
  return true;
}
static_assert(rampIsExact());

// 16 pixels v stretched around their levels: 127 + (v - level) x 127 / band (the quotient
// truncated), black below level - band and white above level + band. The ramp is taken on
// |v - level| clamped to the band and given the difference's sign.
[[gnu::always_inline]] inline U8x16 stretch16(U8x16 v, U8x16 level, U8x16 band, U16x8 factor) {
  const U8x16 hi = v > level ? v : level, lo = v > level ? level : v;
  const U8x16 distance = hi - lo;
  // All ones where v is at least the level.
  const U8x16 up = reinterpret_cast<U8x16>(hi == v);
  const U8x16 a = distance < band ? distance : band;
  // The even and odd pixels' ramps in 16-bit lanes, each below 128, put back in their bytes.
  const U16x8 pairs = reinterpret_cast<U16x8>(a);
  const U16x8 even = ((pairs & 0xff) * factor) >> 9, odd = ((pairs >> 8) * factor) >> 9;
  const U8x16 ramp = reinterpret_cast<U8x16>(even | odd << 8);
  // 127 + ramp where v is at least the level, 127 - ramp below (0 beyond the band); 254 turns
  // to 255 beyond the band above.
  const U8x16 out = splat(127) - ((ramp ^ up) - up);
  return out | (up & reinterpret_cast<U8x16>(a != distance));
}

// Every pixel stretched around its cell's smoothed level: black and white beyond the band.
// The levels of a span of cells are spread over their pixels once per cell row; a span's
// pixels are mapped 16 at a time, the last 16 (overlapping the ones before, and taken before
// any is written) stored last.
void mapPixels(TDM_Decoder* d, const CellGrid& g, int32_t level, int32_t band) {
  uint8_t* const* p = d->workRows.get();
  const int32_t rows = d->workRowsCount, cols = d->workCols;
  constexpr int32_t kSpan = 32;
  // A span takes the cells left over when fewer than two spans remain; the last cell reaches
  // the last column.
  uint8_t levels[(2 * kSpan - 1) * kCell + kCell - 1];
  const U8x16 bandBytes = splat(band);
  const U16x8 factor = U16x8{} + static_cast<uint16_t>(rampFactor(band));
  for (int32_t r = 0; r < g.rows; ++r) {
    const int32_t y0 = kCell * r, y1 = r == g.rows - 1 ? rows : kCell * (r + 1);
    for (int32_t c0 = 0; c0 < g.cols;) {
      const int32_t c1 = g.cols - c0 < 2 * kSpan ? g.cols : c0 + kSpan;
      const int32_t x0 = kCell * c0, width = (c1 == g.cols ? cols : kCell * c1) - x0;
      for (int32_t c = c0; c < c1; ++c) {
        const int32_t x = kCell * (c - c0);
        std::memset(levels + x, cellLevel(g, r, c, level), c == g.cols - 1 ? width - x : kCell);
      }
      for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = p[y] + x0;
        auto mapped = [&](int32_t x) {
          return stretch16(load16(row + x), load16(levels + x), bandBytes, factor);
        };
        const U8x16 last = mapped(width - 16);
        for (int32_t x = 0; x < width - 16; x += 16) {
          const U8x16 m = mapped(x);
          std::memcpy(row + x, &m, sizeof(m));
        }
        std::memcpy(row + width - 16, &last, sizeof(last));
      }
      c0 = c1;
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
