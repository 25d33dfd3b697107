// velk-read --only linear on a rendered composite: the linear text, "|" and the component's
// element string, then "]e0", on one line.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgcodecs.hpp>
#include <string>

#include "support/linear_render.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

TEST(CompositeVelkRead, PrintsTheLinearTextAndTheComponent) {
  ZintRequest request;
  request.symbology = BARCODE_DBAR_OMN_CC;
  request.primary = "2401234567890";
  request.data = "[21]A12345678";
  request.option1 = 1;  // CC-A
  request.inputMode = GS1_MODE;
  LinearRenderStyle style;
  style.modulePx = 3.0;
  style.quietModules = 12;
  const RenderedLinear r = renderStacked(encodeWithZint(request), style);
  ASSERT_TRUE(r.ok());
  TempFolder folder;
  const std::string file = folder.file("composite.png");
  ASSERT_TRUE(cv::imwrite(file, r.image));
  const CommandOutput out = runCommand(std::string("'") + VELK_READ_TOOL + "' --data '" +
                                       folder.path() + "' --only linear '" + file + "'");
  EXPECT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 1u);
  const std::string line = "0124012345678905|21A12345678\t]e0\t";
  EXPECT_EQ(out.lines[0].substr(0, line.size()), line);
}

}  // namespace
}  // namespace velk::test
