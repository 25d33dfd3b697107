// velk-read --only linear on rendered DataBar symbols: the GS1 text and "]e0" on one line.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgcodecs.hpp>
#include <string>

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

}  // namespace
}  // namespace velk::test
