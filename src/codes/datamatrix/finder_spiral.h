// The finder's spiral over the cell map: which cells its two sweeps try, in which order, and
// with which seed mask.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "codes/datamatrix/image_stages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::codes::datamatrix {

namespace spiral_detail {

// One bit per byte lane of a comparison result (lanes 0 or 255), lane 0 in bit 0.
inline uint32_t laneBits(U8x16 test) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(test)));
#else
  uint32_t bits = 0;
  for (int k = 0; k < 16; ++k) bits |= static_cast<uint32_t>(test[k] >> 7) << k;
  return bits;
#endif
}

// The sides of a ring: n cells from `cells` on, tryAt(i, mask) trying cell i. Each side is
// read in blocks; after a try the block is read again from the next cell, as the try may
// have changed the map. The second sweep's parity of the live cells visited is in odd.

// A row, 16 cells at a time (those from n on are read, not visited).
template <bool second, class Try>
[[gnu::always_inline]] inline bool visitRow(const uint8_t* cells, int32_t n, Try tryAt,
                                            uint8_t first, uint8_t next, uint32_t& odd) {
  for (int32_t i = 0; i < n;) {
    const uint32_t inside = n - i >= 16 ? 0xffffu : (1u << (n - i)) - 1;
    const U8x16 v = load16(cells + i);
    uint32_t hits, parity = 0;
    if constexpr (second) {
      // Bit k: the live cells visited up to cell k, k included, are odd in number.
      parity = laneBits(v != 0) & inside;
      parity ^= parity << 1;
      parity ^= parity << 2;
      parity ^= parity << 4;
      parity ^= parity << 8;
      parity ^= 0u - odd;
      hits = (laneBits((v & splat(first)) != 0) & parity) |
             (laneBits((v & splat(next)) != 0) & ~parity);
    } else {
      hits = laneBits((v & splat(4)) != 0);
    }
    hits &= inside;
    if (hits == 0) {
      if constexpr (second) odd = (parity >> 15) & 1;
      i += 16;
      continue;
    }
    const int32_t k = std::countr_zero(hits);
    if constexpr (second) odd = (parity >> k) & 1;
    if (!tryAt(i + k, second ? (odd ? first : next) : 4)) return false;
    i += k + 1;
  }
  return true;
}

// A column, `stride` apart: 8 cells at a time gathered into the bytes of one word, cell k in
// byte k.
template <bool second, class Try>
[[gnu::always_inline]] inline bool visitColumn(const uint8_t* cells, ptrdiff_t stride, int32_t n,
                                               Try tryAt, uint8_t first, uint8_t next,
                                               uint32_t& odd) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kLow = 0x7f7f7f7f7f7f7f7fu;
  for (int32_t i = 0; i < n;) {
    const uint8_t* const p = cells + i * stride;
    uint64_t w = 0;
    if (n - i >= 8) {
#pragma GCC unroll 8
      for (int32_t k = 0; k < 8; ++k) w |= uint64_t{p[k * stride]} << (8 * k);
    } else {
      for (int32_t k = 0; k < n - i; ++k) w |= uint64_t{p[k * stride]} << (8 * k);
    }
    uint64_t masks = 4 * kOnes, parity = 0;
    if constexpr (second) {
      // Byte k: 1 when the live cells visited up to cell k, k included, are odd in number (a
      // byte's low 7 bits plus 127 carry into its high bit when any is set).
      parity = ((((w & kLow) + kLow) | w) & ~kLow) >> 7;
      parity ^= parity << 8;
      parity ^= parity << 16;
      parity ^= parity << 32;
      parity ^= kOnes & (0u - uint64_t{odd});
      masks = next * kOnes ^ parity * (first ^ next);
    }
    const uint64_t hits = w & masks;
    if (hits == 0) {
      if constexpr (second) odd = static_cast<uint32_t>(parity >> 56);
      i += 8;
      continue;
    }
    const int32_t k = std::countr_zero(hits) >> 3;
    if constexpr (second) odd = static_cast<uint32_t>(parity >> (8 * k)) & 1;
    if (!tryAt(i + k, static_cast<uint8_t>(masks >> (8 * k)))) return false;
    i += k + 1;
  }
  return true;
}

}  // namespace spiral_detail

// Both sweeps of the spiral over rows row0 .. row1 - 1 and columns col0 .. col1 - 1 of the map,
// rings from the centre outwards, each ring its bottom row, top row, right column and left
// column; tryCell(r, c, mask) tries a seed cell, and false from it ends the scan (spiralSweeps
// then answers false). The first sweep tries the cells with the mixed seed bit (4). The second
// tries each live (non-zero) cell with the next mask of the seed table, seedTable[4] first;
// the table must alternate between two masks from there (first = seedTable[4], next =
// seedTable[first], seedTable[next] = first), so the mask at a live cell is first or next by
// the parity of the live cells visited before. Tries may change cells. The map's rows lie one
// after another, `stride` apart, and 16 bytes from any cell of those rows can be read.
template <class Try>
bool spiralSweeps(uint8_t* map, ptrdiff_t stride, int32_t row0, int32_t row1, int32_t col0,
                  int32_t col1, const uint8_t (&seedTable)[8], Try tryCell) {
  using spiral_detail::visitColumn;
  using spiral_detail::visitRow;
  const uint8_t first = seedTable[4], next = seedTable[first & 7];
  const int32_t cr = (row0 + row1) / 2, cc = (col0 + col1) / 2;
  const int32_t rings = std::max((row1 - row0) / 2, (col1 - col0) / 2);
  uint32_t odd = 0;
  auto sweep = [&]<bool second>() {
    int32_t top = cr, bottom = cr, left = cc, right = cc;
    auto row = [&](int32_t r) {
      return visitRow<second>(
          map + r * stride + left, right - left + 1,
          [&](int32_t i, uint8_t mask) { return tryCell(r, left + i, mask); }, first, next, odd);
    };
    auto column = [&](int32_t c) {
      return visitColumn<second>(
          map + top * stride + c, stride, bottom - top + 1,
          [&](int32_t i, uint8_t mask) { return tryCell(top + i, c, mask); }, first, next, odd);
    };
    for (int32_t ring = 0; ring < rings; ++ring) {
      const bool t = top > row0, b = (bottom < row1 - 1), l = (left > col0), rt = right < col1 - 1;
      if (t) --top;
      if (b) ++bottom;
      if (l) --left;
      if (rt) ++right;
      if (!rt && !t && !b && !l) break;
      if (!row(bottom) || !row(top) || !column(right) || !column(left)) return false;
    }
    return true;
  };
  return sweep.template operator()<false>() && sweep.template operator()<true>();
}

}  // namespace velk::codes::datamatrix
