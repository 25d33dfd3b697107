// velk-read --only pdf417 on rendered libzint symbols: one line per symbol with its text (a
// CC-C component's element string with 0x0F separators); images without one print nothing.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/symbol_render.h"
#include "support/temp_folder.h"
#include "support/zint_symbols.h"

namespace velk::codes {
namespace {

// Single quotes keep the shell from splitting the paths, so none of them may contain a single
// quote itself.
velk::test::CommandOutput readFile(const velk::test::TempFolder& folder, const std::string& file) {
  return velk::test::runCommand(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                                "' --only pdf417 '" + file + "'");
}

// EXPECT, because ASSERT needs a function that returns void; the rendering goes on after a failed
// encoding.
cv::Mat rendered(const velk::test::ZintRequest& r, int px, double angle) {
  const velk::test::ModuleMatrix m = velk::test::encodeWithZint(r);
  EXPECT_TRUE(m.ok()) << m.error;
  velk::test::RenderOptions o;
  o.modulePx = px;
  o.angleDeg = angle;
  o.rowHeights = true;
  o.quiet = 8;
  return velk::test::renderModules(m, o).image;
}

// Each case goes through a PNG on disk and the tool's own process, so file reading and the output
// format are covered along with the decoding.
TEST(Pdf417VelkRead, PrintsTextsOfSymbols) {
  velk::test::ZintRequest full;
  full.symbology = BARCODE_PDF417;
  full.data = "Velk64 via velk-read 0123";
  full.option2 = 4;
  velk::test::ZintRequest cc;
  cc.symbology = BARCODE_GS1_128_CC;
  cc.primary = "[01]09501101530003";
  cc.data = "[10]ABC123[21]XYZ789";
  cc.option1 = 3;
  struct Case {
    cv::Mat image;
    std::string text;
  };
  // The composite text is split into two literals because a hex escape takes all the hex digits
  // that follow it: joined up, 0F21 would become one escape.
  const std::vector<Case> cases = {{rendered(full, 3, 0), full.data},
                                   {rendered(full, 4, 30), full.data},
                                   {rendered(cc, 3, 0),
                                    "10ABC123\x0F"
                                    "21XYZ789"}};
  velk::test::TempFolder folder;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string file = folder.file("pdf" + std::to_string(i) + ".png");
    ASSERT_TRUE(cv::imwrite(file, cases[i].image));
    const velk::test::CommandOutput out = readFile(folder, file);
    EXPECT_EQ(out.exitCode, 0);
    // ASSERT, since the next line indexes lines[0].
    ASSERT_EQ(out.lines.size(), 1u) << i;
    // The text ends at the first tab; without one, find gives npos and substr keeps the whole
    // line.
    EXPECT_EQ(out.lines[0].substr(0, out.lines[0].find('\t')), cases[i].text) << i;
  }
}

// A blank image, noise, another symbology and a PDF417 with light and dark exchanged: finding
// nothing must still exit with 0.
TEST(Pdf417VelkRead, NegativesPrintNothing) {
  velk::test::TempFolder folder;
  cv::Mat noise(200, 240, CV_8U);
  // The fixed seed gives the same noise on each run; the upper bound is exclusive, so values reach
  // 255.
  cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 256);
  velk::test::ZintRequest dm;
  dm.symbology = BARCODE_DATAMATRIX;
  dm.data = "Not a PDF417";
  velk::test::ZintRequest pdf;
  pdf.symbology = BARCODE_PDF417;
  pdf.data = "inverted";
  const std::vector<cv::Mat> images = {cv::Mat(120, 160, CV_8U, cv::Scalar(255)), noise,
                                       rendered(dm, 4, 0), 255 - rendered(pdf, 3, 0)};
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string file = folder.file("neg" + std::to_string(i) + ".png");
    ASSERT_TRUE(cv::imwrite(file, images[i]));
    const velk::test::CommandOutput out = readFile(folder, file);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_TRUE(out.lines.empty()) << i << ": " << (out.lines.empty() ? "" : out.lines[0]);
  }
}

}  // namespace
}  // namespace velk::codes
