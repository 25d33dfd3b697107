// The whole reader on clean libzint symbols with the code driver's normal DataMatrix options,
// and on negative images that must give no decoded record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/datamatrix.h"
#include "codes/datamatrix/finder.h"
#include "render_fixture.h"
#include "support/zint_symbols.h"

namespace {

using velk::codes::datamatrix::PointF;
using velk::test::render;

// As the code driver creates its normal DataMatrix instance.
constexpr TDM_OptMode kNormal = {10, 3, 3, 6, 32767, 3, 0, 0, 0};

// records and texts run in parallel: texts[i] is the text of records[i]. count takes in failed
// records too, so a test has to look at decodeStatus before it treats a record as a read.
struct Read {
  int32_t count = 0;
  std::vector<TDM_Info> records;
  std::vector<std::string> texts;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }

  // Runs one full decode with a decoder created at exactly the image's size and hands back copies,
  // so the tests own no reader memory. The options come by value, which lets a test change single
  // fields of its own copy of kNormal.
  static Read decode(const cv::Mat& image, TDM_OptMode options = kNormal) {
    TDM_Decoder* d = DM_CreateDecoder(image.rows, image.cols);
    TDM_DecOpt* o = DM_CreateDecOpt(d, &options);
    // The reader takes one pointer per row, so the Mat need not be continuous. The pointers borrow
    // the image's pixels, and both must live until DM_Decode returns.
    std::vector<const uint8_t*> rows(image.rows);
    for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
    DM_Decode(o, image.rows, image.cols, rows.data());
    Read out;
    out.count = DM_GetImageInfo(o)->count;
    for (int32_t i = 0; i < out.count; ++i) {
      const TDM_Info* r = DM_GetInfo(o, i);
      out.records.push_back(*r);
      // The text is copied by its length while the decoder still exists, so embedded zero bytes
      // survive; a record with null data gives an empty string and keeps the indices aligned.
      out.texts.emplace_back(r->data ? std::string(r->data, r->length) : std::string());
    }
    DM_DeleteDecoder(&d);
    return out;
  }
};

TEST_F(EndToEnd, ReadsCleanSymbolsAtFourPixelsEveryRotationBothPolarities) {
  const std::string text = "Velk64 reads 0123456789";
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix(text);
  ASSERT_TRUE(m.ok()) << m.error;
  // Twelve angles in two polarities make 24 decodes. The count is asserted before records[0] is
  // touched, because indexing an empty vector would be undefined.
  for (int angle = 0; angle < 360; angle += 30)
    for (bool light : {false, true}) {
      const Read r = decode(render(m, 4, angle, light).image);
      ASSERT_GE(r.count, 1) << angle << " deg light " << light;
      EXPECT_EQ(r.records[0].decodeStatus >= 0, true) << angle << " deg light " << light;
      EXPECT_EQ(r.texts[0], text) << angle << " deg light " << light;
      EXPECT_EQ(r.records[0].symbolRows, m.rows);
      EXPECT_EQ(r.records[0].symbolCols, m.cols);
      EXPECT_EQ(r.records[0].polarity, light ? 255 : 0);
    }
}

// Failed records are allowed here: the test demands a negative status of each record, not an empty
// result.
TEST_F(EndToEnd, NegativeImagesGiveNoDecodedRecord) {
  cv::Mat blank(200, 240, CV_8U, cv::Scalar(255));
  cv::Mat noise(200, 240, CV_8U);
  // The fixed seed gives the same noise on every run. The upper bound of the fill is exclusive, so
  // 256 yields greys 0 to 255.
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat stripes(200, 240, CV_8U, cv::Scalar(255));
  // Bars of 4 dark and 4 light pixels, 30 pairs across the 240 columns: long straight edges and a
  // regular rhythm, but no symbol.
  for (int x = 0; x < stripes.cols; x += 8) stripes.colRange(x, x + 4).setTo(0);
  for (const cv::Mat& image : {blank, noise, stripes}) {
    const Read r = decode(image);
    for (const TDM_Info& rec : r.records) EXPECT_LT(rec.decodeStatus, 0);
  }
}

}  // namespace

