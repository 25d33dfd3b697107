// PDF417 symbols read end to end through the reader's calls: libzint symbols of every level,
// size, content kind and pose, several symbols per image, and hand-built codeword streams for
// the indicator, geometry, error-correction and data cases.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>

#include "codes/common/engine_flag.h"
#include "codes/pdf417/pdf417.h"
#include "codes/pdf417/pdf417_context.h"
#include "codes/pdf417/pdf417_work.h"
#include "pdf417_scene.h"
#include "pdf417_symbol_builder.h"
#include "support/degrade.h"
#include "support/pdf417_rows.h"
#include "support/rs_encoder.h"
#include "support/symbol_render.h"

namespace velk::codes {
namespace {

using testing::BuiltPdf417;
using testing::RowTable;
using velk::test::ModuleMatrix;
using velk::test::RenderOptions;

constexpr TPDF417_OptMode kDriverOptions{10, 0, 0, 2, 0, 0, 4};

class Pdf417Read : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    handle = PDF417_CreateDecoder(2000, 2000);
    ASSERT_NE(handle, nullptr);
    driver = PDF417_CreateDecOpt(handle, &kDriverOptions);
  }
  void TearDown() override { PDF417_DeleteDecoder(&handle); }

  const TPDF417_Info& run(TPDF417_DecOpt* instance, const cv::Mat& image) {
    const RowTable rows(image);
    count = PDF417_Decode(instance, image.rows, image.cols, rows.table());
    return *PDF417_GetInfo(instance, 0);
  }

  TPDF417_DecOpt* handle = nullptr;
  TPDF417_DecOpt* driver = nullptr;
  int32_t count = -1;
};

struct Rendered {
  cv::Mat image;
  std::array<cv::Point2d, 4> corners;  // start top, start bottom, stop bottom, stop top
};

Rendered render(const ModuleMatrix& m, int px, double angle, bool mirrored, int quiet = 6) {
  RenderOptions o;
  o.modulePx = px;
  o.angleDeg = angle;
  o.mirrored = mirrored;
  o.rowHeights = true;
  o.quiet = quiet;
  const velk::test::RenderedModules r = velk::test::renderModules(m, o);
  const double h = velk::test::renderedHeight(m, o);
  return {r.image, {r.pixelAt(0, 0), r.pixelAt(0, h), r.pixelAt(m.cols, h), r.pixelAt(m.cols, 0)}};
}

// Corner k of the record lies within tolerance of expected corner k (truncation adds a pixel).
::testing::AssertionResult cornersInOrder(const TPDF417_Info& info,
                                          const std::array<cv::Point2d, 4>& expected,
                                          double tolerance) {
  for (int k = 0; k < 4; ++k) {
    const cv::Point2d got(info.corners[2 * k + 1], info.corners[2 * k]);
    const double d = cv::norm(got - expected[k]);
    if (d > tolerance + 1.5)
      return ::testing::AssertionFailure()
             << "corner " << k << " at (" << got.x << "," << got.y << "), expected ("
             << expected[k].x << "," << expected[k].y << "): " << d;
  }
  return ::testing::AssertionSuccess();
}

struct Expected {
  int rows, columns, level;
};

// Rows, columns and level from the symbol's own indicators, cut by the test support.
Expected expectedOf(const ModuleMatrix& m) {
  const velk::test::Pdf417Codewords cw = velk::test::pdf417Codewords(m);
  EXPECT_TRUE(cw.ok()) << cw.error;
  if (!cw.ok() || cw.leftIndicators.size() < 2) return {-1, -1, -1};
  return {cw.rows, cw.columns, (cw.leftIndicators[1] % 30) / 3};
}

