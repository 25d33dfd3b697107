// The reader end to end: libzint symbols rendered and degraded, read through L_Decode with the
// code-reading driver's option sets.
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <tuple>

#include "linear_image_fixture.h"
#include "support/degrade.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

using velk::test::encodeWithZint;
using velk::test::LinearRenderStyle;
using velk::test::ModuleMatrix;
using velk::test::renderLinear;
using velk::test::ZintRequest;

struct Symbol {
  const char* name;
  int zint;
  std::string data;
  std::string text;   // as the reader gives it
  std::string ident;  // the read's identifier
  int inputMode = 0;
};

const std::vector<Symbol>& symbols() {
  static const std::vector<Symbol> all = {
      {"Code128A", BARCODE_CODE128,
       "ABC\x01"
       "DEF",
       "ABC\x01"
       "DEF",
       "]C0"},
      {"Code128B", BARCODE_CODE128, "Velk64-b", "Velk64-b", "]C0"},
      {"Code128C", BARCODE_CODE128, "12345678901234", "12345678901234", "]C0"},
      {"GS1-128", BARCODE_GS1_128, "[01]09501101530003", "0109501101530003", "]C1", GS1_MODE},
      {"Code39", BARCODE_CODE39, "VELK-39", "VELK-39", "]A0"},
      {"Code93", BARCODE_CODE93, "VELK93", "VELK93", "]X0"},
      {"Codabar", BARCODE_CODABAR, "A123456B", "A123456B", "]F0"},
      {"ITF", BARCODE_C25INTER, "12345678", "12345678", "]I0"},
      {"EAN-13", BARCODE_EANX, "590123412345", "5901234123457", "]E0"},
      {"UPC-A", BARCODE_UPCA, "01234567890", "0012345678905", "]E0"},
      {"EAN-8", BARCODE_EANX, "9638507", "96385074", "]E4"},
      {"UPC-E", BARCODE_UPCE, "0123456", "012345000065", "]E0"},
      {"EAN-13+2", BARCODE_EANX, "590123412345+12", "590123412345712", "]E3"},
      {"EAN-13+5", BARCODE_EANX, "590123412345+12345", "590123412345712345", "]E3"},
  };
  return all;
}

ModuleMatrix encode(const Symbol& s) {
  ZintRequest request;
  request.symbology = s.zint;
  request.data = s.data;
  request.inputMode = s.inputMode;
  return encodeWithZint(request);
}

std::string describe(const std::vector<LinearRead>& reads) {
  std::ostringstream out;
  for (const auto& r : reads) out << "[" << r.ident << " " << r.text << " s" << r.status << "] ";
  return out.str();
}

}  // namespace
const Symbol& symbolNamed(const std::string& name) {
  for (const Symbol& s : symbols())
    if (name == s.name) return s;
  return symbols()[0];
}

