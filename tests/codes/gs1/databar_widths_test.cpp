// The DataBar Omnidirectional, Stacked and Limited decoders on widths of libzint symbols:
// line and region entries, both reading directions, voting, linkage and checksum failures.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "codes/gs1/databar_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_scan.h"
#include "codes/linear/linear_stage.h"
#include "support/linear_widths.h"

namespace velk::codes {
namespace {

using test::encodeWithZint;
using test::ModuleMatrix;
using test::moduleRuns;
using test::styledWidths;
using test::WidthStyle;
using test::ZintRequest;

// Builds the expected text from 13 digits: the prefix 01, the digits and their check digit, with
// weights 3, 1, 3 and so on from the left. For 2401234567890 the sum is 22 * 3 + 29 = 95, so the
// check digit is 5. The outer % 10 turns the 10 of a sum ending in 0, such as that of thirteen
// zeros, into 0.
std::string gtinOf(const std::string& thirteen) {
  int sum = 0;
  for (int i = 0; i < 13; ++i) sum += (thirteen[i] - '0') * (i % 2 == 0 ? 3 : 1);
  return "01" + thirteen + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Draws from the caller's generator and moves it on, so a fixed seed gives the same run of values
// each time, as long as the order of the draws in a test stays the same.
std::string randomDigits(std::mt19937& random, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
  return s;
}

// Each test gets its own decoder. A test lays widths in with load(), calls an entry and reads the
// result through text(). load() leaves rssState alone, so votes carry over from one scan to the
// next until startRegion() drops them.
class DataBarWidths : public ::testing::Test {
 protected:
  std::unique_ptr<TL_Decoder> d = std::make_unique<TL_Decoder>();

  // Fills the working widths and their backup alike and empties the text, so a refused read cannot
  // show the text of the read before it.
  void load(const std::vector<float>& widths) {
    d->widthCount = static_cast<int32_t>(widths.size());
    std::copy(widths.begin(), widths.end(), d->widths);
    std::copy(widths.begin(), widths.end(), d->widthsBackup);
    d->text[0] = 0;
    d->textLength = 0;
  }
  std::string text() const { return std::string(d->text, d->textLength); }
  // Clears the votes and sets lastRead to -2. A value of 0 or more found there later was therefore
  // written by a read since this call.
  void startRegion() {
    d->rssState = TRSS_State{};
    for (int32_t& v : d->rssState.lastRead) v = -2;
  }
};

// With a primary text the symbol is a composite: primary goes into the linear part and data into
// the part above it, whose bracketed identifiers need GS1_MODE. Without one, data is the plain 13
// digits.
ModuleMatrix zint(int symbology, const std::string& data, const std::string& primary = "") {
  ZintRequest r;
  r.symbology = symbology;
  r.data = data;
  r.primary = primary;
  if (!primary.empty()) r.inputMode = GS1_MODE;
  return encodeWithZint(r);
}

WidthStyle style(uint32_t seed, bool reversed) {
  WidthStyle s;
  s.pxPerModule = 3.0f;
  s.jitter = 0.05f;  // modules (sd) every edge shifts
  s.seed = seed;
  s.reversed = reversed;
  return s;
}

// Every value reads: inner characters whose even elements are all wider than one module and
// reversed rows whose direction tests hold on the wrong side among them.
TEST_F(DataBarWidths, OmniLineReadsEveryValueBothWays) {
  // The first two values are the lowest and highest 13-digit numbers, the rest come from the
  // seeded generator. Each is read in both directions with the same jitter seed, which makes the
  // 200 reads counted at the end.
  std::mt19937 random(11);
  int read = 0;
  for (int n = 0; n < 100; ++n) {
    const std::string digits = n == 0   ? "0000000000000"
                               : n == 1 ? "9999999999999"
                                        : randomDigits(random, 13);
    const ModuleMatrix m = zint(BARCODE_DBAR_OMN, digits);
    ASSERT_TRUE(m.ok()) << m.error;
    for (bool reversed : {false, true}) {
      load(styledWidths(moduleRuns(m, 0), style(n + 1, reversed)));
      ASSERT_EQ(d->widthCount, 45);
      // Both outputs start at values the test does not expect, so the -1 and the 1 checked below
      // must have been written by the line entry.
      float quality = 0.0f;
      uint8_t checkOk = 0;
      ASSERT_EQ(RSS_DecodeOmniLine(d.get(), &quality, &checkOk), 11) << digits << " " << reversed;
      EXPECT_EQ(text(), gtinOf(digits));
      EXPECT_EQ(checkOk, 1);
      EXPECT_EQ(quality, -1.0f);
      EXPECT_EQ(d->reversed, reversed ? 1 : 0);
      EXPECT_EQ(d->readFirstElement, 0);
      EXPECT_EQ(d->readElementCount, 45);
      EXPECT_EQ(d->rssState.linkageFlag, 0);
      ++read;
    }
  }
  EXPECT_EQ(read, 200);
}

// Widths of finder value v in modules.
constexpr int kFinders[9][5] = {{3, 8, 2, 1, 1}, {3, 5, 5, 1, 1}, {3, 3, 7, 1, 1},
                                {3, 1, 9, 1, 1}, {2, 7, 4, 1, 1}, {2, 5, 6, 1, 1},
                                {2, 3, 8, 1, 1}, {1, 5, 7, 1, 1}, {1, 3, 9, 1, 1}};

// The finders carry the checksum and the four characters carry the digits. Replacing one finder by
// another valid one must therefore leave the read and its text as they are and only clear checkOk,
// which starts at 1 to make the clearing visible.
TEST_F(DataBarWidths, OmniFinderAgainstTheChecksumKeepsTheTextButClearsTheCheck) {
  const ModuleMatrix m = zint(BARCODE_DBAR_OMN, "2401234567890");
  std::vector<int> runs = moduleRuns(m, 0);
  load(styledWidths(runs, style(3, false)));
  // The finder is read from the widths just loaded. It must be a real value: the next line steps
  // to a different one, with 8 wrapping to 0.
  const int left = RSS_OmniFinderValue(d.get(), 1);
  ASSERT_GE(left, 0);
  const int other = (left + 1) % 9;
  // One guard element and the eight elements of the first character come first, so the left finder
  // stands at 9 to 13. Every row of kFinders adds up to 15 modules, so the swap does not change
  // the symbol's length.
  for (int i = 0; i < 5; ++i) runs[9 + i] = kFinders[other][i];
  load(styledWidths(runs, style(3, false)));
  float quality;
  uint8_t checkOk = 1;
  ASSERT_EQ(RSS_DecodeOmniLine(d.get(), &quality, &checkOk), 11);
  EXPECT_EQ(checkOk, 0);
  EXPECT_EQ(text(), gtinOf("2401234567890"));
}

TEST_F(DataBarWidths, OmniLinkedSymbolSetsTheFlagAndKeepsTheDigits) {
  const ModuleMatrix m = zint(BARCODE_DBAR_OMN_CC, "[21]A12345678", "0401234567890");
  ASSERT_TRUE(m.ok()) << m.error;
  // The linear part is the last row of a composite symbol, below the rows of the other component.
  // It is read reversed here, so the linkage flag is also covered in that direction.
  load(styledWidths(moduleRuns(m, m.rows - 1), style(5, true)));
  float quality;
  uint8_t checkOk;
  ASSERT_EQ(RSS_DecodeOmniLine(d.get(), &quality, &checkOk), 11);
  EXPECT_EQ(text(), gtinOf("0401234567890"));
  EXPECT_EQ(d->rssState.linkageFlag, 1);
  EXPECT_EQ(checkOk, 1);
}

TEST_F(DataBarWidths, OmniLineRefusesOtherCountsAndBrokenCharacters) {
  const ModuleMatrix m = zint(BARCODE_DBAR_OMN, "1234567890123");
  std::vector<float> w = styledWidths(moduleRuns(m, 0), style(1, false));
  float quality;
  uint8_t checkOk;
  // Without its last two elements the row has 43 widths, and the line entry takes 45. The second
  // half of the test restores the count, so that its refusal comes from the character alone.
  load(std::vector<float>(w.begin(), w.end() - 2));
  EXPECT_EQ(RSS_DecodeOmniLine(d.get(), &quality, &checkOk), -1);
  // Element 3 lies in the first character, which covers elements 1 to 8.
  w[3] *= 6.0f;  // a character no pair rounding can hold
  load(w);
  EXPECT_EQ(RSS_DecodeOmniLine(d.get(), &quality, &checkOk), -1);
}

// Rows of a Stacked symbol: the upper (23 elements) and the lower (25) row.
struct StackedRows {
  std::vector<int> upper, lower;
};

// Gives two empty rows when the symbol does not have the three rows expected. The caller has to
// check for that before it loads them.
StackedRows stackedRows(const std::string& digits) {
  const ModuleMatrix m = zint(BARCODE_DBAR_STK, digits);
  // zint's rows: the upper row, the separator pattern, the lower row.
  if (m.rows != 3) return {};
  return {moduleRuns(m, 0), moduleRuns(m, 2)};
}

TEST_F(DataBarWidths, StackedRowsVoteIntoTheirSlotsAndAlternatingStaysInconsistent) {
  std::mt19937 random(7);
  for (int n = 0; n < 30; ++n) {
    const std::string digits = randomDigits(random, 13);
    const StackedRows rows = stackedRows(digits);
    ASSERT_FALSE(rows.upper.empty());
    ASSERT_FALSE(rows.lower.empty());
    // Starts each symbol with no votes. Otherwise the counts below would add up over the 30
    // symbols and the values would mix.
    startRegion();
    float quality = 0.0f;
    d->gradeOn = true;
    for (int scan = 0; scan < 6; ++scan) {
      // Even scans take the upper row and odd ones the lower, three of each. Scans 0 and 3 are
      // reversed, so each row is also read backwards once. As no row follows itself, consistent
      // has to stay 0.
      const bool upper = scan % 2 == 0;
      load(styledWidths(upper ? rows.upper : rows.lower, style(scan + 10 * n, scan % 3 == 0)));
      ASSERT_EQ(RSS_DecodeOmniRegion(d.get(), &quality), 11) << digits << " scan " << scan;
      EXPECT_EQ(d->rssState.consistent, 0);
      EXPECT_GT(quality, 0.0f);
      EXPECT_LE(quality, 1.0f);
    }
    const TRSS_VoteBuffer& votes = d->rssState.votes.omni;
    int32_t values[4];
    // Each row holds two of the four characters, so three scans of each row give every slot from 1
    // to 4 three votes. Slot 0 stays unused, which is why the values move down by one for
    // RSS_OmniText.
    for (int s = 1; s <= 4; ++s) {
      EXPECT_EQ(votes.slots[s].count, 3) << s;
      values[s - 1] = votes.slots[s].value;
    }
    EXPECT_EQ(votes.slots[0].count, 0);
    RSS_OmniText(d.get(), values);
    EXPECT_EQ(text(), gtinOf(digits));
    // The upper row read the left finder, the lower the right: both stand in lastRead.
    EXPECT_GE(d->rssState.lastRead[0], 0);
    EXPECT_GE(d->rssState.lastRead[1], 0);
  }
}

// A full row carries all four characters, so the second read can already agree with the first. The
// middle scan is reversed: a change of direction must neither break the agreement nor send votes
// to other slots.
TEST_F(DataBarWidths, RepeatedFullRowsAreConsistent) {
  const ModuleMatrix m = zint(BARCODE_DBAR_OMN, "0012345678905");
  startRegion();
  float quality;
  for (int scan = 0; scan < 3; ++scan) {
    load(styledWidths(moduleRuns(m, 0), style(scan + 1, scan == 1)));
    ASSERT_EQ(RSS_DecodeOmniRegion(d.get(), &quality), 11);
    EXPECT_EQ(d->rssState.consistent, scan == 0 ? 0 : 1);
  }
  EXPECT_EQ(d->rssState.votes.omni.slots[1].count, 3);
}

// The first digit is 0 or 1, as Limited holds no number above 1999999999999.
std::string limitedDigits(std::mt19937& random) {
  return std::string(1, static_cast<char>('0' + random() % 2)) + randomDigits(random, 12);
}

TEST_F(DataBarWidths, LimitedLineReadsEveryValueLeftToRight) {
  std::mt19937 random(23);
  for (int n = 0; n < 100; ++n) {
    const std::string digits = n == 0   ? "0000000000000"
                               : n == 1 ? "1999999999999"
                                        : limitedDigits(random);
    const ModuleMatrix m = zint(BARCODE_DBAR_LTD, digits);
    ASSERT_TRUE(m.ok()) << m.error;
    load(styledWidths(moduleRuns(m, 0), style(n + 3, false)));
    float quality = 0.0f;
    uint8_t checkOk = 0;
    ASSERT_EQ(RSS_DecodeLimitedLine(d.get(), &quality, &checkOk), 12) << digits;
    EXPECT_EQ(text(), gtinOf(digits));
    EXPECT_EQ(checkOk, 1);
    EXPECT_EQ(quality, -1.0f);
    EXPECT_EQ(d->reversed, 0);
    // Compares with a written-out text once, so that this case does not rest on gtinOf alone.
    if (n == 0) {
      EXPECT_EQ(text(), "0100000000000000");
    }
  }
}

// The same reversed widths go to both entries: the line entry must give -1 and the region entry
// 12. The votes are cleared for each symbol, so the slots hold this one read.
TEST_F(DataBarWidths, LimitedRightToLeftIsRefusedByTheLineAndReadByTheRegion) {
  std::mt19937 random(29);
  for (int n = 0; n < 50; ++n) {
    const std::string digits = limitedDigits(random);
    const ModuleMatrix m = zint(BARCODE_DBAR_LTD, digits);
    load(styledWidths(moduleRuns(m, 0), style(n + 1, true)));
    float quality;
    uint8_t checkOk;
    EXPECT_EQ(RSS_DecodeLimitedLine(d.get(), &quality, &checkOk), -1) << digits;
    startRegion();
    d->gradeOn = true;
    ASSERT_EQ(RSS_DecodeLimitedRegion(d.get(), &quality), 12) << digits;
    EXPECT_EQ(d->reversed, 1);
    EXPECT_GT(quality, 0.0f);
    const TRSS_VoteBuffer& votes = d->rssState.votes.limited;
    // Slot 1 holds the check character, slots 0 and 2 the left and right ones. Only the outer two
    // go into the text.
    EXPECT_EQ(votes.slots[1].value, d->rssState.lastRead[1]);
    const int32_t values[2] = {votes.slots[0].value, votes.slots[2].value};
    RSS_LimitedText(d.get(), values);
    EXPECT_EQ(text(), gtinOf(digits));
  }
}

// Check values are remainders modulo 89, so 88 is the highest and turns up about once in 89
// symbols. The fixed seed makes the search take the same path on each run.
TEST_F(DataBarWidths, LimitedCheckValue88AndLinkedSymbols) {
  // The check character stands at elements 15..28; find a value whose check value is 88.
  std::mt19937 random(31);
  bool found88 = false;
  for (int n = 0; n < 3000 && !found88; ++n) {
    const std::string digits = limitedDigits(random);
    const ModuleMatrix m = zint(BARCODE_DBAR_LTD, digits);
    load(styledWidths(moduleRuns(m, 0), style(n, false)));
    float quality;
    startRegion();
    // The region entry goes first because it leaves the check value in lastRead, where the search
    // can see it. The line entry then reads the same symbol without another load.
    if (RSS_DecodeLimitedRegion(d.get(), &quality) != 12 || d->rssState.lastRead[1] != 88) continue;
    found88 = true;
    uint8_t checkOk = 0;
    ASSERT_EQ(RSS_DecodeLimitedLine(d.get(), &quality, &checkOk), 12);
    EXPECT_EQ(checkOk, 1);
    EXPECT_EQ(text(), gtinOf(digits));
  }
  EXPECT_TRUE(found88);

  const ModuleMatrix linked = zint(BARCODE_DBAR_LTD_CC, "[21]A12345678", "1501234567890");
  ASSERT_TRUE(linked.ok()) << linked.error;
  // As with the Omnidirectional composite, the linear part is the last row. The flag must be set
  // without changing the digits.
  load(styledWidths(moduleRuns(linked, linked.rows - 1), style(2, false)));
  float quality;
  uint8_t checkOk;
  ASSERT_EQ(RSS_DecodeLimitedLine(d.get(), &quality, &checkOk), 12);
  EXPECT_EQ(text(), gtinOf("1501234567890"));
  EXPECT_EQ(d->rssState.linkageFlag, 1);
}

// The right character begins at element 29, after the check character. Elements 29 and 31 have the
// same parity, so swapping them keeps the sums of the odd and even elements. If both are equally
// wide nothing changes, so the result is checked only when they differ.
TEST_F(DataBarWidths, LimitedChecksumMismatchClearsTheCheck) {
  const ModuleMatrix m = zint(BARCODE_DBAR_LTD, "0123456789012");
  std::vector<int> runs = moduleRuns(m, 0);
  // Swap two elements of the right character that keep its group: its value changes.
  std::swap(runs[29], runs[31]);
  load(styledWidths(runs, style(1, false)));
  float quality;
  uint8_t checkOk = 1;
  const int32_t r = RSS_DecodeLimitedLine(d.get(), &quality, &checkOk);
  if (runs[29] != runs[31]) {
    ASSERT_EQ(r, 12);
    EXPECT_EQ(checkOk, 0);
  }
}

// Seeded random widths of every length into every entry: nothing is read outside the widths,
// and what is read is a well-formed text.
TEST_F(DataBarWidths, RandomWidthsGiveNothingOrAWellFormedRead) {
  std::mt19937 random(97);
  std::uniform_real_distribution<float> width(0.0f, 12.0f);
  // The length test comes first, which makes the later substr and back valid, and the digit test
  // comes before gtinOf, which does arithmetic on the characters.
  const auto wellFormed = [](const std::string& t) {
    if (t.size() != 16 || t.compare(0, 2, "01") != 0) return false;
    for (char c : t)
      if (c < '0' || c > '9') return false;
    return t.back() == gtinOf(t.substr(2, 13)).back();
  };
  for (int n = 0; n < 3000; ++n) {
    // Three rounds in four use a length one of the decoders accepts, so that random widths get
    // past the count check. The fourth takes any length from 0 to 300, the empty line included.
    const int counts[] = {23, 25, 45, static_cast<int>(random() % 301)};
    std::vector<float> w(counts[n % 4]);
    // About one width in eight is exactly zero, which puts empty elements and possible zero sums
    // into the decoders' divisions.
    for (float& v : w) v = (random() % 8 == 0) ? 0.0f : width(random);
    load(w);
    startRegion();
    d->gradeOn = n % 2 == 0;
    float quality;
    uint8_t checkOk;
    int32_t r = RSS_DecodeOmniLine(d.get(), &quality, &checkOk);
    EXPECT_TRUE(r == -1 || (r == 11 && wellFormed(text()))) << r << " " << text();
    // The widths are loaded again before each entry, so an entry never starts from widths or text
    // the one before it has changed.
    load(w);
    r = RSS_DecodeLimitedLine(d.get(), &quality, &checkOk);
    EXPECT_TRUE(r == -1 || (r == 12 && wellFormed(text()))) << r << " " << text();
    load(w);
    r = RSS_DecodeOmniRegion(d.get(), &quality);
    EXPECT_TRUE(r == -1 || r == 11) << r;
    load(w);
    r = RSS_DecodeLimitedRegion(d.get(), &quality);
    EXPECT_TRUE(r == -1 || r == 12) << r;
  }
}

TEST(DataBarArithmetic, DecimalMultiplicationAndNormalising) {
  // Digits stand lowest first and may exceed 9 before normalising: 25 leaves 5 and carries 2, then
  // 13 + 2 leaves 5 and carries 1.
  int32_t a[kRSSDecimalDigits] = {25, 13};  // 25 + 130 = 155
  RSS_DecimalNormalize(a);
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(a[1], 5);
  EXPECT_EQ(a[2], 1);
  const int32_t c[kRSSDecimalDigits] = {7, 7, 0, 7, 3, 5, 4};  // 4537077
  int32_t out[kRSSDecimalDigits];
  RSS_DecimalMulConst(out, a, c);  // 155 * 4537077 = 703246935
  const int32_t expected[] = {5, 3, 9, 6, 4, 2, 3, 0, 7};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  // The array was not initialised, so this also shows that places above the product are written as
  // 0.
  EXPECT_EQ(out[9], 0);
}

// The region scans' grey bins against the plain division, over every sample value a line of the
// profile's longest length can hold and beyond, at scales from the shortest line to the longest.
TEST(DataBarArithmetic, GreyBinsAreThePlainQuotient) {
  for (const int32_t n : {1, 2, 3, 7, 81, 640, 2591, 9999, kLinearMaxSamples}) {
    const int32_t scale = 5 * n;
    const GreyBins bins(scale);
    int32_t wrong = 0;
    // The range starts below 0 and ends above 255 * scale to cover both clamps. With n = 81 the
    // scale is 405: 404 gives bin 0, 405 gives bin 1, and everything from 103275 up gives bin 255.
    // The loop stops at the first difference.
    for (int64_t v = -2 * scale; v <= 300LL * scale && wrong == 0; ++v)
      wrong += bins(static_cast<int32_t>(v)) != std::clamp(static_cast<int32_t>(v) / scale, 0, 255);
    EXPECT_EQ(wrong, 0) << "scale " << scale;
  }
}

// A region sweep's later passes take a line's edge table from the sweep's store: it must be the
// table the profile itself gives, whatever line was measured in between, for lines of clean
// bars, of bars in grain and of grain alone, at both thresholds a scan uses.
TEST(DataBarSweepLines, RepeatedLineGetsTheEdgeTableItsProfileGives) {
  // The decoder holds the work area through a plain pointer, so the test creates it and has to
  // destroy it at the end.
  auto d = std::make_unique<TL_Decoder>();
  d->work = createLinearWork();
  d->rows = 100, d->cols = 2000;
  struct Table {
    bool ok;
    int32_t edgeCount, selectedCount, reserveCount, extremaCount, polarity;
    std::vector<float> positions;
    std::vector<int32_t> strengths, ranks, inUse, selected, reserve, extrema;
    bool operator==(const Table&) const = default;
  };
  // Copies everything a pass leaves in the decoder, as the next pass overwrites it. The selected
  // edges are copied over the whole profile length plus two, not just selectedCount, so left-over
  // entries must match too.
  const auto table = [&](bool ok) {
    Table t{};
    t.ok = ok, t.edgeCount = d->edgeCount, t.selectedCount = d->selectedCount;
    t.reserveCount = d->reserveCount, t.extremaCount = d->work->extremaCount;
    t.polarity = d->edgePolarity;
    for (int32_t e = 0; e < d->edgeCount; ++e) {
      t.positions.push_back(d->edges[e].edgePos);
      t.strengths.push_back(d->edges[e].strength);
      t.ranks.push_back(d->edges[e].reserveRank);
      t.inUse.push_back(d->edges[e].inUse);
    }
    t.selected.assign(d->selectedEdges, d->selectedEdges + d->profileLength + 2);
    for (int32_t r = 0; r < d->reserveCount; ++r)
      t.reserve.push_back(d->reserveEdges[r] * 100000 + d->reserveStrengths[r]);
    t.extrema.assign(&d->work->extrema[0][0], &d->work->extrema[0][0] + 2 * t.extremaCount);
    return t;
  };
  std::mt19937 random(7);
  std::vector<std::vector<int32_t>> profiles;
  // Grain 0 and 12 give bars between samples 101 and 799, grain 40 gives none. All three also
  // carry a spread of 12 levels either way.
  for (const int32_t grain : {0, 12, 40}) {
    std::vector<int32_t> p(900);
    for (size_t i = 0; i < p.size(); ++i) {
      const bool bar = grain < 40 && i > 100 && i < 800 && (i / (3 + i % 7 / 3)) % 2 == 0;
      p[i] = std::clamp<int32_t>((bar ? 40 : 200) + static_cast<int32_t>(random() % 25) - 12 +
                                     (grain ? static_cast<int32_t>(random() % grain) : 0),
                                 0, 255);
    }
    profiles.push_back(p);
  }
  const int32_t n = 899;
  // Puts line k into the decoder: its own row, 900 samples and their coordinates. Samples are grey
  // levels times 5 * n, so level 200 is stored as 899000.
  const auto lay = [&](int32_t k) {
    const std::vector<int32_t>& p = profiles[static_cast<size_t>(k)];
    d->scanLine = TL_ScanLine{10 + k, 0, 10 + k, n};
    for (size_t i = 0; i < p.size(); ++i) {
      d->profile[i] = p[i] * 5 * n;
      d->sampleRow[i] = 10 + k;
      d->sampleCol[i] = static_cast<int32_t>(i);
    }
    d->profileLength = static_cast<int32_t>(p.size());
  };
  SweepLines lines(100);
  // With n = 899 these are 269700 and 71920, made from the same 30 and 8 that are handed to
  // keep().
  const int32_t thresholds[] = {30 * n * 10, 8 * n * 10};
  // A line is unknown until keep() has stored it. The first profileToWidths then runs for each
  // line at the high threshold only, so the low one is first asked for in the passes below.
  for (int32_t k = 0; k < 3; ++k) {
    lay(k);
    EXPECT_EQ(lines.find(*d, k), nullptr);
    lines.keep(*d, k, SweepLines::Measures{30, 8, 160, false});
    EXPECT_EQ(lines.find(*d, k)->range, 160);
    lines.profileToWidths(*d, k, thresholds[0], n);
  }
  for (int32_t pass = 0; pass < 2; ++pass)
    for (int32_t k = 2; k >= 0; --k)
      for (const int32_t strong : thresholds) {
        // The stored table is taken while the decoder still holds the result of an earlier call,
        // so anything not restored shows up. The line is laid again before the direct call, so
        // that both start from the same profile.
        lay(k);
        const Table kept = table(lines.profileToWidths(*d, k, strong, n));
        lay(k);
        const Table own = table(L_ProfileToWidths(d.get(), strong, n));
        EXPECT_TRUE(kept == own) << "line " << k << " threshold " << strong << " pass " << pass;
      }
  // Another line at a kept index is not taken for it.
  lay(1);
  // Only the end column differs, 898 for 899, so the index alone must not be enough for a match.
  d->scanLine.col2 -= 1;
  EXPECT_EQ(lines.find(*d, 1), nullptr);
  destroyLinearWork(d->work);
}

}  // namespace
}  // namespace velk::codes
