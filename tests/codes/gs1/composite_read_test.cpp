// Composite components (CC-A, CC-B) above DataBar symbols, read through the linear reader on
// rendered libzint symbols: the combined text, damage Reed-Solomon repairs, damage it cannot,
// and linked symbols whose component is not there.
#include <zint.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "../linear/linear_image_fixture.h"
#include "codes/gs1/composite_internal.h"
#include "codes/gs1/gs1.h"
#include "support/degrade.h"
#include "support/linear_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

using test::encodeWithZint;
using test::LinearRenderStyle;
using test::ModuleMatrix;
using test::renderStacked;
using test::ZintRequest;

constexpr char kFnc1 = 0x0F;

ModuleMatrix composite(int symbology, const std::string& primary, const std::string& data,
                       int kind) {
  ZintRequest r;
  r.symbology = symbology;
  r.primary = primary;
  r.data = data;
  r.option1 = kind;  // 1 CC-A, 2 CC-B
  r.inputMode = GS1_MODE;
  return encodeWithZint(r);
}

LinearRenderStyle styleOf(double module, double angle) {
  LinearRenderStyle s;
  s.modulePx = module;
  s.angleDeg = angle;
  s.quietModules = 12;
  return s;
}

std::string shown(const std::string& s) {
  std::string r;
  for (char c : s) r += c == kFnc1 ? std::string("<F>") : std::string(1, c);
  return r;
}

// One composite to draw and the text expected from it: the linear part, a bar sign, then the
// component's element string.
struct Case {
  const char* name;
  int symbology;
  const char* primary;
  const char* data;
  int kind;
  std::string text;
};

// Other tests pick entries by index (0, 1, 3, 5, 6 and 7), so new cases belong at the end. The
// linear texts add what the primary leaves out: 2401234567890 becomes 01, the 13 digits and the
// check digit 5. FNC1 stands in the expected text only where an element of variable length is
// followed by another.
std::vector<Case> cases() {
  const std::string omni = "0124012345678905", limited = "0115012345678907";
  const std::string expanded = "0198898765432106", stacked = "0104012345678901";
  return {
      {"omni CC-A", BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 1,
       omni + "|21A12345678"},
      {"omni CC-B", BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 2,
       omni + "|21A12345678"},
      {"limited CC-A date lot", BARCODE_DBAR_LTD_CC, "1501234567890", "[17]050101[10]ABC123", 1,
       limited + "|1705010110ABC123"},
      {"limited CC-B lot", BARCODE_DBAR_LTD_CC, "1501234567890", "[10]ABC123", 2,
       limited + "|10ABC123"},
      {"expanded CC-A numeric", BARCODE_DBAR_EXP_CC, "[01]98898765432106", "[21]12345678901234", 1,
       expanded + "|2112345678901234"},
      {"expanded CC-B iso646", BARCODE_DBAR_EXP_CC, "[01]98898765432106", "[21]ab%&cd[22]xyz", 2,
       expanded + "|21ab%&cd" + kFnc1 + "22xyz"},
      {"stacked CC-A", BARCODE_DBAR_STK_CC, "0401234567890", "[11]991231[10]LOT7", 1,
       stacked + "|1199123110LOT7"},
      {"stacked omni CC-B", BARCODE_DBAR_OMNSTK_CC, "0401234567890", "[90]ABC123[21]XYZ", 2,
       stacked + "|90ABC123" + kFnc1 + "21XYZ"},
      {"expanded stacked CC-A", BARCODE_DBAR_EXPSTK_CC, "[01]98898765432106", "[90]3A123[21]AB12",
       1, expanded + "|903A123" + kFnc1 + "21AB12"},
      {"omni CC-B long", BARCODE_DBAR_OMN_CC, "2401234567890",
       "[21]ABCDEFGHIJKLMNOPQRST[240]abcdefghijklmnopqrstuvwxyz0123[91]0123456789ABCDEFGHIJ0123"
       "456789abcdefghij",
       2,
       omni + "|21ABCDEFGHIJKLMNOPQRST" + kFnc1 + "240abcdefghijklmnopqrstuvwxyz0123" + kFnc1 +
           "910123456789ABCDEFGHIJ0123456789abcdefghij"},
  };
}