namespace {
// Text, identifier and corners of one rendered symbol read alone.
void expectRead(const std::vector<LinearRead>& reads, const Symbol& s,
                const velk::test::LinearCorners& corners, double modulePx) {
  ASSERT_EQ(reads.size(), 1u) << describe(reads);
  EXPECT_EQ(reads[0].text, s.text);
  EXPECT_EQ(reads[0].ident, s.ident);
  std::ostringstream where;
  for (int k = 0; k < 4; ++k)
    where << " (" << corners[k].x << "," << corners[k].y << ")/(" << reads[0].corners[k].x << ","
          << reads[0].corners[k].y << ")";
  EXPECT_LE(cornerError(reads[0], corners), static_cast<float>(modulePx + 2)) << where.str();
}

TEST_F(LinearImageTest, EverySymbologyAtEveryFifteenDegrees) {
  for (const Symbol& s : symbols()) {
    SCOPED_TRACE(s.name);
    const ModuleMatrix m = encode(s);
    ASSERT_TRUE(m.ok()) << m.error;
    for (double px : {3.0, 4.0})
      for (int angle = 0; angle < 360; angle += 15) {
        SCOPED_TRACE(std::to_string(px) + " px at " + std::to_string(angle));
        LinearRenderStyle style;
        style.modulePx = px;
        style.angleDeg = angle;
        const auto r = renderLinear(m, style);
        expectRead(read(r.image), s, r.corners, px);
      }
  }
}

TEST_F(LinearImageTest, TwoPixelModulesAlongTheAxesMirroredAndInverted) {
  for (const Symbol& s : symbols()) {
    SCOPED_TRACE(s.name);
    const ModuleMatrix m = encode(s);
    for (int angle : {0, 90}) {
      LinearRenderStyle style;
      style.modulePx = 2;
      style.angleDeg = angle;
      const auto r = renderLinear(m, style);
      expectRead(read(r.image), s, r.corners, 2);
    }
    LinearRenderStyle style;
    style.modulePx = 3;
    style.angleDeg = 30;
    style.mirrored = true;
    const auto mirrored = renderLinear(m, style);
    expectRead(read(mirrored.image), s, mirrored.corners, 3);
    style.mirrored = false;
    const auto plain = renderLinear(m, style);
    expectRead(read(velk::test::inverted(plain.image)), s, plain.corners, 3);
  }
}

TEST_F(LinearImageTest, QuietZoneOfFiveModulesGivesStatusEight) {
  for (const char* name : {"Code128B", "Code39", "EAN-13", "ITF"}) {
    SCOPED_TRACE(name);
    const Symbol& s = symbolNamed(name);
    LinearRenderStyle style;
    style.modulePx = 3;
    const auto wide = renderLinear(encode(s), style);
    auto reads = read(wide.image);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].status, 0);
    style.quietModules = 5;
    const auto narrow = renderLinear(encode(s), style);
    reads = read(narrow.image);
    ASSERT_EQ(reads.size(), 1u) << describe(reads);
    EXPECT_EQ(reads[0].text, s.text);
    EXPECT_EQ(reads[0].status, 8);
  }
}

TEST_F(LinearImageTest, DegradedSymbolsRead) {
  cv::RNG rng(7);
  for (const char* name : {"Code128B", "Code39", "EAN-13", "ITF", "Codabar", "UPC-A"}) {
    SCOPED_TRACE(name);
    const Symbol& s = symbolNamed(name);
    LinearRenderStyle style;
    style.modulePx = 3;
    style.angleDeg = 10;
    const auto r = renderLinear(encode(s), style);
    const cv::Mat images[] = {velk::test::blurred(r.image, 0.45 * style.modulePx),
                              velk::test::withNoise(r.image, 20, rng),
                              velk::test::lowContrast(r.image, 100, 140),
                              velk::test::unevenLight(r.image)};
    for (const cv::Mat& image : images) {
      SCOPED_TRACE(&image - images);
      const auto reads = read(image);
      ASSERT_EQ(reads.size(), 1u) << describe(reads);
      EXPECT_EQ(reads[0].text, s.text);
    }
  }
}

// Grey levels raised to a power above 1: mid-greys darken, so blurred bars spread into the
// spaces as ink does.
cv::Mat inkSpread(const cv::Mat& image, double power) {
  cv::Mat f, out;
  image.convertTo(f, CV_32F, 1.0 / 255);
  cv::pow(f, power, f);
  f.convertTo(out, CV_8U, 255);
  return out;
}

// Blur with ink spread moves the bar modules that tell 1 from 7 and 2 from 8 across their
// limit while the sums stay: such digits give nothing rather than their twins.
TEST_F(LinearImageTest, InkSpreadGivesNoTwinDigits) {
  const std::string text = "7128712812780";
  for (double module : {2.0, 3.0, 4.0}) {
    LinearRenderStyle style;
    style.modulePx = module;
    const auto r = renderLinear(BARCODE_EANX, text.substr(0, 12), style);
    ASSERT_TRUE(r.ok());
    for (double blur : {0.4, 0.5, 0.6})
      for (double power : {1.6, 2.0}) {
        SCOPED_TRACE(std::to_string(module) + " px, blur " + std::to_string(blur) + " module, " +
                     std::to_string(power));
        const cv::Mat image = velk::test::lowContrast(
            inkSpread(velk::test::blurred(r.image, blur * module), power), 40, 200);
        const auto reads = read(image);
        for (const LinearRead& x : reads) EXPECT_EQ(x.text, text);
        if (blur == 0.4) {
          EXPECT_EQ(reads.size(), 1u) << describe(reads);
        }
      }
  }
}