ModuleMatrix zintPdf417(const std::string& data, int columns, int level, bool compact = false,
                        int rows = 0, int inputMode = 0) {
  velk::test::ZintRequest r;
  r.symbology = compact ? BARCODE_PDF417COMP : BARCODE_PDF417;
  r.data = data;
  r.option1 = level;
  r.option2 = columns;
  r.option3 = rows;
  r.inputMode = inputMode;
  return velk::test::encodeWithZint(r);
}

void expectRead(const TPDF417_Info& info, int32_t count, const std::string& text, const Expected& e,
                const std::string& what) {
  EXPECT_EQ(count, 1) << what;
  EXPECT_EQ(info.rejectCode, 0) << what;
  EXPECT_EQ(info.length, int32_t(text.size())) << what;
  EXPECT_EQ(std::string(info.text, size_t(std::max(info.length, 0))), text) << what;
  EXPECT_EQ(info.rows, e.rows) << what;
  EXPECT_EQ(info.columns, e.columns) << what;
  EXPECT_EQ(info.ecLevel, e.level) << what;
}

std::string withZeros() {
  std::string s = "bytes";
  for (int k = 0; k < 40; ++k) s.push_back(char((k * 37) & 0xFF));
  s[7] = 0;
  s[20] = 0;
  return s;
}

struct ContentCase {
  const char* name;
  std::string data;
  int columns, level, rows;
  bool compact;
};

std::vector<ContentCase> contentCases() {
  std::string numeric, mixed, longText, fullDigits, longAscii;
  for (int k = 0; k < 60; ++k) numeric += char('0' + (k * 7) % 10);
  // 2500 digits in 16 columns fill 58 rows: 928 codewords, the largest symbol there is.
  for (int k = 0; k < 2500; ++k) fullDigits += char('0' + (k * 3) % 10);
  for (int k = 0; k < 1000; ++k) longAscii += char(32 + (k * 7) % 95);
  mixed = "Lot 4417/B " + numeric.substr(0, 30) + " exp. 2027 \xE9t\xE9 ~|";
  for (int k = 0; k < 12; ++k) longText += "Velk64 PDF417 row block " + std::to_string(k) + "; ";
  return {{"Text", "Velk64 PDF417 text", 3, 2, 0, false},
          {"Bytes", withZeros(), 4, 3, 0, false},
          {"Numeric", numeric, 2, 2, 0, false},
          {"Mixed", mixed, 5, 4, 0, false},
          {"OneColumnLevel0", "AB", 1, 0, 0, false},
          {"TwoColumns", "Velk64 two columns", 2, 1, 0, false},
          {"TenColumns", longText, 10, 5, 0, false},
          {"TwentyColumns", longText, 20, 3, 0, false},
          {"ThirtyColumns", longText, 30, 2, 0, false},
          {"Level6", "Velk64 level six", 8, 6, 0, false},
          {"Level7", "Velk64 level seven", 12, 7, 0, false},
          {"Level8", "Velk64 level eight", 20, 8, 0, false},
          {"NinetyRows", longText.substr(0, 120), 1, 2, 90, false},
          {"FullCapacity", fullDigits, 16, -1, 0, false},
          {"ThousandCharacters", longAscii, 0, -1, 0, false},
          {"CompactText", "Velk64 compact", 3, 2, 0, true},
          {"CompactBytes", withZeros(), 4, 2, 0, true}};
}

class Pdf417Content : public Pdf417Read, public ::testing::WithParamInterface<ContentCase> {};

// Every content kind, size and level reads with its exact text through both instances.
TEST_P(Pdf417Content, ReadsExactly) {
  const ContentCase& c = GetParam();
  const ModuleMatrix m = zintPdf417(c.data, c.columns, c.level, c.compact, c.rows);
  ASSERT_TRUE(m.ok()) << m.error;
  const Expected e = expectedOf(m);
  const Rendered r = render(m, 3, 0, false, c.compact ? 24 : 6);
  for (TPDF417_DecOpt* instance : {handle, driver}) {
    const TPDF417_Info& info = run(instance, r.image);
    expectRead(info, count, c.data, e, instance == handle ? "defaults" : "driver");
    EXPECT_TRUE(cornersInOrder(info, r.corners, 3));
  }
}

