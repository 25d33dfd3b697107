#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

#include "linear_widths_fixture.h"

namespace velk::codes {
namespace {

using velk::test::LinearLineSpec;
using velk::test::linearWidths;
using velk::test::loadLinearLine;
using velk::test::WidthStyle;

using LinearDispatch = testing::LinearWidthsTest;

std::vector<float> code39(const std::string& data, float module = 1.0f) {
  WidthStyle style;
  style.pxPerModule = module;
  return linearWidths(BARCODE_CODE39, data, style);
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(LinearDispatch, FewerThanTwoSelectedEdgesTriesNothing) {
  ASSERT_TRUE(load(lineOf(code39("AB"))));
  d->widthCount = 1234;  // untouched when no attempt is made
  for (int32_t count : {0, 1}) {
    d->selectedCount = count;
    EXPECT_EQ(decode(), -1);
    EXPECT_EQ(d->widthCount, 1234);
  }
}

TEST_F(LinearDispatch, ReadsAndPadsTheSymbolsEdgesByItsQuietZones) {
  const std::vector<float> widths = code39("AB", 2.0f);
  ASSERT_TRUE(load(lineOf(widths, 2.0f)));
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(text(), "AB");
  EXPECT_EQ(quietZoneOk, 1);
  EXPECT_EQ(d->summary.status, 0);
  EXPECT_EQ(d->polarity, 1);
  EXPECT_EQ(d->narrowWidth, 2.0f);
  ASSERT_EQ(d->barEdgeCount, static_cast<int32_t>(widths.size()) + 3);
  EXPECT_EQ(d->barEdges[0], 24.0f - 20.0f);  // ten modules, within the 24-sample margin
  EXPECT_EQ(d->barEdges[1], 24.0f);
  const float end = d->barEdges[d->barEdgeCount - 2];
  EXPECT_EQ(d->barEdges[d->barEdgeCount - 1], std::min(end + 20.0f, d->profileLength - 1.0f));
}

TEST_F(LinearDispatch, OfTwoEqualRunsBetweenQuietZonesTheEarlierIsRead) {
  // A lone bar, a quiet zone, AB, a quiet zone, CD: both symbols follow a separator.
  ASSERT_TRUE(load(lineOf(joined({{1.0f, 20.0f}, code39("AB"), {20.0f}, code39("CD")}))));
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(text(), "AB");
  // Without the leading separator the first run has no separator to count and CD wins.
  ASSERT_TRUE(load(lineOf(joined({code39("AB"), {20.0f}, code39("CD")}))));
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(text(), "CD");
}

TEST_F(LinearDispatch, WithNoSurplusAnEvenCountDropsTheLastWidth) {
  ASSERT_TRUE(load(lineOf(joined({code39("AB"), {2.0f, 1.0f}}))));  // a space and a bar more
  EXPECT_EQ(decode(), -1);
  ASSERT_TRUE(load(lineOf(joined({code39("AB"), {2.0f}}))));  // 40 widths
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(d->widthCount, 39);
}

TEST_F(LinearDispatch, AnAddOnGapUsesTheNearFactorOnlyWhereTheAddOnStands) {
  // The gap after the fifth character (width 59) widened to 12 modules.
  std::vector<float> widths = code39("ABCDE");
  widths[59] = 12.0f;
  ASSERT_TRUE(load(lineOf(widths)));
  d->symbologyMask = 0x400 | 0x400000;  // EAN-13 add-on: near factor 17 at widths 52 to 60
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(text(), "ABCDE");
  d->symbologyMask = 0x400 | 0x800000;  // UPC-E add-on: the far factor 10 splits there
  EXPECT_EQ(decode(), -1);
  EXPECT_EQ(d->widthCount, 59);
}

// A narrow bar of the start character whose edges were too weak to be selected; its trailing
// edge must exceed 50 x lineLength to close the gap its leading edge opens.
struct WeakBarCase {
  int32_t trailing;
  int32_t expected;
};

TEST_F(LinearDispatch, AWeakNarrowBarIsFoundByRefinement) {
  for (const WeakBarCase& c : {WeakBarCase{501, 2}, WeakBarCase{500, -1}}) {
    LinearLineSpec line = lineOf(code39("AB"));
    line.weak.push_back({2, 3000, c.trailing});
    ASSERT_TRUE(load(line));
    const int32_t nextBar = d->selectedEdges[2];  // the edge after the hidden bar
    EXPECT_EQ(decode(100000, 10), c.expected) << c.trailing;
    if (c.expected > 0) {
      EXPECT_EQ(text(), "AB");
      EXPECT_EQ(d->selectedEdges[2], 2);
      EXPECT_EQ(d->selectedEdges[3], 3);
    } else {
      // Neither gap could be closed: each weak edge merged into its stronger neighbour.
      EXPECT_EQ(d->edges[nextBar].strength, 20000 + 3000);
      EXPECT_EQ(d->edges[1].strength, 20000 + c.trailing);
      EXPECT_EQ(d->edges[2].inUse, 0);
      EXPECT_EQ(d->reserveCount, 0);
      // The repeat test kept the first attempt's widths: both merges gave the same widths.
      EXPECT_EQ(d->savedWidthCount, d->widthCount);
      EXPECT_EQ(d->widths[1], 4.0f);  // the space, the lost bar and the space as one
    }
  }
}

// Hidden bars at the start, middle and end of a symbol come back one reserve edge at a time,
// after stronger reserve edges outside the window that change nothing, and before a far bar
// that ends the list at the window: the read must be the one of the line that shows them all.
struct HiddenBarsCase {
  const char* name;
  bool windowed;
  std::vector<int> hidden;  // elements, weakest first
};

TEST_F(LinearDispatch, RefinementReadsAsIfTheHiddenBarsWereThere) {
  const std::vector<float> symbol = code39("ABCD", 2.0f);
  const float start = 80.0f;
  float end = start;
  for (float w : symbol) end += w;
  const HiddenBarsCase cases[] = {
      {"one bar", false, {6}},
      {"three bars", false, {0, 40, static_cast<int>(symbol.size()) - 1}},
      {"three bars in a window", true, {0, 40, static_cast<int>(symbol.size()) - 1}},
      {"neighbouring bars in a window", true, {20, 22, 24}},
  };
  for (const HiddenBarsCase& c : cases) {
    LinearLineSpec line = lineOf(joined({symbol, {120.0f, 4.0f}}), 2.0f);
    line.quietBefore = start;
    line.quietBars = {{6.0f, 2.0f, 9000}, {end + 70.0f, 2.0f, 8000}};
    const auto read = [&](const LinearLineSpec& spec) {
      EXPECT_TRUE(load(spec)) << c.name;
      d->regionMode = c.windowed ? 1 : 0;
      d->windowLow = c.windowed ? start - 30.0f : 0.0f;
      d->windowHigh = c.windowed ? end + 40.0f : 16000.0f;
      EXPECT_EQ(decode(100000, 10), 2) << c.name;
      EXPECT_EQ(text(), "ABCD") << c.name;
      return std::vector<float>(d->barEdges, d->barEdges + d->barEdgeCount);
    };
    const std::vector<float> plain = read(line);
    for (size_t i = 0; i < c.hidden.size(); ++i)
      line.weak.push_back({c.hidden[i], 3000 + 100 * static_cast<int32_t>(i),
                           3050 + 100 * static_cast<int32_t>(i)});
    EXPECT_EQ(read(line), plain) << c.name;
    EXPECT_LT(d->reserveCount, 2 * static_cast<int32_t>(c.hidden.size()) + 4) << c.name;
  }
}

TEST_F(LinearDispatch, RefinementStopsAtTheAttemptLimit) {
  // Two selected edges give one attempt and one refinement at most.
  LinearLineSpec line = lineOf({3.0f});
  line.quietBars = {{2.0f, 1.0f, 900}, {60.0f, 1.0f, 800}};
  ASSERT_TRUE(load(line));
  EXPECT_EQ(decode(), -1);
  EXPECT_EQ(d->reserveCount, 3);  // one of the four reserve edges was tried
}

struct QuietCase {
  const char* name;
  float barAt;  // modules before the symbol
  int32_t strength;
  float col;          // first sample's column
  float quietBefore;  // modules
  uint8_t quietZoneOk;
};

TEST_F(LinearDispatch, QuietZoneEdgesAndTheImageBorder) {
  const QuietCase cases[] = {
      {"faint edge inside the zone", 4, 5000, 10, 40, 1},
      {"strong edge inside the zone", 4, 15000, 10, 40, 0},
      {"strong edge beyond the zone", 12, 15000, 10, 40, 1},
      {"short zone at the border", 0, 0, 0, 8, 0},
      {"short zone inside the image", 0, 0, 10, 8, 1},
      {"zone just long enough at the border", 0, 0, 0, 11, 1},
  };
  for (const QuietCase& c : cases) {
    LinearLineSpec line = lineOf(code39("AB", 2.0f), 2.0f);
    line.quietBefore = c.quietBefore * 2;
    line.col = c.col;
    if (c.strength > 0)
      line.quietBars.push_back({line.quietBefore - c.barAt * 2, 2.0f, c.strength});
    ASSERT_TRUE(load(line));
    EXPECT_EQ(decode(10000), 2) << c.name;
    EXPECT_EQ(text(), "AB") << c.name;
    EXPECT_EQ(quietZoneOk, c.quietZoneOk) << c.name;
  }
}

TEST_F(LinearDispatch, TheRightQuietZoneAtTheImageBorder) {
  LinearLineSpec line = lineOf(code39("AB", 2.0f), 2.0f);
  line.quietAfter = 8 * 2;
  ASSERT_TRUE(load(line));
  d->cols = d->sampleCol[d->profileLength - 1] + 1;  // the line ends on the last column
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(quietZoneOk, 0);
  d->cols += 1;
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(quietZoneOk, 1);
}

TEST_F(LinearDispatch, InSweepModeAReadMustWidenTheExtent) {
  d->sweepMode = 1;
  const int32_t fresh[4] = {10000, 0, 10000, 0};
  std::copy(fresh, fresh + 4, d->extentBox);
  LinearLineSpec oblique = lineOf(code39("AB", 2.0f), 2.0f);
  oblique.row = 40;
  oblique.dRow = 0.1f;
  ASSERT_TRUE(load(oblique));
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(d->extentBox[0], 40);
  EXPECT_EQ(decode(), -2);  // the same line again
  LinearLineSpec level = lineOf(code39("AB", 2.0f), 2.0f);
  level.row = 45;  // a later line through the same symbol, inside the known extent
  ASSERT_TRUE(load(level));
  EXPECT_EQ(decode(), -2);
  EXPECT_EQ(text(), "AB");
  level.row = 30;
  ASSERT_TRUE(load(level));
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(d->extentBox[0], 30);
}

TEST_F(LinearDispatch, DataBarBitsAloneReadNothingYetAndDoNotStopCode39) {
  ASSERT_TRUE(load(lineOf(code39("AB"))));
  d->symbologyMask = kLinearDataBarSet;
  EXPECT_EQ(decode(), -1);
  EXPECT_EQ(quality, -1.0f);
  d->symbologyMask = 0x400 | 0x80000;
  EXPECT_EQ(decode(), 2);
  EXPECT_EQ(text(), "AB");
  EXPECT_EQ(d->barEdges[0], 12.0f - 12.0f);  // DataBar's quiet zone of 15 modules, clipped at 0
}

TEST_F(LinearDispatch, APendingCompositeTakesTheScanInTheDataBarStage) {
  ASSERT_TRUE(load(lineOf(code39("AB"))));
  d->symbologyMask = kLinearDataBarSet;
  d->rssState.ccStage = 1;
  EXPECT_EQ(decode(), -1);
  d->symbologyMask |= 0x400;
  EXPECT_EQ(decode(), 2);  // the linear symbols come first
}

TEST(LinearReverseWidths, SwapsARangeEndForEnd) {
  float w[6] = {1, 2, 3, 4, 5, 6};
  L_ReverseWidths(w, 1, 4);
  EXPECT_EQ(std::vector<float>(w, w + 6), (std::vector<float>{1, 5, 4, 3, 2, 6}));
}

TEST(LinearLoader, CountsBeyondCapacityAreRefused) {
  markCodeEngineStarted();
  TL_DecOpt* h = L_CreateDecoder(0, 0);
  LinearLineSpec line;
  line.widths.assign(kLinearMaxSelected, 1.0f);  // one selected edge more than the list holds
  EXPECT_EQ(loadLinearLine(*h->decoder, line), -1);
  line.widths.assign(kLinearMaxSelected - 1, 1.0f);
  EXPECT_EQ(loadLinearLine(*h->decoder, line), kLinearMaxSelected);
  line.widths.assign(20, 1000.0f);  // 20 000 samples
  EXPECT_EQ(loadLinearLine(*h->decoder, line), -1);
  L_DeleteDecoder(h);
}

}  // namespace
}  // namespace velk::codes
