// Tile grey levels, the seed tiles most likely inside a symbol, the region grown from them,
// and the per-tile look-up tables of the first binarisation.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codes/datamatrix/image_stages.h"

namespace velk::codes::datamatrix {

namespace {

constexpr int32_t kSeedListLimit = 16001;

void resetTiles(TileTables& t, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    t.minimum[i] = 255;
    t.maximum[i] = 0;
    t.light[i] = t.dark[i] = t.threshold[i] = -1;
    t.lightFirst[i] = 0;
    t.darkFirst[i] = 255;
    t.transitions[i] = 0;
    t.score[i] = -100;
    t.visited[i] = 0;
  }
  t.maxTransitions = 1;
  t.listCount = 0;
}

// Peak search over a window of four bins; direction +1 finds the dark peak, -1 the light one.
// The window's tests are taken together, one branch instead of one per test: the bins they
// read all lie within low .. high.
int32_t findPeak(const int32_t* h, int32_t low, int32_t high, int32_t limit, int32_t peak,
                 int32_t k6, int32_t k4, bool upwards) {
  int32_t m = 2 * peak, p = peak;
  if (upwards) {
    int32_t b = low;
    int32_t cum = 0;
    for (int32_t i = low; i <= std::min(b + 3, 63); ++i) cum += h[i];
    for (int32_t move = 0; b <= high - 3 && cum < limit; ++move) {
      if ((h[b] > h[b + 1]) & (h[b] > h[b + 2]) & (h[b] > h[b + 3]) & (cum >= m) & (h[b] >= p))
        return 4 * b + 4;
      ++b;
      if (b + 3 <= 63) cum += h[b + 3];
      if (move == k6) p /= 2;
      if (move == k4) {
        m /= 2;
        p /= 2;
      }
    }
    return -1;
  }
  int32_t b = high;
  int32_t cum = 0;
  for (int32_t i = std::max(b - 3, 0); i <= high; ++i) cum += h[i];
  for (int32_t counter = high - low; b >= low + 3 && cum < limit; --counter) {
    if ((h[b] > h[b - 1]) & (h[b] > h[b - 2]) & (h[b] > h[b - 3]) & (cum >= m) & (h[b] >= p))
      return 4 * b;
    --b;
    if (b - 3 >= 0) cum += h[b - 3];
    if (counter == k6) p /= 2;
    if (counter == k4) {
      m /= 2;
      p /= 2;
    }
  }
  return -1;
}

// New levels of a neighbour of the grown region; false leaves it for now.
bool growLevels(const TileTables& t, int32_t tileRows, int32_t tileCols, int32_t tr, int32_t tc,
                bool secondSweep, int32_t* newL, int32_t* newD) {
  const int32_t idx = tr * tileCols + tc;
  const int32_t ln = t.light[idx], dn = t.dark[idx], en = t.threshold[idx];
  int32_t nv = 0, sumL = 0, sumD = 0, similar = 0, different = 0;
  int32_t largestL = 0, smallestD = 255;
  if (en > 0) {
    nv = 1;
    sumL = ln;
    sumD = dn;
  }
  if (dn >= 0) {
    largestL = ln;
    smallestD = dn;
  }
  const int32_t tolerance = static_cast<int32_t>((ln - dn) * 0.18f);
  // Counted in masks: which neighbours are visited or have levels is not predictable.
  const int32_t compared = -(en > 0);
  for (int32_t r = std::max(tr - 1, 0); r <= std::min(tr + 1, tileRows - 1); ++r)
    for (int32_t c = std::max(tc - 1, 0); c <= std::min(tc + 1, tileCols - 1); ++c) {
      const int32_t w = r * tileCols + c;
      const int32_t visited = -(t.visited[w] != 0), l = t.light[w], dk = t.dark[w];
      nv -= visited;
      sumL += l & visited;
      sumD += dk & visited;
      const int32_t far = -(std::abs(en - t.threshold[w]) >= tolerance);
      different -= visited & compared & far;
      similar -= visited & compared & ~far;
      const int32_t levels = ~((l | dk) >> 31);  // both levels >= 0
      largestL = (std::max(largestL, l) & levels) | (largestL & ~levels);
      smallestD = (std::min(smallestD, dk) & levels) | (smallestD & ~levels);
    }
  if (nv < 1) return false;
  const int32_t mL = sumL / nv, mD = sumD / nv + 1;
  auto fallback = [&]() {
    if (!secondSweep) return false;
    *newL = (largestL + sumL) / (nv + 1);
    *newD = (smallestD + sumD) / (nv + 1) + 1;
    return true;
  };
  if (similar >= 6) {
    *newL = ln;
    *newD = dn;
  } else if (t.listCount <= 15) {
    *newL = mL;
    *newD = mD;
  } else if (nv < 2) {
    return false;
  } else if (dn >= 0 && en == -1) {
    int32_t l = ln, dd = dn;
    if (9 * ln >= 8 * mL + mD) {
      l = (mL + ln) / 2;
      dd = mD;
    } else if (9 * dn <= 8 * mD + mL) {
      l = mL;
      dd = (dn + 1 + mD) / 2;
    }
    if (l - dd < 5) return fallback();
    *newL = l;
    *newD = dd;
  } else if (nv >= 3 && (largestL - smallestD) > 7 * (mL - mD) / 4) {
    *newL = (mL + largestL) / 2;
    *newD = (mD + 1 + smallestD) / 2;
  } else if (dn >= mD && ln <= mL) {
    if (similar >= 2 && different <= 1) {
      *newL = ln;
      *newD = dn;
    } else {
      *newL = mL;
      *newD = mD;
    }
  } else {
    return fallback();
  }
  return true;
}

void chooseSeeds(TDM_Decoder* d) {
  TileTables& t = d->tiles[0];
  const int32_t tiles = d->tileRows * d->tileCols;
  // The tiles of positive score in raster order, kept without a branch: the loop below stops
  // at the first other one.
  std::vector<int32_t> order(std::max(tiles, 0));
  size_t positive = 0;
  for (int32_t i = 0; i < tiles; ++i) {
    order[positive] = i;
    positive += t.score[i] > 0;
  }
  order.resize(positive);
  // Highest score first, raster order on a tie: the same tiles as repeated maximum searches.
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return t.score[a] > t.score[b]; });
  int32_t count = -1, scoreLimit = 100, seedLimit = 8;
  for (int32_t idx : order) {
    const int32_t score = t.score[idx];
    if (score <= 0) break;
    t.score[idx] = -101;
    if (!(score >= scoreLimit || count < seedLimit)) {
      if (tiles < 64) break;
      seedLimit = std::min(std::max(seedLimit, tiles / 32 + 8), 23);
      if (count > seedLimit) break;
      if (scoreLimit > score) scoreLimit = score - 10;
      if (scoreLimit < 60) break;
    }
    ++count;
    t.visited[idx] = 1;
    d->cellList[t.listCount++] = {static_cast<int16_t>(idx / d->tileCols),
                                  static_cast<int16_t>(idx % d->tileCols)};
    if (t.listCount >= kSeedListLimit) break;
  }
}

