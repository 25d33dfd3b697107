// velk-read --only linear on rendered DataBar symbols: the GS1 text and "]e0" on one line.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/linear_render.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

TEST(DataBarVelkRead, PrintsTheGs1TextAndIdentifier) {
  struct Case {
    int symbology;
    std::string data, line;
  };
  const Case cases[] = {{BARCODE_DBAR_OMN, "2401234567890", "0124012345678905\t]e0"},
                        {BARCODE_DBAR_LTD, "1501234567890", "0115012345678907\t]e0"}};
  TempFolder folder;
  for (const Case& c : cases) {
    ZintRequest request;
    request.symbology = c.symbology;
    request.data = c.data;
    LinearRenderStyle style;
    style.modulePx = 3.0;
    style.quietModules = 12;
    const RenderedLinear r = renderStacked(encodeWithZint(request), style);
    ASSERT_TRUE(r.ok());
    const std::string file = folder.file("databar.png");
    ASSERT_TRUE(cv::imwrite(file, r.image));
    const CommandOutput out = runCommand(std::string("'") + VELK_READ_TOOL + "' --data '" +
                                         folder.path() + "' --only linear '" + file + "'");
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.lines.size(), 1u) << c.data;
    EXPECT_EQ(out.lines[0].substr(0, c.line.size()), c.line);
  }
}

// A label as a camera sees it: Expanded Stacked of 2, 4 and 6 segments a row at 3 px per module,
// small in a flat light 1920 x 1080 frame, upright, turned a quarter, upside down and at 20°.
// One run over every view (the tool's start-up outweighs its reads); each view's symbol stands
// at its own place, so that each printed line belongs to one view by its box.
TEST(DataBarVelkRead, ExpandedStackedSmallInAWideFlatFrame) {
  const std::string text = "010001234567890510ABC-123/X*2112";
  TempFolder folder;
  std::vector<std::string> views;
  std::vector<cv::Point2d> centres;
  std::string files;
  for (int segments : {2, 4, 6}) {
    ZintRequest request;
    request.symbology = BARCODE_DBAR_EXPSTK;
    request.data = "[01]00012345678905[10]ABC-123/X*[21]12";
    request.inputMode = GS1_MODE;
    request.option2 = segments / 2;  // zint counts columns of segment pairs
    const ModuleMatrix symbol = encodeWithZint(request);
    ASSERT_TRUE(symbol.ok()) << symbol.error;
    for (double angle : {0.0, 90.0, 180.0, 20.0}) {
      LinearRenderStyle style;
      style.modulePx = 3.0;
      style.angleDeg = angle;
      const cv::Point2d centre(700 + 45 * static_cast<double>(views.size()), 540);
      cv::Mat frame(1080, 1920, CV_8UC1, cv::Scalar(255));
      drawStacked(frame, symbol, style, centre);
      const std::string file = folder.file("view" + std::to_string(views.size()) + ".png");
      ASSERT_TRUE(cv::imwrite(file, frame));
      files += " '" + file + "'";
      views.push_back(std::to_string(segments) + " segments a row at " +
                      std::to_string(static_cast<int>(angle)) + " degrees");
      centres.push_back(centre);
    }
  }
  const CommandOutput out = runCommand(std::string("'") + VELK_READ_TOOL + "' --data '" +
                                       folder.path() + "' --only linear" + files);
  EXPECT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), views.size()) << out.text;
  for (size_t i = 0; i < views.size(); ++i) {
    // text, identifier, then the four corners as "x,y".
    std::istringstream line(out.lines[i]);
    std::string read, ident;
    std::getline(line, read, '\t');
    std::getline(line, ident, '\t');
    EXPECT_EQ(read, text) << views[i];
    EXPECT_EQ(ident, "]e0") << views[i];
    cv::Point2d mean(0, 0);
    for (int k = 0; k < 4; ++k) {
      double x = 0, y = 0;
      char comma = 0;
      line >> x >> comma >> y;
      mean += cv::Point2d(x, y) / 4;
    }
    EXPECT_LT(cv::norm(mean - centres[i]), 20.0) << views[i] << ": " << out.lines[i];
  }
}

}  // namespace
}  // namespace velk::test