class CompositeRead : public LinearImageTest {
 protected:
  // The state left by the latest read; another read through the same decoder overwrites it, so
  // copy what has to be compared later.
  const TRSS_State& state() const { return lastInstance->decoder->rssState; }

  // Blur grows with the module size, 0.9 px at 3 px per module, so that both sizes are damaged
  // alike. For "clean" the result shares its pixels with the input.
  static cv::Mat conditioned(const cv::Mat& clean, const std::string& condition, double module,
                             cv::RNG& rng) {
    if (condition == "blur") return test::blurred(clean, 0.3 * module);  // mild
    if (condition == "noise") return test::degrade(clean, "noise", module, rng);
    return clean;
  }
};

TEST_F(CompositeRead, EveryKindAngleAndCondition) {
  // One generator with a fixed seed runs through all 300 images, which makes a failing run
  // repeatable as a whole.
  cv::RNG rng(5);
  for (const Case& c : cases()) {
    const ModuleMatrix m = composite(c.symbology, c.primary, c.data, c.kind);
    ASSERT_TRUE(m.ok()) << c.name << ": " << m.error;
    for (double module : {3.0, 4.0})
      for (double angle : {0.0, 90.0, 180.0, 10.0, -10.0})
        for (const char* condition : {"clean", "blur", "noise"}) {
          const test::RenderedLinear img = renderStacked(m, styleOf(module, angle));
          const cv::Mat image = conditioned(img.image, condition, module, rng);
          const std::string what = std::string(c.name) + " module " + std::to_string(module) +
                                   " angle " + std::to_string(angle) + " " + condition;
          const std::vector<LinearRead> reads = read(image, optionsDataBar());
          EXPECT_EQ(reads.size(), 1u) << what;
          // Skips to the next image instead of ending the test, so one run lists every failing
          // combination, and reads[0] is not touched when nothing was read.
          if (reads.size() != 1u) continue;
          EXPECT_EQ(shown(reads[0].text), shown(c.text)) << what;
          EXPECT_EQ(reads[0].status, 0) << what;
          EXPECT_EQ(reads[0].ident, "]e0") << what;
        }
  }
}

TEST_F(CompositeRead, EachDecoderKeepsItsOwnComponentRecord) {
  const Case a = cases()[1], b = cases()[5];
  const cv::Mat first =
      renderStacked(composite(a.symbology, a.primary, a.data, a.kind), styleOf(3.0, 0.0)).image;
  const cv::Mat second =
      renderStacked(composite(b.symbology, b.primary, b.data, b.kind), styleOf(3.0, 0.0)).image;
  ASSERT_EQ(read(first, optionsDataBar()).size(), 1u);
  // A reference into the first decoder, not a copy: after the second read it shows whether that
  // decoder's record was overwritten. The bytes to compare with are copied into kept.
  const TPDF417_CodewordData& mine = lastInstance->decoder->componentData;
  const std::string kept(reinterpret_cast<const char*>(mine.data), mine.dataLength);
  // A second decoder next to the fixture's own. The read through it moves lastInstance on, so the
  // same expression below gives the other decoder's record.
  TL_DecOpt* other = L_CreateDecoder(5000, 8000);
  ASSERT_NE(other, nullptr);
  const TL_OptMode options = optionsDataBar();
  ASSERT_EQ(read(second, L_CreateDecOpt(other, &options)).size(), 1u);
  const TPDF417_CodewordData& theirs = lastInstance->decoder->componentData;
  EXPECT_NE(&theirs, &mine);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mine.data), mine.dataLength), kept);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(theirs.data), theirs.dataLength), kept);
  // Comes last because theirs refers to memory inside this decoder.
  L_DeleteDecoder(other);
}

