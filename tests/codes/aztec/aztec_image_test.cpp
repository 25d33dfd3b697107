// The whole reader on rendered libzint symbols: every size, rotations, mirroring, inversion,
// error correction levels, the shared degradations and damaged symbols.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "aztec_image_fixture.h"
#include "support/degrade.h"

namespace velk::codes::testing {
namespace {

using velk::test::ModuleMatrix;
using velk::test::RenderOptions;

int radiusOf(const ModuleMatrix& m) { return m.rows / 2; }

struct Expect {
  std::string text;
  int compact, layers, symbolSize;
};

// One read checked against the encoder: text, kind, layers, size and corners within a module.
::testing::AssertionResult readsAs(const RenderedSymbol& symbol, const ModuleMatrix& matrix,
                                   const Expect& e, double cornerPx) {
  const ImageRead read = readAztec(symbol.image);
  if (read.result != 1 || !read.hasInfo)
    return ::testing::AssertionFailure() << "result " << read.result;
  if (read.text != e.text) return ::testing::AssertionFailure() << "text " << read.text;
  if (read.record.compact != e.compact || read.record.layers != e.layers ||
      read.record.symbolSize != e.symbolSize)
    return ::testing::AssertionFailure()
           << "compact " << read.record.compact << " layers " << read.record.layers << " size "
           << read.record.symbolSize;
  const double error = cornerError(read.record, symbol, radiusOf(matrix));
  if (error > cornerPx) return ::testing::AssertionFailure() << "corners off by " << error;
  return ::testing::AssertionSuccess();
}

Expect expected(int size, const ModuleMatrix& m) {
  return {sizedText(size), size <= 4 ? 1 : 0, size <= 4 ? size : size - 4, m.rows};
}

// Corners of a read within a module for compact symbols (sampled through the affine part of
// the bull's-eye map) and full-range symbols of up to four layers (through the bull's-eye map),
// within half of one from five layers on (the map of a grid-line square).
double cornerModules(int size) { return size <= 8 ? 1.0 : 0.5; }

// Every size at 4 px per module, turned, mirrored and inverted. What is not read, and why:
// from fourteen full-range layers on, straight or turned a little, the reference grid lines
// add a colour change per module to the depth map down their columns, so data regions below
// the bull's eye are deeper than it by more than one and no candidate lies at its centre.
// No view may read wrong.
TEST(AztecImage, EverySizeTurnedMirroredAndInverted) {
  const double angles[] = {0, 17, 90, 133, 250};
  int views = 0, reads = 0;
  for (int size = 1; size <= 36; ++size) {
    const ModuleMatrix matrix = encodeAztec(sizedText(size), -1, size);
    ASSERT_TRUE(matrix.ok()) << size << matrix.error;
    const Expect e = expected(size, matrix);
    for (double angle : angles) {
      for (int variant = 0; variant < 3; ++variant) {
        RenderOptions o;
        o.modulePx = 4;
        o.angleDeg = angle;
        o.lightOnDark = variant == 2;
        const RenderedSymbol symbol = renderAztec(matrix, o, variant == 1);
        const ImageRead read = readAztec(symbol.image);
        ++views;
        const bool mustRead = size <= 17;
        if (read.result == 1) {
          ++reads;
          EXPECT_TRUE(readsAs(symbol, matrix, e, cornerModules(size) * o.modulePx))
              << size << " " << angle << " " << variant;
        } else {
          EXPECT_FALSE(mustRead) << size << " " << angle << " " << variant << " -> " << read.result;
          EXPECT_FALSE(read.hasInfo);
        }
      }
    }
  }
  EXPECT_GE(reads * 100, views * 82) << reads << " of " << views;
}

TEST(AztecImage, EveryErrorCorrectionLevel) {
  for (int ecc = 1; ecc <= 4; ++ecc) {
    for (const std::string text : {"ECC level check", "Aztec 0123456789 reader -+ Aztec 01234"}) {
      const ModuleMatrix matrix = encodeAztec(text, ecc);
      ASSERT_TRUE(matrix.ok()) << matrix.error;
      RenderOptions o;
      o.modulePx = 5;
      const RenderedSymbol symbol = renderAztec(matrix, o);
      const ImageRead read = readAztec(symbol.image);
      EXPECT_EQ(read.result, 1) << ecc << " " << text;
      EXPECT_EQ(read.text, text) << ecc;
    }
  }
}

// Blur of 0.4 module at 5 px leaves a compact symbol of two layers at 11 degrees unread (no
// symbol kind found).
TEST(AztecImage, DegradedViews) {
  cv::RNG rng(37);
  struct Case {
    const char* condition;
    std::vector<int> sizes;
  };
  const Case cases[] = {{"blur", {1, 3, 4, 6, 9, 12}},
                        {"noise", {1, 2, 3, 4, 6, 9, 12}},
                        {"grey40", {1, 3, 4, 6, 9, 12}},
                        {"perspective", {1, 3, 4, 6, 9, 12}}};
  for (const Case& c : cases) {
    const std::string condition = c.condition;
    for (int size : c.sizes) {
      const ModuleMatrix matrix = encodeAztec(sizedText(size), -1, size);
      ASSERT_TRUE(matrix.ok());
      RenderOptions o;
      o.modulePx = 5;
      o.angleDeg = 11;
      o.tilt = condition == "perspective" ? 0.12 : 0;
      RenderedSymbol symbol = renderAztec(matrix, o);
      if (condition == "blur") symbol.image = velk::test::blurred(symbol.image, 0.4 * o.modulePx);
      if (condition == "noise") symbol.image = velk::test::withNoise(symbol.image, 25, rng);
      if (condition == "grey40") symbol.image = velk::test::lowContrast(symbol.image, 100, 140);
      EXPECT_TRUE(readsAs(symbol, matrix, expected(size, matrix), cornerModules(size) * o.modulePx))
          << size << " " << condition;
    }
  }
}

TEST(AztecImage, AnyOptionsReadAlike) {
  const ModuleMatrix matrix = encodeAztec(sizedText(7), -1, 7);
  RenderOptions o;
  o.angleDeg = 40;
  const RenderedSymbol symbol = renderAztec(matrix, o);
  const ImageRead driver = readAztec(symbol.image);
  ASSERT_EQ(driver.result, 1);
  for (const TAZ_OptMode& options :
       {TAZ_OptMode{0, 0, 0, 0, 0, 0, 0, 0, 0}, TAZ_OptMode{1, -5, 7, 1 << 30, -1, 2, 3, 4, 99},
        TAZ_OptMode{-1, -1, -1, -1, -1, -1, -1, -1, -1}}) {
    const ImageRead read = readAztec(symbol.image, 0, 0, options);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.text, driver.text);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(read.record.corners[k], driver.record.corners[k]);
  }
}

// Flips the modules of the mode ring of a compact symbol on its top and right sides.
ModuleMatrix withDamagedModeRing(ModuleMatrix m) {
  const int r = radiusOf(m);
  for (int d = -3; d <= 3; ++d) {
    m.at(r - 5, r + d) ^= 1;
    m.at(r + d, r + 5) ^= 1;
  }
  return m;
}

// Two symbols one above the other on one canvas; the lower one is found first.
cv::Mat twoSymbols(const cv::Mat& upper, const cv::Mat& lower) {
  cv::Mat canvas(upper.rows + lower.rows, std::max(upper.cols, lower.cols), CV_8U, cv::Scalar(255));
  upper.copyTo(canvas(cv::Rect(0, 0, upper.cols, upper.rows)));
  lower.copyTo(canvas(cv::Rect(0, upper.rows, lower.cols, lower.rows)));
  return canvas;
}

TEST(AztecImage, DamagedModeRingOfTheFirstFoundEndsTheRun) {
  const ModuleMatrix good = encodeAztec("Second copy", -1, 2);
  const ModuleMatrix bad = withDamagedModeRing(good);
  RenderOptions o;
  const cv::Mat goodImage = renderAztec(good, o).image, badImage = renderAztec(bad, o).image;
  ASSERT_EQ(readAztec(goodImage).result, 1);
  EXPECT_EQ(readAztec(badImage).result, -7);
  const ImageRead read = readAztec(twoSymbols(goodImage, badImage));
  EXPECT_EQ(read.result, -7);
  EXPECT_EQ(read.info.error, -7);
  EXPECT_EQ(read.info.count, 0);
  EXPECT_FALSE(read.hasInfo);
  EXPECT_EQ(readAztec(twoSymbols(badImage, goodImage)).text, "Second copy");
}

TEST(AztecImage, DataBeyondCorrectionGivesMinusEight) {
  ModuleMatrix m = encodeAztec(sizedText(4), 1, 4);
  ASSERT_TRUE(m.ok());
  const int r = radiusOf(m);
  // Half of the two outer layers flipped: far more than the check words can mend.
  for (int v = -r; v <= r; ++v)
    for (int u = -r; u <= r; ++u)
      if (std::max(std::abs(u), std::abs(v)) >= r - 3 && (u + 2 * v) % 2 == 0)
        m.at(r + v, r + u) ^= 1;
  const ImageRead read = readAztec(renderAztec(m, RenderOptions{}).image);
  EXPECT_EQ(read.result, -8);
  EXPECT_EQ(read.info.error, -8);
  EXPECT_EQ(read.info.count, 0);
  EXPECT_FALSE(read.hasInfo);
}

TEST(AztecImage, SymbolCutAtTopOrLeftIsRejected) {
  const ModuleMatrix matrix = encodeAztec("Cut symbol", 4, 6);
  ASSERT_TRUE(matrix.ok());
  RenderOptions o;
  o.modulePx = 4;
  o.quiet = 2;
  const RenderedSymbol symbol = renderAztec(matrix, o);
  const cv::Mat& image = symbol.image;
  ASSERT_EQ(readAztec(image).result, 1);
  // Most of the first module row (column) cut away: its centre lies before the image.
  const int r = radiusOf(matrix);
  const int cut = static_cast<int>(symbol.pixelOf(-r, -r).y) + 2;
  const cv::Mat top = image(cv::Rect(0, cut, image.cols, image.rows - cut)).clone();
  const cv::Mat left = image(cv::Rect(cut, 0, image.cols - cut, image.rows)).clone();
  for (const cv::Mat& cutImage : {top, left}) {
    const ImageRead read = readAztec(cutImage);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.info.count, 0);
    EXPECT_EQ(read.info.error, -1);
    EXPECT_FALSE(read.hasInfo);
  }
}

