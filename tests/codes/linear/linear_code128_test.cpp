#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "linear_width_styles.h"
#include "linear_widths_fixture.h"

namespace velk::codes {
namespace {

using testing::allStyles;
using testing::Style;
using testing::widthsOf;
using velk::test::linearWidths;
using velk::test::styledWidths;
using velk::test::WidthStyle;

constexpr uint32_t kDefaultMask = 0x1C0FE00;

class LinearCode128 : public testing::LinearWidthsTest {
 protected:
  void SetUp() override {
    LinearWidthsTest::SetUp();
    d->symbologyMask = kDefaultMask;
  }
  std::string ident(int32_t result) const { return testing::identOf(*d, result); }
};

// Texts that make zint use sets A, B and C, shifts between A and B, FNC4 for Latin-1, and
// lengths from 1 to 40 characters.
std::vector<std::string> code128Texts() {
  std::vector<std::string> texts = {"1234",
                                    "A",
                                    "Hello, World!",
                                    "\x01\x02"
                                    "A\x03",
                                    "a\x01"
                                    "b\x02"
                                    "c",
                                    "ABC\x09"
                                    "def\x0A"
                                    "GHI",
                                    "123456789012abc",
                                    "ab12345678cd",
                                    "\x7F"
                                    "DEL",
                                    "Gr\xFC\xDF"
                                    "e \xE9t\xE9",
                                    "\xC0\xC1\xC2\xC3\xC4\xC5",
                                    "x\xA0y",
                                    "{|}~`_^]\\[@"};
  for (int length : {2, 7, 19, 33, 40}) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(33 + (i * 37 + length) % 94);
    texts.push_back(s);
  }
  return texts;
}

TEST_F(LinearCode128, ZintSymbolsInEveryStyle) {
  int reads = 0;
  for (const std::string& data : code128Texts())
    for (const Style& s : allStyles()) {
      const std::vector<float> widths = widthsOf(BARCODE_CODE128, data, s);
      ASSERT_FALSE(widths.empty()) << data;
      if (widths.size() + 1 > kLinearMaxSelected) continue;  // beyond what a line's list holds
      ASSERT_TRUE(load(lineOf(widths, s.module))) << data;
      const std::string what = "'" + data + "' module " + std::to_string(s.module) + " growth " +
                               std::to_string(s.growth) + (s.reversed ? " reversed" : "");
      ASSERT_EQ(decode(), 1) << what;
      EXPECT_EQ(text(), data) << what;
      EXPECT_EQ(ident(1), "]C0");
      EXPECT_EQ(d->reversed, s.reversed ? 1 : 0) << what;
      EXPECT_EQ(checkOk, 1) << what;
      EXPECT_EQ(quietZoneOk, 1) << what;
      EXPECT_EQ(d->readElementCount, static_cast<int32_t>(widths.size())) << what;
      if (s.growth == 0.0f) {
        EXPECT_NEAR(quality, 1.0f, 0.02f) << what;
      }
      EXPECT_GT(quality, 0.5f) << what;
      ++reads;
    }
  EXPECT_EQ(reads, static_cast<int>(code128Texts().size()) * 24);
}

TEST_F(LinearCode128, Gs1128) {
  for (const Style& s : {Style{2.0f, 0, false}, Style{1.5f, 0.15f, true}}) {
    ASSERT_TRUE(
        load(lineOf(widthsOf(BARCODE_GS1_128, "[10]AB12[21]X9[01]09501101530003", s), s.module)));
    ASSERT_EQ(decode(), 257);
    EXPECT_EQ(text(),
              "10AB12\x1D"
              "21X9\x1D"
              "0109501101530003");
    EXPECT_EQ(ident(257), "]C1");
    EXPECT_EQ(checkOk, 1);
  }
}

// Element modules of the few patterns the hand-made symbols use.
std::vector<int> modulesOf(const std::vector<const char*>& patterns) {
  std::vector<int> m;
  for (const char* p : patterns)
    for (; *p; ++p) m.push_back(*p - '0');
  return m;
}

constexpr const char* kStartA = "211412";
constexpr const char* kShift = "411311";    // 98
constexpr const char* kLetterA = "111323";  // 33: "A" in sets A and B
constexpr const char* kValue65 = "121124";  // 65: "a" in set B
constexpr const char* kCheck41 = "231311";  // 41
constexpr const char* kStop = "2331112";

TEST_F(LinearCode128, HandMadeShiftSymbolAndItsDecodability) {
  // Start A, "A", SHIFT, 65 read in set B, "A" in set A again; check
  // (103 + 1*33 + 2*98 + 3*65 + 4*33) mod 103 = 41.
  std::vector<int> modules =
      modulesOf({kStartA, kLetterA, kShift, kValue65, kLetterA, kCheck41, kStop});
  WidthStyle style;
  style.pxPerModule = 4.0f;
  std::vector<float> widths = styledWidths(modules, style);
  ASSERT_TRUE(load(lineOf(widths, 4.0f)));
  ASSERT_EQ(decode(), 1);
  EXPECT_EQ(text(), "AaA");
  EXPECT_EQ(checkOk, 1);
  EXPECT_NEAR(quality, 1.0f, 1e-4f);
  // The edge between the second and third element of the first "A" moved by 0.2 modules: two
  // sums sit 0.3 modules from a class bound, 0.6 in half modules.
  widths[7] += 0.8f;
  widths[8] -= 0.8f;
  ASSERT_TRUE(load(lineOf(widths, 4.0f)));
  ASSERT_EQ(decode(), 1);
  EXPECT_EQ(text(), "AaA");
  EXPECT_NEAR(quality, 0.6f, 1e-3f);
}

TEST_F(LinearCode128, StartSumsOnTheirClassBounds) {
  // Start B, "AA", check (104 + 33 + 2 * 33) mod 103 = 100, stop; one pixel a module.
  std::vector<float> w;
  for (int m : modulesOf({"211214", kLetterA, kLetterA, "114131", kStop}))
    w.push_back(static_cast<float>(m));
  // The start's first sum on the lower bound of its class (2.5 for 3) alone is accepted.
  w[1] = 0.5f, w[5] = 4.5f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), 1);
  EXPECT_EQ(text(), "AA");
  // Together with its third sum on the upper bound (3.5 for 3) it is not.
  w[3] = 2.5f, w[4] = 0.5f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
}

