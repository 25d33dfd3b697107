// velk-demo --dialog PerspectiveSet --script FILE: the wizard end to end on a virtual camera
// that shows a square under a perspective.
#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// Writes a scene picture and a command script, lets the demo play the script against a virtual
// camera made from that picture, and checks the printed results. The script has to come first in
// full, since the demo reads it as a separate process. The warp lines printed at its end are
// parsed back into numbers and compared with the corners of an ideal square.
TEST(DemoScript, RunsTheWizardEndToEnd) {
  TempFolder folder;
  cv::Mat scene(1024, 1280, CV_8UC3, cv::Scalar::all(200));
  // The corners run round the outline as fillConvexPoly needs, while the script clicks them row by
  // row, so the last two are swapped there.
  const cv::Point quad[4] = {{400, 300}, {900, 330}, {940, 760}, {380, 800}};
  cv::fillConvexPoly(scene, quad, 4, cv::Scalar::all(40));
  ASSERT_TRUE(cv::imwrite(folder.file("sq000.png"), scene));
  {
    // The inner block closes the stream, which flushes the script to disk before the demo is
    // started.
    std::ofstream script(folder.file("wizard.txt"));
    script << "# the corners, the grid, the preview, finish\n"
              "set calibrationPerspective.square_width_mm 110\n"
              "open\n"
              "press button29\nclick-frame 400 300\n"
              "press button5\nclick-frame 900 330\n"
              "press button10\nclick-frame 380 800\n"
              "press button15\nclick-frame 940 760\n"
              "wheel 3\nwheel -3\n"
              "press button16\nset comboBox1 9\npress button16\n"
              "grab "
           << folder.file("preview.png")
           << "\n"
              "print label2\npress button16\n"
              "print HomoSize\nprint warp 400 300\nprint warp 940 760\n";
  }
  // Changing into the folder lets the script be named without a path and is why TempData.yml is
  // looked for there at the end.
  CommandOutput out = runCommand("cd " + folder.path() +
                                 " && env -u DISPLAY QT_QPA_PLATFORM=offscreen "
                                 "VELK_VIRTUAL_CAMERAS='Square=" +
                                 folder.file("sq%03d.png") +
                                 "' " VELK_DEMO_PATH
                                 " --dialog PerspectiveSet --camera Square --script wizard.txt " +
                                 folder.file("data") + " 2>&1");
  EXPECT_EQ(out.exitCode, 0) << out.text;
  EXPECT_NE(out.text.find("label2 = 3/3"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("HomoSize 110 x 110"), std::string::npos) << out.text;
  // The picked corners land on the ideal square's within the mouse's resolution.
  double ax = 0, ay = 0, dx = 0, dy = 0;
  size_t a = out.text.find("warp 400 300 -> "), d = out.text.find("warp 940 760 -> ");
  // Both positions are used as offsets into the text below, so a missing line has to end the test
  // first.
  ASSERT_NE(a, std::string::npos) << out.text;
  ASSERT_NE(d, std::string::npos) << out.text;
  std::sscanf(out.text.c_str() + a, "warp 400 300 -> %lf %lf", &ax, &ay);
  std::sscanf(out.text.c_str() + d, "warp 940 760 -> %lf %lf", &dx, &dy);
  // A square 1024 high centred in a 1280 wide frame starts at (1280 - 1024) / 2 = 128 and ends at
  // 128 + 1023 = 1151, with rows 0 to 1023.
  EXPECT_NEAR(ax, 128, 3);
  EXPECT_NEAR(ay, 0, 3);
  EXPECT_NEAR(dx, 1151, 3);
  EXPECT_NEAR(dy, 1023, 3);
  EXPECT_NE(out.text.find("script done"), std::string::npos) << out.text;
  cv::Mat preview = cv::imread(folder.file("preview.png"));
  EXPECT_FALSE(preview.empty());
  EXPECT_TRUE(std::ifstream(folder.file("TempData.yml")).good());
}

}  // namespace
}  // namespace velk::test
