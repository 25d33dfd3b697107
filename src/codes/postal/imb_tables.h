// Internal tables of the Intelligent Mail decoder.
#pragma once

#include <cstdint>

#include "codes/postal/imb_record.h"

namespace velk::codes {

// The character bit one half of a bar sets: character 0 ... 9 (A ... J) and bit 0 ... 12.
struct ImbBarBit {
  uint8_t character, bit;
};
struct ImbBar {
  ImbBarBit descender, ascender;
};

// Bars 1 ... 65 at indices 0 ... 64.
extern const ImbBar kImbBarTable[kImbBars];

}  // namespace velk::codes
