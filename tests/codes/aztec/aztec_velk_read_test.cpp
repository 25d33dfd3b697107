// velk-read --only aztec on rendered libzint symbols: text, an empty identifier and the corners,
// exit 0; images without an Aztec symbol print nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "aztec_image_fixture.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::codes::testing {
namespace {

using Output = velk::test::CommandOutput;
using velk::test::runCommand;

// The path and file name are put in single quotes so that the shell takes each as one argument
// even with spaces in it. The folder serves both as the --data argument and as the place where the
// test images are written.
Output readFile(const velk::test::TempFolder& folder, const std::string& file) {
  return runCommand(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                    "' --only aztec '" + file + "'");
}

TEST(AztecVelkRead, PrintsTextEmptyIdentifierAndCorners) {
  struct Case {
    std::string text;
    int size;
    double angle;
  };
  // Size 0 leaves the choice to the encoder, 2 asks for a compact symbol of two layers and 11 for
  // a full-range one: the four compact sizes come first, so 11 - 4 = 7 layers, as the text says.
  const std::vector<Case> cases = {{"Aztec via velk-read", 0, 0.0},
                                   {"Compact 42", 2, 30.0},
                                   {"Full-range symbol, seven layers", 11, -60.0}};
  velk::test::TempFolder folder;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    const velk::test::ModuleMatrix m = encodeAztec(c.text, -1, c.size);
    ASSERT_TRUE(m.ok()) << m.error;
    velk::test::RenderOptions o;
    o.modulePx = 5;
    o.angleDeg = c.angle;
    const RenderedSymbol symbol = renderAztec(m, o);
    const std::string file = folder.file("az" + std::to_string(i) + ".png");
    ASSERT_TRUE(cv::imwrite(file, symbol.image));
    const Output out = readFile(folder, file);
    EXPECT_EQ(out.exitCode, 0);
    // ASSERT, not EXPECT, because the next statement reads lines[0] and must not run on an empty
    // list.
    ASSERT_EQ(out.lines.size(), 1u);
    const std::string& line = out.lines[0];
    const size_t tab1 = line.find('\t');
    ASSERT_NE(tab1, std::string::npos);
    EXPECT_EQ(line.substr(0, tab1), c.text);
    // Two tabs side by side mean that the field between them is empty. The corners therefore start
    // at tab1 + 2.
    EXPECT_EQ(line.substr(tab1, 2), "\t\t");  // no identifier
    std::istringstream corners(line.substr(tab1 + 2));
    int count = 0;
    // Extraction splits at white space, so pt holds one "x,y" pair. The count rises only after a
    // pair has passed its checks, and a line without corners leaves it at 0.
    for (std::string pt; corners >> pt; ++count) {
      double x = -1, y = -1;
      ASSERT_EQ(std::sscanf(pt.c_str(), "%lf,%lf", &x, &y), 2) << pt;
      EXPECT_GE(x, 0.0);
      EXPECT_GE(y, 0.0);
      // The upper limits include cols and rows themselves, so a corner on the image's outer edge
      // passes.
      EXPECT_LE(x, symbol.image.cols);
      EXPECT_LE(y, symbol.image.rows);
    }
    EXPECT_EQ(count, 4);
  }
}

// Finding nothing is not an error for the tool: it must still exit with 0, just without output
// lines.
TEST(AztecVelkRead, NegativesPrintNothing) {
  velk::test::TempFolder folder;
  cv::Mat noise(200, 240, CV_8U);
  // The fixed seed gives the same noise in each run. The upper bound is exclusive, so pixels take
  // 0 to 255.
  cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 256);
  velk::test::RenderOptions o;
  const std::vector<cv::Mat> images = {
      cv::Mat(120, 160, CV_8U, cv::Scalar(255)), noise,
      renderAztec(velk::test::encodeDataMatrix("Not an Aztec"), o).image};
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string file = folder.file("neg" + std::to_string(i) + ".png");
    ASSERT_TRUE(cv::imwrite(file, images[i]));
    const Output out = readFile(folder, file);
    EXPECT_EQ(out.exitCode, 0) << i;
    EXPECT_TRUE(out.lines.empty()) << i << ": " << (out.lines.empty() ? "" : out.lines[0]);
  }
}

}  // namespace
}  // namespace velk::codes::testing
