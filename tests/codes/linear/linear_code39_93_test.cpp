#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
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
using velk::test::moduleRuns;
using velk::test::styledWidths;
using velk::test::WidthStyle;

using LinearCode39 = testing::LinearWidthsTest;
using LinearCode93 = testing::LinearWidthsTest;

constexpr char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

int32_t code39Value(char c) { return static_cast<int32_t>(std::string(kCode39Chars).find(c)); }

// Data of a given length that walks through the whole character set as the lengths vary.
std::string code39Data(int length, int offset) {
  std::string s;
  for (int i = 0; i < length; ++i) s += kCode39Chars[(offset + 7 * i) % 43];
  return s;
}

bool code39CheckHolds(const std::string& data) {
  int32_t sum = 0;
  for (size_t i = 0; i + 1 < data.size(); ++i) sum += code39Value(data[i]);
  return sum % 43 == code39Value(data.back());
}

TEST_F(LinearCode39, ZintSymbolsAtEveryModuleSizeBothWaysCleanAndGrown) {
  int reads = 0;
  // Up to 80 data characters, near the longest libzint makes.
  for (int length : {1, 2, 3, 7, 13, 22, 28, 80})
    for (int withCheck : {0, 1})
      for (const Style& s : allStyles()) {
        std::string data = code39Data(length - withCheck, length + withCheck);
        if (data.empty()) data = "Q";
        const std::vector<float> widths = widthsOf(BARCODE_CODE39, data, s, withCheck);
        ASSERT_FALSE(widths.empty()) << data;
        ASSERT_TRUE(load(lineOf(widths, s.module)));
        const std::string what = "'" + data + "' module " + std::to_string(s.module) + " growth " +
                                 std::to_string(s.growth) + (s.reversed ? " reversed" : "");
        ASSERT_EQ(decode(), 2) << what;
        if (withCheck) {  // zint appends the modulo-43 character, which stays in the text
          int32_t sum = 0;
          for (char c : data) sum += code39Value(c);
          data += kCode39Chars[sum % 43];
        }
        EXPECT_EQ(text(), data) << what;
        EXPECT_EQ(d->reversed, s.reversed ? 1 : 0) << what;
        EXPECT_EQ(checkOk, withCheck || code39CheckHolds(data) ? 1 : 0) << what;
        EXPECT_EQ(quietZoneOk, 1) << what;
        EXPECT_EQ(d->readFirstElement, 0);
        EXPECT_EQ(d->readElementCount, static_cast<int32_t>(widths.size()));
        if (s.growth == 0.0f) {
          EXPECT_NEAR(quality, 1.0f, 0.02f) << what;
        }
        EXPECT_GT(quality, 0.5f) << what;
        ++reads;
      }
  EXPECT_EQ(reads, 8 * 2 * 24);
}

TEST_F(LinearCode39, JitteredEdgesStillRead) {
  d->symbologyMask = 0x400 | 0x1000000;
  for (uint32_t seed = 1; seed <= 20; ++seed)
    for (int symbology : {BARCODE_CODE39, BARCODE_CODE93}) {
      WidthStyle style;
      style.pxPerModule = 4.0f;
      style.jitter = 0.04f;
      style.seed = seed;
      style.reversed = seed % 2 == 0;
      ASSERT_TRUE(load(lineOf(linearWidths(symbology, "JITTER 39", style), 4.0f)));
      EXPECT_EQ(decode(), symbology == BARCODE_CODE39 ? 2 : 16) << seed;
      EXPECT_EQ(text(), "JITTER 39") << seed;
      EXPECT_GT(quality, 0.5f) << seed;
      EXPECT_LT(quality, 1.0f) << seed;
    }
}

TEST_F(LinearCode39, ExtendedCode39WithFullAscii) {
  d->option13 = true;
  const std::string texts[] = {"abc",          "Hello, World!",     std::string("a\0b", 3),
                               "{|}~@`[\\]^_", "\x01\x1F\x7F;<=>?", "a 1-2.3"};
  for (const std::string& data : texts)
    for (const Style& s : {Style{1.0f, 0, false}, Style{2.5f, 0.15f, true}}) {
      ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_EXCODE39, data, s), s.module)));
      ASSERT_EQ(decode(), 2) << data;
      EXPECT_EQ(text(), data);
    }
  // Without the option the pairs stay as they were printed.
  d->option13 = false;
  ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_EXCODE39, "ab", {1.0f, 0, false}))));
  ASSERT_EQ(decode(), 2);
  EXPECT_EQ(text(), "+A+B");
}

