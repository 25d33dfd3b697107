#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <set>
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
using velk::test::WidthStyle;

using LinearEanUpc = testing::LinearWidthsTest;

constexpr uint32_t kDefaultMask = 0x1C0FE00;

// Digits weighted 3, 1, 3, ... from the last, completed to a multiple of 10.
char checkDigit(const std::string& digits) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i)
    sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The 11 UPC-A digits a UPC-E number-system-0 symbol stands for.
std::string expandUpcE(const std::string& x) {
  const char d6 = x[5];
  if (d6 <= '2') return std::string("0") + x[0] + x[1] + d6 + "0000" + x[2] + x[3] + x[4];
  if (d6 == '3') return std::string("0") + x[0] + x[1] + x[2] + "00000" + x[3] + x[4];
  if (d6 == '4') return std::string("0") + x[0] + x[1] + x[2] + x[3] + "00000" + x[4];
  return std::string("0") + x.substr(0, 5) + "0000" + d6;
}

struct Case {
  int zint;
  std::string data;
  std::string text;
  int32_t result;
  int option2 = 0;
};

std::string describe(const Case& c, const Style& s) {
  return c.data + " module " + std::to_string(s.module) + " growth " + std::to_string(s.growth) +
         (s.reversed ? " reversed" : "") + " gap " + std::to_string(c.option2);
}

class EanUpcRead : public LinearEanUpc {
 protected:
  void SetUp() override {
    LinearEanUpc::SetUp();
    d->symbologyMask = kDefaultMask;
  }
  std::string ident(int32_t result) const { return testing::identOf(*d, result); }

  // Reads every case in every style under the default mask.
  void readAll(const std::vector<Case>& cases, const std::vector<Style>& styles) {
    for (const Case& c : cases)
      for (const Style& s : styles) {
        const std::vector<float> widths = widthsOf(c.zint, c.data, s, c.option2);
        ASSERT_FALSE(widths.empty()) << c.data;
        ASSERT_TRUE(load(lineOf(widths, s.module)));
        const std::string what = describe(c, s);
        ASSERT_EQ(decode(), c.result) << what;
        EXPECT_EQ(text(), c.text) << what;
        EXPECT_EQ(d->reversed, s.reversed ? 1 : 0) << what;
        EXPECT_EQ(checkOk, 1) << what;
        EXPECT_EQ(quietZoneOk, 1) << what;
        EXPECT_EQ(d->readElementCount, static_cast<int32_t>(widths.size())) << what;
        if (s.growth == 0.0f) {
          EXPECT_NEAR(quality, 1.0f, 0.02f) << what;
        }
        EXPECT_GT(quality, 0.5f) << what;
        const char* idents[] = {"]E0", "]E4", "]E0"};
        EXPECT_EQ(ident(c.result), c.result >= 14 ? "]E3" : idents[c.result - 5]) << what;
        ++reads;
      }
  }
  int reads = 0;
};

TEST_F(EanUpcRead, Ean13EveryLeadingDigitAndUpcA) {
  std::vector<Case> cases;
  for (int lead = 0; lead < 10; ++lead) {
    std::string data = std::to_string(lead);
    for (int i = 1; i < 12; ++i) data += static_cast<char>('0' + (lead * 3 + i * 7) % 10);
    cases.push_back({BARCODE_EANX, data, data + checkDigit(data), 5});
  }
  for (const std::string upc : {"03600029145", "12345678901", "99999999999"}) {
    const std::string full = "0" + upc;
    cases.push_back({BARCODE_UPCA, upc, full + checkDigit(full), 5});
  }
  readAll(cases, allStyles());
  EXPECT_EQ(reads, 13 * 24);
}

TEST_F(EanUpcRead, Ean8) {
  std::vector<Case> cases;
  for (const std::string data : {"0000000", "1234567", "9876543", "5512345", "7777777"})
    cases.push_back({BARCODE_EANX, data, data + checkDigit(data), 6});
  readAll(cases, allStyles());
}

TEST_F(EanUpcRead, UpcEAllParityPatternsAndEverySixthDigit) {
  std::vector<Case> cases;
  std::set<char> checks;
  for (int d6 = 0; d6 < 10; ++d6)
    for (int a = 0; a < 10; a += 3) {
      std::string data;
      for (int i = 0; i < 5; ++i) data += static_cast<char>('0' + (a + i * (d6 + 1)) % 10);
      data += static_cast<char>('0' + d6);
      if (linearWidths(BARCODE_UPCE, data).empty()) continue;  // no zero suppression fits
      const std::string full = expandUpcE(data);
      const char check = checkDigit(full);
      checks.insert(check);
      cases.push_back({BARCODE_UPCE, data, full + check, 7});
    }
  EXPECT_EQ(checks.size(), 10u);
  readAll(cases, allStyles());
}

TEST_F(EanUpcRead, HandComputedUpcE) {
  // 123456 stands for 0 1 2 3 4 5 0 0 0 0 6 and its check digit 5.
  readAll({{BARCODE_UPCE, "123456", "012345000065", 7}}, {{2.0f, 0, false}});
}