INSTANTIATE_TEST_SUITE_P(Symbols, Pdf417Content, ::testing::ValuesIn(contentCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct PoseCase {
  int px;
  double angle;
  bool mirrored;
  bool compact;
};

std::vector<PoseCase> poseCases() {
  std::vector<PoseCase> cases;
  for (bool compact : {false, true})
    for (int px : {2, 3, 4, 5})
      for (double angle : {0.0, 10.0, 45.0, 90.0, 180.0, 270.0})
        for (bool mirrored : {false, true})
          if (!mirrored || angle == 0 || angle == 10 || angle == 180)
            cases.push_back({px, angle, mirrored, compact});
  return cases;
}

class Pdf417Pose : public Pdf417Read, public ::testing::WithParamInterface<PoseCase> {};

// Module sizes, rotations and mirroring: the text, and corner 0 at row 0 on the start side.
TEST_P(Pdf417Pose, ReadsWithCornersInOrder) {
  const PoseCase& c = GetParam();
  static const ModuleMatrix full = zintPdf417("Velk64 pose 0123456789 ABCDEF", 4, 3);
  static const ModuleMatrix compact = zintPdf417("Velk64 pose compact 0123", 3, 2, true);
  const ModuleMatrix& m = c.compact ? compact : full;
  const Rendered r = render(m, c.px, c.angle, c.mirrored, c.compact ? 24 : 6);
  const Expected e = expectedOf(m);
  const std::string text = c.compact ? "Velk64 pose compact 0123" : "Velk64 pose 0123456789 ABCDEF";
  for (TPDF417_DecOpt* instance : {handle, driver}) {
    const bool everyFourth = instance == driver;
    const TPDF417_Info& info = run(instance, r.image);
    expectRead(info, count, text, e, everyFourth ? "driver" : "defaults");
    // Corners come from the detected sides, a compact symbol's stop side from where its data
    // ends: within a module, a compact symbol's within one and a half.
    const double modules = c.compact ? 1.5 : 1;
    EXPECT_TRUE(cornersInOrder(info, r.corners, modules * c.px))
        << (everyFourth ? "driver" : "defaults");
  }
}

INSTANTIATE_TEST_SUITE_P(Symbols, Pdf417Pose, ::testing::ValuesIn(poseCases()),
                         [](const auto& info) {
                           const PoseCase& c = info.param;
                           return std::string(c.compact ? "Compact_" : "Full_") +
                                  std::to_string(c.px) + "px_" + std::to_string(int(c.angle)) +
                                  "deg" + (c.mirrored ? "_Mirrored" : "");
                         });

struct SmallModuleCase {
  const char* name;
  const ModuleMatrix* m;
  std::string text;
  double modulePx;  // 1: drawn pixel by pixel, rows a module tall; else resampled from 6
  bool tallRows;    // rows as tall as libzint's (three modules)
  int quiet;        // modules of quiet zone
  int interpolation;
};

// Symbols of about one pixel per module, as printed small or scaled down: flush with the
// image's edges (no quiet zone: the start's first space and the stop's last bar are one pixel
// at the border, the top and bottom rows at the image's edge), and resampled to a little over
// a pixel per module and cut to two greys. The text and the symbol's size are exact.
TEST_F(Pdf417Read, SymbolsOfAboutOnePixelPerModuleRead) {
  std::string digits;
  for (int k = 0; k < 1100; ++k) digits += char('0' + k % 10);
  const ModuleMatrix wide = zintPdf417(digits, 12, 4);
  const ModuleMatrix narrow = zintPdf417("Velk64 small", 1, 2);
  ASSERT_TRUE(wide.ok() && narrow.ok());
  const SmallModuleCase cases[] = {
      {"flush, one-module rows", &wide, digits, 1, false, 0, 0},
      {"1.06 px area", &narrow, "Velk64 small", 1.06, true, 1, cv::INTER_AREA},
      {"1.06 px linear", &narrow, "Velk64 small", 1.06, true, 1, cv::INTER_LINEAR}};
  for (const SmallModuleCase& c : cases) {
    cv::Mat image;
    if (c.modulePx == 1) {
      // A pixel per module and per row, the modules exactly on the pixels.
      image = cv::Mat(c.m->rows, c.m->cols, CV_8U);
      for (int r = 0; r < c.m->rows; ++r)
        for (int k = 0; k < c.m->cols; ++k) image.at<uint8_t>(r, k) = c.m->at(r, k) ? 0 : 255;
    } else {
      const int px = 6;
      RenderOptions o;
      o.modulePx = px;
      o.quiet = c.quiet;
      o.rowHeights = c.tallRows;
      const velk::test::RenderedModules r = velk::test::renderModules(*c.m, o);
      // The renderer's canvas is square: cut it to the symbol and its quiet zone.
      const cv::Point2d from = r.pixelAt(-c.quiet, -c.quiet);
      const cv::Point2d to =
          r.pixelAt(c.m->cols + c.quiet, velk::test::renderedHeight(*c.m, o) + c.quiet);
      image = r.image(cv::Rect(cv::Point(int(std::lround(from.x)), int(std::lround(from.y))),
                               cv::Point(int(std::lround(to.x)), int(std::lround(to.y)))))
                  .clone();
      cv::resize(image, image, cv::Size(), c.modulePx / px, c.modulePx / px, c.interpolation);
      cv::threshold(image, image, 128, 255, cv::THRESH_BINARY);
    }
    const TPDF417_Info& info = run(driver, image);
    expectRead(info, count, c.text, expectedOf(*c.m), c.name);
  }
}

// Macro PDF417 gives its data; a GS1-128 composite's CC-C gives its element string.
TEST_F(Pdf417Read, MacroAndComposite) {
  velk::test::ZintRequest macro;
  macro.symbology = BARCODE_PDF417;
  macro.data = "Velk64 macro segment";
  macro.option2 = 3;
  macro.appendIndex = 2;
  macro.appendCount = 3;
  const ModuleMatrix mm = velk::test::encodeWithZint(macro);
  ASSERT_TRUE(mm.ok()) << mm.error;
  const Rendered mr = render(mm, 3, 0, false);
  const TPDF417_Info& read = run(handle, mr.image);
  expectRead(read, count, macro.data, expectedOf(mm), "macro");

  velk::test::ZintRequest cc;
  cc.symbology = BARCODE_GS1_128_CC;
  cc.primary = "[01]09501101530003";
  cc.data = "[10]ABC123[21]XYZ789";
  cc.option1 = 3;  // CC-C
  const ModuleMatrix cm = velk::test::encodeWithZint(cc);
  ASSERT_TRUE(cm.ok()) << cm.error;
  RenderOptions o;
  o.modulePx = 3;
  o.rowHeights = true;
  o.quiet = 6;
  const cv::Mat image = velk::test::renderModules(cm, o).image;
  for (TPDF417_DecOpt* instance : {handle, driver}) {
    const TPDF417_Info& info = run(instance, image);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::string(info.text, size_t(std::max(info.length, 0))),
              "10ABC123\x0F"
              "21XYZ789");
  }
}

// Rows cut off by the image's edge: the indicators number the rows that are there, those rows
// are read in their places and the missing ones are erasures the check codewords restore, with
// the driver's options (whose preset does not fit row positions otherwise).
TEST_F(Pdf417Read, RowsCutOffAtTheImageEdgeAreErasures) {
  const std::string text = "Velk64 rows cut off";
  const ModuleMatrix m = zintPdf417(text, 1, 3);
  ASSERT_TRUE(m.ok()) << m.error;
  const int px = 3;
  const Rendered r = render(m, px, 0, false);
  const double rowHeight = m.rowHeights.empty() ? 1.0 : m.rowHeights[0];
  const double h = velk::test::renderedHeight(m, RenderOptions{px, 6, 0, 0, false, true});
  for (int cut : {2, 3}) {
    // The image ends inside the symbol, cut rows above (or below) its edge.
    const int top = int(std::lround(r.corners[0].y + cut * rowHeight * px));
    const int bottom = int(std::lround(r.corners[0].y + (h - cut * rowHeight) * px));
    const cv::Mat cutTop = r.image.rowRange(top, r.image.rows).clone();
    const cv::Mat cutBottom = r.image.rowRange(0, bottom).clone();
    for (const cv::Mat* image : {&cutTop, &cutBottom}) {
      const TPDF417_Info& info = run(driver, *image);
      const std::string what =
          std::to_string(cut) + (image == &cutTop ? " rows off the top" : " rows off the bottom");
      EXPECT_EQ(count, 1) << what;
      EXPECT_EQ(std::string(info.text, size_t(std::max(info.length, 0))), text) << what;
      EXPECT_EQ(info.rows, expectedOf(m).rows) << what;
    }
  }
}

// Ten symbols in one image give ten results once each, each with its own corners; maxSymbols
// 1 stops at the first.
// The passes after the first look with lower thresholds and other samplings for symbols the
// first did not read: a faint symbol alone, and beside a sharp one that the first pass reads,
// a blurred one whose patterns only a later pass finds (the first sees only its wide bars) and
// the faint one.
TEST_F(Pdf417Read, LaterPassesReadWhatTheFirstLeft) {
  const std::string faintText = "Velk64 faint 0123456789", blurText = "Velk64 blurred ABCDEFG";
  const Rendered faint = render(zintPdf417(faintText, 3, 2), 3, 0, false);
  run(driver, velk::test::lowContrast(faint.image, 110, 140));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(std::string(PDF417_GetInfo(driver, 0)->text), faintText);

  const Rendered sharp = render(zintPdf417("Velk64 sharp", 3, 2), 3, 0, false);
  const Rendered soft = render(zintPdf417(blurText, 3, 2), 3, 0, false);
  const struct {
    cv::Mat second;
    std::string text;
  } cases[] = {{velk::test::blurred(soft.image, 2.0), blurText},
               // Fainter than the first pass's threshold: no edge of it shows there.
               {velk::test::lowContrast(faint.image, 110, 140), faintText}};
  for (const auto& c : cases) {
    cv::Mat image(std::max(sharp.image.rows, c.second.rows), sharp.image.cols + c.second.cols,
                  CV_8U, cv::Scalar(255));
    sharp.image.copyTo(image(cv::Rect(0, 0, sharp.image.cols, sharp.image.rows)));
    c.second.copyTo(image(cv::Rect(sharp.image.cols, 0, c.second.cols, c.second.rows)));
    run(driver, image);
    std::set<std::string> texts;
    for (int32_t i = 0; i < count; ++i) texts.insert(PDF417_GetInfo(driver, i)->text);
    EXPECT_EQ(texts, (std::set<std::string>{"Velk64 sharp", c.text})) << c.text;
  }
}

TEST_F(Pdf417Read, TenSymbolsInOneImage) {
  cv::Mat image(900, 1500, CV_8U, cv::Scalar(255));
  std::set<std::string> texts;
  std::map<std::string, std::array<cv::Point2d, 4>> corners;
  for (int k = 0; k < 10; ++k) {
    const std::string text = "Velk64 symbol " + std::to_string(k);
    texts.insert(text);
    const Rendered r = render(zintPdf417(text, 2 + k % 3, 2), 2, 0, false);
    const int x = (k % 4) * 370 + 5, y = (k / 4) * 290 + 5;
    ASSERT_LE(x + r.image.cols, image.cols);
    ASSERT_LE(y + r.image.rows, image.rows);
    r.image.copyTo(image(cv::Rect(x, y, r.image.cols, r.image.rows)));
    for (int c = 0; c < 4; ++c) corners[text][c] = r.corners[c] + cv::Point2d(x, y);
  }
  // The driver's every fourth line, every other line and every line: the upright sides of
  // the other symbols are no copies of the longest one.
  TPDF417_OptMode everyOther{10, 0, 0, 2, 0, 0, 2}, everyLine{10, 0, 0, 2, 0, 0, 1};
  TPDF417_DecOpt* lineByLine = PDF417_CreateDecOpt(handle, &everyLine);
  for (TPDF417_DecOpt* instance : {driver, PDF417_CreateDecOpt(handle, &everyOther), lineByLine}) {
    run(instance, image);
    EXPECT_EQ(count, 10) << "scan step " << instance->settings.option6;
    std::set<std::string> seen;
    for (int32_t i = 0; i < count; ++i) {
      const TPDF417_Info* info = PDF417_GetInfo(instance, i);
      ASSERT_NE(info, nullptr);
      const std::string text(info->text, size_t(info->length));
      seen.insert(text);
      // Only the three longest stop sides are refined; the others end on the outermost lines
      // that crossed them, within a module when every line is scanned.
      if (instance == lineByLine && corners.count(text)) {
        EXPECT_TRUE(cornersInOrder(*info, corners[text], 2)) << text;
      }
    }
    EXPECT_EQ(seen, texts);
  }
  run(handle, image);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(PDF417_GetInfo(handle, 1), nullptr);
}

const cv::Mat built(const BuiltPdf417& symbol, int px = 3) {
  return render(testing::buildPdf417(symbol), px, 0, false, symbol.compact ? 24 : 6).image;
}

// Hand-built symbols: indicator, geometry and data cases of the reconstruction.
TEST_F(Pdf417Read, BuiltSymbolCases) {
  // 3 rows of one column read: the descriptor and two check codewords.
  BuiltPdf417 small;
  small.level = 0;
  const TPDF417_Info& a = run(handle, built(small));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(a.length, 0);
  EXPECT_EQ(a.rows, 3);
  EXPECT_EQ(a.columns, 1);

  // A descriptor of 1 is an empty text that reads.
  BuiltPdf417 empty;
  empty.rows = 4;
  empty.columns = 2;
  empty.descriptor = 1;
  const TPDF417_Info& b = run(handle, built(empty));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(b.rejectCode, 0);
  EXPECT_EQ(b.length, 0);

  // rows x columns = 928, the symbology's largest symbol, reads; one row more is refused with
  // -12.
  BuiltPdf417 largest;
  largest.rows = 32;
  largest.columns = 29;
  largest.level = 2;
  largest.data = {1};
  const TPDF417_Info& c0 = run(handle, built(largest, 2));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(c0.rejectCode, 0);
  EXPECT_EQ(c0.rows * c0.columns, 928);
  BuiltPdf417 big = largest;
  big.rows = 33;
  const TPDF417_Info& c = run(handle, built(big, 2));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(c.rejectCode, -12);

  // Rows 12 times taller than a module is wide: -13.
  BuiltPdf417 tall;
  tall.rows = 6;
  tall.columns = 3;
  tall.rowHeight = 12;
  tall.data = {1};
  const TPDF417_Info& d = run(handle, built(tall));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(d.rejectCode, -13);
  EXPECT_EQ(d.rows, 6);
}

// Indicators that count fewer rows than are printed (6 rows said to be 4, as a real printer
// does): the rows numbered past the count are read, and the symbol with them.
TEST_F(Pdf417Read, RowsNumberedPastTheIndicatedCountRead) {
  BuiltPdf417 s;
  s.rows = 6;
  s.columns = 3;
  s.level = 2;
  s.data = {1, 2, 3, 4, 5};
  for (int indicated : {4, 5}) {
    s.indicatedRows = indicated;
    const TPDF417_Info& info = run(driver, built(s));
    EXPECT_EQ(count, 1) << indicated;
    EXPECT_EQ(info.rejectCode, 0) << indicated;
    EXPECT_EQ(info.rows, 6) << indicated;
  }
}

// Left indicators of cluster 3 with value mod 30 of 27..29 name level 9, which does not
// exist: they cast no level vote, and the right indicators' level holds.
TEST_F(Pdf417Read, LevelNineIndicatorsCastNoVote) {
  BuiltPdf417 s;
  s.rows = 6;
  s.columns = 3;
  s.level = 2;
  s.data = {1, 2, 3};
  s.leftLevelValue = 27 + (6 - 1) % 3;  // level 9, the rows' rest as it is
  const TPDF417_Info& info = run(handle, built(s));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(info.ecLevel, 2);
  EXPECT_EQ(info.rows, 6);
}

// A compact symbol whose left indicators all read as cluster 3: rows' rest and level are voted,
// rows and columns are not: -12.
TEST_F(Pdf417Read, LeftIndicatorsOnlyOfClusterThreeAreNotFound) {
  BuiltPdf417 s;
  s.rows = 6;
  s.columns = 3;
  s.compact = true;
  s.data = {1, 2};
  s.leftAllClusterThree = true;
  const TPDF417_Info& info = run(handle, built(s));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.located, 1);
  EXPECT_EQ(info.rejectCode, -12);
  s.leftAllClusterThree = false;
  run(handle, built(s));
  EXPECT_EQ(count, 1);
}