TEST_F(LinearCode39, FullAsciiPairsAndLoneShifts) {
  d->option13 = true;
  const std::pair<std::string, std::string> cases[] = {
      {"+A+B", "ab"},       {"X%UY", std::string("X\0Y", 3)}, {"A B", "A B"}, {"$Z/A/Z", "\x1A!:"},
      {"AB+", "AB+"},  // a shift with nothing after it, as a check character would be
      {"+1A", "+1A"},  // a digit clears the shift, which is kept as itself
      {"$+A", "$a"},   // a later shift replaces a pending one
      {"%V%W%X", "@`\x7F"},
  };
  for (const auto& [printed, expected] : cases) {
    ASSERT_TRUE(load(lineOf(linearWidths(BARCODE_CODE39, printed))));
    ASSERT_EQ(decode(), 2) << printed;
    EXPECT_EQ(text(), expected) << printed;
    EXPECT_EQ(d->textLength, static_cast<int32_t>(expected.size()));
  }
}

TEST_F(LinearCode39, CheckCharacterRules) {
  const struct {
    const char* data;
    uint8_t checkOk;
  } cases[] = {{"ABC", 0}, {"ABL", 1}, {"0", 1}, {"7", 0}, {"A", 0}};  // L = A + B = 10 + 11
  for (const auto& c : cases) {
    ASSERT_TRUE(load(lineOf(linearWidths(BARCODE_CODE39, c.data))));
    ASSERT_EQ(decode(), 2) << c.data;
    EXPECT_EQ(text(), c.data);
    EXPECT_EQ(checkOk, c.checkOk) << c.data;
  }
}

TEST_F(LinearCode39, HandComputedDecodability) {
  // Ratio 3 throughout; one narrow space of the data character A is 1.4 wide.
  const std::vector<float> star = {1, 3, 1, 1, 3, 1, 3, 1, 1};
  std::vector<float> a = {3, 1.4f, 1, 1, 1, 3, 1, 1, 3};
  std::vector<float> widths = star;
  widths.push_back(1);
  widths.insert(widths.end(), a.begin(), a.end());
  widths.push_back(1);
  widths.insert(widths.end(), star.begin(), star.end());
  ASSERT_TRUE(load(lineOf(widths)));
  ASSERT_EQ(decode(), 2);
  EXPECT_EQ(text(), "A");
  // N = (1 + 9.4 / 9) / 2, W = 3; for A: T = 15.4 / 8, V = (T - 1.4) / (T - N).
  const double n = (1.0 + 9.4 / 9) / 2, t = 15.4 / 8;
  EXPECT_NEAR(quality, (t - 1.4) / (t - n), 1e-4);
  EXPECT_NEAR(quality, 0.581538, 1e-4);
  d->gradeOn = false;
  ASSERT_EQ(decode(), 2);
  EXPECT_EQ(quality, -1.0f);
}

TEST_F(LinearCode39, UnevenCharactersAndWrongCountsAreNotRead) {
  std::vector<float> widths = linearWidths(BARCODE_CODE39, "ABC");  // 49 widths
  // A wide bar of B 1.4 times as wide as the other.
  std::vector<float> uneven = widths;
  uneven[22] *= 1.4f;
  ASSERT_TRUE(load(lineOf(uneven)));
  EXPECT_EQ(decode(), -1);
  // A character 1.6 times as wide as its neighbour.
  std::vector<float> stretched = widths;
  for (int i = 20; i < 29; ++i) stretched[i] *= 1.6f;
  ASSERT_TRUE(load(lineOf(stretched)));
  EXPECT_EQ(decode(), -1);
  // 38 widths leave 8 when divided by 10: not tried with no surplus.
  std::vector<float> short38 = linearWidths(BARCODE_CODE39, "AB");
  short38.insert(short38.end() - 1, {1.0f, 1.0f});
  short38.resize(38);
  ASSERT_TRUE(load(lineOf(short38)));
  d->option7 = 0;
  EXPECT_EQ(decode(), -1);
  EXPECT_EQ(d->widthCount, 37);  // the even count lost its last width, still not 9 mod 10
}

