/*
 * Checks the PDF417 codeword table from two sides. The first test walks all 32768 entries,
 * rebuilds the 17-module pattern each index stands for and holds it against the entry's cluster
 * and value and against PDF417_CodewordPattern, the lookup in the other direction. The second
 * encodes random text with libzint, cuts the symbols into patterns and looks each of them up, so
 * the table is also held against an independent encoder.
 */
#include <gtest/gtest.h>
#include <zint.h>

#include <random>

#include "codes/gs1/gs1.h"
#include "support/pdf417_rows.h"

using namespace velk::codes;
using namespace velk::test;

namespace {

TEST(CodewordTable, EveryEntryIsAWellFormedPatternOfItsCluster) {
  int valid = 0;
  int perCluster[9] = {};
  for (uint32_t index = 0; index < 32768; ++index) {
    const uint16_t entry = PDF417_CodewordTable[index];
    if (entry == kPDF417NoCodeword) continue;
    ++valid;
    // An entry packs the cluster into its top 3 bits and the value into the low 13: 0x6005 is
    // cluster 3, value 5.
    const int cluster = entry >> 13;
    const int value = entry & 0x1FFF;
    ASSERT_TRUE(cluster == 0 || cluster == 3 || cluster == 6) << index;
    ASSERT_LE(value, 928);
    ++perCluster[cluster];
    // module 1 dark, modules 2..16 from the index, module 17 light
    const uint32_t pattern = 0x10000u | index << 1;
    EXPECT_EQ(PDF417_CodewordPattern(cluster, value), pattern);
    int widths[8] = {};
    int element = 0;
    for (int m = 16; m >= 0; --m) {
      const int dark = static_cast<int>((pattern >> m) & 1);
      if (m < 16 && dark != static_cast<int>((pattern >> (m + 1)) & 1)) ++element;
      ASSERT_LT(element, 8) << index;
      ASSERT_EQ(dark, element % 2 == 0 ? 1 : 0);
      ++widths[element];
    }
    ASSERT_EQ(element, 7) << "four bars and four spaces";
    int sum = 0;
    for (int w : widths) {
      EXPECT_GE(w, 1);
      EXPECT_LE(w, 6);
      sum += w;
    }
    EXPECT_EQ(sum, 17);
    // The eight widths sum to 17 and are at least 1, so the difference is never below 2 - 11 = -9;
    // adding 9 keeps the remainder from going negative.
    EXPECT_EQ((widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9, cluster) << index;
  }
  EXPECT_EQ(valid, 2787);
  EXPECT_EQ(perCluster[0], 929);
  EXPECT_EQ(perCluster[3], 929);
  EXPECT_EQ(perCluster[6], 929);
  EXPECT_EQ(PDF417_CodewordPattern(1, 0), 0u);
  EXPECT_EQ(PDF417_CodewordPattern(0, 929), 0u);
}

// Symbols the table was not learned from (text, numbers, other sizes, compact) cut into patterns
// that are all in the table, with the cluster of their row.
TEST(CodewordTable, FreshLibzintPatternsAreAllFound) {
  std::mt19937 rng(99);
  int patterns = 0;
  for (int s = 0; s < 30; ++s) {
    std::string text;
    const int length = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < length; ++i) text += static_cast<char>(32 + rng() % 95);
    ZintRequest request;
    request.symbology = s % 3 == 2 ? BARCODE_PDF417COMP : BARCODE_PDF417;
    request.data = text;
    request.option1 = static_cast<int>(rng() % 9);
    request.option2 = 1 + static_cast<int>(rng() % 20);
    const ModuleMatrix m = encodeWithZint(request);
    if (!m.ok()) continue;  // too large for the chosen columns
    ASSERT_EQ(static_cast<int>(m.rowHeights.size()), m.rows);
    for (float h : m.rowHeights) EXPECT_FLOAT_EQ(h, 3.0f);  // zint's PDF417 rows: 3 modules
    const Pdf417RowPatterns rows = pdf417RowPatterns(m);
    ASSERT_TRUE(rows.error.empty()) << rows.error;
    EXPECT_EQ(rows.compact, s % 3 == 2);
    for (size_t r = 0; r < rows.rows.size(); ++r)
      for (uint32_t p : rows.rows[r]) {
        // Undoes 0x10000 | index << 1: the shift drops light module 17 and the mask drops dark
        // module 1.
        const uint16_t entry = PDF417_CodewordTable[(p >> 1) & 0x7FFF];
        ASSERT_NE(entry, kPDF417NoCodeword) << "symbol " << s << " row " << r;
        EXPECT_EQ(entry >> 13, static_cast<int>(r % 3) * 3);
        ++patterns;
      }
  }
  EXPECT_GT(patterns, 1000);
}

}  // namespace