// Small composites in a wide frame of flat white: the linear symbol reads only in the region
// driver's flat-ground round, and its component's rows have no contrast under the first round's
// rule either.
TEST_F(CompositeRead, SmallOnAFlatGround) {
  // Stacked CC-A, Stacked Omnidirectional CC-B, Omnidirectional CC-A and Limited CC-B.
  const Case kinds[] = {cases()[6], cases()[7], cases()[0], cases()[3]};
  for (const Case& c : kinds) {
    const ModuleMatrix m = composite(c.symbology, c.primary, c.data, c.kind);
    ASSERT_TRUE(m.ok()) << c.name << ": " << m.error;
    for (double module : {3.0, 4.0})
      for (double angle : {0.0, 90.0, 190.0}) {
        test::LinearRenderStyle style;
        style.modulePx = module;
        style.angleDeg = angle;
        // The symbol is drawn into the middle of a frame much larger than itself, unlike the other
        // tests, whose images are rendered around the symbol.
        cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
        test::drawStacked(frame, m, style, cv::Point2d(320, 240));
        const std::string what = std::string(c.name) + " module " + std::to_string(module) +
                                 " angle " + std::to_string(angle);
        const std::vector<LinearRead> reads = read(frame, optionsDataBar());
        ASSERT_EQ(reads.size(), 1u) << what;
        EXPECT_EQ(shown(reads[0].text), shown(c.text)) << what;
        EXPECT_EQ(reads[0].status, 0) << what;
      }
  }
}

// CC-A of 2, 3 and 4 columns (over Stacked, Limited and Omnidirectional) at several row counts,
// and CC-B sizes up to many rows.
TEST_F(CompositeRead, ComponentSizes) {
  // The columns expected of the component follow from the kind and from the linear symbol below
  // it.
  struct Size {
    int symbology;
    const char* primary;
    std::string linear;
    int kind, columns;
  } sizes[] = {{BARCODE_DBAR_STK_CC, "0401234567890", "0104012345678901", 1, 2},
               {BARCODE_DBAR_LTD_CC, "1501234567890", "0115012345678907", 1, 3},
               {BARCODE_DBAR_OMN_CC, "2401234567890", "0124012345678905", 1, 4},
               {BARCODE_DBAR_OMN_CC, "2401234567890", "0124012345678905", 2, 4}};
  for (const Size& z : sizes) {
    std::vector<int> rowsSeen;
    for (int length : {4, 12, 24, 40, 60}) {
      std::string lot;
      // Steps of 7 through the 26 letters repeat none within 26 characters, so a codeword put in
      // the wrong place changes the text: A, H, O, V, C and so on.
      for (int i = 0; i < length; ++i) lot += static_cast<char>('A' + (i * 7) % 26);
      std::string data = "[21]" + lot.substr(0, std::min(length, 20));
      std::string text = z.linear + "|21" + lot.substr(0, std::min(length, 20));
      // The letters are spread over up to three elements of at most 20, 30 and 10 characters.
      // Length 24 gives 20 in AI 21 and 4 in AI 240; length 60 gives 20, 30 and 10. The expected
      // text needs an FNC1 before the second and the third, as 21 and 240 have variable length.
      if (length > 20) {
        data += "[240]" + lot.substr(20, 30);
        text += std::string(1, kFnc1) + "240" + lot.substr(20, 30);
      }
      if (length > 50) {
        data += "[91]" + lot.substr(50);
        text += std::string(1, kFnc1) + "91" + lot.substr(50);
      }
      const ModuleMatrix m = composite(z.symbology, z.primary, data, z.kind);
      if (!m.ok()) continue;  // larger than a CC-A can hold
      const std::string what = std::to_string(z.symbology) + " CC-" + (z.kind == 1 ? "A " : "B ") +
                               std::to_string(length);
      const std::vector<LinearRead> reads =
          read(renderStacked(m, styleOf(3.0, 0.0)).image, optionsDataBar());
      ASSERT_EQ(reads.size(), 1u) << what;
      EXPECT_EQ(shown(reads[0].text), shown(text)) << what;
      EXPECT_EQ(reads[0].status, 0) << what;
      EXPECT_EQ(state().columns, z.columns) << what;
      // zint makes a CC-B of a CC-A's data that a CC-A cannot hold.
      if (length <= 12) {
        // Variants from kCCFirstVariantA on are CC-A sizes and those below it CC-B. Only the short
        // lengths are checked, where the data surely fits the kind asked for.
        EXPECT_EQ(state().variant >= kCCFirstVariantA, z.kind == 1) << what;
      }
      rowsSeen.push_back(state().rows);
    }
    // std::unique drops only neighbouring duplicates, so the counts are sorted first. At least
    // three different row counts must have been read, or the lengths did not vary the size.
    std::sort(rowsSeen.begin(), rowsSeen.end());
    EXPECT_GE(std::unique(rowsSeen.begin(), rowsSeen.end()) - rowsSeen.begin(), 3)
        << "row counts of " << z.symbology << " kind " << z.kind;
  }
}