namespace {

// Transposes the matrix: module (r, c) moves to (c, r), so an 8 x 32 symbol becomes 32 x 8.
// Combined with the renderer's rotation this gives every mirrored view, since a mirror image is a
// transpose plus a turn.
velk::test::ModuleMatrix mirror(const velk::test::ModuleMatrix& m) {
  velk::test::ModuleMatrix t;
  t.rows = m.cols;
  t.cols = m.rows;
  t.modules.resize(m.modules.size());
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) t.at(c, r) = m.at(r, c);
  return t;
}

// yx points at a y, x pair inside a record's corner array: corner k starts at corners + 2 * k, so
// + 2 is Q1 and + 6 is Q3.
float distance(PointF a, const float* yx) { return std::hypot(a.y - yx[0], a.x - yx[1]); }

// Every ECC200 size, normal and mirrored, both polarities, at 3 px per module and rotated;
// the corners land within one module of the true outline (Q1 the L corner, Q3 opposite).
TEST_F(EndToEnd, ReadsEverySizeNormalAndMirrored) {
  for (int size = 1; size <= 30; ++size) {
    // Sizes 1, 2 and 25 (10 x 10, 12 x 12 and 8 x 18) hold only 3, 5 and 5 data codewords, while
    // "Size 2" needs 6 in ASCII encoding. "42" is a digit pair and fits in one codeword.
    const std::string text =
        size == 1 || size == 2 || size == 25 ? "42" : "Size " + std::to_string(size);
    const velk::test::ModuleMatrix m0 = velk::test::encodeDataMatrix(text, size);
    ASSERT_TRUE(m0.ok()) << size << " " << m0.error;
    for (bool mirrored : {false, true}) {
      const velk::test::ModuleMatrix m = mirrored ? mirror(m0) : m0;
      for (int angle : {0, 75, 200})
        for (bool light : {false, true}) {
          const int px = 3;
          const velk::test::Rendered rendered = render(m, px, angle, light);
          const Read r = decode(rendered.image);
          const std::string where = std::to_string(m0.rows) + "x" + std::to_string(m0.cols) +
                                    " mirrored " + std::to_string(mirrored) + " angle " +
                                    std::to_string(angle) + " light " + std::to_string(light);
          ASSERT_GE(r.count, 1) << where;
          const TDM_Info& rec = r.records[0];
          EXPECT_GE(rec.decodeStatus, 0) << where;
          EXPECT_EQ(r.texts[0], text) << where;
          // The expected size comes from m0, not from the transposed m: a mirrored 8 x 32 symbol
          // must still be reported as 8 rows by 32 columns.
          EXPECT_EQ(rec.symbolRows, m0.rows) << where;
          EXPECT_EQ(rec.symbolCols, m0.cols) << where;
          EXPECT_EQ(rec.mirrored, mirrored ? 1 : 0) << where;
          // Transposing puts the L corner where the renderer's far corner is.
          const PointF lCorner = mirrored ? rendered.far : rendered.lCorner;
          const PointF far = mirrored ? rendered.lCorner : rendered.far;
          EXPECT_LE(distance(lCorner, rec.corners + 2), px) << where;
          EXPECT_LE(distance(far, rec.corners + 6), px) << where;
          // The two arm ends may come back in either order, so both pairings are tried. The max
          // makes a pairing as bad as its worse corner, and the min below accepts the better
          // pairing; one good corner alone cannot pass.
          const float armsA = std::max(distance(rendered.armTop, rec.corners),
                                       distance(rendered.armRight, rec.corners + 4));
          const float armsB = std::max(distance(rendered.armRight, rec.corners),
                                       distance(rendered.armTop, rec.corners + 4));
          EXPECT_LE(std::min(armsA, armsB), px) << where;
        }
    }
  }
}

}  // namespace
namespace {

// Quality grades of decoded symbols: a clean symbol grades A throughout; the measures follow
// contrast, damage and quiet-zone intrusions.
class Grades : public EndToEnd {
 protected:
  static velk::test::ModuleMatrix symbol() {
    return velk::test::encodeDataMatrix("Grades 0123456789", 10);  // 32 x 32
  }
};

TEST_F(Grades, CleanSymbolGradesAThroughout) {
  for (bool light : {false, true}) {
    const Read r = decode(render(symbol(), 5, 20, light).image);
    ASSERT_GE(r.count, 1);
    const TDM_Info& g = r.records[0];
    // Status 0 means that nothing had to be corrected; the damaged symbols further down expect at
    // least 1.
    EXPECT_EQ(g.decodeStatus, 0);
    EXPECT_GE(g.symbolContrast, 70);
    for (float grade : {g.contrastGrade, g.axialGrade, g.gridGrade, g.uecGrade, g.fixedPatternGrade,
                        g.modulationGrade, g.decodeGrade, g.grade})
      EXPECT_EQ(grade, 4.0f) << light;
    EXPECT_FLOAT_EQ(g.unusedErrorCorrection, 1.0f);
    EXPECT_LT(std::fabs(g.printGrowthColumn), 1.0f);
    EXPECT_LT(std::fabs(g.printGrowthRow), 1.0f);
  }
}

TEST_F(Grades, LowContrastLowersTheContrastGrade) {
  // Grey levels 60 and 180: (120 + 4) x 100 / 256 = 48 per cent, grade C.
  cv::Mat image = render(symbol(), 5, 20, false).image;
  // Maps v to v x 120 / 255 + 60, so 0 becomes 60 and 255 becomes 180, with any greys between them
  // scaled alike.
  image.convertTo(image, CV_8U, 120.0 / 255.0, 60);
  const Read r = decode(image);
  ASSERT_GE(r.count, 1);
  EXPECT_GE(r.records[0].decodeStatus, 0);
  // 12400 / 256 is 48.44, and the record holds the whole number 48, which is why an exact float
  // comparison works. It falls in the 40 to 54 band of grade C, or 2.0.
  EXPECT_EQ(r.records[0].symbolContrast, 48.0f);
  EXPECT_EQ(r.records[0].contrastGrade, 2.0f);
  EXPECT_LE(r.records[0].grade, 2.0f);
}

TEST_F(Grades, NoGradeMaskLeavesTheMeasuresUnset) {
  TDM_OptMode options = kNormal;
  options.gradeMask = 0;
  const Read r = decode(render(symbol(), 5, 20, false).image, options);
  ASSERT_GE(r.count, 1);
  const TDM_Info& g = r.records[0];
  // Without grading, these five fields stay 0 and the ones in the loop below stay -1. A 0 grade is
  // therefore ambiguous on its own: the unreadable symbol further down reports 0 for a real
  // failure.
  EXPECT_EQ(g.decodeGrade, 0.0f);
  EXPECT_EQ(g.grade, 0.0f);
  EXPECT_EQ(g.symbolContrast, 0.0f);
  EXPECT_EQ(g.contrastGrade, 0.0f);
  EXPECT_EQ(g.axialGrade, 0.0f);
  for (float v : {g.axialNonUniformity, g.gridNonUniformity, g.unusedErrorCorrection,
                  g.fixedPatternAverage, g.printGrowthColumn, g.printGrowthRow, g.uecGrade,
                  g.gridGrade, g.fixedPatternGrade, g.modulationGrade})
    EXPECT_EQ(v, -1.0f);
}

TEST_F(Grades, CorrectedCodewordsLowerUnusedErrorCorrection) {
  for (int damaged : {1, 3, 5}) {
    velk::test::ModuleMatrix m = symbol();
    // One module in each of a few distant inner places, each in a different codeword.
    const int places[5][2] = {{3, 3}, {3, 11}, {11, 3}, {11, 11}, {7, 7}};
    // The damage is cumulative: 3 flips the first three places. All five lie inside the top-left
    // data region of the 32 x 32 symbol, clear of finder and alignment patterns, so only codewords
    // suffer.
    for (int k = 0; k < damaged; ++k) m.at(places[k][0], places[k][1]) ^= 1;
    const Read r = decode(render(m, 5, 20, false).image);
    ASSERT_GE(r.count, 1) << damaged;
    const TDM_Info& g = r.records[0];
    ASSERT_GE(g.decodeStatus, 1) << damaged;
    EXPECT_LT(g.unusedErrorCorrection, 1.0f) << damaged;
    // Rounds to a whole percentage before grading: 0.616 becomes 62 and earns a 4, while 0.614
    // becomes 61 and earns a 3.
    const int n = static_cast<int>(100 * g.unusedErrorCorrection + 0.5f);
    const float expected = n >= 62 ? 4 : n >= 50 ? 3 : n >= 37 ? 2 : n >= 25 ? 1 : 0;
    EXPECT_EQ(g.uecGrade, expected) << damaged;
    // The symbol's grade cannot be better than its weakest measure, so this is an upper bound;
    // another measure may pull it lower.
    EXPECT_LE(g.grade, expected) << damaged;
  }
}

TEST_F(Grades, QuietZoneIntrusionLowersTheFixedPattern) {
  const velk::test::ModuleMatrix m = symbol();
  const int px = 5;
  velk::test::Rendered clean = render(m, px, 0, false);
  cv::Mat image = clean.image.clone();
  // One dark module in the quiet zone beside the middle of the vertical finder side: that
  // segment grades B, and so do the fixed pattern and the symbol.
  const int x0 = static_cast<int>(clean.lCorner.x) - px, y1 = static_cast<int>(clean.lCorner.y);
  // With 32 rows the square's top is 17 modules above the L corner, so it spans y1 - 85 to y1 - 80
  // and touches the finder side from outside. The rectangle is axis-aligned, which is why the
  // symbol is rendered at angle 0.
  image(cv::Rect(x0, y1 - (m.rows / 2 + 1) * px, px, px)).setTo(0);
  const Read r = decode(image);
  ASSERT_GE(r.count, 1);
  ASSERT_GE(r.records[0].decodeStatus, 0);
  EXPECT_EQ(r.records[0].fixedPatternGrade, 3.0f);
  EXPECT_EQ(r.records[0].grade, 3.0f);
}

}  // namespace

