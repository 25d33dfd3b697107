/*
 * Turns Codabar and Interleaved 2 of 5 texts into width lists, by libzint or by hand, loads them
 * as the edges of a line and checks what is read back: text, direction, check flag, quiet zone and
 * quality. Settings, widths and results share the fixture's d, so a test sets the mask and
 * options, loads, decodes, and only then reads the results. A decode gives 3 for Codabar, 4 for
 * Interleaved 2 of 5 and -1 for a refusal. One test writes the widths into d itself and calls the
 * decoder directly, to see that they survive an attempt.
 */
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "linear_width_styles.h"
#include "linear_widths_fixture.h"

namespace velk::codes {
namespace {

using velk::test::linearWidths;
using velk::test::WidthStyle;

using LinearCodabar = testing::LinearWidthsTest;
using LinearInterleaved25 = testing::LinearWidthsTest;
using testing::allStyles;
using testing::Style;
using testing::widthsOf;

// The sixteen data characters, without the letters A to D, which may only start and stop a symbol.
constexpr char kCodabarData[] = "0123456789-$:/.+";

std::string describe(const std::string& data, const Style& s) {
  return "'" + data + "' module " + std::to_string(s.module) + " growth " +
         std::to_string(s.growth) + (s.reversed ? " reversed" : "");
}

// The Luhn digit that completes digits.
char luhnDigit(const std::string& digits) {
  // Doubling starts at the last digit, because the check digit will follow it. For "18" the 8
  // doubles to 16 and counts 7, the 1 counts 1, so the sum 8 needs a 2. The outer modulo turns 10
  // into 0 when the sum already ends in 0, as it does for no digits at all.
  int sum = 0;
  for (size_t k = 0; k < digits.size(); ++k) {
    int v = digits[digits.size() - 1 - k] - '0';
    if (k % 2 == 0) v = 2 * v > 9 ? 2 * v - 9 : 2 * v;
    sum += v;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The weight 3 starts at the first digit, so it reaches the last one only for an odd count;
// callers pass one digit less than an even length. "123" sums 3 + 2 + 9 = 14 and gives 6.
char itfCheckDigit(const std::string& digits) {
  int sum = 0;
  for (size_t k = 0; k < digits.size(); ++k) sum += (digits[k] - '0') * (k % 2 == 0 ? 3 : 1);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

TEST_F(LinearCodabar, ZintSymbolsAtEveryModuleSizeBothWaysCleanAndGrown) {
  d->symbologyMask = 0x800;
  int reads = 0;
  for (int length : {1, 2, 5, 16, 30})
    for (int luhn : {0, 1})
      for (bool flag : {false, true})
        for (const Style& s : allStyles()) {
          std::string digits;
          // One digit is held back for the check digit when luhn is set. At length 1 that leaves
          // no digits, and the body becomes "0", which satisfies the check.
          for (int i = 0; i < length - luhn; ++i)
            digits += static_cast<char>('0' + (3 * i + 1) % 10);
          std::string body = digits;
          if (luhn) body += luhnDigit(digits);
          // Longer bodies without a Luhn digit swap their first sixteen digits for the whole
          // character set: length 16 is then just the set, length 30 the set and fourteen digits.
          if (!luhn && length >= 16)
            body = std::string(kCodabarData).substr(0, 16) + body.substr(16);
          const std::string data = "C" + body + "D";
          d->flagCodabar = flag;
          const std::vector<float> widths = widthsOf(BARCODE_CODABAR, data, s);
          ASSERT_FALSE(widths.empty()) << data;
          ASSERT_TRUE(load(lineOf(widths, s.module)));
          const std::string what = describe(data, s) + (flag ? " checked" : "");
          ASSERT_EQ(decode(), 3) << what;
          EXPECT_EQ(text(), data) << what;
          EXPECT_EQ(d->reversed, s.reversed ? 1 : 0) << what;
          // A digit string without a planted Luhn digit can still happen to satisfy it.
          const bool holds = body.find_first_not_of("0123456789") == std::string::npos &&
                             luhnDigit(body.substr(0, body.size() - 1)) == body.back();
          // A failed check does not stop the read, it only clears checkOk. Without the flag
          // checkOk is 1 whatever the body holds; with it, a body containing a character other
          // than a digit counts as failed.
          EXPECT_EQ(checkOk, flag ? (holds ? 1 : 0) : 1) << what;
          EXPECT_EQ(quietZoneOk, 1) << what;
          EXPECT_EQ(d->readElementCount, static_cast<int32_t>(widths.size())) << what;
          // Only styles without growth keep the ideal proportions, so the others are held to the
          // looser bound below.
          if (s.growth == 0.0f) {
            EXPECT_NEAR(quality, 1.0f, 0.02f) << what;
          }
          EXPECT_GT(quality, 0.4f) << what;
          ++reads;
        }
  // Guards against a loop that silently runs short: five lengths, two Luhn cases, two flag values
  // and 24 styles make 480 reads.
  EXPECT_EQ(reads, 5 * 2 * 2 * 24);
}

TEST_F(LinearCodabar, EveryStartStopPairAndEveryDataCharacter) {
  d->symbologyMask = 0x800;
  // Sixteen letter pairs in two styles, one of them reversed, so each letter is met at both ends
  // and in both directions.
  for (char first : {'A', 'B', 'C', 'D'})
    for (char last : {'A', 'B', 'C', 'D'})
      for (const Style& s : {Style{1.0f, 0, false}, Style{2.5f, -0.15f, true}}) {
        const std::string data = first + std::string(kCodabarData) + last;
        ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_CODABAR, data, s), s.module)));
        ASSERT_EQ(decode(), 3) << describe(data, s);
        EXPECT_EQ(text(), data);
      }
}

TEST_F(LinearCodabar, PartEdgeCases) {
  d->symbologyMask = 0x800;
  ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_CODABAR, "A1234B", {2.0f, 0, true}), 2.0f)));
  ASSERT_EQ(decode(), 3);
  EXPECT_EQ(text(), "A1234B");
  EXPECT_EQ(d->reversed, 1);
  EXPECT_EQ(checkOk, 1);  // not evaluated without the flag

  d->flagCodabar = true;
  // All three are read as Codabar and differ only in checkOk. The Luhn sum of 7992739871 is 67, so
  // a final 3 completes it to 70 and a final 0 does not; the dash in the third makes the check
  // fail despite its final 3.
  for (const auto& [data, ok] : {std::pair{"A79927398713B", 1}, std::pair{"A79927398710B", 0},
                                 std::pair{"A7992-398713B", 0}}) {
    ASSERT_TRUE(load(lineOf(linearWidths(BARCODE_CODABAR, data))));
    ASSERT_EQ(decode(), 3) << data;
    EXPECT_EQ(checkOk, ok) << data;
  }
}

