// Bounded appends into the codeword layer's byte data and compressed-data text.
#pragma once

#include "codes/gs1/gs1.h"

namespace velk::codes {

// data keeps its NUL inside the array: a byte that would reach the last slot is dropped.
inline void appendDataByte(TPDF417_CodewordData* d, int value) {
  if (d->dataLength < 0 || d->dataLength >= kPDF417DataSize - 1) return;
  d->data[d->dataLength++] = static_cast<uint8_t>(value);
}

inline bool validCount(const TPDF417_CodewordData* d, int32_t count) {
  return d != nullptr && count >= 0 && count <= kPDF417MaxDataCodewords;
}

}  // namespace velk::codes
