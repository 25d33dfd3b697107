/*
 * Checks which symbol sizes are accepted and how codewords are read out of a module grid, on
 * symbols encoded by zint and on random grids. DM_SetupSymbol prepares a SymbolWork for one grid
 * and size, then DM_ReadCodewords fills in its codewords and logs the row and column behind each
 * bit. The tests use that log to prove that no module is read twice. Setup has to come before each
 * full read, because a read leaves its marks in the work.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "backend_fixture.h"
#include "codes/datamatrix/symbol.h"

using namespace velk::codes::datamatrix;
using namespace velk::test;

namespace {

// The list holds rows before columns, so a turned size such as 18 x 8 must be refused, as must
// zero and negative sizes.
TEST(SymbolSize, AcceptsExactlyTheEcc200Sizes) {
  const std::set<std::pair<int, int>> sizes = {
      {10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 18},   {20, 20},   {22, 22},   {24, 24},
      {26, 26}, {32, 32}, {36, 36}, {40, 40}, {44, 44},   {48, 48},   {52, 52},   {64, 64},
      {72, 72}, {80, 80}, {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
      {8, 18},  {8, 32},  {12, 26}, {12, 36}, {16, 36},   {16, 48}};
  for (int r = -2; r <= 150; ++r)
    for (int c = -2; c <= 150; ++c)
      ASSERT_EQ(DM_IsValidSize(r, c), sizes.count({r, c}) == 1) << r << "x" << c;
}

TEST(SymbolSize, UnknownSizeLeavesNoDataCodewords) {
  auto work = std::make_unique<SymbolWork>();
  std::vector<uint8_t> modules(kModuleStride * kModuleStride, 1);
  // Setup returns true even for a size that is not in the list. The refusal shows only in the zero
  // totals and in the negative result of DM_DecodeBlocks.
  EXPECT_TRUE(DM_SetupSymbol(*work, modules.data(), 12, 24));
  EXPECT_EQ(work->totalData, 0);
  DM_ReadCodewords(*work);
  EXPECT_EQ(work->codewordsRead, 0);
  EXPECT_LT(DM_DecodeBlocks(*work), 0);
}

// The mapping is what remains of the symbol without finder and alignment lines. For 32 x 32 that
// is 28 x 28, or 784 modules, giving 98 codewords, of which 62 are data and 36 error correction.
struct SizeCase {
  int zintSize;
  int rows, cols, mappingRows, mappingCols, codewords, data;
};

class PlacementBySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PlacementBySize, MappingAndCodewordCount) {
  const auto& p = GetParam();
  const ModuleMatrix m = encodeDataMatrix("1", p.zintSize);
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(m.rows, p.rows);
  ASSERT_EQ(m.cols, p.cols);
  auto work = readCodewords(m);
  EXPECT_EQ(work->mappingRows, p.mappingRows);
  EXPECT_EQ(work->mappingCols, p.mappingCols);
  EXPECT_EQ(work->codewordsRead, p.codewords);
  EXPECT_EQ(work->totalData, p.data);
  // Every data module is read exactly once, except the fixed corner of some sizes.
  std::set<std::pair<int, int>> seen;
  // The log has 16 entries per codeword, a row and a column for each of its eight bits. An insert
  // that fails means a module was read twice.
  for (int k = 0; k < work->codewordsRead; ++k)
    for (int bit = 0; bit < 8; ++bit)
      EXPECT_TRUE(
          seen.insert({work->moduleLog[k * 16 + 2 * bit], work->moduleLog[k * 16 + 2 * bit + 1]})
              .second);
  // 10 x 10 leaves 8 * 8 - 8 * 8 = 0 modules, 12 x 12 leaves 10 * 10 - 8 * 12 = 4.
  const int unread = p.mappingRows * p.mappingCols - 8 * p.codewords;
  EXPECT_TRUE(unread == 0 || unread == 4) << unread;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PlacementBySize,
    ::testing::Values(SizeCase{1, 10, 10, 8, 8, 8, 3}, SizeCase{2, 12, 12, 10, 10, 12, 5},
                      SizeCase{3, 14, 14, 12, 12, 18, 8}, SizeCase{4, 16, 16, 14, 14, 24, 12},
                      SizeCase{10, 32, 32, 28, 28, 98, 62}, SizeCase{15, 52, 52, 48, 48, 288, 204},
                      SizeCase{22, 120, 120, 108, 108, 1458, 1050},
                      SizeCase{24, 144, 144, 132, 132, 2178, 1558},
                      SizeCase{25, 8, 18, 6, 16, 12, 5}, SizeCase{26, 8, 32, 6, 28, 21, 10},
                      SizeCase{30, 16, 48, 14, 44, 77, 49}));

// Shapes away from the top and left edges take a shorter path than those that wrap: in every
// size each codeword bit is the colour of the module its log names, and the logs cover the data
// modules once, but for the fixed corner of some sizes.
TEST(Placement, EveryBitIsTheModuleItsLogNames) {
  // The fixed seed makes a failure repeat with the same grids.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> colour(0, 3);
  // Columns start at the row count because no valid size is taller than wide.
  for (int rows = 8; rows <= 144; ++rows)
    for (int cols = rows; cols <= 144; ++cols) {
      if (!DM_IsValidSize(rows, cols)) continue;
      std::vector<uint8_t> modules(kModuleStride * kModuleStride);
      // About a quarter of the modules are 0, the rest 63, 127, 191 or 255. The mix shows that a
      // bit depends on zero or not zero, not on one particular value.
      for (uint8_t& m : modules)
        m = static_cast<uint8_t>(colour(rng) == 0 ? 0 : 64 * colour(rng) + 63);
      auto work = std::make_unique<SymbolWork>();
      DM_SetupSymbol(*work, modules.data(), rows, cols);
      DM_ReadCodewords(*work);
      std::set<std::pair<int, int>> seen;
      for (int k = 0; k < work->codewordsRead; ++k)
        for (int bit = 0; bit < 8; ++bit) {
          const int r = work->moduleLog[k * 16 + 2 * bit],
                    c = work->moduleLog[k * 16 + 2 * bit + 1];
          ASSERT_TRUE(seen.insert({r, c}).second) << rows << "x" << cols << " codeword " << k;
          // Bit 0 of the log is the highest bit of the codeword. The logged position counts in the
          // whole symbol, finder lines included, so it indexes the grid directly.
          ASSERT_EQ((work->codewords[k] >> (7 - bit)) & 1,
                    modules[r * kModuleStride + c] != 0 ? 1 : 0)
              << rows << "x" << cols << " codeword " << k << " bit " << bit;
        }
      const int unread = work->mappingRows * work->mappingCols - static_cast<int>(seen.size());
      EXPECT_TRUE(unread == 0 || unread == 4) << rows << "x" << cols;
    }
}

TEST(Placement, ThirtyTwoRemovesTheFinderAndAlignmentLines) {
  const ModuleMatrix m = encodeDataMatrix("1", 10);
  auto work = readCodewords(m);
  std::set<int> rows(work->rowMap, work->rowMap + work->mappingRows);
  std::set<int> cols(work->colMap, work->colMap + work->mappingCols);
  // The symbol is two regions of 16 lines each way, and each region loses its first and last line:
  // 0 and 15, then 16 and 31.
  for (int removed : {0, 15, 16, 31}) {
    EXPECT_EQ(rows.count(removed), 0u) << removed;
    EXPECT_EQ(cols.count(removed), 0u) << removed;
  }
  // A set drops repeats, so 28 entries also mean that no row is mapped twice.
  EXPECT_EQ(rows.size(), 28u);
}

TEST(Placement, IsoExampleTenByTen) {
  // "123456": data 142 164 186, error correction 114 25 5 88 102.
  const ModuleMatrix m = encodeDataMatrix("123456", 1);
  ASSERT_TRUE(m.ok());
  // Digit pairs are encoded as their value plus 130: 12 gives 142, 34 gives 164 and 56 gives 186.
  EXPECT_EQ(streamOf(m), (std::vector<uint8_t>{142, 164, 186, 114, 25, 5, 88, 102}));
  const BackendResult r = decodeMatrix(m);
  EXPECT_EQ(r.corrected, 0);
  EXPECT_FLOAT_EQ(r.work->unusedErrorCorrection, 1.0f);
  EXPECT_EQ(r.output, "]d1123456");
}

// Modules taken by the first read stay marked, so the ordinary shapes yield nothing the second
// time. A corner shape is read regardless of the marks, which leaves one codeword in the sizes
// that have one and none in 10 x 10.
TEST(Placement, SecondReadWithoutSetupOnlyFindsTheCornerShapes) {
  struct Case {
    int zintSize;
    int corners;
  } cases[] = {{1, 0}, {3, 1}, {4, 1}, {25, 1}, {26, 1}, {24, 1}};
  for (const auto& c : cases) {
    const ModuleMatrix m = encodeDataMatrix("1", c.zintSize);
    auto work = readCodewords(m);
    DM_ReadCodewords(*work);
    EXPECT_EQ(work->codewordsRead, c.corners) << c.zintSize;
  }
}

}  // namespace