namespace {

TEST_F(EndToEnd, ReadsTenSymbolsInOneImage) {
  std::vector<cv::Mat> tiles;
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    expected.push_back("Symbol " + std::to_string(i));
    const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix(expected.back());
    ASSERT_TRUE(m.ok());
    cv::Mat t = render(m, 4, 37 * i, false).image;
    // Brings each tile to the 120-pixel grid cell whatever size the renderer gave it.
    // Nearest-neighbour sampling adds no new greys, though the modules may no longer be exactly 4
    // pixels wide.
    cv::resize(t, t, cv::Size(120, 120), 0, 0, cv::INTER_NEAREST);
    tiles.push_back(t);
  }
  cv::Mat image(240, 600, CV_8U, cv::Scalar(255));
  // Five tiles across and two down: tile 7 goes to x = 240, y = 120.
  for (int i = 0; i < 10; ++i)
    tiles[i].copyTo(image(cv::Rect(120 * (i % 5), 120 * (i / 5), 120, 120)));
  const Read r = decode(image);
  // The count must be exact, so a symbol reported twice or a stray failed record fails the test as
  // well.
  ASSERT_EQ(r.count, 10);
  std::vector<std::string> texts = r.texts;
  // The order of the records is not part of the check. The expected list is already sorted, as its
  // single digits ascend.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, expected);
  for (const TDM_Info& rec : r.records) EXPECT_GE(rec.decodeStatus, 0);
}

}  // namespace