TEST_F(EanUpcRead, NumberSystemOneUpcEIsNotRead) {
  for (const Style& s : {Style{2.0f, 0, false}, Style{2.0f, 0, true}}) {
    ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_UPCE, "1123456", s), s.module)));
    EXPECT_EQ(decode(), -1);
  }
}

// Data of a 5-digit add-on for each check value, found by trying.
std::vector<std::string> fiveDigitAddOns() {
  std::vector<std::string> out(10);
  for (int n = 10000; n < 99999 && std::count(out.begin(), out.end(), "") > 0; n += 137) {
    const std::string s = std::to_string(n);
    const int v = (3 * (s[0] + s[2] + s[4] - 3 * '0') + 9 * (s[1] + s[3] - 2 * '0')) % 10;
    if (out[v].empty()) out[v] = s;
  }
  return out;
}

TEST_F(EanUpcRead, AddOnsOfTwoAndFiveDigitsWithEveryGap) {
  const std::string ean = "590123412345";
  const std::string eanText = ean + checkDigit(ean);
  const std::string upce = "123456";
  const std::string upceText = expandUpcE(upce) + checkDigit(expandUpcE(upce));
  std::vector<Case> cases;
  // Two digits: every parity (value modulo 4); five digits: every check value.
  std::vector<std::string> addOns = {"12", "13", "14", "15", "00", "99"};
  for (const std::string& five : fiveDigitAddOns()) addOns.push_back(five);
  for (const std::string& a : addOns) {
    cases.push_back({BARCODE_EANX, ean + "+" + a, eanText + a, 14});
    cases.push_back({BARCODE_UPCE, upce + "+" + a, upceText + a, 15});
  }
  readAll(cases, allStyles());
  std::vector<Case> gaps;
  for (int gap = 7; gap <= 12; ++gap)
    for (const std::string a : {"34", "52011"}) {
      gaps.push_back({BARCODE_EANX, ean + "+" + a, eanText + a, 14, gap});
      if (gap >= 9) gaps.push_back({BARCODE_UPCE, upce + "+" + a, upceText + a, 15, gap});
    }
  readAll(gaps, allStyles());
}

// Swaps the element widths of the digits at widths a and b.
std::vector<float> swapDigits(std::vector<float> w, int a, int b) {
  std::swap_ranges(w.begin() + a, w.begin() + a + 4, w.begin() + b);
  return w;
}

TEST_F(EanUpcRead, SwappedDigitsBreakTheCheck) {
  const Style s{2.0f, 0, false};
  // EAN-13: two right-half digits (one set) swapped; the text comes back, checkOk 0.
  ASSERT_TRUE(load(lineOf(swapDigits(widthsOf(BARCODE_EANX, "400638133393", s), 40, 44), 2)));
  EXPECT_EQ(decode(), 5);
  EXPECT_EQ(text(), "4006381339331");  // 4006381333931 with two digits swapped
  EXPECT_EQ(checkOk, 0);
  // UPC-E whose check digit 0 puts its first three digits in set B: swapping the first two
  // leaves the parity valid and breaks the check, so nothing is read.
  std::string data;
  for (int n = 120000; data.empty(); n += 1) {
    const std::string x = std::to_string(n);
    if (x[0] != x[1] && checkDigit(expandUpcE(x)) == '0') data = x;
  }
  ASSERT_TRUE(load(lineOf(swapDigits(widthsOf(BARCODE_UPCE, data, s), 3, 7), 2)));
  EXPECT_EQ(decode(), -1) << data;
  // Nor with an add-on, in either direction.
  for (bool reversed : {false, true}) {
    std::vector<float> w = swapDigits(widthsOf(BARCODE_UPCE, data + "+12", s), 3, 7);
    if (reversed) std::reverse(w.begin(), w.end());
    ASSERT_TRUE(load(lineOf(w, 2)));
    EXPECT_EQ(decode(), -1) << data;
  }
}

TEST_F(EanUpcRead, WrongAddOnParityRejectsTheWholeLine) {
  const Style s{2.0f, 0, false};
  // The add-on 52011 with its first two digits swapped: their parity no longer carries the
  // digits' check value.
  std::vector<float> w = widthsOf(BARCODE_EANX, "590123412345+52011", s);
  ASSERT_EQ(w.size(), 91u);
  std::swap_ranges(w.begin() + 63, w.begin() + 67, w.begin() + 69);  // 5 and 2 swapped
  ASSERT_TRUE(load(lineOf(w, 2)));
  EXPECT_EQ(decode(), -1);
}

