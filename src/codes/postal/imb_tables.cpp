// The tables of the Intelligent Mail barcode: which character bit each bar's ascender and
// descender carry, the character table built from the 5-of-13 and 2-of-13 codes, and the
// CRC-11 frame check sequence.
#include "codes/postal/imb_tables.h"

#include <array>
#include <bit>
#include <cstddef>

#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

constexpr uint16_t kInvalid = 0xFFFF;
constexpr uint16_t kComplementBit = 0x8000;
constexpr uint32_t kAllBits = 0x1FFF;
constexpr int32_t kFiveOf13 = 1287;
constexpr int32_t kTwoOf13 = 78;

uint32_t mirror13(uint32_t pattern) {
  uint32_t out = 0;
  for (int32_t i = 0; i < 13; ++i)
    if (pattern & (1u << i)) out |= 1u << (12 - i);
  return out;
}

// The patterns of n set bits in the standard's order: from the front each pattern with its
// mirror image after it, the patterns that are their own mirror image from the back.
template <std::size_t kSize>
std::array<uint16_t, kSize> nOf13(int32_t n) {
  std::array<uint16_t, kSize> table{};
  std::size_t low = 0, high = kSize - 1;
  for (uint32_t pattern = 0; pattern < 8192; ++pattern) {
    if (std::popcount(pattern) != n) continue;
    const uint32_t mirror = mirror13(pattern);
    if (mirror < pattern) continue;
    if (mirror == pattern) {
      table[high--] = static_cast<uint16_t>(pattern);
    } else {
      table[low++] = static_cast<uint16_t>(pattern);
      table[low++] = static_cast<uint16_t>(mirror);
    }
  }
  return table;
}

struct CharacterTable {
  uint16_t entries[8192];
  CharacterTable() {
    for (uint16_t& e : entries) e = kInvalid;
    const auto five = nOf13<kFiveOf13>(5);
    const auto two = nOf13<kTwoOf13>(2);
    const auto enter = [&](uint32_t pattern, int32_t value) {
      entries[pattern] = static_cast<uint16_t>(value);
      entries[~pattern & kAllBits] = static_cast<uint16_t>(value | kComplementBit);
    };
    for (int32_t v = 0; v < kFiveOf13; ++v) enter(five[v], v);
    for (int32_t v = 0; v < kTwoOf13; ++v) enter(two[v], kFiveOf13 + v);
  }
};

}  // namespace

// Characters A ... J are 0 ... 9; {descender, ascender} of bars 1, 2, ... five to a row.
const ImbBar kImbBarTable[kImbBars] = {
    {{7, 2}, {4, 3}},  {{1, 10}, {0, 0}},  {{9, 12}, {2, 8}}, {{5, 5}, {6, 11}}, {{8, 9}, {3, 1}},
    {{0, 1}, {5, 12}}, {{2, 5}, {1, 8}},   {{4, 4}, {9, 11}}, {{6, 3}, {8, 10}}, {{3, 9}, {7, 6}},
    {{5, 11}, {1, 4}}, {{8, 5}, {2, 12}},  {{9, 10}, {0, 2}}, {{7, 1}, {6, 7}},  {{3, 6}, {4, 9}},
    {{0, 3}, {8, 6}},  {{6, 4}, {2, 7}},   {{1, 1}, {9, 9}},  {{7, 10}, {5, 2}}, {{4, 0}, {3, 8}},
    {{6, 2}, {0, 4}},  {{8, 11}, {1, 0}},  {{9, 8}, {3, 12}}, {{2, 6}, {7, 7}},  {{5, 1}, {4, 10}},
    {{1, 12}, {6, 9}}, {{7, 3}, {8, 0}},   {{5, 8}, {9, 7}},  {{4, 6}, {2, 10}}, {{3, 4}, {0, 5}},
    {{8, 4}, {5, 7}},  {{7, 11}, {1, 9}},  {{6, 0}, {9, 6}},  {{0, 6}, {4, 8}},  {{2, 1}, {3, 2}},
    {{5, 9}, {8, 12}}, {{4, 11}, {6, 1}},  {{9, 5}, {7, 4}},  {{3, 3}, {1, 2}},  {{0, 7}, {2, 0}},
    {{1, 3}, {4, 1}},  {{6, 10}, {3, 5}},  {{8, 7}, {9, 4}},  {{2, 11}, {5, 6}}, {{0, 8}, {7, 12}},
    {{4, 2}, {8, 1}},  {{5, 10}, {3, 0}},  {{9, 3}, {0, 9}},  {{6, 5}, {2, 4}},  {{7, 8}, {1, 7}},
    {{5, 0}, {4, 5}},  {{2, 3}, {0, 10}},  {{6, 12}, {9, 2}}, {{3, 11}, {1, 6}}, {{8, 8}, {7, 9}},
    {{5, 4}, {0, 11}}, {{1, 5}, {2, 2}},   {{9, 1}, {4, 12}}, {{8, 3}, {6, 6}},  {{7, 0}, {3, 7}},
    {{4, 7}, {7, 5}},  {{0, 12}, {1, 11}}, {{2, 9}, {9, 0}},  {{6, 8}, {5, 3}},  {{3, 10}, {8, 2}},
};

const uint16_t* IMB_CharacterTable() {
  static const CharacterTable table;
  return table.entries;
}

uint32_t IMB_Crc11(const uint8_t value[kImbValueBytes]) {
  constexpr uint32_t kGenerator = 0xF35;
  uint32_t fcs = 0x7FF;
  for (int32_t i = 0; i < kImbValueBytes; ++i) {
    // 102 bits in 13 bytes: the first byte's two leading bits are not part of the value.
    uint32_t data = static_cast<uint32_t>(value[i]) << 3;
    int32_t bit = 0;
    if (i == 0) data <<= 2, bit = 2;
    for (; bit < 8; ++bit, data <<= 1) {
      const bool top = ((fcs ^ data) & 0x400) != 0;
      fcs = ((fcs << 1) ^ (top ? kGenerator : 0)) & 0x7FF;
    }
  }
  return fcs;
}

}  // namespace velk::codes