TEST(AztecImage, SymbolInTheLargestFrame) {
  const ModuleMatrix matrix = encodeAztec("Large frame", -1, 3);
  RenderOptions o;
  o.modulePx = 6;
  const cv::Mat symbol = renderAztec(matrix, o).image;
  cv::Mat frame(5000, 8000, CV_8U, cv::Scalar(230));
  symbol.copyTo(frame(cv::Rect(6100, 3900, symbol.cols, symbol.rows)));
  const ImageRead read = readAztec(frame);
  EXPECT_EQ(read.result, 1);
  EXPECT_EQ(read.text, "Large frame");
  EXPECT_GT(read.record.corners[1], 6100);
  EXPECT_GT(read.record.corners[0], 3900);
  // One row more than the reader was made for is not read at all.
  cv::Mat taller(5001, 8000, CV_8U, cv::Scalar(230));
  symbol.copyTo(taller(cv::Rect(6100, 3900, symbol.cols, symbol.rows)));
  const ImageRead beyond = readAztec(taller, 5000, 8000);
  EXPECT_EQ(beyond.result, -1);
  EXPECT_EQ(beyond.info.count, 0);
}

}  // namespace
}  // namespace velk::codes::testing

namespace velk::codes::testing {
namespace {

// A symbol printed up to the edge of its image, at 2 px per module: the centres of its
// outermost modules lie within two pixels of the border and must still be read.
TEST(AztecImage, SymbolUpToTheImageEdge) {
  for (int size : {6, 8, 16})
    for (double angle : {0.0, 90.0}) {
      const ModuleMatrix matrix = encodeAztec(sizedText(size), -1, size);
      ASSERT_TRUE(matrix.ok()) << size;
      RenderOptions o;
      o.modulePx = 2;
      o.quiet = 0;
      o.angleDeg = angle;
      RenderedSymbol symbol = renderAztec(matrix, o);
      // The canvas cut to the symbol's own outline.
      const int r = radiusOf(matrix);
      const cv::Point2d a = symbol.pixelOf(-r - 0.5, -r - 0.5), b = symbol.pixelOf(r + 0.5, r + 0.5);
      const int x0 = int(std::lround(std::min(a.x, b.x) + 0.5));
      const int y0 = int(std::lround(std::min(a.y, b.y) + 0.5));
      const int side = matrix.rows * o.modulePx;
      symbol.image = symbol.image(cv::Rect(x0, y0, side, side)).clone();
      symbol.moduleToReader = cv::Matx33d(1, 0, -x0, 0, 1, -y0, 0, 0, 1) * symbol.moduleToReader;
      const std::string name = "size " + std::to_string(size) + " at " + std::to_string(int(angle));
      EXPECT_TRUE(readsAs(symbol, matrix, expected(size, matrix), o.modulePx)) << name;
    }
}

}  // namespace
}  // namespace velk::codes::testing