TEST_F(LinearCodabar, Option7PlacesTheSymbol) {
  d->symbologyMask = 0x800;
  ASSERT_TRUE(load(lineOf(linearWidths(BARCODE_CODABAR, "A1B"))));
  d->option7 = -1;
  EXPECT_EQ(decode(), 3);  // it fills the array
  // option7 is still -1, the value that accepts the same stripes around the longer symbol below,
  // so here the refusal comes from the length of the symbol.
  WidthStyle style;
  style.surplusPairsBefore = 2;
  style.surplusPairsAfter = 1;
  const std::vector<float> short3 = linearWidths(BARCODE_CODABAR, "A1B", style);
  ASSERT_TRUE(load(lineOf(short3)));
  EXPECT_EQ(decode(), -1);  // three characters must fill the array
  const std::vector<float> widths = linearWidths(BARCODE_CODABAR, "A12345B", style);
  // The stripes put four elements before the symbol and two after it. A limit of 4 or 5 covers the
  // four in front, 3 and 1 fall short, 0 allows no surplus and -1 sets no limit.
  const struct {
    int32_t option7, expected;
  } cases[] = {{0, -1}, {-1, 3}, {4, 3}, {5, 3}, {3, -1}, {1, -1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(load(lineOf(widths)));
    d->option7 = c.option7;
    EXPECT_EQ(decode(), c.expected) << c.option7;
    if (c.expected > 0) {
      EXPECT_EQ(text(), "A12345B");
      EXPECT_EQ(d->readFirstElement, 4);
    }
  }
}

// Codabar elements in modules, narrow 1 and wide 3, of the given characters with 1-module gaps.
std::vector<float> codabarByHand(const std::vector<std::string>& characters) {
  std::vector<float> w;
  for (const std::string& c : characters) {
    // With a gap before each character but the first, character k starts at index 8 * k. Index 8 +
    // 4 in the quality test is therefore the fifth element of the second character, a bar.
    if (!w.empty()) w.push_back(1.0f);
    for (char e : c) w.push_back(e == 'W' ? 3.0f : 1.0f);
  }
  return w;
}

TEST_F(LinearCodabar, BackwardLetterInsideEndsTheReadAndQualityByHand) {
  d->symbologyMask = 0x800;
  const std::string a = "nnWWnWn", one = "nnnnWWn", b = "nWnWnnW", aBackward = "nWnWWnn";
  ASSERT_TRUE(load(lineOf(codabarByHand({a, aBackward, one, b}))));
  // The next list differs only by leaving out the backward letter and is read, so that letter
  // alone causes the refusal.
  EXPECT_EQ(decode(), -1);

  std::vector<float> w = codabarByHand({a, one, b});
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), 3);
  EXPECT_NEAR(quality, 1.0f, 1e-4f);
  // The wide bar of "1" at 2.6: its character sum 10.6 puts its threshold at 1.7596; the mean
  // wide bar is (3 + 2.6 + 3) / 3, the mean wide space 3, so W = 2.9333 and N = 1. "1" gives
  // min((1.7596 - 1) / (1.7596 - 1), (2.6 - 1.7596) / (2.9333 - 1.7596)) = 0.7160.
  w[8 + 4] = 2.6f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), 3);
  EXPECT_EQ(text(), "A1B");
  EXPECT_NEAR(quality, 0.7160f, 0.001f);
}