void growRegion(TDM_Decoder* d) {
  TileTables& t = d->tiles[0];
  static constexpr int32_t kOffsets[8][2] = {{0, -1},  {0, 1}, {-1, 0}, {1, 0},
                                             {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
  for (int32_t sweep = 0; sweep < 2; ++sweep)
    for (int32_t i = 0; i < t.listCount - 1; ++i) {
      const CellPoint at = d->cellList[i];
      for (const auto& o : kOffsets) {
        const int32_t tr = at.row + o[0], tc = at.col + o[1];
        if (tr < 0 || tc < 0 || tr >= d->tileRows || tc >= d->tileCols) continue;
        const int32_t idx = tr * d->tileCols + tc;
        if (t.visited[idx]) continue;
        int32_t l = 0, dk = 0;
        if (!growLevels(t, d->tileRows, d->tileCols, tr, tc, sweep == 1, &l, &dk)) continue;
        if (t.listCount >= kCellListEntries) return;
        t.visited[idx] = 1;
        t.light[idx] = static_cast<int16_t>(l);
        t.dark[idx] = static_cast<int16_t>(dk);
        t.threshold[idx] = static_cast<int16_t>((l + dk) / 2);
        d->cellList[t.listCount++] = {static_cast<int16_t>(tr), static_cast<int16_t>(tc)};
      }
    }
}

using U16x16 = uint16_t __attribute__((vector_size(32)));

// A tile's 2 x 2 sums are binned a strip at a time: at most kStripBins bins, each strip's
// rows of at most kStripBins columns.
constexpr int32_t kStripBins = 1024;
// Bin of the lanes past a strip's last bin: counted apart, never read back.
constexpr uint8_t kPadBin = 64;

// The sums p[c] + p[c + 1] of the 16 pixels from p, in 16-bit lanes.
[[gnu::always_inline]] inline void pairSums16(const uint8_t* p, U16x16& sums) {
  sums =
      __builtin_convertvector(load16(p), U16x16) + __builtin_convertvector(load16(p + 1), U16x16);
}

// Byte 0 of the result: the least (take the minimum) or greatest byte of v.
template <bool minimum>
uint8_t acrossLanes(U8x16 v) {
  auto pick = [](U8x16 x, U8x16 y) {
    if constexpr (minimum)
      return x < y ? x : y;
    else
      return x > y ? x : y;
  };
  U64x2 w = reinterpret_cast<U64x2>(v);
  v = pick(v, reinterpret_cast<U8x16>(__builtin_shuffle(w, U64x2{1, 0})));
  for (int32_t shift = 32; shift >= 8; shift /= 2)
    v = pick(v, reinterpret_cast<U8x16>(reinterpret_cast<U64x2>(v) >> shift));
  return v[0];
}

// Writes the bins of rows r0 .. r1 - 1, columns c0 .. c0 + width - 1 to bins (row after row)
// and sets the least and greatest; their number. Rows of 16 bins and more are done 16 at a
// time, the last 16 overlapping the ones before, and four rows at a time as far as they go.
int32_t binStrip(const TDM_Decoder* d, int32_t r0, int32_t r1, int32_t c0, int32_t width,
                 uint8_t* bins, int32_t* least, int32_t* greatest) {
  int32_t n = 0;
  if (width < 16) {
    int32_t lo = 255, hi = 0;
    for (int32_t r = r0; r < r1; ++r) {
      const uint8_t* a = d->workRows[r] + c0;
      const uint8_t* b = d->workRows[r + 1] + c0;
      for (int32_t c = 0; c < width; ++c, ++n) {
        bins[n] = static_cast<uint8_t>((a[c] + b[c] + a[c + 1] + b[c + 1]) >> 4);
        lo = std::min<int32_t>(lo, bins[n]);
        hi = std::max<int32_t>(hi, bins[n]);
      }
    }
    *least = lo;
    *greatest = hi;
    return n;
  }
  U8x16 lo = splat(255), hi = splat(0);
  // The bins of the 2 x 2 sums upper + lower, 16 columns from out.
  auto keep = [&](const U16x16& upper, const U16x16& lower, uint8_t* out) {
    const U8x16 v = __builtin_convertvector((upper + lower) >> 4, U8x16);
    lo = lo < v ? lo : v;
    hi = hi > v ? hi : v;
    std::memcpy(out, &v, sizeof(v));
  };
  int32_t r = r0;
  // Four rows of bins from the pair sums of five pixel rows, each taken once.
  for (; r + 4 <= r1; r += 4, n += 4 * width) {
    uint8_t* const* p = d->workRows.get() + r;
    for (int32_t c = 0;; c += 16) {
      if (c > width - 16) c = width - 16;
      U16x16 s0, s1, s2, s3, s4;
      pairSums16(p[0] + c0 + c, s0);
      pairSums16(p[1] + c0 + c, s1);
      pairSums16(p[2] + c0 + c, s2);
      pairSums16(p[3] + c0 + c, s3);
      pairSums16(p[4] + c0 + c, s4);
      uint8_t* out = bins + n + c;
      keep(s0, s1, out);
      keep(s1, s2, out + width);
      keep(s2, s3, out + 2 * width);
      keep(s3, s4, out + 3 * width);
      if (c == width - 16) break;
    }
  }
  for (; r < r1; ++r, n += width)
    for (int32_t c = 0;; c += 16) {
      if (c > width - 16) c = width - 16;
      U16x16 upper, lower;
      pairSums16(d->workRows[r] + c0 + c, upper);
      pairSums16(d->workRows[r + 1] + c0 + c, lower);
      keep(upper, lower, bins + n + c);
      if (c == width - 16) break;
    }
  *least = acrossLanes<true>(lo);
  *greatest = acrossLanes<false>(hi);
  return n;
}

// Adds the count of every bin of the strip to h (72 entries: the bins up to 63 and the ones
// past them): by comparison, 8 bin values at a time, when the strip has few distinct values;
// otherwise one by one into eight partial counts, so that equal bins close together do not wait
// on each other's count. The strip ends in kPadBin up to a multiple of 16.
void countStrip(const uint8_t* bins, int32_t n, int32_t least, int32_t greatest, int32_t* h) {
  const int32_t vectors = (n + 15) / 16;
  if (greatest - least < 16) {
    for (int32_t first = least; first <= greatest; first += 8) {
      // Lane sums of the matches: at most kStripBins / 16 = 64 per lane.
      U8x16 key[8], count[8];
#pragma GCC unroll 8
      for (int32_t j = 0; j < 8; ++j) {
        key[j] = splat(first + j);
        count[j] = splat(0);
      }
      for (int32_t k = 0; k < vectors; ++k) {
        const U8x16 v = load16(bins + 16 * k);
#pragma GCC unroll 8
        for (int32_t j = 0; j < 8; ++j) count[j] -= reinterpret_cast<U8x16>(v == key[j]);
      }
#pragma GCC unroll 8
      for (int32_t j = 0; j < 8; ++j) {
        // 16 bytes of at most 64: pairs in 16-bit lanes, then the four lanes by a multiply.
        uint64_t w[2];
        std::memcpy(w, &count[j], sizeof(w));
        constexpr uint64_t kLow = 0x00ff00ff00ff00ffull;
        const uint64_t pairs =
            (w[0] & kLow) + ((w[0] >> 8) & kLow) + (w[1] & kLow) + ((w[1] >> 8) & kLow);
        h[first + j] += static_cast<int32_t>((pairs * 0x0001000100010001ull) >> 48);
      }
    }
    return;
  }
  // At most kStripBins / 8 + 2 per partial bin.
  uint16_t part[8][72];
  std::memset(part, 0, sizeof(part));
  for (int32_t k = 0; k < 2 * vectors; ++k) {
    uint64_t w;
    std::memcpy(&w, bins + 8 * k, sizeof(w));
    for (int32_t j = 0; j < 8; ++j, w >>= 8) ++part[j][w & 255];
  }
  for (int32_t i = 0; i < 64; ++i) {
    int32_t sum = 0;
    for (int32_t j = 0; j < 8; ++j) sum += part[j][i];
    h[i] += sum;
  }
}

// One tile's look-up table for a middle in 0..255 and a ramp half-width w below 256, computed
// on 16 pixels at a time: black below the middle, white from it, and strictly inside mid +- w
// the ramp 128 + (v - mid) x (127 / w). On the ramp |(v - mid) x (127 / w)| stays below 127,
// so the byte arithmetic, taken modulo 256, gives the table's value.
struct RampMap {
  U8x16 mid, width, slope, half;
  RampMap(int32_t m, int32_t w)
      : mid(splat(m)), width(splat(w)), slope(splat(w > 0 ? 127 / w : 0)), half(splat(128)) {}
  U8x16 operator()(U8x16 v) const {
    const U8x16 distance = (v > mid ? v : mid) - (v < mid ? v : mid);
    const U8x16 ramp = (v - mid) * slope + half;
    const U8x16 level = reinterpret_cast<U8x16>(v >= mid);
    return distance < width ? ramp : level;
  }
};

// Maps width >= 16 pixels in place; the last block overlaps the one before it and is read
// before that one is written.
void mapRow(uint8_t* row, size_t width, const RampMap& map) {
  const U8x16 last = load16(row + width - 16);
  for (size_t c = 0; c + 16 <= width; c += 16) {
    const U8x16 out = map(load16(row + c));
    std::memcpy(row + c, &out, sizeof(out));
  }
  const U8x16 out = map(last);
  std::memcpy(row + width - 16, &out, sizeof(out));
}

// Transitions along the two diagonals of tile (tr, tc) with contrast step h; the pixels are
// clamped to the image when the tile can reach past it.
template <bool clamped>
int32_t diagonalTransitions(const TDM_Decoder* d, int32_t tr, int32_t tc, int32_t h) {
  const int32_t T = d->tileSize;
  auto px = [&](int32_t r, int32_t c) -> int32_t {
    if constexpr (clamped)
      return d->workRows[std::clamp(r, 0, d->workRowsCount - 1)][std::clamp(c, 0, d->workCols - 1)];
    else
      return d->workRows[r][c];
  };
  int32_t lowest = px(T * tr, T * tc), highest = lowest, dir = 0, committed = 0, count = 0;
  // Written for conditional moves: whether a sample rises, falls or turns is not predictable.
  // lowest <= highest throughout, so no sample is both below and above.
  auto visit = [&](int32_t v) {
    const int32_t sign = (v > highest) - (v < lowest);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    dir = __builtin_expect_with_probability(sign != 0, 1, 0.5) ? sign : dir;
    const bool turn = (dir != committed) & (highest - lowest > h);
    count += turn & (committed != 0);
    if (__builtin_expect_with_probability(turn, 1, 0.5)) {
      lowest = highest = v;
      committed = dir;
    }
  };
  for (int32_t k = 0; k < T; ++k) visit(px(T * tr + k, T * tc + k));
  for (int32_t k = 0; k <= T - 2; ++k) visit(px(T * tr + 1 + k, T * (tc + 1) - 2 - k));
  return count;
}

}  // namespace

void DM_TileHistogram(TDM_Decoder* d, int32_t tr, int32_t tc) {
  TileTables& t = d->tiles[0];
  const int32_t T = d->tileSize;
  const int32_t idx = tr * d->tileCols + tc;
  const int32_t r0 = T * tr, r1 = std::min(T * (tr + 1), d->workRowsCount - 1);
  const int32_t c0 = T * tc, c1 = std::min(T * (tc + 1), d->workCols - 1);
  const int32_t n = std::max(r1 - r0, 0) * std::max(c1 - c0, 0);
  int32_t h[72] = {};
  int32_t least = 255, greatest = 0;
  alignas(16) uint8_t bins[kStripBins + 16];
  for (int32_t c = c0; c < c1; c += kStripBins) {
    const int32_t width = std::min(c1 - c, kStripBins);
    const int32_t rows = kStripBins / width;
    for (int32_t r = r0; r < r1; r += rows) {
      int32_t lo = 0, hi = 0;
      const int32_t count = binStrip(d, r, std::min(r + rows, r1), c, width, bins, &lo, &hi);
      std::memset(bins + count, kPadBin, 16);
      countStrip(bins, count, lo, hi, h);
      least = std::min(least, lo);
      greatest = std::max(greatest, hi);
    }
  }
  std::memcpy(t.histogram, h, sizeof(t.histogram));
  // The first bin counted among 0 .. 59 (63 for none) and the last among 63 .. 4 (0 for none).
  const int32_t low = least <= 59 ? least : 63;
  const int32_t high = greatest >= 4 ? greatest : 0;
  t.minimum[idx] = static_cast<uint8_t>(4 * low);
  t.maximum[idx] = static_cast<uint8_t>(std::min(4 * high, 255));
  t.light[idx] = t.dark[idx] = t.threshold[idx] = -1;
  if (low + 3 > high) return;
  const int32_t limit = static_cast<int32_t>((1.0f - d->moduleFraction) * n);
  const int32_t peak = static_cast<int32_t>(n * 1.5 * 4 / 256);
  const int32_t span = high - low;
  const int32_t k6 = std::max(span / 6, 2), k4 = std::max(span / 4, 3);
  int32_t dark = findPeak(h, low, high, limit, peak, k6, k4, true);
  int32_t light = findPeak(h, low, high, limit, peak, k6, k4, false);
  if (dark >= 0 && light >= 0 && light < dark) dark = light = (dark + light) / 2;
  if (dark < 0) dark = light;
  if (light < 0) light = dark;
  t.light[idx] = t.lightFirst[idx] = static_cast<int16_t>(light);
  t.dark[idx] = t.darkFirst[idx] = static_cast<int16_t>(dark);
  if (light >= 0 && dark >= 0 && light - dark >= 5)
    t.threshold[idx] = static_cast<int16_t>(std::min((light + 1 + dark) / 2, 255));
}

void DM_TileTransitions(TDM_Decoder* d) {
  TileTables& t = d->tiles[0];
  const int32_t T = d->tileSize;
  t.maxTransitions = 1;
  // A grid inside the image, as the tile levels make it, reads no pixel past it.
  const bool inside =
      int64_t{T} * d->tileRows <= d->workRowsCount && int64_t{T} * d->tileCols <= d->workCols;
  for (int32_t tr = 0; tr < d->tileRows; ++tr)
    for (int32_t tc = 0; tc < d->tileCols; ++tc) {
      const int32_t idx = tr * d->tileCols + tc;
      t.transitions[idx] = 0;
      if (t.threshold[idx] <= 0 || T <= 1) continue;
      const int32_t h = (t.light[idx] - t.dark[idx] + 5) / 8;
      const int32_t count = inside ? diagonalTransitions<false>(d, tr, tc, h)
                                   : diagonalTransitions<true>(d, tr, tc, h);
      t.transitions[idx] = static_cast<int16_t>(std::min(count, 32767));
      t.maxTransitions = std::max(t.maxTransitions, count);
    }
}

void DM_TileScores(TDM_Decoder* d) {
  TileTables& t = d->tiles[0];
  const int32_t rowsT = d->tileRows, colsT = d->tileCols;
  for (int32_t tr = 0; tr < rowsT; ++tr)
    for (int32_t tc = 0; tc < colsT; ++tc) {
      const int32_t idx = tr * colsT + tc;
      t.score[idx] = -50;
      if (t.threshold[idx] < 0) continue;
      const int32_t et = t.threshold[idx], at = t.transitions[idx];
      const int32_t h = static_cast<int32_t>((t.maximum[idx] - t.minimum[idx]) * 0.18f +
                                             static_cast<float>(d->tileSize));
      int32_t nd = 0, ns = 0, sumAd = 0, sumAs = 0, sumEs = 0, nL = 0, nw = 0;
      for (int32_t r = std::max(tr - 1, 0); r <= std::min(tr + 1, rowsT - 1); ++r)
        for (int32_t c = std::max(tc - 1, 0); c <= std::min(tc + 1, colsT - 1); ++c) {
          const int32_t w = r * colsT + c;
          ++nw;
          if (t.light[w] >= 0) ++nL;
          if (w == idx || t.threshold[w] < 0) continue;
          if (std::abs(t.threshold[w] - et) > h) {
            ++nd;
            sumAd += t.transitions[w];
          } else {
            ++ns;
            sumAs += t.transitions[w];
            sumEs += t.threshold[w];
          }
        }
      if (at < 2) continue;
      const int32_t tex = (at + sumAs - sumAd) / std::max(t.maxTransitions, 1);
      const int32_t hh = std::max(h, 1);
      int32_t bonus = 0, sim = 0;
      bool simDone = false;
      if (sumAd <= 2 * nd && 2 * nL > nw) {
        if (ns >= 4 && (nd + ns) * at >= at + sumAs + sumAd + 1) {
          bonus = 21;
          sim = -16 * std::abs(ns * et - sumEs) / hh + 32;
          simDone = true;
        } else if (nd == 0) {
          bonus = 20;
        }
      }
      if (!simDone) {
        sim = -16 * std::abs(ns * et - sumEs) / hh;
        if (ns >= 3)
          sim += 32;
        else if (ns == 2)
          sim += 27;
        else if (ns == 1)
          sim += 16;
      }
      t.score[idx] = static_cast<int16_t>(std::clamp(4 * (sim / 4 + tex + bonus), -32768, 32767));
    }
}

int32_t DM_TileLevels(TDM_Decoder* d) {
  TileTables& t = d->tiles[0];
  // Only the entries of earlier grids can differ from their reset values.
  resetTiles(t, std::clamp(d->tilesWritten, 0, kTileGridMax * kTileGridMax));
  d->tilesWritten = 0;
  if (d->workRowsCount < 10 && d->workCols < 10) return 0;
  DM_RemoveImpulseNoise(d);
  if (d->tileSize < 1) return 0;
  d->tileRows = std::min(d->workRowsCount / d->tileSize, kTileGridMax);
  d->tileCols = std::min(d->workCols / d->tileSize, kTileGridMax);
  // Every stage below and every later reader indexes the tables within this grid.
  d->tilesWritten = d->tileRows * d->tileCols;
  for (int32_t tr = 0; tr < d->tileRows; ++tr)
    for (int32_t tc = 0; tc < d->tileCols; ++tc) DM_TileHistogram(d, tr, tc);
  DM_TileTransitions(d);
  DM_TileScores(d);
  chooseSeeds(d);
  growRegion(d);
  return 0;
}

int32_t DM_TileBinarise(TDM_Decoder* d) {
  const TileTables& t = d->tiles[0];
  const int32_t rows = d->workRowsCount, cols = d->workCols, T = d->tileSize;
  if (rows < 10 || cols < 10 || T < 1) return 0;
  int32_t r0 = d->tileRows, r1 = -1, c0 = d->tileCols, c1 = -1;
  for (int32_t tr = 0; tr < d->tileRows; ++tr)
    for (int32_t tc = 0; tc < d->tileCols; ++tc)
      if (t.visited[tr * d->tileCols + tc]) {
        r0 = std::min(r0, tr);
        r1 = std::max(r1, tr);
        c0 = std::min(c0, tc);
        c1 = std::max(c1, tc);
      }
  if (r1 < 0) return 0;
  uint8_t table[256];
  auto level = [&](const int16_t* v, int32_t tr, int32_t tc) {
    return static_cast<int32_t>(
        v[std::clamp(tr, 0, d->tileRows - 1) * d->tileCols + std::clamp(tc, 0, d->tileCols - 1)]);
  };
  for (int32_t tr = r0; tr <= r1; ++tr)
    for (int32_t tc = c0; tc <= c1; ++tc) {
      const int32_t idx = tr * d->tileCols + tc;
      const int32_t pr0 = T * tr, pc0 = T * tc;
      const int32_t pr1 = rows - T * (tr + 1) <= T ? rows - 1 : T * (tr + 1) - 1;
      const int32_t pc1 = cols - T * (tc + 1) <= T ? cols - 1 : T * (tc + 1) - 1;
      const int32_t last = std::min(pc1, cols - 1);
      if (last < pc0) continue;
      const size_t width = static_cast<size_t>(last - pc0 + 1);
      // A table of one value: the tile's pixels are filled, not looked up.
      int32_t fill = -1;
      // The usual table, computed on the pixels instead of looked up (rampMid >= 0).
      int32_t rampMid = -1, rampWidth = 0;
      if (!t.visited[idx]) {
        fill = 127;
      } else {
        int32_t l = t.light[idx], dk = t.dark[idx];
        if (tr != r0 && tr != r1 && tc != c0 && tc != c1) {
          auto mix = [&](const int16_t* v) {
            return 20 * level(v, tr, tc) +
                   2 * (level(v, tr - 1, tc) + level(v, tr + 1, tc) + level(v, tr, tc - 1) +
                        level(v, tr, tc + 1)) +
                   level(v, tr - 1, tc - 1) + level(v, tr - 1, tc + 1) + level(v, tr + 1, tc - 1) +
                   level(v, tr + 1, tc + 1);
          };
          l = mix(t.light) / 32;
          dk = mix(t.dark) / 32 + 1;
        }
        const int32_t mid = (dk + 1 + l) / 2;
        if (mid < 0) {
          fill = 255;
        } else if (mid > 255) {
          std::fill(table, table + 256, 0);
          table[255] = 255;
        } else {
          const int32_t w = l > mid + 1 ? static_cast<int32_t>((l - mid - 1) * 0.3f) : 0;
          if (w < 256 && width >= 16) {
            rampMid = mid;
            rampWidth = w;
          } else {
            // Black below the middle, white from it, a ramp strictly inside mid +- w.
            std::fill(table, table + mid, 0);
            std::fill(table + mid, table + 256, 255);
            if (w > 0)
              for (int32_t v = std::max(mid - w + 1, 0); v <= std::min(mid + w - 1, 255); ++v)
                table[v] = static_cast<uint8_t>(std::clamp(128 + (v - mid) * (127 / w), 0, 255));
          }
        }
      }
      const RampMap ramp(std::max(rampMid, 0), rampWidth);
      for (int32_t r = pr0; r <= pr1 && r < rows; ++r) {
        uint8_t* row = d->workRows[r] + pc0;
        if (fill >= 0) {
          std::memset(row, fill, width);
          continue;
        }
        if (rampMid >= 0) {
          mapRow(row, width, ramp);
          continue;
        }
        size_t c = 0;
        for (; c + 4 <= width; c += 4) {
          const uint8_t v0 = table[row[c]], v1 = table[row[c + 1]];
          const uint8_t v2 = table[row[c + 2]], v3 = table[row[c + 3]];
          row[c] = v0;
          row[c + 1] = v1;
          row[c + 2] = v2;
          row[c + 3] = v3;
        }
        for (; c < width; ++c) row[c] = table[row[c]];
      }
    }
  return 0;
}

}  // namespace velk::codes::datamatrix
