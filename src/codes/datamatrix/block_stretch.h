// The deep scan's stretch of a block's pixels between the block's grey levels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codes/datamatrix/vector_lanes.h"

namespace velk::codes::datamatrix {

// Pixels stretched between a block's levels: ((2 v - mx - mn) * 255 / range + 255) / 2, clamped
// to 0..255. Four at a time the quotient is taken in float: numerator (at most 130050) and range
// (4..255) are exact, and the rounding error of a quotient below 32513 stays under 0.002, less
// than 1 / range, the least distance of an inexact quotient to an integer, so truncating it
// gives the integer division.
inline void stretchBetween(uint8_t* row, int32_t count, int32_t mn, int32_t mx) {
  const int32_t sum = mx + mn, range = std::max(mx - mn, 4);
  const F32x4 divisor = F32x4{} + static_cast<float>(range);
  const U8x16 zero = {};
  int32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    uint32_t word;
    std::memcpy(&word, row + x, sizeof(word));
    // Bytes widened to 32-bit lanes by interleaving with zeros.
    const U8x16 bytes = reinterpret_cast<U8x16>(U32x4{word, 0, 0, 0});
    const U16x8 halves = reinterpret_cast<U16x8>(__builtin_shuffle(
        bytes, zero, U8x16{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23}));
    const I32x4 v = reinterpret_cast<I32x4>(
        __builtin_shuffle(halves, U16x8{}, U16x8{0, 8, 1, 9, 2, 10, 3, 11}));
    const I32x4 q = __builtin_convertvector(
        __builtin_convertvector((2 * v - sum) * 255, F32x4) / divisor, I32x4);
    I32x4 out = (q + 255) / 2;
    out = out < 0 ? 0 : out;
    out = out > 255 ? 255 : out;
    // Each lane is one byte now: gather the four into the low word by byte shifts.
    U8x16 packed = reinterpret_cast<U8x16>(out);
    packed |= __builtin_shuffle(packed, zero,
                                U8x16{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16});
    packed |= __builtin_shuffle(packed, zero,
                                U8x16{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16, 16, 16, 16});
    word = reinterpret_cast<U32x4>(packed)[0];
    std::memcpy(row + x, &word, sizeof(word));
  }
  for (; x < count; ++x)
    row[x] = static_cast<uint8_t>(std::clamp(((2 * row[x] - sum) * 255 / range + 255) / 2, 0, 255));
}

}  // namespace velk::codes::datamatrix