// Error correction: errors within the level's capacity read and are counted; erasures past it
// give -7 with corrected = m; a 920 stream whose compressed data cannot fit gives -9.
TEST_F(Pdf417Read, ErrorCorrectionAndDataFailures) {
  BuiltPdf417 s;
  s.rows = 8;
  s.columns = 4;
  s.level = 3;  // 16 check codewords
  s.data = {1, 2, 3, 4, 5};
  s.errors = {3, 9, 14};
  const TPDF417_Info& fixed = run(handle, built(s));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(fixed.corrected, 3);

  s.errors.clear();
  s.erasures = {2, 6, 10, 20};  // blotted, below max(16 - 10, 12)
  const TPDF417_Info& blotted = run(handle, built(s));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(blotted.corrected, 4);

  s.erasures = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 12 >= max(6, 12)
  const TPDF417_Info& erased = run(handle, built(s));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(erased.rejectCode, -7);
  EXPECT_EQ(erased.corrected, 16);

  s.erasures.clear();
  s.errors = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19};  // 10 errors > 8
  const TPDF417_Info& wrong = run(handle, built(s));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(wrong.rejectCode == -7 || wrong.rejectCode == -8) << wrong.rejectCode;
  EXPECT_EQ(wrong.corrected, 16);

  BuiltPdf417 level0;
  level0.rows = 3;
  level0.columns = 2;
  level0.data = {1, 2};
  level0.erasures = {2};
  const TPDF417_Info& one = run(handle, built(level0));
  EXPECT_EQ(one.rejectCode, -7);

  // 921 and 925..927 are no mode of the stream.
  for (int mode : {921, 925, 926, 927}) {
    BuiltPdf417 bad;
    bad.rows = 4;
    bad.columns = 2;
    bad.data = {1, mode, 2};
    EXPECT_EQ(run(handle, built(bad)).rejectCode, -9) << mode;
  }
  // A descriptor past the symbol.
  BuiltPdf417 past;
  past.rows = 4;
  past.columns = 2;
  past.descriptor = 8;
  EXPECT_EQ(run(handle, built(past)).rejectCode, -9);

  // 920 then a long numeric run of nines: read as compressed data, its bits stay in the
  // numeric field (two digits per seven bits) and would outgrow the text.
  BuiltPdf417 gs1;
  gs1.rows = 30;
  gs1.columns = 30;
  gs1.level = 2;
  gs1.data = {920, 902};
  const int fortyFourNines[15] = {874, 223, 532, 264, 888, 236, 358, 185,
                                  93,  795, 72,  289, 146, 822, 199};
  for (int k = 0; k < 58; ++k) gs1.data.insert(gs1.data.end(), fortyFourNines, fortyFourNines + 15);
  const TPDF417_Info& overflow = run(handle, built(gs1, 2));
  EXPECT_EQ(count, 0) << overflow.length;
  EXPECT_EQ(overflow.rejectCode, -9);
}

