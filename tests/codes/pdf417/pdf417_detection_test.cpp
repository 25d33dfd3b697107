// The PDF417 reader's own stage on libzint symbols: where the located candidate lies, which
// scan frames find it, and what negative and degenerate images give.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "codes/common/engine_flag.h"
#include "codes/pdf417/pdf417.h"
#include "codes/pdf417/pdf417_context.h"
#include "codes/pdf417/pdf417_work.h"
#include "pdf417_scene.h"
#include "support/degrade.h"

namespace velk::codes {
namespace {

using testing::Pdf417Scene;
using testing::RowTable;
using velk::test::RenderOptions;

constexpr TPDF417_OptMode kDriverOptions{10, 0, 0, 2, 0, 0, 4};

class Pdf417Stage : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    handle = PDF417_CreateDecoder(1200, 1200);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override { PDF417_DeleteDecoder(&handle); }

  TPDF417_DecOpt* withOptions(const TPDF417_OptMode& o) { return PDF417_CreateDecOpt(handle, &o); }

  // Runs the instance; the record of GetInfo(0).
  const TPDF417_Info& run(TPDF417_DecOpt* instance, const cv::Mat& image) {
    const RowTable rows(image);
    count = PDF417_Decode(instance, image.rows, image.cols, rows.table());
    return *PDF417_GetInfo(instance, 0);
  }