// Blur leaves a narrow element between wide ones less than full contrast, and the mid levels
// of its edges move its digit's sums: at 0.5 module of blur with light-leaning ink each 9 of
// this symbol's right half (bars of 3 and 1 modules about a one-module space) measures as a 2
// of set A, which breaks the halves' parity. The blur the other digits show predicts what each
// candidate would measure, and the 9 matches. Around it, blur and ink give the text or nothing.
TEST_F(LinearImageTest, BlurThatBreaksTheParityOfADigitStillReads) {
  const std::string text = "9780140013993";
  LinearRenderStyle style;
  style.modulePx = 3.4;
  const auto r = renderLinear(BARCODE_EANX, text.substr(0, 12), style);
  ASSERT_TRUE(r.ok());
  for (double blur : {0.45, 0.5, 0.55, 0.6})
    for (double power : {0.5, 0.6, 0.7, 1.0}) {
      SCOPED_TRACE("blur " + std::to_string(blur) + " module, " + std::to_string(power));
      const cv::Mat image = velk::test::lowContrast(
          inkSpread(velk::test::blurred(r.image, blur * style.modulePx), power), 20, 190);
      const auto reads = read(image);
      for (const LinearRead& x : reads) EXPECT_EQ(x.text, text);
      if ((blur == 0.5 && power >= 0.7) || (blur == 0.45 && power == 1.0)) {
        EXPECT_EQ(reads.size(), 1u) << describe(reads);
      }
    }
}

// A read from a framed pass keeps its corners on the caller's image.
void expectCornersOnImage(const LinearRead& read, const cv::Mat& image) {
  for (const cv::Point2f& c : read.corners) {
    EXPECT_GE(c.x, 0.0f);
    EXPECT_GE(c.y, 0.0f);
    EXPECT_LE(c.x, static_cast<float>(image.cols));
    EXPECT_LE(c.y, static_cast<float>(image.rows));
  }
}

// EAN/UPC at 1.5 px per module, the narrowest an ordinary camera frame gives them, in a frame
// of a camera's size, along rows and along columns.
TEST_F(LinearImageTest, EanAndUpcAtOneAndAHalfPixelsPerModule) {
  for (const char* name : {"EAN-13", "UPC-A", "EAN-8", "UPC-E"}) {
    SCOPED_TRACE(name);
    const Symbol& s = symbolNamed(name);
    for (int angle : {0, 90})
      for (double phase : {0.0, 0.25, 0.5, 0.75}) {
        SCOPED_TRACE(std::to_string(angle) + " degrees, " + std::to_string(phase) + " px off");
        LinearRenderStyle style;
        style.modulePx = 1.5;
        style.angleDeg = angle;
        cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
        velk::test::drawLinear(frame, velk::test::linearPattern(encode(s)), style,
                               cv::Point2d(300 + phase, 250 + phase));
        const auto reads = read(frame);
        ASSERT_EQ(reads.size(), 1u) << describe(reads);
        EXPECT_EQ(reads[0].text, s.text);
      }
  }
}