namespace {

// hypotheses 1 reads only as sampled, 2 only transposed (mirrored).
TEST_F(EndToEnd, HypothesesSelectNormalOrMirroredReading) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("hypotheses", 26);  // 8 x 32
  ASSERT_TRUE(m.ok());
  for (bool mirrored : {false, true}) {
    const cv::Mat image = render(mirrored ? mirror(m) : m, 4, 25, false).image;
    for (int32_t hypotheses : {1, 2, 3}) {
      TDM_OptMode options = kNormal;
      options.hypotheses = hypotheses;
      const Read r = decode(image, options);
      const bool decoded = r.count >= 1 && r.records[0].decodeStatus >= 0;
      // With 1 the first comparison is false, so only the unmirrored image should decode; with 2
      // it is true, so only the mirrored one; 3 reads both.
      const bool expected = hypotheses == 3 || (hypotheses == 2) == mirrored;
      EXPECT_EQ(decoded, expected) << "mirrored " << mirrored << " hypotheses " << hypotheses;
    }
  }
}

}  // namespace

namespace {

// A symbol damaged beyond correction still gets a position, a size and failing grades.
TEST_F(Grades, UnreadableSymbolIsReportedAsTheBestFailure) {
  velk::test::ModuleMatrix m = symbol();
  // Leaves the outer two rings intact, so outline and size can still be found, and flips about a
  // third of the 28 x 28 modules inside. With eight modules to a codeword, that spoils far more
  // than the 18 codewords this size can correct.
  for (int r = 2; r < m.rows - 2; ++r)
    for (int c = 2; c < m.cols - 2; ++c)
      if ((r + c) % 3 == 0) m.at(r, c) ^= 1;
  const velk::test::Rendered rendered = render(m, 5, 20, false);
  const Read r = decode(rendered.image);
  ASSERT_EQ(r.count, 1);
  const TDM_Info& g = r.records[0];
  EXPECT_LT(g.decodeStatus, 0);
  EXPECT_EQ(g.symbolRows, 32);
  EXPECT_EQ(g.symbolCols, 32);
  EXPECT_EQ(g.decodeGrade, 0.0f);
  EXPECT_EQ(g.grade, 0.0f);
  EXPECT_EQ(std::string(g.data), "");
  EXPECT_LE(std::hypot(rendered.lCorner.y - g.corners[2], rendered.lCorner.x - g.corners[3]), 5.0f);
}

// An outline with a nearly flat corner gets no size.
TEST_F(EndToEnd, FlatOutlineGetsNoSize) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("flat");
  const cv::Mat image = render(m, 5, 0, false).image;
  TDM_Decoder* d = DM_CreateDecoder(image.rows, image.cols);
  TDM_OptMode options = kNormal;
  TDM_DecOpt* o = DM_CreateDecOpt(d, &options);
  std::vector<const uint8_t*> rows(image.rows);
  for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
  // A full decode comes first so that the context is filled before DM_DecideSize is called
  // directly; the candidate it left is then overwritten by hand.
  DM_Decode(o, image.rows, image.cols, rows.data());
  auto& c = d->candidate;
  c.symbolCorners[0] = {20, 20};
  c.symbolCorners[1] = {60, 20};
  c.symbolCorners[2] = {60, 60};
  c.symbolCorners[3] = {40, 40};  // on the diagonal: zero cross product at Q3
  // Known starting values: if both still stand after the call, the flat outline was turned down
  // without a size or score being stored.
  c.sizeRows = c.sizeCols = -1;
  c.sizeScore = 10000;
  velk::codes::datamatrix::DM_DecideSize(d);
  EXPECT_EQ(c.sizeRows, -1);
  EXPECT_EQ(c.sizeScore, 10000.0f);
  DM_DeleteDecoder(&d);
}

}  // namespace