  TPDF417_DecOpt* handle = nullptr;
  int32_t count = -1;
};

cv::Point2d cornerOf(const TPDF417_Info& info, int k) {
  return {double(info.corners[2 * k + 1]), double(info.corners[2 * k])};
}

// Every expected corner has a reported corner within tolerance, and no two share one.
::testing::AssertionResult cornersMatch(const TPDF417_Info& info,
                                        const std::array<cv::Point2d, 4>& expected,
                                        std::array<double, 4> tolerances) {
  bool used[4] = {};
  std::string report;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d& e = expected[i];
    const double tolerance = tolerances[i];
    int best = -1;
    double bestDistance = 1e9;
    for (int k = 0; k < 4; ++k) {
      const double d = cv::norm(cornerOf(info, k) - e);
      if (!used[k] && d < bestDistance) bestDistance = d, best = k;
    }
    report += " (" + std::to_string(e.y) + "," + std::to_string(e.x) +
              "):" + std::to_string(bestDistance);
    if (best < 0 || bestDistance > tolerance)
      return ::testing::AssertionFailure() << "corner off:" << report;
    used[best] = true;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult cornersMatch(const TPDF417_Info& info,
                                        const std::array<cv::Point2d, 4>& expected,
                                        double tolerance) {
  return cornersMatch(info, expected, {tolerance, tolerance, tolerance, tolerance});
}

// The float corners of the instance's first stored result, (x, y).
std::array<cv::Point2d, 4> storedCorners(const TPDF417_DecOpt* instance) {
  std::array<cv::Point2d, 4> out;
  for (int k = 0; k < 4; ++k)
    out[k] = {double(instance->results[0].corners[2 * k + 1]),
              double(instance->results[0].corners[2 * k])};
  return out;
}

// Each expected corner has its own reported corner within tolerance.
::testing::AssertionResult nearCorners(const std::array<cv::Point2d, 4>& reported,
                                       const std::array<cv::Point2d, 4>& expected,
                                       double tolerance) {
  bool used[4] = {};
  std::string report;
  for (const cv::Point2d& e : expected) {
    int best = -1;
    for (int k = 0; k < 4; ++k)
      if (!used[k] && (best < 0 || cv::norm(reported[k] - e) < cv::norm(reported[best] - e)))
        best = k;
    const double d = cv::norm(reported[best] - e);
    report += " (" + std::to_string(e.x) + "," + std::to_string(e.y) + ")->(" +
              std::to_string(reported[best].x) + "," + std::to_string(reported[best].y) +
              "):" + std::to_string(d);
    if (d > tolerance) return ::testing::AssertionFailure() << "corner off:" << report;
    used[best] = true;
  }
  return ::testing::AssertionSuccess();
}

struct Pose {
  double angle;
  bool mirrored;
};

struct LocateCase {
  bool compact;
  int modulePx;
  Pose pose;
};

std::string caseName(const ::testing::TestParamInfo<LocateCase>& info) {
  const LocateCase& c = info.param;
  return std::string(c.compact ? "Compact" : "Full") + "_" + std::to_string(c.modulePx) + "px_" +
         std::to_string(int(c.pose.angle)) + "deg" + (c.pose.mirrored ? "_Mirrored" : "");
}

std::vector<LocateCase> locateCases() {
  std::vector<LocateCase> cases;
  const Pose poses[] = {{0, false},   {10, false},  {33, false}, {90, false},
                        {180, false}, {270, false}, {0, true},   {33, true}};
  for (bool compact : {false, true})
    for (int px : {2, 3, 4, 5})
      for (const Pose& p : poses) cases.push_back({compact, px, p});
  return cases;
}

class Pdf417Locate : public Pdf417Stage, public ::testing::WithParamInterface<LocateCase> {};

// The symbol is read, and its outer corners lie on the symbol's: the full symbol all four, the
// compact one the start side and the stop side at the compact stop bar.
TEST_P(Pdf417Locate, OuterCornersWithinOneModule) {
  const LocateCase& c = GetParam();
  RenderOptions o;
  o.modulePx = c.modulePx;
  o.angleDeg = c.pose.angle;
  o.mirrored = c.pose.mirrored;
  o.quiet = c.compact ? 24 : 4;  // room for the assumed stop side
  const Pdf417Scene s = testing::renderPdf417(c.compact, o);
  const auto& expected = s.corners;
  // A compact symbol's stop side is placed from where its data ends.
  const double tolerance = (c.compact ? 1.5 : 1.0) * c.modulePx;
  for (TPDF417_DecOpt* instance : {handle, withOptions(kDriverOptions)}) {
    const TPDF417_Info& info = run(instance, s.image);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(info.located, 1);
    EXPECT_EQ(info.rejectCode, 0);
    EXPECT_STREQ(info.message, "OK");
    EXPECT_EQ(std::string(info.text, size_t(info.length)), testing::pdf417Text(c.compact));
    EXPECT_TRUE(nearCorners(storedCorners(instance), expected, tolerance))
        << (instance == handle ? "reader handle" : "driver options");
    // The record's corners are the same, truncated to whole pixels.
    EXPECT_TRUE(cornersMatch(info, expected, tolerance + 1.5));
    EXPECT_EQ(PDF417_GetImageInfo(instance)->rejectCode, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Symbols, Pdf417Locate, ::testing::ValuesIn(locateCases()), caseName);

// With the driver's options (every fourth line, several candidates) a symbol turned to any
// angle reads, and its corners lie within one module of the symbol's (a compact one, whose
// stop side is placed from its data, within one and a half).
TEST_F(Pdf417Stage, TurnedSymbolsCornersWithinOneModule) {
  TPDF417_DecOpt* driver = withOptions(kDriverOptions);
  for (bool compact : {false, true})
    for (int px = 2; px <= 4; ++px)
      for (int angle = 0; angle < 360; angle += 15) {
        RenderOptions o;
        o.modulePx = px;
        o.angleDeg = angle;
        o.quiet = compact ? 24 : 4;
        const Pdf417Scene s = testing::renderPdf417(compact, o);
        const TPDF417_Info& info = run(driver, s.image);
        const std::string pose = std::string(compact ? "compact " : "full ") + std::to_string(px) +
                                 " px " + std::to_string(angle) + " deg";
        ASSERT_EQ(count, 1) << pose;
        EXPECT_EQ(std::string(info.text, size_t(info.length)), testing::pdf417Text(compact));
        EXPECT_TRUE(nearCorners(storedCorners(driver), s.corners, (compact ? 1.5 : 1.0) * px))
            << pose;
      }
}

// A symbol seen at a slant, its far side smaller: its columns and rows narrow as it recedes,
// and the grid follows them, with the symbol turned every quarter and its rows along or
// across the slant.
TEST_F(Pdf417Stage, SymbolsSeenAtASlantRead) {
  TPDF417_DecOpt* driver = withOptions(kDriverOptions);
  for (double tilt : {0.3, 0.5})
    for (int angle : {0, 90, 180, 270}) {
      RenderOptions o;
      o.modulePx = 3;
      o.angleDeg = angle;
      o.tilt = tilt;
      const Pdf417Scene s = testing::renderPdf417(false, o);
      const TPDF417_Info& info = run(driver, s.image);
      ASSERT_EQ(count, 1) << "tilt " << tilt << " at " << angle << " deg";
      EXPECT_EQ(std::string(info.text, size_t(info.length)), testing::pdf417Text(false));
    }
}

// Grey 100 on grey 140, upright: the indicator's edges fall on pixel borders, where the grey
// between a light and a dark pixel is the very level the walk looks for.
TEST_F(Pdf417Stage, LowContrastUprightSymbolsRead) {
  TPDF417_DecOpt* driver = withOptions(kDriverOptions);
  for (int columns : {5, 10})
    for (int angle : {0, 90}) {
      velk::test::ZintRequest r;
      r.symbology = BARCODE_PDF417;
      r.data = "Velk64 low contrast " + std::string(size_t(8 * columns), 'c');
      r.option1 = 3;
      r.option2 = columns;
      RenderOptions o;
      o.modulePx = 3;
      o.angleDeg = angle;
      o.rowHeights = true;
      const cv::Mat clean = velk::test::renderModules(velk::test::encodeWithZint(r), o).image;
      const cv::Mat image = velk::test::lowContrast(clean, 100, 140);
      for (TPDF417_DecOpt* instance : {handle, driver}) {
        const TPDF417_Info& info = run(instance, image);
        ASSERT_EQ(count, 1) << columns << " columns " << angle << " deg";
        EXPECT_EQ(std::string(info.text, size_t(info.length)), r.data);
      }
    }
}

// A wide symbol of few rows at 2 pixels a module, turned: the driver's every fourth line
// crosses each of its patterns on four lines only.
TEST_F(Pdf417Stage, ShortTurnedSymbolOnFewScanLinesReads) {
  TPDF417_DecOpt* driver = withOptions(kDriverOptions);
  velk::test::ZintRequest r;
  r.symbology = BARCODE_PDF417;
  r.data = "Velk64 turned c8 " + std::string(48, 't');
  r.option1 = 2;
  r.option2 = 8;
  const velk::test::ModuleMatrix m = velk::test::encodeWithZint(r);
  for (int angle : {30, 60, 120, 150}) {
    RenderOptions o;
    o.modulePx = 2;
    o.angleDeg = angle;
    o.rowHeights = true;
    o.quiet = 6;
    const TPDF417_Info& info = run(driver, velk::test::renderModules(m, o).image);
    ASSERT_EQ(count, 1) << angle << " deg";
    EXPECT_EQ(std::string(info.text, size_t(info.length)), r.data);
  }
}

// Rows are read left to right (frame 0) or both ways (frames 0, 1): a symbol turned by 90
// degrees has its patterns down a column.
TEST_F(Pdf417Stage, QuarterTurnNeedsColumnFrames) {
  RenderOptions o;
  o.modulePx = 3;
  o.angleDeg = 90;
  const Pdf417Scene s = testing::renderPdf417(false, o);
  for (int32_t option3 : {0, 1}) {
    const TPDF417_Info& info = run(withOptions({1, 2, 0, option3, 0, 0, 0}), s.image);
    EXPECT_EQ(info.located, 0) << option3;
    EXPECT_EQ(info.rejectCode, -1) << option3;
  }
  for (int32_t option3 : {2, 3})
    EXPECT_EQ(run(withOptions({1, 2, 0, option3, 0, 0, 0}), s.image).located, 1);
  // Frame 1 reads rows right to left: it finds the half-turned symbol, frame 0 alone does not.
  o.angleDeg = 180;
  const Pdf417Scene turned = testing::renderPdf417(false, o);
  EXPECT_EQ(run(withOptions({1, 2, 0, 0, 0, 0, 0}), turned.image).located, 0);
  EXPECT_EQ(run(withOptions({1, 2, 0, 1, 0, 0, 0}), turned.image).located, 1);
}

// A start side and its mutual stop side make one candidate, not one per pairing rule: the
// copies would only read (or fail) again. The data region is blanked so every pass lists it.
TEST_F(Pdf417Stage, OnePairingMakesOneCandidate) {
  RenderOptions o;
  o.modulePx = 3;
  Pdf417Scene s = testing::renderPdf417(false, o);
  const int x0 = int(s.corners[0].x) + 40 * 3, x1 = int(s.corners[1].x) - 40 * 3;
  s.image(cv::Rect(x0, 0, x1 - x0, s.image.rows)) = 255;
  TPDF417_DecOpt* driver = withOptions(kDriverOptions);
  const TPDF417_Info& info = run(driver, s.image);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.located, 1);
  EXPECT_EQ(handle->decoder->work->candidates.size(), 1u);
}

// Without allowNoStop a start side alone makes no candidate.
TEST_F(Pdf417Stage, CompactOnlyWithAllowNoStop) {
  RenderOptions o;
  o.modulePx = 3;
  o.quiet = 24;
  const Pdf417Scene compact = testing::renderPdf417(true, o);
  const Pdf417Scene full = testing::renderPdf417(false, o);
  for (TPDF417_DecOpt* instance : {handle, withOptions(kDriverOptions)}) {
    EXPECT_EQ(run(instance, compact.image).located, 1);
    instance->settings.allowNoStop = 0;
    EXPECT_EQ(run(instance, compact.image).located, 0);
    EXPECT_EQ(run(instance, full.image).located, 1);
  }
}

// Shared degradations: blurred, noisy, low-contrast, unevenly lit and tilted symbols are still
// located where they are.
TEST_F(Pdf417Stage, DegradedSymbolsAreLocated) {
  cv::RNG rng(417);
  for (const char* condition : {"blur", "noise", "lowcontrast", "uneven"}) {
    RenderOptions o;
    o.modulePx = 4;
    o.angleDeg = 8;
    const Pdf417Scene s = testing::renderPdf417(false, o);
    // The benches' noise (sigma 30) is beyond an unfiltered scan line: a milder one here.
    const cv::Mat image = std::string(condition) == "noise"
                              ? velk::test::withNoise(velk::test::blurred(s.image, 0.8), 12, rng)
                              : velk::test::degrade(s.image, condition, 4, rng);
    const TPDF417_Info& info = run(handle, image);
    EXPECT_EQ(info.located, 1) << condition;
    EXPECT_TRUE(cornersMatch(info, s.corners, 4)) << condition;
  }
  RenderOptions o;
  o.modulePx = 4;
  o.tilt = 0.15;
  const Pdf417Scene tilted = testing::renderPdf417(false, o);
  const TPDF417_Info& info = run(handle, tilted.image);
  EXPECT_EQ(info.located, 1);
  EXPECT_TRUE(cornersMatch(info, tilted.corners, 4));
  // Light symbols on dark ground are not PDF417 as printed: nothing is located.
  o.tilt = 0;
  o.lightOnDark = true;
  EXPECT_EQ(run(handle, testing::renderPdf417(false, o).image).located, 0);
}

cv::Mat symbolImage(int symbology, const std::string& data, int modulePx) {
  velk::test::ZintRequest r;
  r.symbology = symbology;
  r.data = data;
  RenderOptions o;
  o.modulePx = modulePx;
  o.rowHeights = true;
  return velk::test::renderModules(velk::test::encodeWithZint(r), o).image;
}

cv::Mat textLike() {
  cv::Mat image(300, 500, CV_8U, cv::Scalar(255));
  const char* lines[] = {"Lot 4417 ||| IIII lllll 1111", "EXP 2027-01 | || ||| ||||",
                         "PDF 417 MICRO QR 128 ||||||", "WWWWWW mmmmm nnnn IIIIIII"};
  for (int k = 0; k < 4; ++k)
    cv::putText(image, lines[k], {10, 50 + 60 * k}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(0),
                2);
  return image;
}

struct NegativeCase {
  const char* name;
  cv::Mat image;
};

std::vector<NegativeCase> negativeImages() {
  cv::RNG rng(33);
  cv::Mat noise(400, 400, CV_8U);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat stripes(300, 400, CV_8U, cv::Scalar(255));
  for (int x = 0, k = 0; x < 400; x += 2 + (k++ * 7) % 11)
    stripes.colRange(x, std::min(x + 3, 400)) = 0;
  return {{"blank", cv::Mat(300, 400, CV_8U, cv::Scalar(255))},
          {"noise", noise},
          {"stripes", stripes},
          {"text", textLike()},
          {"datamatrix", symbolImage(BARCODE_DATAMATRIX, "Velk64 DataMatrix 0123456789", 4)},
          {"qr", symbolImage(BARCODE_QRCODE, "Velk64 QR 0123456789", 4)},
          {"code128", symbolImage(BARCODE_CODE128, "Velk64-128-0123", 3)},
          {"micropdf417", symbolImage(BARCODE_MICROPDF417, "Velk64 MicroPDF417", 3)}};
}

// Nothing that is no PDF417 symbol is ever reported as read.
TEST_F(Pdf417Stage, NegativeImagesGiveNothing) {
  TPDF417_DecOpt* driver = withOptions(kDriverOptions);
  TPDF417_DecOpt* thorough = withOptions({10, 0, 0, 2, 0, 0, 1});
  for (const NegativeCase& n : negativeImages())
    for (TPDF417_DecOpt* instance : {handle, driver, thorough}) {
      const TPDF417_Info& info = run(instance, n.image);
      EXPECT_EQ(count, 0) << n.name;
      EXPECT_NE(info.rejectCode, 0) << n.name;
      EXPECT_EQ(PDF417_GetInfo(instance, 1), nullptr) << n.name;
      EXPECT_NE(PDF417_GetImageInfo(instance)->rejectCode, 0) << n.name;
    }
}

// Degenerate images run through every pass without reading outside the store.
TEST_F(Pdf417Stage, DegenerateImages) {
  cv::Mat checker(240, 240, CV_8U);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 240; ++x) checker.at<uint8_t>(y, x) = ((x + y) & 1) ? 255 : 0;
  cv::Mat rowStripes(240, 240, CV_8U), colStripes(240, 240, CV_8U);
  for (int k = 0; k < 240; ++k) {
    rowStripes.row(k) = (k & 1) ? 255 : 0;
    colStripes.col(k) = (k & 1) ? 255 : 0;
  }
  const cv::Mat images[] = {cv::Mat(240, 240, CV_8U, cv::Scalar(0)),
                            cv::Mat(240, 240, CV_8U, cv::Scalar(255)),
                            rowStripes,
                            colStripes,
                            checker,
                            cv::Mat(6, 53, CV_8U, cv::Scalar(0)),
                            cv::Mat(6, 53, CV_8U, cv::Scalar(255)),
                            cv::Mat(1300, 1250, CV_8U, cv::Scalar(0))};
  TPDF417_DecOpt* all = withOptions({10, 0, 1, 2, 0, 0, 1});
  TPDF417_DecOpt* filtered = withOptions({10, 2, 0, 2, -1, 0, 1});
  for (const cv::Mat& image : images)
    for (TPDF417_DecOpt* instance : {handle, all, filtered}) {
      const TPDF417_Info& info = run(instance, image);
      EXPECT_EQ(count, 0);
      EXPECT_NE(info.rejectCode, 0);
      EXPECT_EQ(PDF417_GetImageInfo(instance)->breakReason, 0);
    }
}

// An image beyond the reader's side is searched in its top-left side - 1 square only.
TEST_F(Pdf417Stage, LargerImageSearchedInItsTopLeftSquare) {
  TPDF417_DecOpt* small = PDF417_CreateDecoder(400, 300);  // side 400: 399 x 399 searched
  ASSERT_NE(small, nullptr);
  RenderOptions o;
  o.modulePx = 2;
  const Pdf417Scene s = testing::renderPdf417(false, o);
  ASSERT_LT(s.image.cols, 399);
  cv::Mat big(600, 700, CV_8U, cv::Scalar(255));
  s.image.copyTo(big(cv::Rect(0, 0, s.image.cols, s.image.rows)));
  EXPECT_EQ(run(small, big).located, 1);
  EXPECT_TRUE(cornersMatch(*PDF417_GetInfo(small, 0), s.corners, 2));
  big = cv::Scalar(255);
  s.image.copyTo(big(cv::Rect(700 - s.image.cols, 600 - s.image.rows, s.image.cols, s.image.rows)));
  EXPECT_EQ(run(small, big).located, 0);
  PDF417_DeleteDecoder(&small);
}

// A run on a smaller image sees white where the previous, larger image had its symbol.
TEST_F(Pdf417Stage, SmallImageAfterLargeSeesWhite) {
  RenderOptions o;
  o.modulePx = 3;
  const Pdf417Scene s = testing::renderPdf417(false, o);
  ASSERT_EQ(run(handle, s.image).located, 1);
  // Same rows, the symbol's right part cut off: the stop side must not come from before.
  const cv::Mat cut = s.image.colRange(0, int(s.corners[1].x) - 30 * 3).clone();
  TPDF417_DecOpt* startAndStop = withOptions({1, 2, 0, 0, 0, 0, 0});
  startAndStop->settings.allowNoStop = 0;
  EXPECT_EQ(run(startAndStop, s.image).located, 1);
  EXPECT_EQ(run(startAndStop, cut).located, 0);
}

}  // namespace
}  // namespace velk::codes
