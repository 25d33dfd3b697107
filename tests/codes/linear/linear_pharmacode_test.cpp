#include <gtest/gtest.h>
#include <zint.h>

#include <random>
#include <string>
#include <vector>

#include "linear_width_styles.h"
#include "linear_widths_fixture.h"

namespace velk::codes {
namespace {

using velk::test::LinearLineSpec;
using velk::test::linearWidths;
using velk::test::WidthStyle;

class LinearPharmacode : public testing::LinearWidthsTest {
 protected:
  void SetUp() override {
    LinearWidthsTest::SetUp();
    d->symbologyMask = 0x40000;
    d->direction = 0;
  }
};

// Bars and spaces of narrow (n) and wide (W) bars in modules: narrow bar 1, wide bar 3, space 2.
std::vector<float> pharmaByHand(const std::string& bars, float space = 2.0f) {
  std::vector<float> w;
  for (char b : bars) {
    if (!w.empty()) w.push_back(space);
    w.push_back(b == 'W' ? 3.0f : 1.0f);
  }
  return w;
}

TEST_F(LinearPharmacode, PartValuesAndLimits) {
  const struct {
    const char* bars;
    int32_t expected;
    const char* text;
  } cases[] = {
      {"nnn", 10, "7"},
      {"WWW", 10, "14"},
      {"Wnn", 10, "11"},
      {"nn", -1, ""},
      {"nnnnnnnnnnnnnnnnn", -1, ""},
      {"WWWWWWWWWWWWWWWW", 10, "131070"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(load(lineOf(pharmaByHand(c.bars))));
    ASSERT_EQ(decode(), c.expected) << c.bars;
    if (c.expected > 0) {
      EXPECT_EQ(text(), c.text) << c.bars;
      EXPECT_EQ(quality, 1.0f);
      EXPECT_EQ(checkOk, 1);
    }
  }
  // Spaces varying by more than 2.3 times; spread evenly, as a slant spreads them, so that no
  // two of them stand apart as a narrow and a wide class.
  std::vector<float> w = pharmaByHand("nWnW");
  w[1] = 1.0f;
  w[3] = 1.5f;
  w[5] = 2.4f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
  w[5] = 2.2f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), 10);
  // Spaces of two widths, a narrow and a wide class as in Code 39, within the factor 2.3.
  w = pharmaByHand("nWnWn");
  w[3] = w[5] = 3.4f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
  w[3] = w[5] = 3.0f;  // a spread that is no second class
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), 10);
  // A bar too thin to count would shift every weight: refused.
  w = pharmaByHand("nWnW");
  w[2] = 0.3f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
  // A bar between narrow and wide.
  w = pharmaByHand("nWnW");
  w[2] = 1.9f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
}

// A wide bar exceeds a narrow one by two modules and a narrow bar and a space make three, on
// any print growth; the thin and thick bars of another symbol that pass every ratio of the
// classes are refused when far off that step.
TEST_F(LinearPharmacode, BarsOffTheModuleStepAreRefused) {
  // Measured across an EAN-13 printed 2 px per module with bars 1 px thinner: read as 122.
  ASSERT_TRUE(load(lineOf({9.0f, 4.0f, 10.0f, 4.0f, 10.0f, 5.0f, 2.0f, 4.5f, 11.0f, 5.5f, 8.5f})));
  EXPECT_EQ(decode(), -1);
  for (float growth : {-0.4f, -0.2f, 0.0f, 0.2f, 0.3f}) {  // px a side, modules of 2 px
    std::vector<float> w = pharmaByHand("WWWnWW");
    for (size_t i = 0; i < w.size(); ++i) w[i] = 2.0f * w[i] + (i % 2 == 0 ? 2 : -2) * growth;
    ASSERT_TRUE(load(lineOf(w)));
    ASSERT_EQ(decode(), 10) << growth;
    EXPECT_EQ(text(), "122") << growth;
  }
}