TEST_F(LinearInterleaved25, ZintSymbolsAtEveryModuleSizeBothWaysCleanAndGrown) {
  d->symbologyMask = 0x1000;
  int reads = 0;
  for (int digits = 2; digits <= 40; digits += 2)
    for (bool valid : {true, false})
      for (const Style& s : allStyles()) {
        std::string data;
        // Makes one digit less than the length, so that the check digit brings the count to the
        // even number that pairs need.
        for (int i = 0; i + 1 < digits; ++i) data += static_cast<char>('0' + (7 * i + digits) % 10);
        const char check = itfCheckDigit(data);
        // Adding 3 modulo 10 can never give the right digit back: a check digit 8 becomes 1. The
        // symbol must still be read, with checkOk 0.
        data += valid ? check : static_cast<char>('0' + (check - '0' + 3) % 10);
        const std::vector<float> widths = widthsOf(BARCODE_C25INTER, data, s);
        ASSERT_FALSE(widths.empty()) << data;
        ASSERT_TRUE(load(lineOf(widths, s.module)));
        const std::string what = describe(data, s);
        ASSERT_EQ(decode(), 4) << what;
        EXPECT_EQ(text(), data) << what;
        EXPECT_EQ(d->reversed, s.reversed ? 1 : 0) << what;
        EXPECT_EQ(checkOk, valid ? 1 : 0) << what;
        EXPECT_EQ(quietZoneOk, 1) << what;
        EXPECT_EQ(d->readFirstElement, 0) << what;
        EXPECT_EQ(d->readElementCount, static_cast<int32_t>(widths.size())) << what;
        // The widths as the loaded edges give them, the reversed reading undone.
        EXPECT_TRUE(std::equal(widths.begin(), widths.end(), d->widths, [](float a, float b) {
          // The loaded list has been through edge positions, so its widths come back with rounding
          // errors and cannot be compared exactly.
          return std::abs(a - b) < 1e-3f;
        })) << what;
        if (s.growth == 0.0f) {
          EXPECT_NEAR(quality, 1.0f, 0.02f) << what;
        }
        EXPECT_GT(quality, 0.4f) << what;
        ++reads;
      }
  EXPECT_EQ(reads, 20 * 2 * 24);
}

