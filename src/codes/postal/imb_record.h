// The work record of one Intelligent Mail decode: bar states, the ten 13-bit characters, their
// codewords, the 102-bit data value and the text fields. The linear context holds one, so it is
// declared apart from the decoder's functions.
#pragma once

#include <cstdint>

namespace velk::codes {

inline constexpr int32_t kImbBars = 65;
inline constexpr int32_t kImbCharacters = 10;  // A ... J
inline constexpr int32_t kImbValueBytes = 13;  // base-256 digits, most significant first
inline constexpr int32_t kImbMaxRepairs = 4;

struct IMB_DecodeRecord {
  // Bar states, 0 tracker, 1 ascender, 2 descender, 3 full bar; indices 1 ... 65. Reversed:
  // index 66 - k holds bar k with ascender and descender exchanged.
  uint8_t forward[kImbBars + 1];
  uint8_t reversed[kImbBars + 1];
  uint16_t characters[kImbCharacters];  // A = 0 ... J = 9
  int32_t bitCounts[kImbCharacters];
  int32_t suspects[kImbCharacters];  // characters whose bit count fits no valid character
  int32_t suspectCount;
  int32_t repairLimit;  // 0 ... 4
  uint16_t codewords[kImbCharacters];
  uint8_t complemented[kImbCharacters];
  uint8_t fcsBit10;               // carried by codeword A
  uint8_t upsideDown;             // the characters came from the reversed states
  uint8_t value[kImbValueBytes];  // data value of the last successful conversion
  uint8_t repaired;               // a repair found one data value
  uint8_t repairValue[kImbValueBytes];
  char barcodeId[3];
  char serviceType[4];
  char mailerId[7];
  char serialNumber[10];
  char routingCode[12];  // 0, 5, 9 or 11 digits
};

}  // namespace velk::codes
