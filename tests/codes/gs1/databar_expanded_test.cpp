// DataBar Expanded and Expanded Stacked on element widths of libzint symbols: the scan-line
// entry, the region entry with its votes, and the element strings of every encodation method.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../linear/linear_widths_fixture.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"
#include "support/linear_widths.h"
#include "support/zint_symbols.h"

using namespace velk::test;
using namespace velk::codes;
using velk::codes::testing::LinearWidthsTest;

namespace {

// "[01]98898765432106[3202]012345" as the reader writes it: AIs and data, no separators.
std::string plain(const std::string& bracketed) {
  std::string out;
  for (char c : bracketed)
    if (c != '[' && c != ']') out += c;
  return out;
}

// Module runs of the data rows of a zint DataBar Expanded (Stacked) symbol, top row first.
std::vector<std::vector<int>> expandedRows(const std::string& data,
                                           int symbology = BARCODE_DBAR_EXP,
                                           int segmentsPerRow = 0) {
  ZintRequest request;
  request.symbology = symbology;
  request.data = data;
  request.inputMode = GS1_MODE;
  request.option2 = segmentsPerRow / 2;  // zint counts columns of segment pairs
  const ModuleMatrix symbol = encodeWithZint(request);
  std::vector<std::vector<int>> rows;
  if (!symbol.ok()) return rows;
  for (int r = 0; r < symbol.rows; ++r) {
    const bool separator =
        r < static_cast<int>(symbol.rowHeights.size()) && symbol.rowHeights[r] < 2;
    if (!separator) rows.push_back(moduleRuns(symbol, r));
  }
  return rows;
}

// The shared widths fixture (grading on); its widths are loaded here straight into the context.
class ExpandedTest : public LinearWidthsTest {
 protected:
  void load(const std::vector<float>& widths) {
    d->widthCount = static_cast<int32_t>(widths.size());
    std::copy(widths.begin(), widths.end(), d->widths);
    std::copy(widths.begin(), widths.end(), d->widthsBackup);
  }
  // Widths of a row at 3 px per module with every edge shifted by up to about 10 % of a module.
  static std::vector<float> styled(const std::vector<int>& modules, uint32_t seed, bool reversed) {
    WidthStyle style;
    style.pxPerModule = 3.0f;
    style.jitter = 0.04f;
    style.seed = seed;
    style.reversed = reversed;
    return styledWidths(modules, style);
  }
  int32_t decodeLine(const std::vector<float>& widths) {
    load(widths);
    quality = 0.0f;
    checkOk = 9;
    return RSS_DecodeExpandedLine(d, &quality, &checkOk);
  }
  int32_t decodeRegion(const std::vector<float>& widths) {
    load(widths);
    quality = 0.0f;
    return RSS_DecodeExpandedRegion(d, &quality);
  }
  void startRegion() {
    std::fill(std::begin(d->rssState.lastRead), std::end(d->rssState.lastRead), -2);
    std::memset(&d->rssState.votes, 0, sizeof d->rssState.votes);
  }
  // The voted symbol's text when a hypothesis is complete and its check character fits.
  std::string votedText(int32_t* length = nullptr) {
    const int32_t n = RSS_ExpandedCompleteLength(d);
    if (length) *length = n;
    if (n < 0) return "incomplete";
    const TRSS_VoteSlot* slots = d->rssState.votes.expanded[n - kRSSFirstHypothesis].slots;
    if (slots[0].value != 211 * (n - 4) + RSS_ExpandedChecksum(slots, n)) return "checksum";
    int32_t values[kRSSVoteSlots];
    for (int32_t i = 0; i < n; ++i) values[i] = slots[i].value;
    RSS_ExpandedData(d, values, n);
    return text();
  }
};

// Element strings of every encodation method, with the method bits zint chose for the data.
struct MethodCase {
  const char* data;
  const char* method;
};
const MethodCase kMethodData[] = {
    // 1: GTIN, then the general-purpose field in numeric, alphanumeric and ISO/IEC 646.
    {"[01]98898765432106", "1"},
    {"[01]98898765432106[10]12345678", "1"},
    {"[01]98898765432106[10]1234567", "1"},
    {"[01]00012345678905[10]ABC-123/X*[21]12", "1"},
    {"[01]98898765432106[21]abc%&xyz![10]1", "1"},
    // 00: no GTIN.
    {"[10]ABC123", "00"},
    {"[21]1234567", "00"},
    // An alphanumeric value followed by an element string of digits: FNC1 latches to numeric.
    {"[10]123456A1234A[15]991231", "00"},
    {"[01]98898765432106[15]991231[3103]001750[10]12A[422]123[21]123456", "1"},
    {"[400]1234567890123[90]a!b\"c%d&e'f(g)h*i+j", "00"},
    {"[90],k-l.m/n:o;p<q=r>s?t_u v", "00"},
    {"[8004]12345678901234567890123456789", "00"},
    // 0100 and 0101: weights of 15 bits, 12345 in pounds is "3203" and "002345".
    {"[01]98898765432106[3103]012233", "0100"},
    {"[01]98898765432106[3103]032767", "0100"},
    {"[01]98898765432106[3202]009999", "0101"},
    {"[01]98898765432106[3203]002345", "0101"},
    {"[01]98898765432106[3203]012345", "0101"},
    // 01100 and 01101: prices, with an odd and an even number of digits, with and without a
    // currency.
    {"[01]98898765432106[3922]1", "01100"},
    {"[01]98898765432106[3922]12", "01100"},
    {"[01]98898765432106[3922]123", "01100"},
    {"[01]98898765432106[3922]1234", "01100"},
    {"[01]98898765432106[3920]1234567", "01100"},
    {"[01]98898765432106[3921]12345678", "01100"},
    {"[01]98898765432106[3932]9781", "01101"},
    {"[01]98898765432106[3932]97812", "01101"},
    {"[01]98898765432106[3932]978123", "01101"},
    {"[01]98898765432106[3933]9781234567", "01101"},
    {"[01]98898765432106[3922]123[21]ABC", "01100"},
    {"[01]98898765432106[3932]97812[10]1", "01101"},
    // 0111000 to 0111111: weights of 20 bits with a date; a missing date is the value 38400.
    {"[01]98898765432106[3100]012345[11]991231", "0111000"},
    {"[01]98898765432106[3201]012345[11]000101", "0111001"},
    {"[01]98898765432106[3102]099999[13]201015", "0111010"},
    {"[01]98898765432106[3203]000000[13]991231", "0111011"},
    {"[01]98898765432106[3104]054321[15]250228", "0111100"},
    {"[01]98898765432106[3205]012345[15]110101", "0111101"},
    {"[01]98898765432106[3105]012345[17]291130", "0111110"},
    {"[01]98898765432106[3204]012345[17]010100", "0111111"},
    {"[01]98898765432106[3101]012345", "0111000"},
    {"[01]98898765432106[3200]099999", "0111001"},
};

TEST_F(ExpandedTest, EveryMethodReadsZintsElementStringInBothDirections) {
  uint32_t seed = 1;
  for (const auto& [data, method] : kMethodData) {
    const auto rows = expandedRows(data);
    ASSERT_EQ(rows.size(), 1u) << data;
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(data) + (reversed ? " right to left" : " left to right"));
      ASSERT_EQ(decodeLine(styled(rows[0], seed++, reversed)), 13);
      EXPECT_EQ(text(), plain(data));
      EXPECT_EQ(checkOk, 1);
      EXPECT_EQ(d->reversed, reversed ? 1 : 0);
      EXPECT_GT(quality, 0.0f);
      EXPECT_EQ(d->rssState.linkageFlag, 0);
    }
  }
}

