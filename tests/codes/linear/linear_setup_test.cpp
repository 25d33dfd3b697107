/*
 * Checks the state that a decode call leaves in the reader's context: working tables cleared,
 * per-decode fields reset, and the image's rows used either directly or through an inverted copy.
 * The first two tests dirty the fixture's context d, call L_Decode and inspect d afterwards.
 * Instances made by instanceWith decode into the same d, so its row pointers show which pixels the
 * latest call used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codes/linear/linear.h"
#include "codes/linear/linear_context.h"
#include "linear_widths_fixture.h"
#include "support/grey_image.h"

namespace velk::codes {
namespace {

using velk::testing::GreyImage;

// The fixture's context, decoded through the reader calls.
class LinearSetup : public testing::LinearWidthsTest {
 protected:
  TL_DecOpt* instanceWith(int32_t symbology, int32_t option19) {
    // Starting from the creation defaults leaves these two options as the only difference between
    // instances.
    TL_OptMode options = kLinearCreateDefaults;
    options.symbology = symbology;
    options.option19 = option19;
    return L_CreateDecOpt(handle, &options);
  }
};

TEST_F(LinearSetup, ClearsTheVisitedMapForTheImageSizeAndTheWholeEdgeTable) {
  std::memset(d->visitedMap, 0xAB, sizeof d->visitedMap);
  // None of these values equals a cleared one (-1 or 0), so an entry the decode skips fails below.
  for (TL_Edge& e : d->edges) e = TL_Edge{12.5f, 99, 7, 1};
  d->edgeCount = d->selectedCount = d->reserveCount = 55;
  GreyImage image(37, 53);  // 10 map rows of 14 cells
  EXPECT_EQ(L_Decode(handle, image.rows, image.cols, image.table()), 0);
  // The loop runs one row and one column past the 10 x 14 cells in use (37 / 4 and 53 / 4, rounded
  // up). Those extra cells must keep 0xAB, which shows that clearing follows the image size.
  for (int32_t r = 0; r < 11; ++r)
    for (int32_t c = 0; c < 15; ++c) {
      const uint8_t cell = d->visitedMap[r * kLinearMapStride + c];
      EXPECT_EQ(cell, (r < 10 && c < 14) ? 0 : 0xAB) << r << "," << c;
    }
  for (const TL_Edge& e : d->edges) {
    ASSERT_EQ(e.edgePos, -1.0f);
    ASSERT_EQ(e.strength, 0);
    ASSERT_EQ(e.reserveRank, -1);
    ASSERT_EQ(e.inUse, 0);
  }
  EXPECT_EQ(d->edgeCount, 0);
  EXPECT_EQ(d->selectedCount, 0);
  EXPECT_EQ(d->reserveCount, 0);

  GreyImage largest(8000, 8000);  // reaches the map's last row and cell
  // Set by hand so that a zero afterwards can come only from the second decode.
  d->visitedMap[sizeof d->visitedMap - 1] = 1;
  EXPECT_EQ(L_Decode(handle, largest.rows, largest.cols, largest.table()), 0);
  EXPECT_EQ(d->visitedMap[sizeof d->visitedMap - 1], 0);
}

TEST_F(LinearSetup, ResetsThePerDecodeWords) {
  d->regionMode = 3;
  d->rssState.ccStage = 2;
  d->sweepMode = 1;
  // A low limit above the high one, so both must be rewritten to give 0 to 16000.
  d->windowLow = 77.0f;
  d->windowHigh = 5.0f;
  d->readFirstElement = 4;
  GreyImage image(8, 8);
  L_Decode(handle, image.rows, image.cols, image.table());
  EXPECT_EQ(d->regionMode, 0);
  EXPECT_EQ(d->rssState.ccStage, 0);
  EXPECT_EQ(d->sweepMode, 0);
  EXPECT_EQ(d->windowLow, 0.0f);
  EXPECT_EQ(d->windowHigh, 16000.0f);
  EXPECT_EQ(d->readFirstElement, -1);
  EXPECT_EQ(d->intelligentMailParam, 1);
  EXPECT_EQ(L_GetImageInfo(handle)->status, 1);
}

TEST_F(LinearSetup, FourStateInvertedModeReadsAnInvertedCopy) {
  TL_DecOpt* inverted = instanceWith(17, 2);
  GreyImage image(21, 34);
  const std::vector<uint8_t> before = image.pixels;
  L_Decode(inverted, image.rows, image.cols, image.table());
  EXPECT_EQ(image.pixels, before);
  ASSERT_NE(d->rowPointers, const_cast<const uint8_t* const*>(image.table()));
  for (int32_t r = 0; r < image.rows; ++r)
    for (int32_t c = 0; c < image.cols; ++c)
      ASSERT_EQ(d->rowPointers[r][c], 255 - image.rowPointers[r][c]) << r << "," << c;

  // The copy grows for a larger image, and every decode inverts from the caller's pixels again.
  GreyImage larger(60, 70);
  L_Decode(inverted, larger.rows, larger.cols, larger.table());
  EXPECT_EQ(d->rowPointers[59][69], 255 - larger.rowPointers[59][69]);
  // Back to the smaller image: pixels left from the larger one would show here.
  L_Decode(inverted, image.rows, image.cols, image.table());
  EXPECT_EQ(d->rowPointers[3][4], 255 - image.rowPointers[3][4]);
  EXPECT_EQ(image.pixels, before);
}

TEST_F(LinearSetup, OnlyTheFourStateCodeWithOption19TwoInverts) {
  GreyImage image(10, 12);
  // The first pair has the right symbology with another option value, the rest have option 2 with
  // other symbologies; neither condition alone may cause a copy.
  for (auto [symbology, option19] : {std::pair{17, 1}, {16, 2}, {-1, 2}, {9, 2}}) {
    TL_DecOpt* instance = instanceWith(symbology, option19);
    L_Decode(instance, image.rows, image.cols, image.table());
    EXPECT_EQ(d->rowPointers, const_cast<const uint8_t* const*>(image.table())) << symbology;
  }
}

}  // namespace
}  // namespace velk::codes
