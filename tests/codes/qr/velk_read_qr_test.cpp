// velk-read --only qr on image files of zint symbols: the text, its identifier and the corners
// on one line; ECI, GS1 and Kanji symbols; MicroQR symbols; a structured-append symbol prints
// nothing.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "support/run_command.h"
#include "support/symbol_render.h"
#include "support/temp_folder.h"
#include "support/zint_symbols.h"

namespace {

using velk::test::QrSymbolRequest;

// velk-read's standard output for one image of the symbol; the rendering when asked.
std::string readWithTool(const QrSymbolRequest& q, velk::test::RenderedModules* shown = nullptr) {
  // One folder holds the image and also serves as the tool's --data directory, so it has to stay
  // alive until the command has run.
  velk::test::TempFolder folder;
  velk::test::RenderOptions o;
  o.modulePx = 4;
  const std::string png = folder.file("symbol.png");
  const velk::test::RenderedModules r = velk::test::renderModules(velk::test::encodeQr(q), o);
  cv::imwrite(png, r.image);
  if (shown) *shown = r;
  const std::string command =
      std::string(VELK_READ_TOOL) + " --data " + folder.path() + " --only qr " + png;
  return velk::test::runCommand(command).text;
}

QrSymbolRequest request(const std::string& data) {
  QrSymbolRequest q;
  q.data = data;
  q.level = 2;
  return q;
}

TEST(VelkReadQr, PrintsTextIdentifierAndCorners) {
  velk::test::RenderedModules r;
  const std::string out = readWithTool(request("VELK READ 64"), &r);
  // Text, identifier, four x,y corners: column-axis end, origin, row-axis end, opposite.
  float c[8];
  char text[64], id[8];
  // Two strings and eight numbers make the ten conversions. The widths 63 and 7 leave room for the
  // terminators in text and id.
  ASSERT_EQ(std::sscanf(out.c_str(), "%63[^\t]\t%7[^\t]\t%f,%f %f,%f %f,%f %f,%f", text, id, &c[0],
                        &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]),
            10)
      << out;
  EXPECT_STREQ(text, "VELK READ 64");
  EXPECT_STREQ(id, "]Q1");
  // The 21 holds only for a version 1 symbol, which this short text fits at level M; a longer text
  // that needs a larger version would move three of the corners.
  const cv::Point2d truth[4] = {r.pixelAt(21, 0), r.pixelAt(0, 0), r.pixelAt(0, 21),
                                r.pixelAt(21, 21)};
  for (int k = 0; k < 4; ++k) {
    // Four pixels is one module at the scale readWithTool renders.
    EXPECT_NEAR(c[2 * k], truth[k].x, 4) << k;
    EXPECT_NEAR(c[2 * k + 1], truth[k].y, 4) << k;
  }
}

TEST(VelkReadQr, EciGs1AndKanjiTexts) {
  // Only the start of the line is compared, since the corners follow. Here that is a backslash and
  // six digits for the ECI, three letters, a tab, the identifier and a tab: 7 + 3 + 1 + 3 + 1 =
  // 15.
  QrSymbolRequest eci = request("ECI");
  eci.eci = 26;
  EXPECT_EQ(readWithTool(eci).substr(0, 15), "\\000026ECI\t]Q2\t");

  // The brackets mark the application identifier for the encoder only and do not come back in the
  // text.
  QrSymbolRequest gs1 = request("[01]09501101530003");
  gs1.gs1 = true;
  EXPECT_EQ(readWithTool(gs1).substr(0, 21), "0109501101530003\t]Q3\t");

  QrSymbolRequest kanji = request("\xE6\xBC\xA2\xE5\xAD\x97");  // two Kanji, UTF-8
  kanji.inputMode = UNICODE_MODE;
  EXPECT_EQ(readWithTool(kanji).substr(0, 11), "\xE6\xBC\xA2\xE5\xAD\x97\t]Q1\t");
}

TEST(VelkReadQr, MicroQrSymbols) {
  velk::test::TempFolder folder;
  std::string command = std::string(VELK_READ_TOOL) + " --data " + folder.path() + " --only qr";
  // Each text suits its version: M1 holds digits only, at most five, and letters need M2 or
  // larger.
  const char* texts[4] = {"12345", "MICRO", "MICRO QR 3", "MICRO QR M4 SYMBOL"};
  for (int number = 1; number <= 4; ++number) {
    velk::test::ZintRequest z;
    z.symbology = BARCODE_MICROQR;
    z.data = texts[number - 1];
    z.option2 = number;
    const velk::test::ModuleMatrix m = velk::test::encodeWithZint(z);
    ASSERT_TRUE(m.ok()) << m.error;
    velk::test::RenderOptions o;
    o.modulePx = 5;
    const std::string png = folder.file("micro" + std::to_string(number) + ".png");
    cv::imwrite(png, velk::test::renderModules(m, o).image);
    command += " " + png;
  }
  const std::string out = velk::test::runCommand(command).text;
  // Searching the joined output makes the order of the lines irrelevant. The tab after the text
  // keeps MICRO from matching the start of MICRO QR 3.
  for (const char* text : texts)
    EXPECT_NE(out.find(std::string(text) + "\t]Q1\t"), std::string::npos) << text << "\n" << out;
}

// One part of a two-part message must not pass for a whole text, so even its own data stays out of
// the output.
TEST(VelkReadQr, StructuredAppendPrintsNothing) {
  QrSymbolRequest part = request("PART ONE");
  part.appendIndex = 1;
  part.appendCount = 2;
  EXPECT_EQ(readWithTool(part), "");
}

}  // namespace