// Data characters (after a check character) holding the bits of `bits`, zero-padded.
std::vector<int32_t> charactersOf(const std::string& bits) {
  std::vector<int32_t> out{0};
  for (size_t at = 0; at < bits.size(); at += 12) {
    int32_t v = 0;
    for (size_t i = at; i < at + 12; ++i) v = 2 * v + (i < bits.size() && bits[i] == '1');
    out.push_back(v);
  }
  return out;
}

// Method 00 with "10" "A", FNC1 in alphanumeric, then "21" "12": read on in numeric after the
// FNC1, as written, and with the encoder's own latch to numeric ("000") after it, which read as
// a latch to alphanumeric would start the next AI with letters.
TEST_F(ExpandedTest, AnFnc1FollowedByTheEncodersOwnLatchToNumeric) {
  const std::string head =
      "0"
      "00"
      "00";  // linkage, method 00, variable length
  const std::string ten =
      "0010011"
      "0000"
      "100000";  // 10, latch to alphanumeric, A
  const std::string fnc1 = "01111";
  const std::string tail =
      "0011111"
      "0010101";  // 21, 12; the zeros after them end the field
  struct Case {
    std::string bits, text;
  };
  const Case cases[] = {
      {head + ten + fnc1 + tail, "10A2112"},
      {head + ten + fnc1 + "000" + tail, "10A2112"},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> characters = charactersOf(c.bits);
    RSS_ExpandedData(d, characters.data(), static_cast<int32_t>(characters.size()));
    EXPECT_EQ(text(), c.text) << c.bits;
  }
}

// The method bits follow the linkage bit at the top of the first data character.
bool startsWithMethod(int32_t firstData, const std::string& method) {
  const int32_t bits = static_cast<int32_t>(method.size());
  return (firstData >> (11 - bits) & ((1 << bits) - 1)) == std::stoi(method, nullptr, 2);
}

