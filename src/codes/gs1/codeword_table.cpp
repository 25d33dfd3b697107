/*
 * Translates PDF417 codewords both ways: 15 inner modules to cluster and value through a table,
 * and cluster and value to the full 17-module pattern.
 */
#include "codes/gs1/gs1.h"

namespace velk::codes {

namespace {

// The 15 inner modules (2..16) of every codeword pattern, by cluster index 0..2 and value.
#include "codes/gs1/codeword_patterns.inc"

constexpr std::array<uint16_t, 32768> makeTable() {
  std::array<uint16_t, 32768> table{};
  for (auto& entry : table) entry = kPDF417NoCodeword;
  // The cluster number sits from bit 13 up, the value below it: cluster 3, value 5 gives 3 << 13 |
  // 5 = 24581.
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 929; ++v)
      table[kClusterPatterns[k][v]] = static_cast<uint16_t>((k * 3) << 13 | v);
  return table;
}

}  // namespace

const std::array<uint16_t, 32768> PDF417_CodewordTable = makeTable();

uint32_t PDF417_CodewordPattern(int cluster, int value) {
  if ((cluster != 0 && cluster != 3 && cluster != 6) || value < 0 || value > 928) return 0;
  // Bit 16 is set in every valid pattern, so 0 can only mean a bad argument.
  return 0x10000u | static_cast<uint32_t>(kClusterPatterns[cluster / 3][value]) << 1;
}

}  // namespace velk::codes