TEST_F(LinearInterleaved25, FourteenDigitsBackwardCarryTheirIdentifier) {
  d->symbologyMask = 0x1000;
  ASSERT_TRUE(load(lineOf(widthsOf(BARCODE_C25INTER, "12345678901231", {1.5f, 0, true}), 1.5f)));
  const int32_t v = decode();
  ASSERT_EQ(v, 4);
  EXPECT_EQ(text(), "12345678901231");
  EXPECT_EQ(d->reversed, 1);
  // The record gets a length and the decode result but no digits, so the identifier cannot depend
  // on the text. It is written into the three bytes just before the text.
  LinearResult record{};
  record.length = d->textLength;
  L_ResultSymbologyId(record, v);
  EXPECT_EQ(std::string(record.text() - 3, 3), "]I1");
}

TEST_F(LinearInterleaved25, Option7AndTheWidthArrayAfterEveryAttempt) {
  d->symbologyMask = 0x1000;
  WidthStyle style;
  style.surplusPairsBefore = 1;
  ASSERT_TRUE(load(lineOf(linearWidths(BARCODE_C25INTER, "47", style))));
  d->option7 = -1;
  EXPECT_EQ(decode(), -1);  // two digits must fill the array
  ASSERT_TRUE(load(lineOf(linearWidths(BARCODE_C25INTER, "47"))));
  EXPECT_EQ(decode(), 4);

  // Surplus stripes after the stop: option7 bounds how far before the end the stop may stand.
  style = {};
  style.surplusPairsAfter = 2;
  const std::vector<float> widths = linearWidths(BARCODE_C25INTER, "4711", style);
  // Two surplus pairs are four elements after the stop: 4 and 9 let them stand, 3 and 0 do not,
  // and -1 sets no limit.
  const struct { int32_t option7, expected; } cases[] = {{0, -1}, {-1, 4}, {4, 4}, {9, 4}, {3, -1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(load(lineOf(widths)));
    d->option7 = c.option7;
    EXPECT_EQ(decode(), c.expected) << c.option7;
    if (c.expected > 0) {
      EXPECT_EQ(text(), "4711");
    }
  }

  // 46 widths are not tried with option7 0; any other attempt leaves the widths as they were.
  std::vector<float> w46 = linearWidths(BARCODE_C25INTER, "123457");
  // Six digits take 4 + 3 * 10 + 3 = 37 widths. Nine more make 46, one short of the 47 that eight
  // digits would take.
  w46.insert(w46.end(), 9, 1.0f);
  ASSERT_EQ(w46.size(), 46u);
  // Writing the array directly avoids the rounding of a load, so the comparisons after each
  // attempt can be exact.
  std::copy(w46.begin(), w46.end(), d->widths);
  d->widthCount = 46;
  float q = 0;
  uint8_t ok = 9;
  d->option7 = 0;
  EXPECT_EQ(L_DecodeInterleaved25(d, 0, &q, &ok), -1);
  d->option7 = -1;
  EXPECT_EQ(L_DecodeInterleaved25(d, 0, &q, &ok), 4);
  EXPECT_TRUE(std::equal(w46.begin(), w46.end(), d->widths));
  // The nine surplus widths now come first. readFirstElement is 9 although the symbol is read
  // backward, so it counts from the start of the array and not in reading direction.
  std::reverse(w46.begin(), w46.end());
  std::copy(w46.begin(), w46.end(), d->widths);
  EXPECT_EQ(L_DecodeInterleaved25(d, 0, &q, &ok), 4);
  EXPECT_EQ(d->reversed, 1);
  EXPECT_EQ(d->readFirstElement, 9);
  EXPECT_TRUE(std::equal(w46.begin(), w46.end(), d->widths));
  // A list of another symbology must come back unchanged too, because other decoders take their
  // widths from the same array.
  const std::vector<float> code39 = linearWidths(BARCODE_CODE39, "NOT ITF");
  std::copy(code39.begin(), code39.end(), d->widths);
  d->widthCount = static_cast<int32_t>(code39.size());
  EXPECT_EQ(L_DecodeInterleaved25(d, 0, &q, &ok), -1);
  EXPECT_TRUE(std::equal(code39.begin(), code39.end(), d->widths));
}

// A result holds a text of kLinearTextSize bytes: a longer symbol is refused, not cut (the cut
// text would be another symbol's). Built by hand, since libzint makes no ITF this long.
TEST_F(LinearInterleaved25, ATextLongerThanAResultHoldsIsRefused) {
  d->symbologyMask = 0x1000;
  // Narrow/wide of the five elements of each digit, first element first.
  const char* kPatterns[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                               "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
  for (int digits : {kLinearTextSize, kLinearTextSize + 2}) {
    SCOPED_TRACE(digits);
    std::string data;
    // k / 9 shifts the sequence every nine digits; 7 * k alone would repeat every ten, and a lost
    // or doubled block of ten could go unnoticed.
    for (int k = 0; k + 1 < digits; ++k) data += static_cast<char>('0' + (k * 7 + k / 9) % 10);
    data += itfCheckDigit(data);
    std::vector<float> w = {1, 1, 1, 1};
    // Each pair interleaves two digits, the first in the bars and the second in the spaces, so the
    // count must be even. "12" gives 3 1 1 3 1 1 1 1 3 3.
    for (int k = 0; k < digits; k += 2)
      for (int e = 0; e < 5; ++e) {
        w.push_back(kPatterns[data[k] - '0'][e] == 'w' ? 3.0f : 1.0f);
        w.push_back(kPatterns[data[k + 1] - '0'][e] == 'w' ? 3.0f : 1.0f);
      }
    w.insert(w.end(), {3, 1, 1});
    ASSERT_TRUE(load(lineOf(w)));
    if (digits <= kLinearTextSize) {
      ASSERT_EQ(decode(), 4);
      EXPECT_EQ(text(), data);
    } else {
      EXPECT_EQ(decode(), -1) << text();
    }
  }
}

TEST_F(LinearInterleaved25, QualityByHand) {
  d->symbologyMask = 0x1000;
  // Start, the pairs 12 and 36 with narrow 1 and wide 3, stop.
  std::vector<float> w = {1, 1, 1, 1, 3, 1, 1, 3, 1, 1, 1, 1, 3, 3,
                          3, 1, 3, 3, 1, 3, 1, 1, 1, 1, 3, 1, 1};
  // Even indices are bars and the first pair fills 4 to 13. Index 7 is thus the wide space in the
  // 2 and index 4 the first wide bar of the 1, the two elements altered below.
  ASSERT_TRUE(load(lineOf(w)));
  ASSERT_EQ(decode(), 4);
  EXPECT_EQ(text(), "1236");
  EXPECT_EQ(checkOk, 1);
  EXPECT_NEAR(quality, 1.0f, 1e-4f);
  // One wide space of the first pair at 2.6: that pair sums 17.6 and its threshold is
  // 17.6 * 7 / 64 = 1.925; the wide spaces average 2.9, so W = 2.95 and N = 1, and the pair
  // gives min(1, (2.6 - 1.925) / (2.95 - 1.925)) = 0.6585.
  w[7] = 2.6f;
  ASSERT_TRUE(load(lineOf(w)));
  ASSERT_EQ(decode(), 4);
  EXPECT_NEAR(quality, 0.6585f, 0.001f);
  // A wide bar at 2.0 is neither 3 like its class nor narrow: the pair test refuses it.
  w[7] = 3.0f;
  w[4] = 2.0f;
  ASSERT_TRUE(load(lineOf(w)));
  EXPECT_EQ(decode(), -1);
}

TEST_F(LinearCodabar, DefaultMaskReadsEachListAsItsOwnSymbology) {
  d->symbologyMask = kLinearDefaultSet;
  const struct {
    int symbology;
    const char* data;
    int32_t expected;
  } cases[] = {
      {BARCODE_CODE39, "CODE 39", 2},      {BARCODE_CODE39, "0123", 2},
      {BARCODE_CODE39, "A-1", 2},          {BARCODE_CODE93, "CODE 93", 16},
      {BARCODE_CODE93, "12", 16},          {BARCODE_CODABAR, "A1B", 3},
      {BARCODE_CODABAR, "C0123D", 3},      {BARCODE_CODABAR, "A-$:/.+B", 3},
      {BARCODE_C25INTER, "12", 4},         {BARCODE_C25INTER, "0000", 4},
      {BARCODE_C25INTER, "1234567890", 4},
  };
  for (const auto& c : cases)
    for (const Style& s : allStyles()) {
      ASSERT_TRUE(load(lineOf(widthsOf(c.symbology, c.data, s), s.module)));
      // A modifier may stand above the low byte, so only the symbology value is compared.
      EXPECT_EQ(decode() & 0xFF, c.expected) << describe(c.data, s);
      EXPECT_EQ(text(), c.data) << describe(c.data, s);
    }
}

TEST_F(LinearInterleaved25, RandomListsReadRarelyAndKeepTheirWidths) {
  d->symbologyMask = 0x800 | 0x1000 | 0x40000;
  // The fixed seed gives the same lists on each run, so a list number in a failure message can be
  // reproduced.
  std::mt19937 random(1018);
  std::uniform_real_distribution<float> narrowish(0.8f, 4.5f);
  std::uniform_int_distribution<int> lengths(5, 160);
  // Indexed by r & 0xF, so the mask must not admit a symbology whose low four bits exceed 10.
  int reads[11] = {};
  for (int list = 0; list < 10000; ++list) {
    // Setting the lowest bit makes the count odd, so each list begins and ends with a bar.
    std::vector<float> widths(lengths(random) | 1);
    for (float& w : widths) w = narrowish(random);
    d->option7 = list % 4 < 2 ? 0 : -1;
    ASSERT_TRUE(load(lineOf(widths)));
    const int32_t r = decode();
    ASSERT_TRUE(std::isfinite(quality)) << list;
    if (r > 0) ++reads[r & 0xF];
    if (r == 10) {
      EXPECT_EQ(text().find_first_not_of("0123456789"), std::string::npos) << text();
    }
    // Whatever was tried, the widths stand as the loaded edges gave them.
    if (r < 0 && d->widthCount == static_cast<int32_t>(widths.size())) {
      // std::equal takes its length from widths alone, hence the test of widthCount before it.
      EXPECT_TRUE(std::equal(widths.begin(), widths.end(), d->widths, [](float a, float b) {
        return std::abs(a - b) < 1e-3f;
      })) << list;
    }
  }
  // Codabar and ITF carry no mandatory check: a rare chance read is allowed, not a habit.
  EXPECT_LE(reads[3] + reads[4], 10);
  // Pharmacode reads are only reported; no limit is set on them.
  std::printf("random lists: %d Codabar, %d ITF, %d Pharmacode reads\n", reads[3], reads[4],
              reads[10]);
}

}  // namespace
}  // namespace velk::codes