TEST_F(EanUpcRead, WidthCountsThatAllowNoSymbol) {
  const Style s{2.0f, 0, false};
  WidthStyle surplus;
  surplus.pxPerModule = 2.0f;
  surplus.surplusPairsBefore = surplus.surplusPairsAfter = 1;
  // A surplus pair on each side: too many with option7 0 or 1, allowed with 2 (the middle
  // start position is the symbol's).
  for (int zint : {BARCODE_EANX, BARCODE_UPCE}) {
    const std::string data = zint == BARCODE_UPCE ? "123456" : "5901234123457";
    d->option7 = 0;
    ASSERT_TRUE(load(lineOf(linearWidths(zint, data, surplus), 2)));
    EXPECT_EQ(decode(), -1) << data;
    d->option7 = 1;
    EXPECT_EQ(decode(), -1) << data;
    d->option7 = 2;
    EXPECT_EQ(decode(), zint == BARCODE_UPCE ? 7 : 5) << data;
    EXPECT_EQ(d->readFirstElement, 2);
  }
  // With option7 1 the add-on decoders are not tried, and the array is too long for EAN-13.
  d->option7 = 1;
  ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_EANX, "590123412345+12", s), 2)));
  EXPECT_EQ(decode(), -1);
}

TEST_F(EanUpcRead, TheBackwardAddOnGapStaysInTheRunOnlyWithAnAddOnBit) {
  // Read right to left, the add-on and its gap (at width 13 or 31) come first; a gap of 12
  // modules, grown, exceeds the far factor.
  const Style s{2.0f, 0.15f, true};
  for (const std::string a : {"12", "52011"}) {
    const std::vector<float> w = widthsOf(BARCODE_EANX, "590123412345+" + a, s, 12);
    d->symbologyMask = 0x2000 | 0x400000;
    ASSERT_TRUE(load(lineOf(w, s.module)));
    EXPECT_EQ(decode(), 14) << a;
    EXPECT_EQ(text(), "5901234123457" + a);
    d->symbologyMask = 0x2000;  // no add-on bit: the gap splits, EAN-13 alone is read
    ASSERT_TRUE(load(lineOf(w, s.module)));
    EXPECT_EQ(decode(), 5) << a;
    EXPECT_EQ(text(), "5901234123457");
    EXPECT_EQ(d->readFirstElement, 0);
  }
}

TEST_F(EanUpcRead, HandComputedDecodability) {
  // The first bar of the first right-half digit of 5901234123457 ("4", modules 1 1 3 2 read
  // from its left end) 0.2 modules narrower, the next space as much wider: its second sum
  // moves to 4.2 modules, 0.3 from the bound 4.5, so 0.6 in half modules.
  std::vector<float> w = widthsOf(BARCODE_EANX, "590123412345", {4.0f, 0, false});
  w[32] -= 0.8f;
  w[33] += 0.8f;
  ASSERT_TRUE(load(lineOf(w, 4.0f)));
  ASSERT_EQ(decode(), 5);
  EXPECT_EQ(text(), "5901234123457");
  EXPECT_NEAR(quality, 0.6f, 1e-3f);
}

TEST_F(EanUpcRead, ADigitReadFromItsWidthsWhenItsSumsFallOutside) {
  // The first left digit (0 in set A, modules 3 2 1 1) read from its right end: its first
  // sum falls below 1.5 modules, its widths still round to 1 1 2 3.
  std::vector<float> w = widthsOf(BARCODE_EANX, "400638133393", {1.0f, 0, false});
  ASSERT_EQ(w[3], 3.0f);
  w[6] = 0.7f, w[5] = 0.74f, w[4] = 2.3f, w[3] = 3.26f;  // p = 7, t1 = 1.44, rounds to 1 1 2 3
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), 5);
  EXPECT_EQ(text(), "4006381333931");
}

TEST_F(EanUpcRead, OneOrSevenTwoOrEightThatTheGuardsGrowthFlipsIsRefused) {
  // 1 and 7, 2 and 8 share their sums; their bar modules differ by two, which bars grown or
  // thinned by 0.6 module each cross: read as they measure, the digits turn into their twins.
  // The guards measure the growth: such a symbol gives nothing instead of a wrong text, while
  // a growth of 0.3 module still reads.
  const auto withCheck = [](const std::string& x) { return x + checkDigit(x); };
  const Case cases[] = {{BARCODE_EANX, "712871281278", withCheck("712871281278"), 5},
                        {BARCODE_EANX, "1278127", withCheck("1278127"), 6},
                        {BARCODE_UPCE, "127812", withCheck(expandUpcE("127812")), 7}};
  for (const Case& c : cases)
    for (float growth : {0.3f, -0.3f, 0.6f, -0.6f})
      for (bool reversed : {false, true}) {
        const Style s{4.0f, growth, reversed};
        const std::string what = describe(c, s);
        ASSERT_TRUE(load(lineOf(widthsOf(c.zint, c.data, s), s.module))) << what;
        if (std::fabs(growth) < 0.5f) {
          EXPECT_EQ(decode(), c.result) << what;
          EXPECT_EQ(text(), c.text) << what;
        } else {
          EXPECT_EQ(decode(), -1) << what << " read " << text();
        }
      }
}

}  // namespace
}  // namespace velk::codes