// A located symbol whose correction failed is the best failure before one whose indicators
// were not found.
TEST_F(Pdf417Read, BestFailurePrefersCorrectionFailure) {
  BuiltPdf417 s;
  s.rows = 8;
  s.columns = 4;
  s.level = 3;
  s.data = {1, 2, 3};
  s.erasures = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const cv::Mat broken = built(s);
  cv::Mat image(broken.rows, broken.cols * 2 + 40, CV_8U, cv::Scalar(255));
  broken.copyTo(image(cv::Rect(0, 0, broken.cols, broken.rows)));
  // Beside it a symbol without indicators: its left and right indicator columns blanked.
  BuiltPdf417 t = s;
  t.erasures.clear();
  ModuleMatrix m = testing::buildPdf417(t);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 18; c < 34; ++c) m.at(r, c) = 0, m.at(r, m.cols - 35 + c - 17) = 0;
  const cv::Mat blank = render(m, 3, 0, false).image;
  blank.copyTo(image(cv::Rect(broken.cols + 40, 0, blank.cols, blank.rows)));
  const TPDF417_Info& info = run(driver, image);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.rejectCode, -7);
  EXPECT_EQ(info.corrected, 16);
}

// A limit that runs out inside the error correction of a large symbol makes the decoder stop
// with -1 and the run's break reason 1; without a limit the same codewords are corrected.
int64_t gTicks = 0;
int64_t countingTicks() { return ++gTicks; }