// Paints a codeword of the component (row r, data column c) with a pattern of bars that is no
// codeword; module columns as zint lays them out for a component of the given column count.
void smearCodeword(ModuleMatrix& m, int row, int firstModule) {
  // Dark modules at 0, 3, 6, 9, 12 and 15 make six bars in the 17 modules, where a codeword has
  // four.
  for (int k = 0; k < 17; ++k) m.at(row, firstModule + k) = (k % 3) == 0;
}

// The first module of each codeword in a component row: after the left RAP (10 modules) and the
// centre RAP where the size has one.
std::vector<int> codewordModules(const ModuleMatrix& m, int componentRow) {
  std::vector<int> starts;
  // The component starts at its first dark module; its rows have RAPs of 10 modules.
  int first = 0;
  while (first < m.cols && !m.at(componentRow, first)) ++first;
  // Steps over the left RAP. With the first dark module at column 5, the first codeword starts at
  // 15.
  int x = first + 10;
  // A codeword of 17 modules must still leave 11 after it, room for the right RAP and its stop
  // module.
  for (int c = 0; c < 4 && x + 17 + 11 <= m.cols; ++c) {
    starts.push_back(x);
    x += 17;
  }
  return starts;
}

TEST_F(CompositeRead, DamageWithinTheCheckCodewordsIsCorrected) {
  // CC-B of 4 columns over Omnidirectional: one smeared codeword in the first row.
  ModuleMatrix m = composite(BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 2);
  ASSERT_TRUE(m.ok());
  // Two codewords in two different rows are destroyed, which is why at least two corrections are
  // expected below. Only if the component is repaired does its text appear after the bar sign.
  smearCodeword(m, 0, codewordModules(m, 0)[0]);
  smearCodeword(m, 2, codewordModules(m, 2)[1]);
  const std::vector<LinearRead> reads =
      read(renderStacked(m, styleOf(3.0, 0.0)).image, optionsDataBar());
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "0124012345678905|21A12345678");
  EXPECT_EQ(reads[0].status, 0);
  EXPECT_GE(state().corrections, 2);
}

TEST_F(CompositeRead, ComponentsThatCannotBeReadKeepTheLinearText) {
  const std::string linear = "0124012345678905";
  // A third of the codewords smeared, beyond what the check codewords repair.
  ModuleMatrix smeared = composite(BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 1);
  ASSERT_TRUE(smeared.ok());
  int rows = 0;
  while (rows < smeared.rows && smeared.rowHeights[rows] == 2.0f) ++rows;
  ASSERT_GE(rows, 3);
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    const std::vector<int> starts = codewordModules(smeared, r);
    // n counts on from row to row, so codewords 0, 3, 6 and so on are hit and the damage does not
    // stay in one column.
    for (size_t c = 0; c < starts.size(); ++c, ++n)
      if (n % 3 == 0) smearCodeword(smeared, r, starts[c]);
  }
  // The component blanked.
  ModuleMatrix blank = composite(BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 2);
  // The separator and the linear symbol, the last two rows, stay. The linear symbol still
  // announces a component, so a blank area above it must end in status 9 and not in a plain read.
  for (int r = 0; r < blank.rows - 2; ++r)
    for (int c = 0; c < blank.cols; ++c) blank.at(r, c) = 0;
  for (const ModuleMatrix* m : {&smeared, &blank}) {
    const std::vector<LinearRead> reads =
        read(renderStacked(*m, styleOf(3.0, 0.0)).image, optionsDataBar());
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, linear);
    // Status 9 tells the host that a component was announced but its text is missing; the linear
    // text is delivered all the same.
    EXPECT_EQ(reads[0].status, 9);
  }
}

