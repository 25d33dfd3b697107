// The reader's 16-byte vector lanes (GCC vector extension: SSE2 on x86-64, portable code
// elsewhere), 16 copies of a byte, and 16 bytes read from anywhere.
#pragma once

#include <cstdint>
#include <cstring>

namespace velk::codes::datamatrix {

using U8x16 = uint8_t __attribute__((vector_size(16)));
using S8x16 = int8_t __attribute__((vector_size(16)));
using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using I32x4 = int32_t __attribute__((vector_size(16)));
using U32x4 = uint32_t __attribute__((vector_size(16)));
using U64x2 = uint64_t __attribute__((vector_size(16)));
using F32x4 = float __attribute__((vector_size(16)));
using F64x2 = double __attribute__((vector_size(16)));

inline U8x16 splat(int32_t v) {
  U8x16 out;
  std::memset(&out, v, sizeof(out));
  return out;
}

[[gnu::always_inline]] inline U8x16 load16(const uint8_t* p) {
  U8x16 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace velk::codes::datamatrix