TEST_F(LinearCode39, SurplusElementsFollowOption7) {
  WidthStyle style;
  style.surplusPairsBefore = 2;
  style.surplusPairsAfter = 1;
  const std::vector<float> widths = linearWidths(BARCODE_CODE39, "CODE39", style);
  const struct {
    int32_t option7;
    int32_t expected;
  } cases[] = {{0, -1}, {-1, 2}, {-7, 2}, {4, 2}, {5, 2}, {3, -1}, {1, -1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(load(lineOf(widths)));
    d->option7 = c.option7;
    EXPECT_EQ(decode(), c.expected) << c.option7;
    if (c.expected > 0) {
      EXPECT_EQ(text(), "CODE39");
      EXPECT_EQ(d->readFirstElement, 4);
    }
  }
}

std::vector<int> code93Runs(const std::string& data) {
  velk::test::ZintRequest request;
  request.symbology = BARCODE_CODE93;
  request.data = data;
  return moduleRuns(velk::test::encodeWithZint(request));
}

TEST_F(LinearCode93, ZintSymbolsAtEveryModuleSizeBothWaysCleanAndGrown) {
  d->symbologyMask = 0x1000000;
  // The 43 plain characters, and bytes that need the four shift characters.
  const std::string plain = kCode39Chars;
  const std::string all = plain + "az!~\x01\x1F@`:";
  int reads = 0;
  for (int length : {1, 2, 5, 11, 20, 33, 40})
    for (const Style& s : allStyles()) {
      // Long texts keep to characters of their own, so the symbol fits the selected edges.
      const std::string& pool = length > 30 ? plain : all;
      std::string data;
      for (int i = 0; i < length; ++i) data += pool[(length + 5 * i) % pool.size()];
      ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_CODE93, data, s), s.module)));
      const std::string what = "'" + data + "' module " + std::to_string(s.module) + " growth " +
                               std::to_string(s.growth) + (s.reversed ? " reversed" : "");
      ASSERT_EQ(decode(), 16) << what;
      EXPECT_EQ(text(), data) << what;
      EXPECT_EQ(checkOk, 1) << what;
      EXPECT_EQ(d->reversed, s.reversed ? 1 : 0) << what;
      EXPECT_EQ(d->readFirstElement, 0);
      EXPECT_EQ(d->readElementCount, d->widthCount);
      if (s.growth == 0.0f) {
        EXPECT_NEAR(quality, 1.0f, 0.02f) << what;
      }
      EXPECT_GT(quality, 0.3f) << what;
      ++reads;
    }
  EXPECT_EQ(reads, 7 * 24);
}

TEST_F(LinearCode93, SwappedDataCharactersOrAWrongKFailTheCheck) {
  d->symbologyMask = 0x1000000;
  std::vector<int> runs = code93Runs("CODE93");
  // Characters are six elements from the start character; swap data characters 2 and 3.
  std::vector<int> swapped = runs;
  std::swap_ranges(swapped.begin() + 12, swapped.begin() + 18, swapped.begin() + 18);
  ASSERT_TRUE(load(lineOf(styledWidths(swapped, {}))));
  ASSERT_EQ(decode(), 16);
  EXPECT_EQ(text(), "CDOE93");
  EXPECT_EQ(checkOk, 0);
  // K replaced by another character: C holds, K does not.
  std::vector<int> wrongK = runs;
  const std::vector<int> runsOf0 = {1, 3, 1, 1, 1, 2};
  const size_t k = runs.size() - 13;
  std::copy(runsOf0.begin(), runsOf0.end(), wrongK.begin() + k);
  ASSERT_TRUE(load(lineOf(styledWidths(wrongK, {}))));
  ASSERT_EQ(decode(), 16);
  EXPECT_EQ(text(), "CODE93");
  EXPECT_EQ(checkOk, 0);
  ASSERT_TRUE(load(lineOf(styledWidths(runs, {}))));
  ASSERT_EQ(decode(), 16);
  EXPECT_EQ(checkOk, 1);
}