// A crop that leaves no quiet zone: the first and last bars stand on the image's left and right
// columns and the bars run to its top row, with a light band below them (where a label's text
// would be). Read along rows and, turned a quarter, along columns; the corners on the image.
TEST_F(LinearImageTest, BarsToTheImageEdge) {
  for (const char* name : {"Codabar", "Code39", "Code128B", "EAN-13", "ITF"}) {
    SCOPED_TRACE(name);
    const Symbol& s = symbolNamed(name);
    LinearRenderStyle style;
    style.modulePx = 3;
    const auto r = renderLinear(encode(s), style);
    const int left = static_cast<int>(std::lround(r.corners[0].x));
    const int right = static_cast<int>(std::lround(r.corners[2].x));
    const int top = static_cast<int>(std::lround(std::min(r.corners[0].y, r.corners[1].y)));
    const int bottom = static_cast<int>(std::lround(std::max(r.corners[0].y, r.corners[1].y)));
    const cv::Mat crop = r.image(cv::Range(top, bottom + 30), cv::Range(left, right)).clone();
    for (bool turned : {false, true}) {
      SCOPED_TRACE(turned ? "along columns" : "along rows");
      cv::Mat image = crop;
      if (turned) cv::rotate(crop, image, cv::ROTATE_90_CLOCKWISE);
      const auto reads = read(image);
      ASSERT_EQ(reads.size(), 1u) << describe(reads);
      EXPECT_EQ(reads[0].text, s.text);
      expectCornersOnImage(reads[0], image);
    }
  }
}

// A strip cut along a symbol, a few pixels high with its quiet zones (as a scanner's crop of
// one line gives it), along rows and, turned a quarter, along columns.
TEST_F(LinearImageTest, StripsAFewPixelsHigh) {
  for (const char* name : {"ITF", "Code128B", "EAN-13", "Codabar"})
    for (int height : {1, 4, 12}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(height) + " rows");
      const Symbol& s = symbolNamed(name);
      LinearRenderStyle style;
      style.modulePx = 3;
      style.quietModules = 12;
      const auto r = renderLinear(encode(s), style);
      const int middle = static_cast<int>(std::lround((r.corners[0].y + r.corners[1].y) / 2));
      const cv::Mat strip = r.image.rowRange(middle - height / 2, middle - height / 2 + height);
      for (bool turned : {false, true}) {
        cv::Mat image = strip.clone();
        if (turned) cv::rotate(strip, image, cv::ROTATE_90_COUNTERCLOCKWISE);
        const auto reads = read(image);
        ASSERT_EQ(reads.size(), 1u) << describe(reads) << (turned ? " turned" : "");
        EXPECT_EQ(reads[0].text, s.text);
        expectCornersOnImage(reads[0], image);
      }
    }
}

// Ten symbols on one image, two of them one after the other on the same rows.
TEST_F(LinearImageTest, TenSymbolsGiveTenResults) {
  cv::Mat image(900, 1400, CV_8UC1, cv::Scalar(255));
  std::vector<std::string> expected;
  LinearRenderStyle style;
  style.modulePx = 2.5;
  style.heightPx = 60;
  for (int k = 0; k < 8; ++k) {
    ZintRequest request;
    request.symbology = BARCODE_CODE128;
    request.data = "Item-" + std::to_string(k);
    const auto pattern = velk::test::linearPattern(encodeWithZint(request));
    style.angleDeg = k % 2 ? 90 : 0;
    velk::test::drawLinear(image, pattern, style,
                           cv::Point2d(200 + 330 * (k % 4), 150 + 330 * (k / 4)));
    expected.push_back(request.data);
  }
  for (int k = 0; k < 2; ++k) {
    ZintRequest request;
    request.symbology = BARCODE_CODE39;
    request.data = k ? "SECOND" : "FIRST";
    const auto pattern = velk::test::linearPattern(encodeWithZint(request));
    style.angleDeg = 0;
    velk::test::drawLinear(image, pattern, style, cv::Point2d(350 + 600 * k, 800));
    expected.push_back(request.data);
  }
  const auto reads = read(image);
  std::vector<std::string> texts;
  for (const auto& r : reads) texts.push_back(r.text);
  std::sort(texts.begin(), texts.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected) << describe(reads);

  TL_OptMode one = optionsAll();
  one.maxResults = 1;
  EXPECT_EQ(read(image, one).size(), 1u);
}

