// velk-read --only linear on rendered libzint symbols: one line per symbol with its text and
// identifier; nothing for an image without a code.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "support/linear_render.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// Returns the output lines and stores the exit code through exitCode, which is written every time
// and so must not be null.
std::vector<std::string> run(const std::string& command, int* exitCode) {
  CommandOutput out = runCommand(command);
  *exitCode = out.exitCode;
  return out.lines;
}

TEST(LinearVelkRead, PrintsEachSymbolAndNothingForANegative) {
  struct Case {
    int symbology;
    std::string data, text, ident;
    double angle;
  };
  // zint appends the EAN-13 check digit, so the 12 digits encoded come back as 13: 17 + 3 * 22 =
  // 83 gives the final 7.
  const std::vector<Case> cases = {{BARCODE_CODE128, "Velk64 read", "Velk64 read", "]C0", 0},
                                   {BARCODE_EANX, "590123412345", "5901234123457", "]E0", 30},
                                   {BARCODE_CODE39, "TOOL-39", "TOOL-39", "]A0", 90}};
  TempFolder folder;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    LinearRenderStyle style;
    style.angleDeg = c.angle;
    const RenderedLinear r = renderLinear(c.symbology, c.data, style, 640, 480);
    ASSERT_TRUE(r.ok());
    const std::string file = folder.file("linear" + std::to_string(i) + ".png");
    ASSERT_TRUE(cv::imwrite(file, r.image));
    int exitCode = -1;
    const auto lines = run(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                               "' --only linear '" + file + "'",
                           &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(lines.size(), 1u);
    const size_t tab1 = lines[0].find('\t');
    // Stop here if there is no tab: tab1 + 1 would wrap to 0 and the identifier check would
    // compare the start of the text.
    ASSERT_NE(tab1, std::string::npos);
    EXPECT_EQ(lines[0].substr(0, tab1), c.text);
    EXPECT_EQ(lines[0].substr(tab1 + 1, 3), c.ident);
  }
  cv::Mat stripes(480, 640, CV_8UC1, cv::Scalar(255));
  cv::RNG rng(5);
  // Black columns one pixel wide, 2 to 13 pixels apart since uniform leaves out its upper bound;
  // the fixed seed draws the same stripes on every run.
  for (int x = 10; x < 630; x += rng.uniform(2, 14)) stripes.col(x).setTo(0);
  const std::string negative = folder.file("negative.png");
  ASSERT_TRUE(cv::imwrite(negative, stripes));
  int exitCode = -1;
  const auto lines = run(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                             "' --only linear '" + negative + "'",
                         &exitCode);
  EXPECT_TRUE(lines.empty());
}

// Symbols of other symbologies printed with bars a pixel thinner or darker, which no reader
// takes for their own: nothing, or the symbol's own text, never a Pharmacode or DataBar text.
TEST(LinearVelkRead, OtherSymbolsWithThinnerOrDarkerBarsGiveNoStrayText) {
  struct Case {
    int symbology;
    const char* data;
    const char* text;  // its own text, when read
    int modulePx;
    int grow;  // pixels of ink added (> 0) or taken (< 0) on each bar
  };
  // The UPC-A is expected as 13 digits: 01234567890 gains the check digit 5 and a leading 0, which
  // gives 0012345678905.
  const Case cases[] = {
      {BARCODE_EANX, "590123412345", "5901234123457", 2, -1},  // read as Pharmacode 122
      {BARCODE_EANX, "590123412345", "5901234123457", 2, 1},
      {BARCODE_CODE93, "VELK-93 TEST", "VELK-93 TEST", 2, 1},
      {BARCODE_UPCA, "01234567890", "0012345678905", 2, -1},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.data) + " grow " + std::to_string(c.grow));
    LinearRenderStyle style;
    style.modulePx = c.modulePx;
    style.heightPx = 60;
    const RenderedLinear r = renderLinear(c.symbology, c.data, style, 640, 480);
    ASSERT_TRUE(r.ok());
    cv::Mat image;
    // One row by two columns, so only widths along a row change: erode keeps the darker of two
    // neighbours, turning a 2 px bar into 3 px and a 2 px space into 1 px, and dilate does the
    // reverse.
    const cv::Mat pixel = cv::Mat::ones(1, 2, CV_8U);  // one pixel more or less per bar
    // Only the sign of grow is used; the kernel fixes the amount, so a case with 2 would still add
    // one pixel.
    if (c.grow > 0)
      cv::erode(r.image, image, pixel);
    else
      cv::dilate(r.image, image, pixel);
    const std::string file = folder.file("grown.png");
    ASSERT_TRUE(cv::imwrite(file, image));
    int exitCode = -1;
    const auto lines = run(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                               "' --depth 3 --only linear '" + file + "'",
                           &exitCode);
    EXPECT_EQ(exitCode, 0);
    // An empty output passes, as the loop then checks nothing. A line without a tab is compared
    // whole, because substr takes npos as the rest of the string.
    for (const std::string& line : lines) EXPECT_EQ(line.substr(0, line.find('\t')), c.text);
  }
}

// The best region of a Code 128 runs along the symbol; a blank image has none.
TEST(LinearVelkRead, RegionsShowTheAxisOfTheBars) {
  TempFolder folder;
  for (double angle : {0.0, 90.0}) {
    SCOPED_TRACE(angle);
    LinearRenderStyle style;
    style.angleDeg = angle;
    const RenderedLinear r = renderLinear(BARCODE_CODE128, "Velk64 regions", style, 640, 480);
    ASSERT_TRUE(r.ok());
    const std::string file = folder.file("regions.png");
    ASSERT_TRUE(cv::imwrite(file, r.image));
    int exitCode = -1;
    const auto lines =
        run(std::string("'") + VELK_READ_TOOL + "' --regions '" + file + "'", &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 78u);
    int centreRow = 0, centreCol = 0, dirRow = 0, dirCol = 0, score = 0;
    // All five numbers must convert: row and column of the centre, row and column of the
    // direction, then the score. A line in another layout gives a smaller count.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d,%d\t%d,%d\t%d", &centreRow, &centreCol, &dirRow,
                          &dirCol, &score),
              5)
        << lines[0];
    EXPECT_GT(score, 0);
    // The component along the symbol must be exactly +256, so the same axis reported as -256
    // fails. The other may stray by 20, a slope of 20/256 or about 4.5 degrees.
    if (angle == 0.0) {
      EXPECT_EQ(dirCol, 256);
      EXPECT_LE(std::abs(dirRow), 20);
    } else {
      EXPECT_EQ(dirRow, 256);
      EXPECT_LE(std::abs(dirCol), 20);
    }
  }
  const std::string blank = folder.file("blank.png");
  ASSERT_TRUE(cv::imwrite(blank, cv::Mat(480, 640, CV_8UC1, cv::Scalar(255))));
  int exitCode = -1;
  const auto lines =
      run(std::string("'") + VELK_READ_TOOL + "' --regions '" + blank + "'", &exitCode);
  // Finding no region is a normal outcome: the tool still exits with 0.
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace velk::test