TEST_F(Pdf417Read, TimeLimitInsideCorrection) {
  TPDF417_Decoder& d = *handle->decoder;
  std::vector<int> data(300);
  for (size_t k = 0; k < data.size(); ++k) data[k] = int(k * 31 % 900);
  data[0] = int(data.size());
  const std::vector<int> check = velk::test::gf929CheckWords(data, 512);
  std::vector<int32_t> reversed(data.begin(), data.end());
  reversed.insert(reversed.end(), check.begin(), check.end());
  std::reverse(reversed.begin(), reversed.end());
  reversed[17] = (reversed[17] + 5) % 929;
  reversed[400] = (reversed[400] + 9) % 929;
  Pdf417TimedRSWork* work = &d.work->rsWork;
  work->reader = &d;
  setPdf417TickSource(d, countingTicks, 1.0);  // one millisecond per time test

  std::vector<int32_t> codewords = reversed;
  int32_t status = 0;
  d.settings.option5 = 0;
  d.breakReason = 0;
  startPdf417Timer(d);
  EXPECT_EQ(PDF417_RSDecodeTimed(work, 300, 512, codewords.data(), nullptr, 0, &status), 2);
  EXPECT_EQ(d.breakReason, 0);

  codewords = reversed;
  d.settings.option5 = 100;  // fires among the 512 syndromes
  startPdf417Timer(d);
  EXPECT_EQ(PDF417_RSDecodeTimed(work, 300, 512, codewords.data(), nullptr, 0, &status), -1);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(d.breakReason, 1);
  d.breakReason = 0;
  d.settings.option5 = 0;
  setPdf417TickSource(d, nullptr, 0);
}

}  // namespace
}  // namespace velk::codes