TEST_F(ExpandedTest, RegionScansVoteEveryMethodIntoTheSymbolOfItsLength) {
  uint32_t seed = 100;
  for (const auto& [data, method] : kMethodData) {
    SCOPED_TRACE(data);
    const auto rows = expandedRows(data);
    ASSERT_EQ(rows.size(), 1u);
    startRegion();
    for (int scan = 0; scan < 3; ++scan) {
      ASSERT_EQ(decodeRegion(styled(rows[0], seed++, scan == 1)), 13);
      EXPECT_EQ(d->reversed, scan == 1 ? 1 : 0);
      EXPECT_GT(quality, 0.0f);
    }
    int32_t n = 0;
    EXPECT_EQ(votedText(&n), plain(data));
    ASSERT_GE(n, 4);
    EXPECT_TRUE(startsWithMethod(d->rssState.votes.expanded[n - 4].slots[1].value, method))
        << method;
  }
}

}  // namespace

namespace {

// Expanded Stacked at 2, 4 and 6 segments a row: rows read one by one, in either direction and
// in any order, complete the symbol of the right length.
TEST_F(ExpandedTest, StackedRowsReadOneByOneCompleteTheSymbol) {
  const char* const data[] = {
      "[01]98898765432106[3202]012345[15]991231", "[01]00012345678905[10]ABC-123/X*[21]12",
      "[01]98898765432106[21]abc%&xyz![10]1",     "[90],k-l.m/n:o;p<q=r>s?t_u v",
      "[8004]12345678901234567890123456789",      "[10]AB",
  };
  uint32_t seed = 500;
  for (int segments : {2, 4, 6}) {
    for (const char* text : data) {
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(segments) + " segments a row");
      const auto rows = expandedRows(text, BARCODE_DBAR_EXPSTK, segments);
      ASSERT_GE(rows.size(), 1u);
      for (int order = 0; order < 2; ++order) {
        startRegion();
        for (size_t i = 0; i < rows.size(); ++i) {
          const size_t r = order == 0 ? i : rows.size() - 1 - i;
          for (bool reversed : {false, true}) {
            SCOPED_TRACE("row " + std::to_string(r) + (reversed ? " right to left" : ""));
            EXPECT_EQ(decodeRegion(styled(rows[r], seed++, reversed)), 13);
          }
        }
        EXPECT_EQ(votedText(), plain(text));
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(ExpandedTest, ScansAreConsistentOnlyWhenTheirFindersRepeat) {
  const auto rows = expandedRows("[01]00012345678905[10]ABC-123/X*[21]12", BARCODE_DBAR_EXPSTK, 4);
  ASSERT_GE(rows.size(), 2u);
  startRegion();
  const int expected[] = {0, 1, 1, 0, 1, 0};
  const int row[] = {0, 0, 0, 1, 1, 0};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(decodeRegion(styled(rows[row[i]], 40 + i, i % 2 == 1)), 13);
    EXPECT_EQ(d->rssState.consistent, expected[i]) << "scan " << i;
  }
  // The upper row of this 14-character symbol holds its first two finders, A1 and E2.
  EXPECT_EQ(d->rssState.lastRead[0], 0);
  EXPECT_EQ(d->rssState.lastRead[1], 10);
  EXPECT_EQ(d->rssState.lastRead[2], -1);
}

TEST_F(ExpandedTest, ACheckCharacterAgainstTheDataClearsCheckOkAndRefusesTheVotes) {
  auto a = expandedRows("[10]ABC123")[0];
  const auto b = expandedRows("[10]ABC456")[0];
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(std::equal(a.begin() + 1, a.begin() + 9, b.begin() + 1));
  std::copy(b.begin() + 1, b.begin() + 9, a.begin() + 1);  // b's check character
  EXPECT_EQ(decodeLine(styled(a, 7, false)), 13);
  EXPECT_EQ(checkOk, 0);
  EXPECT_EQ(text(), "10ABC123");
  startRegion();
  for (uint32_t seed = 1; seed <= 3; ++seed)
    ASSERT_EQ(decodeRegion(styled(a, seed, seed == 2)), 13);
  EXPECT_EQ(votedText(), "checksum");
}

TEST_F(ExpandedTest, FinderValuesAreTheNearestReferencePoint) {
  // Elements e1..e4 of pair sums (p1, p2) out of 14 modules, then the fifth element.
  auto finder = [](int p1, int p2) {
    return std::vector<int>{13 - p2, p1 + p2 - 13, 13 - p1, 1, 1};
  };
  const int points[12][2] = {{9, 12}, {9, 10}, {7, 10}, {5, 10}, {8, 11}, {4, 11},
                             {12, 9}, {10, 9}, {10, 7}, {10, 5}, {11, 8}, {11, 4}};
  for (int v = 0; v < 12; ++v) {
    // Patterns 6..11 are those of 0..5 standing mirrored, read in the other orientation.
    std::vector<int> modules = finder(points[v % 6][0], points[v % 6][1]);
    if (v >= 6) std::reverse(modules.begin(), modules.end());
    std::vector<float> widths;
    for (int m : modules) widths.push_back(3.0f * static_cast<float>(m));
    load(widths);
    EXPECT_EQ(RSS_ExpandedFinderValue(d, v < 6, 0, 3), v);
    EXPECT_EQ(RSS_ExpandedFinderValue(d, v >= 6, 0, 3), -1) << v;
    EXPECT_FLOAT_EQ(d->rssState.measures.finderSpans[3], 42.0f);
  }
  auto value = [&](const std::vector<float>& modules, float px) {
    std::vector<float> widths;
    for (float m : modules) widths.push_back(px * m);
    load(widths);
    return RSS_ExpandedFinderValue(d, true, 0, 0);
  };
  EXPECT_EQ(value({1, 8, 4, 1, 1}, 1.0f), -1);       // 14 pixels are too few
  EXPECT_EQ(value({1, 8, 3.6f, 1.4f, 1}, 2.0f), 0);  // off the grid, still nearest A
  EXPECT_EQ(value({1, 5, 7, 1, 1}, 2.0f), -1);       // (6, 12): near no reference point
  EXPECT_EQ(value({1, 12, 1, 1, 1}, 2.0f), -1);      // a pair sum of 13 modules
  load({3, 3, 3});
  EXPECT_EQ(RSS_ExpandedFinderValue(d, true, 0, 0), -1);  // past the widths
}

TEST_F(ExpandedTest, TheLinkageBitOfAComposite) {
  ZintRequest request;
  request.symbology = BARCODE_DBAR_EXP_CC;
  request.primary = "[01]98898765432106[3202]012345";
  request.data = "[21]ABC";
  request.inputMode = GS1_MODE;
  const ModuleMatrix symbol = encodeWithZint(request);
  ASSERT_TRUE(symbol.ok()) << symbol.error;
  ASSERT_EQ(decodeLine(styled(moduleRuns(symbol, symbol.rows - 1), 3, false)), 13);
  EXPECT_EQ(text(), plain(request.primary));
  EXPECT_EQ(checkOk, 1);
  EXPECT_EQ(d->rssState.linkageFlag, 1);
}

TEST_F(ExpandedTest, EntriesRefuseWhatIsNoExpandedScan) {
  const auto row = expandedRows("[10]AB")[0];
  std::vector<float> widths = styled(row, 1, false);
  // Too short, too long, and while a composite search takes the widths.
  EXPECT_EQ(decodeLine(std::vector<float>(widths.begin(), widths.begin() + 16)), -1);
  EXPECT_EQ(decodeRegion(std::vector<float>(widths.begin(), widths.begin() + 16)), -1);
  std::vector<float> tooMany = widths;
  while (tooMany.size() <= 300) tooMany.insert(tooMany.end(), widths.begin(), widths.end());
  EXPECT_EQ(decodeLine(tooMany), -1);
  EXPECT_EQ(decodeRegion(tooMany), -1);
  startRegion();
  d->rssState.ccStage = 1;
  EXPECT_EQ(decodeRegion(widths), -1);
  d->rssState.ccStage = 0;
  EXPECT_EQ(RSS_ExpandedCompleteLength(d), -1);
  EXPECT_EQ(RSS_ExpandedChecksum(d->rssState.votes.expanded[0].slots, 3), -1);
  EXPECT_EQ(RSS_ExpandedChecksum(d->rssState.votes.expanded[0].slots, 23), -1);
  EXPECT_EQ(RSS_ExpandedChecksum(nullptr, 4), -1);
  EXPECT_EQ(RSS_ExpandedData(d, nullptr, 4), 0);
  EXPECT_EQ(d->textLength, 0);
}

TEST_F(ExpandedTest, RandomWidthsGiveNothingOrASoundRead) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> count(0, 300);
  std::uniform_real_distribution<float> width(0.0f, 12.0f);
  std::uniform_int_distribution<int> module(1, 9);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<float> widths(count(random));
    // Half the trials in whole modules, where finders and characters fit more often.
    for (float& w : widths)
      w = trial % 2 ? width(random) : 3.0f * static_cast<float>(module(random));
    startRegion();
    const int32_t line = decodeLine(widths);
    EXPECT_TRUE(line == -1 || line == 13);
    EXPECT_LE(d->textLength, 255);
    const int32_t region = decodeRegion(widths);
    EXPECT_TRUE(region == -1 || region == 13);
  }
}

}  // namespace