TEST_F(LinearImageTest, ScanOrientationAndRegionOfInterest) {
  LinearRenderStyle style;
  style.modulePx = 3;
  style.angleDeg = 90;  // bars across the rows: readable only along columns
  const auto r = renderLinear(encode(symbolNamed("Code128B")), style, 400, 600);
  TL_OptMode rowsOnly = optionsAll();
  rowsOnly.scanOrientation = 1;
  EXPECT_TRUE(read(r.image, rowsOnly).empty());
  EXPECT_EQ(read(r.image).size(), 1u);

  style.angleDeg = 0;
  cv::Mat image(400, 1200, CV_8UC1, cv::Scalar(255));
  ZintRequest request;
  request.symbology = BARCODE_CODE128;
  request.data = "RIGHT";
  velk::test::drawLinear(image, velk::test::linearPattern(encodeWithZint(request)), style,
                         cv::Point2d(900, 200));
  TL_OptMode left = optionsAll();
  left.roiLeft = 0, left.roiRight = 550, left.roiTop = 0, left.roiBottom = 399;
  EXPECT_TRUE(read(image, left).empty());
  TL_OptMode right = left;
  right.roiLeft = 600, right.roiRight = 1199;
  const auto reads = read(image, right);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "RIGHT");
}

TEST_F(LinearImageTest, CleanReadsGradeDecodeAndContrastFour) {
  LinearRenderStyle style;
  style.modulePx = 4;
  const auto r = renderLinear(encode(symbolNamed("EAN-13")), style);
  const auto reads = read(r.image);
  ASSERT_EQ(reads.size(), 1u);
  const TL_Info* info = L_GetInfo(lastInstance, 0);
  ASSERT_NE(info, nullptr);
  float grade[2];
  std::memcpy(&grade[0], &info->grades[1][0], sizeof(float));
  std::memcpy(&grade[1], &info->grades[1][1], sizeof(float));
  EXPECT_EQ(grade[0], 4.0f);
  EXPECT_EQ(grade[1], 4.0f);
}

TEST_F(LinearImageTest, ASymbolInAnImageOfTheLargestSize) {
  cv::Mat image(8000, 8000, CV_8UC1, cv::Scalar(255));
  LinearRenderStyle style;
  style.modulePx = 4;
  velk::test::drawLinear(image, velk::test::linearPattern(encode(symbolNamed("Code39"))), style,
                         cv::Point2d(5000, 3000));
  const auto reads = read(image);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "VELK-39");
}