TEST_F(LinearCode128, SwappedCharactersBreakTheCheck) {
  for (bool reversed : {false, true}) {
    std::vector<float> w = widthsOf(BARCODE_CODE128, "ABCD", {2.0f, 0, false});
    std::swap_ranges(w.begin() + 12, w.begin() + 18, w.begin() + 18);
    if (reversed) std::reverse(w.begin(), w.end());
    ASSERT_TRUE(load(lineOf(w, 2.0f)));
    ASSERT_EQ(decode(), 1);
    EXPECT_EQ(text(), "ACBD");
    EXPECT_EQ(checkOk, 0);
  }
}

TEST_F(LinearCode128, WidthCountsTheDecoderTakes) {
  const std::vector<float> symbol = widthsOf(BARCODE_CODE128, "AB", {1.0f, 0, false});
  ASSERT_EQ(symbol.size(), 31u);
  std::copy(symbol.begin(), symbol.end(), d->widths);
  float q;
  uint8_t ok;
  d->widthCount = 31;
  EXPECT_EQ(L_DecodeCode128(d, 0, &q, &ok), 1);
  // Five surplus widths: 36 - 1 is no multiple of 6, which option7 0 does not try.
  std::fill(d->widths + 31, d->widths + 36, 1.0f);
  d->widthCount = 36;
  EXPECT_EQ(L_DecodeCode128(d, 0, &q, &ok), -1);
  d->option7 = -1;
  EXPECT_EQ(L_DecodeCode128(d, 0, &q, &ok), 1);
  EXPECT_EQ(std::string(d->text, d->textLength), "AB");
  d->option7 = 0;
  d->widthCount = 24;  // fewer than a start, two characters and the stop
  EXPECT_EQ(L_DecodeCode128(d, 0, &q, &ok), -1);
}

TEST_F(LinearCode128, EdgesInTheQuietZone) {
  struct Case {
    int32_t strength;
    uint8_t quietZoneOk;
  };
  for (const Case& c : {Case{500, 1}, Case{15000, 0}}) {
    velk::test::LinearLineSpec line =
        lineOf(widthsOf(BARCODE_CODE128, "QZ128", {2.0f, 0, false}), 2);
    line.quietBefore = 30;
    line.quietBars.push_back({line.quietBefore - 8, 2.0f, c.strength});
    ASSERT_TRUE(load(line));
    EXPECT_EQ(decode(10000), 1) << c.strength;
    EXPECT_EQ(text(), "QZ128") << c.strength;
    EXPECT_EQ(quietZoneOk, c.quietZoneOk) << c.strength;
  }
}

// Under the default mask the earlier symbologies of the chain are not taken for Code 128 or
// EAN/UPC, nor these for them.
TEST_F(LinearCode128, OtherSymbologiesReadAsThemselvesUnderTheDefaultMask) {
  struct Case {
    int zint;
    const char* data;
    int32_t result;
  };
  const Case cases[] = {{BARCODE_CODE39, "CODE 39", 2},
                        {BARCODE_CODE93, "CODE 93", 16},
                        {BARCODE_EANX, "590123412345", 5},
                        {BARCODE_CODE128, "590123412345", 1}};
  for (const Case& c : cases)
    for (const Style& s : {Style{1.0f, 0.15f, false}, Style{2.5f, -0.15f, true}}) {
      ASSERT_TRUE(load(lineOf(widthsOf(c.zint, c.data, s), s.module)));
      EXPECT_EQ(decode(), c.result) << c.data;
    }
}

// Random widths and text-like stripes never give a Code 128 or EAN/UPC read whose check holds.
TEST_F(LinearCode128, RandomAndTextLikeListsGiveNoCheckedRead) {
  d->symbologyMask = 0x200 | 0x2000 | 0x4000 | 0x8000 | 0x400000 | 0x800000;
  std::mt19937 random(20261216);
  std::uniform_real_distribution<float> narrowish(0.8f, 4.5f);
  std::uniform_int_distribution<int> lengths(25, 160);
  int reads = 0, checked = 0;
  for (int list = 0; list < 10000; ++list) {
    std::vector<float> widths(lengths(random) | 1);
    if (list % 2 == 0) {
      for (float& w : widths) w = narrowish(random);
    } else {
      const float stroke = narrowish(random);
      for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = stroke * (i % 5 == 4 ? 2.5f : 0.7f + 0.6f * (random() % 1000) / 1000.0f);
    }
    d->option7 = list % 4 < 2 ? 0 : -1;
    ASSERT_TRUE(load(lineOf(widths)));
    const int32_t r = decode();
    ASSERT_TRUE(std::isfinite(quality)) << list;
    if (r > 0) {
      ++reads;
      if (checkOk) ++checked;
    }
  }
  EXPECT_EQ(checked, 0) << reads << " reads";
  std::printf("random lists: %d Code 128 or EAN/UPC reads (none checked)\n", reads);
}

}  // namespace
}  // namespace velk::codes