// The element string and its separator do not fit the 256 characters of a text: the linear text
// stays, with status 9.
TEST_F(CompositeRead, AnElementStringLongerThanTheTextLeavesStatus9) {
  // Three elements of 90 digits with their AIs and two FNC1 make 278 characters, and the 16 linear
  // ones and the bar sign bring the text to 295. The component itself is undamaged, so only the
  // length can keep it out.
  const std::string digits(90, '7');
  const ModuleMatrix m = composite(BARCODE_DBAR_OMN_CC, "2401234567890",
                                   "[91]" + digits + "[92]" + digits + "[93]" + digits, 2);
  ASSERT_TRUE(m.ok()) << m.error;
  const std::vector<LinearRead> reads =
      read(renderStacked(m, styleOf(3.0, 0.0)).image, optionsDataBar());
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "0124012345678905");
  EXPECT_EQ(reads[0].status, 9);
}

TEST_F(CompositeRead, OneImageDecodedTwiceGivesTheSameResultAndScores) {
  const ModuleMatrix m = composite(BARCODE_DBAR_LTD_CC, "1501234567890", "[10]ABC123", 2);
  const cv::Mat image = renderStacked(m, styleOf(3.0, 10.0)).image;
  // Another component decoded in between must not change the votes.
  const cv::Mat other = renderStacked(composite(BARCODE_DBAR_OMN_CC, "2401234567890", "[21]XYZ", 1),
                                      styleOf(4.0, 0.0))
                            .image;
  // All three reads go through this one instance, so votes or rows left over from an earlier image
  // would show in the later ones.
  TL_DecOpt* opt = instance(optionsDataBar());
  const std::vector<LinearRead> first = read(image, opt);
  // Copied at once, because the next read replaces the scores in the decoder.
  const std::vector<int32_t> scores(state().variantScore, state().variantScore + kCCSizes);
  ASSERT_EQ(read(other, opt).size(), 1u);
  const std::vector<LinearRead> second = read(image, opt);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].text, second[0].text);
  EXPECT_EQ(first[0].status, 0);
  EXPECT_EQ(second[0].status, 0);
  // Equal scores mean that voting starts afresh for each image; counts carried over would make the
  // second run's higher.
  EXPECT_EQ(std::vector<int32_t>(state().variantScore, state().variantScore + kCCSizes), scores);
}

// Linear symbols whose component these readers do not read give their linear text alone.
TEST_F(CompositeRead, EanAndGs1_128CompositesGiveTheirLinearText) {
  struct Other {
    int symbology;
    const char* primary;
    int kind;
    std::string linear;
  } others[] = {{BARCODE_EANX_CC, "401234567890", 1, "4012345678901"},
                {BARCODE_GS1_128_CC, "[01]12345678901231", 1, "0112345678901231"}};
  for (const Other& o : others) {
    const ModuleMatrix m = composite(o.symbology, o.primary, "[21]A12345678", o.kind);
    ASSERT_TRUE(m.ok()) << m.error;
    for (const LinearRead& r : read(renderStacked(m, styleOf(3.0, 0.0)).image, optionsAll()))
      EXPECT_EQ(r.text.find('|'), std::string::npos) << r.text;
  }
}

