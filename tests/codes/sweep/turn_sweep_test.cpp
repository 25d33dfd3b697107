// The turn sweep: a few libzint symbols of every symbology the driver reads, each turned
// through a whole turn, searched through the driver's multi-pass search as SearchData runs it
// with every reader on; and blurred frames of small modules. A view may be missed; any text
// that is not the symbol's fails.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/driver.h"
#include "core/core.h"
#include "support/degrade.h"
#include "support/linear_render.h"
#include "support/symbol_render.h"
#include "support/temp_folder.h"
#include "support/zint_symbols.h"

namespace {

struct Symbol {
  const char* name;
  int zint;  // BARCODE_* of zint.h
  std::string data;
  std::string text;  // as the driver answers it
  int inputMode = 0;
  int modulePx = 3;
  // Pharmacode carries no reading direction: a symbol turned upside down reads as the value of
  // its bars in the opposite order, which is the symbol's too.
  std::string backward = {};
};

std::ostream& operator<<(std::ostream& out, const Symbol& s) { return out << s.name; }

const std::vector<Symbol>& symbols() {
  static const std::vector<Symbol> table = {
      {"Code128", BARCODE_CODE128, "Velk-128 sweep", "Velk-128 sweep"},
      {"Code128Digits", BARCODE_CODE128, "20261217", "20261217"},
      {"Code39", BARCODE_CODE39, "VELK-39", "VELK-39"},
      {"Code93", BARCODE_CODE93, "VELK93", "VELK93"},
      {"EAN13", BARCODE_EANX, "590123412345", "5901234123457"},
      {"UPCA", BARCODE_UPCA, "01234567890", "0012345678905"},
      {"UPCE", BARCODE_UPCE, "0123456", "012345000065"},
      {"EAN8", BARCODE_EANX, "9638507", "96385074"},
      {"ITF", BARCODE_C25INTER, "12345678", "12345678"},
      {"Codabar", BARCODE_CODABAR, "A40156B", "A40156B"},
      {"Pharmacode", BARCODE_PHARMA, "1234", "1234", 0, 3, "1835"},
      {"DataBarOmni", BARCODE_DBAR_OMN, "2401234567890", "0124012345678905"},
      {"DataBarLimited", BARCODE_DBAR_LTD, "1501234567890", "0115012345678907"},
      {"DataBarStacked", BARCODE_DBAR_OMNSTK, "0401234567890", "0104012345678901"},
      {"DataBarExpanded", BARCODE_DBAR_EXP, "[01]98898765432106[3202]012345[15]991231",
       "0198898765432106320201234515991231", GS1_MODE},
      {"DataMatrix", BARCODE_DATAMATRIX, "Velk64 DataMatrix", "Velk64 DataMatrix", 0, 4},
      {"DataMatrixDigits", BARCODE_DATAMATRIX, "1234567890", "1234567890", 0, 4},
      {"QR", BARCODE_QRCODE, "https://velk64.example/sweep", "https://velk64.example/sweep", 0, 4},
      {"QRDigits", BARCODE_QRCODE, "0123456789", "0123456789", 0, 4},
      {"MicroQR", BARCODE_MICROQR, "VELK64", "VELK64", 0, 4},
      {"MicroQRDigits", BARCODE_MICROQR, "12345", "12345", 0, 4},
      {"PDF417", BARCODE_PDF417, "Velk64 PDF417 sweep", "Velk64 PDF417 sweep", 0, 3},
      {"Aztec", BARCODE_AZTEC, "Velk64 Aztec", "Velk64 Aztec", 0, 4},
      {"AztecLonger", BARCODE_AZTEC, "Velk64 Aztec, a longer text", "Velk64 Aztec, a longer text",
       0, 4},
  };
  return table;
}

// The library's own readers behind the driver, every reader on.
class RealSearch {
 protected:
  RealSearch() {
    PathToSaveFiles = data.path();
    velk::codes::readers() = velk::codes::realReaders();
    loaded = ReloadLibraryDM() == ReturnCode::Ok;
    for (auto& on : OptCodeOn) on = true;
  }
  ~RealSearch() { DisconnectDM(); }
  velk::test::TempFolder data;
  bool loaded = false;
};

class TurnSweepTest : public ::testing::TestWithParam<Symbol>, protected RealSearch {
 protected:
  void SetUp() override { ASSERT_TRUE(loaded); }
};

// 45 views, 8 degrees apart, none of them square to the axes.
TEST_P(TurnSweepTest, NoViewReadsAWrongText) {
  const Symbol& s = GetParam();
  velk::test::ZintRequest request;
  request.symbology = s.zint;
  request.data = s.data;
  request.inputMode = s.inputMode;
  const velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
  ASSERT_TRUE(m.ok()) << m.error;
  int read = 0;
  for (int view = 0; view < 45; ++view) {
    const double angle = 7 + 8 * view;
    velk::test::RenderOptions o;
    o.modulePx = s.modulePx;
    o.quiet = 10;
    o.angleDeg = angle;
    o.rowHeights = true;
    const cv::Mat image = velk::test::renderModules(m, o).image;
    for (const velk::codes::FoundCode& f : velk::codes::searchImage(image, 3)) {
      const bool right = f.code.text == s.text || f.code.text == s.backward;
      EXPECT_TRUE(right) << "\"" << f.code.text << "\" (" << f.identifier << ") at " << angle
                         << " degrees";
      if (right) ++read;
    }
  }
  // Not a requirement: a sign that the views reach the symbol's reader at all.
  std::printf("%s: %d of 45 views read\n", s.name, read);
}

INSTANTIATE_TEST_SUITE_P(EverySymbology, TurnSweepTest, ::testing::ValuesIn(symbols()),
                         [](const auto& info) { return std::string(info.param.name); });

class BlurredFrameTest : public ::testing::Test, protected RealSearch {};

// Frames of a camera's size, blurred by 0.45 module, of symbols at 1.5 and 2 px per module:
// their narrow elements merge into wider blobs, which read as Pharmacode unless a read on
// another symbol, or grey spaces between the blobs, refuse it.
TEST_F(BlurredFrameTest, SymbolsOfSmallModulesGiveTheirTextOrNothing) {
  ASSERT_TRUE(loaded);
  const struct {
    int zint;
    const char* data;
    std::string text;
    double modulePx, angle;
  } views[] = {{BARCODE_CODE39, "VELK-39", "VELK-39", 1.5, 160},
               {BARCODE_EANX, "9638507", "96385074", 1.5, 20},
               {BARCODE_EANX, "9638507", "96385074", 2.0, 45}};
  for (const auto& v : views) {
    velk::test::ZintRequest request;
    request.symbology = v.zint;
    request.data = v.data;
    velk::test::LinearRenderStyle style;
    style.modulePx = v.modulePx;
    style.angleDeg = v.angle;
    cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
    velk::test::drawLinear(frame, velk::test::linearPattern(velk::test::encodeWithZint(request)),
                           style, cv::Point2d(288, 264));
    for (const velk::codes::FoundCode& f :
         velk::codes::searchImage(velk::test::blurred(frame, 0.45 * v.modulePx), 3))
      EXPECT_EQ(f.code.text, v.text) << v.data << " at " << v.modulePx << " px, " << v.angle
                                     << " degrees (" << f.identifier << ")";
  }
}

}  // namespace