TEST_F(LinearPharmacode, DirectionsOnLinesRunningEveryWay) {
  const std::vector<float> symbol = pharmaByHand("Wnn");  // 11 read left to right, 8 backward
  const struct { float dRow, dCol; } lines[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
  for (const auto& line : lines)
    for (int32_t direction = 0; direction <= 5; ++direction) {
      // The symbol is drawn with its first bar towards the lower column (row); a line running
      // the other way meets the bars in reverse.
      const bool against = line.dRow + line.dCol < 0;
      std::vector<float> widths = symbol;
      if (against) std::reverse(widths.begin(), widths.end());
      LinearLineSpec request = lineOf(widths);
      request.dRow = line.dRow;
      request.dCol = line.dCol;
      request.row = line.dRow < 0 ? 90.0f : 10.0f;
      request.col = line.dCol < 0 ? 90.0f : 10.0f;
      ASSERT_TRUE(load(request));
      d->direction = direction;
      ASSERT_EQ(decode(), 10) << direction;
      const bool horizontal = line.dRow == 0;
      // Whether the option reads the image's increasing axis, its decreasing one, or (its axis
      // across the line) the widths in line order.
      bool backward;
      const int axis = direction % 4 == 0 || direction == 2 ? 0 : 1;  // 0 columns, 1 rows
      const bool decreasing = direction == 2 || direction == 3;
      if ((axis == 0) == horizontal)
        backward = decreasing;
      else
        backward = against;  // nothing moves along the option's axis: line order
      const std::string chosen = backward ? "8" : "11", other = backward ? "11" : "8";
      const std::string what = std::to_string(line.dRow) + "," + std::to_string(line.dCol) +
                               " direction " + std::to_string(direction);
      EXPECT_EQ(text(), direction >= 4 ? chosen + " " + other : chosen) << what;
      EXPECT_EQ(d->reversed, backward != against ? 1 : 0) << what;
    }
}

TEST_F(LinearPharmacode, ZintValuesAndASeededSweep) {
  // 3 and 4 have two bars: three widths are too few to tell a Pharmacode from noise.
  for (const char* value : {"3", "4"}) {
    ASSERT_TRUE(load(lineOf(linearWidths(BARCODE_PHARMA, value))));
    EXPECT_EQ(decode(), -1) << value;
  }
  std::vector<int32_t> values = {7, 11, 14, 131069, 131070};
  std::mt19937 random(18);
  for (int i = 0; i < 40; ++i) values.push_back(7 + static_cast<int32_t>(random() % 131064));
  for (int32_t value : values)
    for (float module : {1.0f, 1.5f, 2.5f, 4.0f})
      for (float growth : {0.0f, 0.15f, -0.15f})
        for (bool reversed : {false, true}) {
          WidthStyle style;
          style.pxPerModule = module;
          style.growth = growth;
          style.reversed = reversed;
          const std::vector<float> widths =
              linearWidths(BARCODE_PHARMA, std::to_string(value), style);
          ASSERT_FALSE(widths.empty()) << value;
          LinearLineSpec request = lineOf(widths, module);
          if (reversed) {  // a line running left meets the bars in reverse
            request.col = 10 + widths.size() * 4 * module + 24 * module;
            request.dCol = -1;
          }
          ASSERT_TRUE(load(request));
          const std::string what = std::to_string(value) + " module " + std::to_string(module) +
                                   " growth " + std::to_string(growth) + (reversed ? " left" : "");
          ASSERT_EQ(decode(), 10) << what;
          EXPECT_EQ(text(), std::to_string(value)) << what;
          EXPECT_EQ(d->reversed, reversed ? 1 : 0) << what;
          EXPECT_EQ(quality, 1.0f);
        }
}

TEST_F(LinearPharmacode, DispatcherSplitsOnlyAtWideSpaces) {
  // Two symbols with a wide space between them: the longer one is read.
  std::vector<float> w = pharmaByHand("nWn");
  w.push_back(20.0f);
  const std::vector<float> longer = pharmaByHand("WnnWn");  // 2*16+8+4+2*2+1 = 49
  w.insert(w.end(), longer.begin(), longer.end());
  ASSERT_TRUE(load(lineOf(w)));
  ASSERT_EQ(decode(), 10);
  EXPECT_EQ(text(), "49");
  EXPECT_EQ(d->readElementCount, 9);

  // A bar twelve times the narrowest never splits: the whole line stays one list.
  w = pharmaByHand("nnnnnnnnn");
  w[4] = 12.0f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
  EXPECT_EQ(d->widthCount, 17);
  d->symbologyMask = 0x400;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
  EXPECT_LT(d->widthCount, 17);  // without the Pharmacode bit that bar separates

  // In sweep mode a 3-bar symbol is not refused for its short list.
  d->symbologyMask = 0x40000;
  d->sweepMode = 1;
  const int32_t fresh[4] = {10000, 0, 10000, 0};
  std::copy(fresh, fresh + 4, d->extentBox);
  ASSERT_TRUE(load(lineOf(pharmaByHand("nnW"), 1.0f)));
  EXPECT_EQ(decode(), 10);
  EXPECT_EQ(text(), "8");
  EXPECT_EQ(decode(), -2);  // the same line adds nothing
}

}  // namespace
}  // namespace velk::codes