// Images without a composite: nothing is read.
TEST_F(CompositeRead, ComponentsWithoutTheirLinearSymbolGiveNothing) {
  ModuleMatrix m = composite(BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 2);
  // Only the component and the separator stay.
  for (int r = m.rows - 1; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.at(r, c) = 0;
  EXPECT_TRUE(read(renderStacked(m, styleOf(3.0, 0.0)).image, optionsDataBar()).empty());
}

// ---- The component reader on widths ---------------------------------------------------------

class CompositeRows : public LinearImageTest {
 protected:
  void SetUp() override {
    LinearImageTest::SetUp();
    d = handle->decoder;
    TRSS_State& s = d->rssState;
    // A grid cell holds a codeword value and its votes; -1 with 0 votes means nothing read yet.
    for (auto& row : s.grid)
      for (auto& cell : row) cell[0] = -1, cell[1] = 0;
    std::fill(s.variantScore, s.variantScore + kCCSizes, 0);
    // A scan equal to the one before casts no vote, and that memory is not reached through d.
    // Without this call a test's first scan could be dropped because an earlier test ended with
    // the same widths.
    CC_ForgetPreviousRows();
  }
  // Sets the component size by hand, with its columns and rows from the table, for tests that call
  // the later steps without the vote that would otherwise choose it.
  void choose(int32_t variant) {
    TRSS_State& s = d->rssState;
    s.variant = variant;
    s.columns = CC_VariantTable[variant][kCCColumns];
    s.rows = CC_VariantTable[variant][kCCRows];
  }
  // Appends the six element widths of a row address pattern at 3 px per module. Numbers count from
  // 1, the table from 0.
  void addRap(int family, int number) {
    for (int k = 0; k < 6; ++k) widths.push_back(3.0f * CC_RapPatterns[family][number - 1][k]);
  }
  // Turns the 17 module bits into run widths at 3 px per module, from the leftmost bit down, which
  // adds eight widths for a valid codeword.
  void addCodeword(int cluster, int value) {
    const uint32_t p = PDF417_CodewordPattern(cluster, value);
    int run = 0;
    for (int b = 16; b >= 0; --b) {
      ++run;
      // A run ends where the next bit differs or at the last bit. The test for b == 0 must come
      // first, as it keeps the shift by b - 1 from going negative.
      if (b == 0 || (((p >> b) ^ (p >> (b - 1))) & 1)) {
        widths.push_back(3.0f * run);
        run = 0;
      }
    }
  }
  // Hands the collected widths to the decoder. It must follow the last add call, since later
  // additions reach only the vector.
  void load() {
    std::copy(widths.begin(), widths.end(), d->widths);
    d->widthCount = static_cast<int32_t>(widths.size());
  }
  TL_Decoder* d = nullptr;
  std::vector<float> widths;
};

// Row r of the 2-column CC-A of 5 rows (variant 34): RAPs 39 + r and 19 + r, cluster of the row.
int32_t clusterOfRow(int32_t variant, int32_t row) {
  // The cluster goes by the row's left RAP number, not by the row index. For variant 34, which
  // starts at 39, rows 0, 1 and 2 have (38 + row) % 3 = 2, 0 and 1, so clusters 6, 0 and 3.
  return ((CC_VariantTable[variant][kCCLeftStart] - 1 + row) % 3) * 3;
}

TEST_F(CompositeRows, AScanAcrossTwoRowsVotesEachCodewordIntoItsRow) {
  choose(34);
  // Left RAP and first codeword of row 1, second codeword and right RAP of row 2.
  addRap(0, 39 + 1);
  // Row 1 has cluster 0 and row 2 cluster 3, so the clusters tell the reader that the scan changed
  // rows between the two codewords. Each value must land in its own row, and the cell of row 1,
  // column 1 must stay without votes.
  addCodeword(clusterOfRow(34, 1), 111);
  addCodeword(clusterOfRow(34, 2), 222);
  addRap(0, 19 + 2);
  widths.push_back(3.0f);  // stop bar
  load();
  float quality = -1.0f;
  ASSERT_TRUE(CC_FindRowAddressLeft(d, 0, &quality));
  const TRSS_State& s = d->rssState;
  EXPECT_EQ(s.grid[1][0][0], 111);
  EXPECT_EQ(s.grid[2][1][0], 222);
  EXPECT_EQ(s.grid[1][1][1], 0);
  EXPECT_GT(quality, 0.9f);
}

TEST_F(CompositeRows, AScanRepeatingThePreviousCastsNoVote) {
  // RAPs 39 and 19 are the ends of row 0 in variant 34, so the scan counts as one vote for that
  // size.
  addRap(0, 39);
  addCodeword(clusterOfRow(34, 0), 5);
  addCodeword(clusterOfRow(34, 0), 6);
  addRap(0, 19);
  widths.push_back(3.0f);
  load();
  EXPECT_EQ(CC_ReadRows(d), 1);
  const std::vector<int32_t> scores(d->rssState.variantScore, d->rssState.variantScore + kCCSizes);
  EXPECT_EQ(scores[34], 1);
  // The same widths again return 0 and leave all scores as they were, so a row seen by many
  // identical scans does not outweigh the others.
  EXPECT_EQ(CC_ReadRows(d), 0);
  EXPECT_EQ(std::vector<int32_t>(d->rssState.variantScore, d->rssState.variantScore + kCCSizes),
            scores);
  // Widths that start with neither a RAP nor a codeword, or are too few.
  d->widths[0] *= 3.0f;
  EXPECT_EQ(CC_ReadRows(d), -2);
  d->widthCount = 10;
  EXPECT_EQ(CC_ReadRows(d), -1);
}

TEST_F(CompositeRows, AsManyErasuresAsCheckCodewordsAreRefusedBeforeCorrection) {
  choose(34);  // 10 codewords, 4 of them check codewords
  TRSS_State& s = d->rssState;
  // Fills positions 4 to 9 in row order and leaves the first four at -1. Four erasures against
  // four check codewords would leave nothing to verify the result with, so decoding stops with -1.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 2; ++c)
      if (r * 2 + c >= 4) s.grid[r][c][0] = 7, s.grid[r][c][1] = 1;
  EXPECT_EQ(CC_DecodeComponent(d), -1);
  EXPECT_EQ(s.erasureCount, 4);
  EXPECT_EQ(s.corrections, 4);
  // One more than the 10 codewords of the size: the entry after the last is set to -2 as well, the
  // mark of a missing codeword.
  int32_t codewords[11];
  EXPECT_EQ(CC_CollectCodewords(codewords, s.grid, 34), 4);
  EXPECT_EQ(codewords[0], -2);
  EXPECT_EQ(codewords[4], 7);
  EXPECT_EQ(codewords[10], -2);
  EXPECT_EQ(CC_CollectCodewords(codewords, s.grid, 51), -1);
}

TEST_F(CompositeRows, RapsAndCodewordsOnTheirOwn) {
  for (int family = 0; family < 2; ++family)
    for (int number = 1; number <= 52; ++number) {
      const uint8_t* e = CC_RapPatterns[family][number - 1];
      int32_t f = -1, n = -1;
      // The reader takes the five sums of neighbouring elements, each one bar and one space. Those
      // stay the same when all bars grow and the spaces shrink by the same amount.
      ASSERT_TRUE(
          CC_DecodeRap(e[0] + e[1], e[1] + e[2], e[2] + e[3], e[3] + e[4], e[4] + e[5], &f, &n));
      EXPECT_EQ(f, family);
      EXPECT_EQ(n, number);
    }
  int32_t f = -1, n = -1;
  // The first, third and fifth sums cover the whole pattern, so 9 each would make 27 modules
  // instead of 10.
  EXPECT_FALSE(CC_DecodeRap(9, 9, 9, 9, 9, &f, &n));
  // A codeword whose rounded modules do not sum to 17 gives none.
  addCodeword(3, 500);
  load();
  int32_t cluster = -1, value = -1;
  d->rssState.rowQuality = 1.0f;
  ASSERT_TRUE(CC_DecodeCodeword(d, 0, &cluster, &value));
  EXPECT_EQ(cluster, 3);
  EXPECT_EQ(value, 500);
  // Widens the first bar and space by 4 px each, so the codeword measures 59 px instead of the 51
  // of 17 modules at 3 px.
  d->widths[0] += 4.0f;
  d->widths[1] += 4.0f;
  EXPECT_FALSE(CC_DecodeCodeword(d, 0, &cluster, &value));
  // Starting at width 2 leaves six of the eight widths a codeword needs.
  EXPECT_FALSE(CC_DecodeCodeword(d, 2, &cluster, &value));  // past the widths
}

}  // namespace
}  // namespace velk::codes::testing
