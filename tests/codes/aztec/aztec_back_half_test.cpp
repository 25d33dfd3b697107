// The run from the mode message on, on zint symbols painted with their true map: sizes, error
// levels, orientations, damage and the result's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "aztec_symbol_fixture.h"
#include "codes/common/galois.h"
#include "support/rs_encoder.h"

namespace velk::codes::testing {
namespace {

using velk::test::ModuleMatrix;

// A text that needs a few modes, short enough for the smallest symbol.
const std::string kShortText = "Az09";

std::string sizedText(int size) {
  // Enough data to reach the symbol's outer layers, well inside its capacity.
  std::string text;
  const int bits = size <= 4 ? AZ_CompactBits(size) : AZ_FullBits(size - 4);
  const int target = bits * 2 / 5 / 6;
  for (int i = 0; static_cast<int>(text.size()) < target; ++i)
    text += "AZTEC reader 0123456789 -+ "[i % 27];
  return text;
}

// zint's option2: 1-4 compact, 5-36 full-range.
class AztecSizes : public ::testing::TestWithParam<int> {};

TEST_P(AztecSizes, ReadsZintsTextWithTheSymbolsDescription) {
  const int size = GetParam();
  const bool compact = size <= 4;
  const int layers = compact ? size : size - 4;
  const std::string text = sizedText(size);
  const ModuleMatrix matrix = encodeAztec(text, -1, size);
  ASSERT_TRUE(matrix.ok()) << matrix.error;
  AztecInstance reader;
  reader.paint(matrix);
  ASSERT_EQ(reader.decode(), 1);
  const TAZ_Info& result = reader.instance().result;
  EXPECT_EQ(reader.text(), text);
  EXPECT_EQ(result.compact, compact ? 1 : 0);
  EXPECT_EQ(result.layers, layers);
  EXPECT_EQ(result.symbolSize, matrix.rows);
  EXPECT_EQ(result.corrected, 0);
  EXPECT_EQ(reader.instance().info.count, 1);
  EXPECT_EQ(reader.instance().info.error, 0);

  // Bits read are the table's: whole codewords and the leftover pad bits.
  const AztecWork& w = reader.work();
  const int bits = compact ? AZ_CompactBits(layers) : AZ_FullBits(layers);
  EXPECT_EQ(w.layerBits, bits);
  EXPECT_EQ(w.codewordCount, bits / w.codewordBits);
  EXPECT_EQ(w.codewordBits,
            layers <= 2 ? 6 : (layers <= 8 || compact ? 8 : (layers <= 22 ? 10 : 12)));

  // From five layers on, the data map is fitted on module centres found in the painted image,
  // whose rounding puts some module edges half a pixel off the true map.
  const float tolerance = compact || layers < 5 ? 0.5f : 1.0f;
  const int r = matrix.rows / 2;
  const float corners[4][2] = {
      {-1.0f * r, -1.0f * r}, {-1.0f * r, 1.0f * r}, {1.0f * r, 1.0f * r}, {1.0f * r, -1.0f * r}};
  for (int i = 0; i < 4; ++i) {
    float x = 0, y = 0;
    reader.modulePixel(corners[i][0], corners[i][1], x, y);
    EXPECT_NEAR(result.corners[2 * i], y, tolerance) << i;
    EXPECT_NEAR(result.corners[2 * i + 1], x, tolerance) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, AztecSizes, ::testing::Range(1, 37));

TEST(AztecBackHalf, CompactOneLayerHoldsSeventeenWordsAndTwoPadBits) {
  const ModuleMatrix matrix = encodeAztec("AB", -1, 1);
  ASSERT_TRUE(matrix.ok());
  AztecInstance reader;
  reader.paint(matrix);
  ASSERT_EQ(reader.decode(), 1);
  EXPECT_EQ(reader.work().layerBits, 104);
  EXPECT_EQ(reader.work().codewordCount, 17);
  EXPECT_EQ(reader.work().codewordBits, 6);
  EXPECT_EQ(reader.work().codewords[17], 0);  // the pad bits' word, cleared
}

// Layers that read all light (a map run off the image) give zero codewords, which the check
// words accept; no symbol holds them, so they are no read.
TEST(AztecBackHalf, AllLightLayersAreNoRead) {
  for (int size : {1, 4, 7}) {
    ModuleMatrix matrix = encodeAztec(sizedText(size), -1, size);
    ASSERT_TRUE(matrix.ok());
    const int r = matrix.rows / 2, ring = size <= 4 ? 5 : 7;
    for (int v = -r; v <= r; ++v)
      for (int u = -r; u <= r; ++u)
        if (std::max(std::abs(u), std::abs(v)) > ring) matrix.at(r + v, r + u) = 0;
    AztecInstance reader;
    reader.paint(matrix);
    EXPECT_EQ(reader.decode(), -8) << size;
    EXPECT_EQ(reader.text(), "") << size;
  }
}

TEST(AztecBackHalf, EveryErrorCorrectionLevel) {
  for (int ecc = 1; ecc <= 4; ++ecc) {
    for (const std::string& text : {std::string("Level check"), sizedText(12)}) {
      const ModuleMatrix matrix = encodeAztec(text, ecc);
      ASSERT_TRUE(matrix.ok()) << matrix.error;
      AztecInstance reader;
      reader.paint(matrix);
      EXPECT_EQ(reader.decode(), 1) << ecc;
      EXPECT_EQ(reader.text(), text) << ecc;
    }
  }
}

TEST(AztecBackHalf, EightOrientationsGiveOneResult) {
  for (int size : {2, 7}) {  // compact and full-range
    const ModuleMatrix matrix = encodeAztec(sizedText(size), -1, size);
    ASSERT_TRUE(matrix.ok());
    for (int o = 0; o < 8; ++o) {
      AztecInstance reader;
      Placement placement;
      placement.orientation = o;
      placement.angle = 0.3f;
      placement.moduleSize = 4.0f;
      reader.paint(matrix, placement);
      ASSERT_EQ(reader.decode(), 1) << size << " " << o;
      EXPECT_EQ(reader.text(), sizedText(size));
      // The top-left corner is the symbol's own, wherever the orientation put it.
      const int r = matrix.rows / 2;
      float x = 0, y = 0;
      reader.modulePixel(-r, -r, x, y);
      EXPECT_NEAR(reader.instance().result.corners[0], y, 0.5f);
      EXPECT_NEAR(reader.instance().result.corners[1], x, 0.5f);
    }
  }
}

TEST(AztecBackHalf, InvertedSymbolReadsThroughTheCentreColour) {
  const ModuleMatrix matrix = encodeAztec(kShortText);
  AztecInstance reader;
  Placement placement;
  placement.inverted = true;
  reader.paint(matrix, placement);
  ASSERT_EQ(reader.decode(), 1);
  EXPECT_EQ(reader.text(), kShortText);
}

// The outer ring's modules, away from the reference grid lines: every one is a data module.
std::vector<std::pair<int, int>> outerRing(const ModuleMatrix& matrix) {
  const int r = matrix.rows / 2;
  const bool full = isFullRange(matrix);
  std::vector<std::pair<int, int>> modules;
  for (int d = -r; d < r; ++d) {
    for (auto [u, v] : {std::pair{d, -r}, std::pair{r, d}, std::pair{-d, r}, std::pair{-r, -d}})
      if (!full || (u % 16 != 0 && v % 16 != 0)) modules.push_back({u, v});
  }
  return modules;
}

void flip(ModuleMatrix& matrix, int u, int v) {
  const int r = matrix.rows / 2;
  matrix.at(v + r, u + r) ^= 1;
}

TEST(AztecBackHalf, DamagedCodewordsAreCorrectedAndTooManyFail) {
  for (int size : {3, 9}) {
    const std::string text = sizedText(size);
    ModuleMatrix matrix = encodeAztec(text, 2, size);
    ASSERT_TRUE(matrix.ok());
    const auto ring = outerRing(matrix);
    for (size_t i = 0; i < ring.size(); i += ring.size() / 3)
      flip(matrix, ring[i].first, ring[i].second);
    AztecInstance reader;
    reader.paint(matrix);
    ASSERT_EQ(reader.decode(), 1) << size;
    EXPECT_EQ(reader.text(), text);
    EXPECT_GT(reader.instance().result.corrected, 0);

    // Every data module inverted: every codeword damaged.
    ModuleMatrix ruined = matrix;
    const int r = ruined.rows / 2, core = isFullRange(ruined) ? 7 : 5;
    for (int v = -r; v <= r; ++v)
      for (int u = -r; u <= r; ++u)
        if (std::max(std::abs(u), std::abs(v)) > core && (size <= 4 || (u % 16 && v % 16)))
          flip(ruined, u, v);
    reader.paint(ruined);
    EXPECT_EQ(reader.decode(), -8) << size;
    EXPECT_EQ(reader.instance().info.count, 0);
    EXPECT_EQ(reader.instance().info.error, -8);
    EXPECT_EQ(AZ_GetInfo(&reader.instance(), 0), nullptr);
  }
}

// The mode ring in reading order (clockwise from the top-left).
std::vector<std::pair<int, int>> modeRing(bool full) {
  const int d = full ? 7 : 5, half = full ? 5 : 3;
  std::vector<std::pair<int, int>> modules;
  for (int u = -half; u <= half; ++u)
    if (!full || u != 0) modules.push_back({u, -d});
  for (int v = -half; v <= half; ++v)
    if (!full || v != 0) modules.push_back({d, v});
  for (int u = half; u >= -half; --u)
    if (!full || u != 0) modules.push_back({u, d});
  for (int v = half; v >= -half; --v)
    if (!full || v != 0) modules.push_back({-d, v});
  return modules;
}

TEST(AztecBackHalf, ModeRingDamageIsCorrectedAndBeyondGivesMinusSeven) {
  for (int size : {2, 8}) {
    const bool full = size > 4;
    const std::string text = sizedText(size);
    const ModuleMatrix clean = encodeAztec(text, -1, size);
    const auto ring = modeRing(full);
    ASSERT_EQ(ring.size(), full ? 40u : 28u);
    const int correctable = full ? 3 : 2;  // words: half the check words
    ModuleMatrix damaged = clean;
    for (int word = 0; word < correctable; ++word)
      flip(damaged, ring[4 * word * 2].first, ring[4 * word * 2].second);
    AztecInstance reader;
    reader.paint(damaged);
    ASSERT_EQ(reader.decode(), 1) << size;
    EXPECT_EQ(reader.text(), text);

    ModuleMatrix ruined = clean;
    for (size_t i = 0; i < ring.size(); i += 2) flip(ruined, ring[i].first, ring[i].second);
    reader.paint(ruined);
    EXPECT_EQ(reader.decode(), -7) << size;
    EXPECT_EQ(reader.instance().info.error, -7);
    EXPECT_EQ(AZ_GetInfo(&reader.instance(), 0), nullptr);
  }
}

TEST(AztecBackHalf, TopLeftCornerOffTheImageRejectsTheResult) {
  const ModuleMatrix matrix = encodeAztec(kShortText, 4, 2);
  const int r = matrix.rows / 2;
  AztecInstance reader;
  Placement placement;
  placement.moduleSize = 4.0f;
  placement.angle = static_cast<float>(M_PI / 4);  // the top-left corner points straight up
  placement.centreY = 4.0f * r * std::sqrt(2.0f) - 1.0f;
  reader.paint(matrix, placement);
  float x = 0, y = 0;
  reader.modulePixel(-r, -r, x, y);
  ASSERT_LT(y, 0.0f);
  EXPECT_EQ(reader.decode(), 0);
  EXPECT_EQ(reader.instance().info.count, 0);
  EXPECT_EQ(reader.instance().info.error, -1);
  EXPECT_EQ(reader.instance().result.length, 0);
  EXPECT_EQ(AZ_GetInfo(&reader.instance(), 0), nullptr);
}

// Rewrites a compact symbol's mode message with its own check words.
void writeCompactMode(ModuleMatrix& matrix, int layers, int dataCodewords) {
  const GaloisField field(4, 0x13);
  std::vector<int> words{((layers - 1) << 2) | ((dataCodewords - 1) >> 4),
                         (dataCodewords - 1) & 15};
  const std::vector<int> check = velk::test::rsCheckWords(field, words, 5, 1);
  words.insert(words.end(), check.begin(), check.end());
  const auto ring = modeRing(false);
  const int r = matrix.rows / 2;
  for (size_t i = 0; i < ring.size(); ++i)
    matrix.at(ring[i].second + r, ring[i].first + r) = (words[i / 4] >> (3 - i % 4)) & 1;
}

TEST(AztecBackHalf, DataCodewordsWithoutACheckWordGiveMinusEight) {
  ModuleMatrix matrix = encodeAztec("AB", -1, 1);  // 17 codewords
  for (int data : {17, 40}) {
    writeCompactMode(matrix, 1, data);
    AztecInstance reader;
    reader.paint(matrix);
    EXPECT_EQ(reader.decode(), -8) << data;
    EXPECT_EQ(reader.instance().result.dataCodewords, data);
    EXPECT_EQ(reader.instance().info.error, -8);
  }
}

TEST(AztecBackHalf, NoKindReadsNothing) {
  const ModuleMatrix matrix = encodeAztec(kShortText);
  AztecInstance reader;
  reader.paint(matrix);
  reader.work().compactFound = false;
  EXPECT_EQ(reader.decode(), kAztecNoSymbolKind);
  EXPECT_EQ(reader.instance().result.layers, 0);
}

}  // namespace
}  // namespace velk::codes::testing