namespace velk::codes::testing {
namespace {

// Texts from a few hundred characters to nearly a full symbol, at 6 px per module: every
// layer count the texts need, up to 31, reads whole (symbols of more than about 300
// characters once gave nothing).
TEST(AztecImage, LongTextsReadWhole) {
  cv::RNG rng(72);
  struct Case {
    const char* kind;
    int length;
  };
  const Case cases[] = {{"letters", 320}, {"letters", 700}, {"letters", 1500}, {"letters", 1900},
                        {"digits", 1200}, {"bytes", 400},   {"bytes", 1100}};
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.length; ++i) {
      if (c.kind[0] == 'l')
        text += "Aztec 0123456789 reader -+ "[i % 27];
      else if (c.kind[0] == 'd')
        text += char('0' + rng.uniform(0, 10));
      else
        text += char(rng.uniform(1, 256));
    }
    const ModuleMatrix matrix = encodeAztec(text);
    ASSERT_TRUE(matrix.ok()) << c.kind << " " << c.length;
    RenderOptions o;
    o.modulePx = 6;
    const ImageRead read = readAztec(renderAztec(matrix, o).image);
    EXPECT_EQ(read.result, 1) << c.kind << " " << c.length;
    EXPECT_TRUE(read.text == text) << c.kind << " " << c.length << ": " << read.text.size()
                                   << " bytes read";
    EXPECT_EQ(read.record.symbolSize, matrix.rows) << c.kind << " " << c.length;
  }
}

}  // namespace
}  // namespace velk::codes::testing