// Long symbols: a line across one holds several hundred strong edges, and the edge stage and
// the widths must carry them all. Code 128 of 118 digits and of the 60 symbol characters that
// libzint makes at most (digits in code set C, letters in code set B), and a long Code 39 (ten
// widths a character), along rows and along columns.
TEST_F(LinearImageTest, LongSymbolsReadWhole) {
  std::string letters, digits;
  for (int k = 0; k < 120; ++k) {
    letters += static_cast<char>('A' + (k * 7) % 26);
    digits += static_cast<char>('0' + (k * 3 + k / 10) % 10);
  }
  struct Case {
    const char* name;
    int zint;
    std::string data;
    double modulePx;
  };
  const Case cases[] = {
      {"Code 128, 118 digits", BARCODE_CODE128, digits.substr(0, 118), 2.0},
      {"Code 128, 120 digits", BARCODE_CODE128, digits.substr(0, 120), 1.5},
      {"Code 128, 56 letters", BARCODE_CODE128, letters.substr(0, 51) + "-velk", 2.0},
      {"Code 39, 80 letters", BARCODE_CODE39, letters.substr(0, 80), 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZintRequest request;
    request.symbology = c.zint;
    request.data = c.data;
    const ModuleMatrix m = encodeWithZint(request);
    ASSERT_TRUE(m.ok()) << m.error;
    for (int angle : {0, 90}) {
      SCOPED_TRACE(angle);
      LinearRenderStyle style;
      style.modulePx = c.modulePx;
      style.heightPx = 60;
      style.angleDeg = angle;
      const auto r = renderLinear(m, style);
      const auto reads = read(r.image);
      EXPECT_EQ(reads.size(), 1u) << describe(reads);
      if (!reads.empty()) {
        EXPECT_EQ(reads[0].text, c.data);
      }
    }
  }
}

TEST_F(LinearImageTest, NegativeImagesGiveNothingOnAllThreeSets) {
  cv::RNG rng(3);
  std::vector<cv::Mat> negatives;
  negatives.push_back(cv::Mat(480, 640, CV_8UC1, cv::Scalar(200)));
  cv::Mat noise(480, 640, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  negatives.push_back(noise);
  cv::Mat stripes(480, 640, CV_8UC1, cv::Scalar(255));
  for (int x = 20; x < 620;) {
    const int w = rng.uniform(1, 12);
    if (rng.uniform(0, 2)) stripes.colRange(x, std::min(x + w, 620)).setTo(0);
    x += w;
  }
  negatives.push_back(stripes);
  cv::Mat gradient(480, 640, CV_8UC1);
  for (int x = 0; x < 640; ++x) gradient.col(x).setTo(x * 255 / 639);
  negatives.push_back(gradient);
  for (int rows = 1; rows <= 4; ++rows)
    negatives.push_back(cv::Mat(rows, rows == 1 ? 1 : 300, CV_8UC1, cv::Scalar(128)));
  // Strips, which are read with their bars continued, and images whose border cuts dark
  // stripes, which are read inside a light frame.
  for (const cv::Mat& source : {noise, stripes}) {
    negatives.push_back(source.rowRange(100, 106).clone());
    cv::Mat turned;
    cv::rotate(source.rowRange(200, 203), turned, cv::ROTATE_90_CLOCKWISE);
    negatives.push_back(turned);
    negatives.push_back(source(cv::Range(0, 200), cv::Range(25, 400)).clone());
  }
  for (const TL_OptMode& options : {optionsAll(), optionsDataBar(), optionsPharmacode()}) {
    TL_DecOpt* opt = instance(options);
    for (size_t k = 0; k < negatives.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(read(negatives[k], opt).empty()) << describe(read(negatives[k], opt));
    }
  }
  // Two-dimensional symbols are no 1-D codes.
  const cv::Mat qr = velk::test::renderModules(velk::test::encodeQr({"Velk64 QR"}), {}).image;
  const cv::Mat dm = velk::test::renderModules(velk::test::encodeDataMatrix("Velk64 DM"), {}).image;
  EXPECT_TRUE(read(qr).empty());
  EXPECT_TRUE(read(dm).empty());
}

// Pharmacode has no start or stop pattern, so a read none of whose scans has quiet zones is a
// stretch of another symbol's bars: turned UPC-A and Code 93 symbols gave "62" and "30" to
// the Pharmacode instance. A Pharmacode symbol turned the same ways still reads.
TEST_F(LinearImageTest, PharmacodeWithoutQuietZonesIsAPartOfAnotherSymbol) {
  struct View {
    int symbology;
    const char* data;
    double angle;
  };
  const View others[] = {{BARCODE_UPCA, "01234567890", 15},
                         {BARCODE_UPCA, "01234567890", 167},
                         {BARCODE_UPCA, "01234567890", 255},
                         {BARCODE_CODE93, "VELK93", 39},
                         {BARCODE_CODE93, "VELK93", 159}};
  TL_DecOpt* opt = instance(optionsPharmacode());
  auto turned = [](int symbology, const char* data, double angle) {
    ZintRequest request;
    request.symbology = symbology;
    request.data = data;
    velk::test::RenderOptions o;
    o.modulePx = 3;
    o.quiet = 10;
    o.angleDeg = angle;
    o.rowHeights = true;
    return velk::test::renderModules(encodeWithZint(request), o).image;
  };
  for (const View& v : others) {
    SCOPED_TRACE(std::string(v.data) + " at " + std::to_string(v.angle));
    EXPECT_TRUE(read(turned(v.symbology, v.data, v.angle), opt).empty())
        << describe(read(turned(v.symbology, v.data, v.angle), opt));
  }
  for (double angle : {15.0, 39.0, 167.0, 255.0}) {
    SCOPED_TRACE(angle);
    const auto reads = read(turned(BARCODE_PHARMA, "1234", angle), opt);
    ASSERT_EQ(reads.size(), 1u) << describe(reads);
    EXPECT_TRUE(reads[0].text == "1234" || reads[0].text == "1835") << reads[0].text;
    EXPECT_EQ(reads[0].status, 0);
  }
}

// Runs of other symbols' bars that have quiet zones on their scans, where the line leaves the
// bars through their ends: turned as below they read as Pharmacode until refused by the
// symbology's own widths. Code 39 and Codabar have narrow and wide spaces, where every
// Pharmacode space has one width; the three bars of DataBar Stacked stand three of their spaces
// from the next bar, and Pharmacode's quiet zone is six.
TEST_F(LinearImageTest, PharmacodeRefusesRunsOfOtherSymbolsBars) {
  struct View {
    int symbology;
    const char* data;
    double angle;
  };
  const View others[] = {{BARCODE_CODE39, "VELK-39", 303},
                         {BARCODE_CODABAR, "A40156B", 319},
                         {BARCODE_CODABAR, "A40156B", 335},
                         {BARCODE_DBAR_OMNSTK, "0401234567890", 247}};
  TL_DecOpt* opt = instance(optionsPharmacode());
  for (const View& v : others) {
    SCOPED_TRACE(std::string(v.data) + " at " + std::to_string(v.angle));
    ZintRequest request;
    request.symbology = v.symbology;
    request.data = v.data;
    velk::test::RenderOptions o;
    o.modulePx = 3;
    o.quiet = 10;
    o.angleDeg = v.angle;
    o.rowHeights = true;
    const cv::Mat image = velk::test::renderModules(encodeWithZint(request), o).image;
    EXPECT_TRUE(read(image, opt).empty()) << describe(read(image, opt));
  }
}

// A 640 x 480 frame of one libzint symbol off centre, blurred by 0.45 module.
cv::Mat blurredFrame(int symbology, const char* data, double modulePx, double angle) {
  ZintRequest request;
  request.symbology = symbology;
  request.data = data;
  LinearRenderStyle style;
  style.modulePx = modulePx;
  style.angleDeg = angle;
  cv::Mat image(480, 640, CV_8UC1, cv::Scalar(255));
  velk::test::drawLinear(image, velk::test::linearPattern(encodeWithZint(request)), style,
                         cv::Point2d(288, 264));
  return velk::test::blurred(image, 0.45 * modulePx);
}

// Nine slats of a grille, each longer than the last, have the widths of Pharmacode 511 or
// 1022; the read's end bars differ three times and more in height, which no view of a printed
// symbol gives. The same nine bars printed (Pharmacode 511), turned and seen at a slant, read.
TEST_F(LinearImageTest, PharmacodeRefusesSlatsOfRunningLengths) {
  TL_DecOpt* opt = instance(optionsPharmacode());
  for (int thick : {2, 3})
    for (double angle : {30.0, 45.0}) {
      SCOPED_TRACE(std::to_string(thick) + " px slats at " + std::to_string(angle));
      cv::Mat image(300, 400, CV_8UC1, cv::Scalar(200));
      const double r = angle * CV_PI / 180, dx = std::cos(r), dy = std::sin(r);
      for (int i = 0; i < 9; ++i) {
        const cv::Point2d c(200 + (i - 4) * 13 * dy, 150 - (i - 4) * 13 * dx);
        const double half = 10 + 4 * i;
        cv::line(image, c - cv::Point2d(dx, dy) * half, c + cv::Point2d(dx, dy) * half,
                 cv::Scalar(40), thick, cv::LINE_AA);
      }
      image = velk::test::blurred(image, 0.8);
      EXPECT_TRUE(read(image, opt).empty()) << describe(read(image, opt));
    }
  for (double angle : {0.0, 45.0}) {
    SCOPED_TRACE(angle);
    cv::Mat image = velk::test::perspective(blurredFrame(BARCODE_PHARMA, "511", 3.0, angle));
    const auto reads = read(image, opt);
    ASSERT_EQ(reads.size(), 1u) << describe(reads);
    EXPECT_EQ(reads[0].text, "511");
  }
}

// Blurred at 1.5 px per module, then smoothed as the deeper search's second pass does, a Code 39
// symbol's narrow elements merge into blobs of Pharmacode's proportions with quiet zones around
// them; the spaces between the blobs stay grey, where a Pharmacode's come back to the quiet
// zone's level. Pharmacodes blurred, and blurred and grainy at 3 px per module, still read.
TEST_F(LinearImageTest, PharmacodeRefusesBlurredSymbolsOfOtherKinds) {
  TL_DecOpt* opt = instance(optionsPharmacode());
  cv::Mat merged = blurredFrame(BARCODE_CODE39, "VELK-39", 1.5, 160);
  cv::blur(merged, merged, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  EXPECT_TRUE(read(merged, opt).empty()) << describe(read(merged, opt));

  cv::RNG rng(7);
  for (double px : {2.0, 3.0})
    for (double angle : {0.0, 20.0, 45.0, 160.0, 250.0})
      for (bool grain : {false, true}) {
        if (grain && px < 3) continue;
        SCOPED_TRACE(std::to_string(px) + " px at " + std::to_string(angle) +
                     (grain ? ", grainy" : ""));
        cv::Mat image = blurredFrame(BARCODE_PHARMA, "1234", px, angle);
        if (grain) image = velk::test::withNoise(image, 15, rng);
        const auto reads = read(image, opt);
        ASSERT_EQ(reads.size(), 1u) << describe(reads);
        EXPECT_TRUE(reads[0].text == "1234" || reads[0].text == "1835") << reads[0].text;
      }
}

// Blur of half a module brings narrow bars to about 0.7 of the spaces' width, where a symbol of
// narrow bars only (7, 15, 65535) read as the one of wide bars (14, 30, 131070). Bars of one
// width read as their value or not at all, narrow and wide alike.
TEST_F(LinearImageTest, PharmacodeBarsOfOneWidthKeepTheirClassUnderBlur) {
  TL_DecOpt* opt = instance(optionsPharmacode());
  int reads = 0;
  for (const char* value : {"7", "15", "65535", "14", "30"})
    for (double px : {3.0, 4.0})
      for (double angle : {0.0, 45.0, 160.0}) {
        SCOPED_TRACE(std::string(value) + " at " + std::to_string(px) + " px, " +
                     std::to_string(angle));
        for (const LinearRead& r : read(blurredFrame(BARCODE_PHARMA, value, px, angle), opt)) {
          EXPECT_EQ(r.text, value);  // bars of one class read the same either way
          ++reads;
        }
      }
  EXPECT_GE(reads, 20);  // of 30 views: the class is told, not only refused
}

// A Code 128 symbol in a grainy frame: three narrow bars of the grain beside it, a few pixels
// tall, read as Pharmacode 7 on scans that share their pixels.
TEST_F(LinearImageTest, PharmacodeRefusesGrainConfirmedOnlyByScansSharingItsPixels) {
  TL_DecOpt* opt = instance(optionsPharmacode());
  for (const auto& [symbology, data, modulePx, seed] :
       {std::tuple{BARCODE_CODE128, "Velk64-bench", 3.0, 13},
        std::tuple{BARCODE_GS1_128, "[01]09501101530003", 1.5, 43}}) {
    SCOPED_TRACE(data);
    ZintRequest request;
    request.symbology = symbology;
    request.data = data;
    if (symbology == BARCODE_GS1_128) request.inputMode = GS1_MODE;
    LinearRenderStyle style;
    style.modulePx = modulePx;
    style.angleDeg = 45;
    cv::Mat frame(960, 1280, CV_8UC1, cv::Scalar(255));
    velk::test::drawLinear(frame, velk::test::linearPattern(encodeWithZint(request)), style,
                           cv::Point2d(576, 528));
    cv::RNG rng(seed);
    const cv::Mat image = velk::test::withNoise(frame, 30, rng);
    EXPECT_TRUE(read(image, opt).empty()) << describe(read(image, opt));
  }
}

}  // namespace
}  // namespace velk::codes::testing