TEST_F(LinearCode93, HandComputedDecodability) {
  d->symbologyMask = 0x1000000;
  // Start, A, C (= A), K (= U), stop, termination bar; A's first bar is 2.3 modules, not 2.
  std::vector<float> widths = {1, 1, 1, 1, 4, 1, 2.3f, 1, 1, 1, 1, 3, 2, 1, 1, 1,
                               1, 3, 2, 2, 1, 1, 2,    1, 1, 1, 1, 1, 4, 1, 1};
  ASSERT_TRUE(load(lineOf(widths)));
  ASSERT_EQ(decode(), 16);
  EXPECT_EQ(text(), "A");
  EXPECT_EQ(checkOk, 1);
  // Its first pair is 3.3 of modules of 9.3 / 9: 0.3065 modules from 3.5, in half modules.
  EXPECT_NEAR(quality, 2 * (3.5 - 3.3 * 9 / 9.3), 1e-4);
  EXPECT_NEAR(quality, 0.612903, 1e-4);
}

TEST_F(LinearCode93, FullAsciiAndSurplus) {
  d->symbologyMask = 0x1000000;
  WidthStyle style;
  style.surplusPairsAfter = 2;
  const std::vector<float> widths = linearWidths(BARCODE_CODE93, "Ab$%/+\x7F", style);
  d->option7 = 0;
  ASSERT_TRUE(load(lineOf(widths)));
  EXPECT_EQ(decode(), -1);
  d->option7 = -1;
  ASSERT_TRUE(load(lineOf(widths)));
  ASSERT_EQ(decode(), 16);
  EXPECT_EQ(text(), "Ab$%/+\x7F");  // the plain $ % / + pass through
  d->option7 = 4;
  ASSERT_TRUE(load(lineOf(widths)));
  EXPECT_EQ(decode(), 16);
}

// Random widths and text-like stripes never give a Code 93 read whose checks hold.
TEST_F(LinearCode93, RandomAndTextLikeListsGiveNoCheckedRead) {
  d->symbologyMask = 0x400 | 0x1000000;
  std::mt19937 random(20261215);
  std::uniform_real_distribution<float> narrowish(0.8f, 4.5f);
  std::uniform_int_distribution<int> lengths(29, 160);
  int code39Reads = 0, code93Reads = 0, code93Checked = 0;
  for (int list = 0; list < 10000; ++list) {
    std::vector<float> widths(lengths(random) | 1);
    if (list % 2 == 0) {
      for (float& w : widths) w = narrowish(random);
    } else {
      // Text-like: letters of 3 to 7 strokes of similar width, with wider gaps between them.
      const float stroke = narrowish(random);
      size_t i = 0;
      while (i < widths.size()) {
        const int strokes = 3 + static_cast<int>(random() % 5);
        for (int k = 0; k < 2 * strokes - 1 && i < widths.size(); ++k, ++i)
          widths[i] = stroke * (0.7f + 0.6f * (random() % 1000) / 1000.0f) * (k % 2 ? 0.8f : 1);
        if (i < widths.size()) widths[i++] = stroke * (2.0f + (random() % 1000) / 400.0f);
      }
    }
    d->option7 = list % 4 < 2 ? 0 : -1;
    ASSERT_TRUE(load(lineOf(widths)));
    const int32_t r = decode();
    ASSERT_TRUE(std::isfinite(quality)) << list;
    if (r == 2) ++code39Reads;
    if (r == 16) {
      ++code93Reads;
      if (checkOk) ++code93Checked;
    }
  }
  EXPECT_EQ(code93Checked, 0) << code93Reads << " unchecked Code 93 reads";
  RecordProperty("code39Reads", code39Reads);
  std::printf("random lists: %d Code 39 reads, %d Code 93 reads (none checked)\n", code39Reads,
              code93Reads);
}

}  // namespace
}  // namespace velk::codes
