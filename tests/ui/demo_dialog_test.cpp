// velk-demo --dialog CamChoise --shot: the demo as a Qt host pictures the choice dialog with
// the virtual camera's row.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "demo_fixture.h"
#include "support/cxp_simulator.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// Runs the demo program as a separate process and judges it from outside, by its exit code, its
// printed lines and the picture it saves. The picture tests go through pictureDialog, then read
// the PNG back to check its size and that something was drawn. The last test needs no picture, as
// the demo refuses the dialog name.
TEST(DemoDialog, PicturesTheVirtualCameraRow) {
  TempFolder folder;
  const std::string shot = folder.file("choice.png");
  CommandOutput out = pictureDialog("CamChoise", shot, folder.file("data"));
  EXPECT_EQ(out.exitCode, 0) << out.text;
  EXPECT_NE(out.text.find("row: Velk Demo Camera ID: 0 Type: USB Camera\n"), std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("dialog CamChoise pictured in"), std::string::npos) << out.text;
  // Closed without a choice.
  EXPECT_NE(out.text.find("ReloadListCam(true, false)   -> 17"), std::string::npos) << out.text;
  cv::Mat picture = cv::imread(shot, cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(picture.cols, 460);
  EXPECT_EQ(picture.rows, 300);
  double low, high;
  cv::minMaxLoc(picture, &low, &high);
  // An evenly filled window would have equal extremes, so a spread above 100 grey levels shows
  // that controls were painted.
  EXPECT_GT(high - low, 100) << "a blank picture";
}

// The settings dialog of the simulated grabber's camera, remembered by --camera.
TEST(DemoDialog, PicturesTheSettingsOfANamedCamera) {
  TempFolder folder;
  // The file must be there before the demo starts, and the folder itself is passed as the data
  // folder below so that the demo can find it.
  folder.write("initList.json", R"({"WEB": 0, "GigE": 0, "CXP": 1, "CXP_start_delay": 100})");
  const std::string shot = folder.file("settings.png");
  // pictureDialog joins its pieces without adding spaces here, so the environment text ends with
  // one and the options text begins with one. The quotes keep the camera name with its spaces a
  // single argument.
  CommandOutput out = pictureDialog("SettingDataCamera", shot, folder.path(),
                                    std::string("VELK_CXP_LIBRARY='") + cxpSimulatorPath() + "' ",
                                    " --camera 'CXP Sim Camera'");
  EXPECT_EQ(out.exitCode, 0) << out.text;
  EXPECT_NE(out.text.find("Setting()                    -> 0"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("dialog SettingDataCamera pictured in"), std::string::npos) << out.text;
  cv::Mat picture = cv::imread(shot, cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(picture.cols, 560);
  double low, high;
  cv::minMaxLoc(picture, &low, &high);
  EXPECT_GT(high - low, 100) << "a blank picture";
}

TEST(DemoDialog, NamesTheDialogsItKnows) {
  // The shell sends stderr into the captured text, so the message is found whichever stream the
  // demo prints it on.
  CommandOutput out = runCommand(VELK_DEMO_PATH " --dialog NoSuchDialog 2>&1");
  EXPECT_EQ(out.exitCode, 2);
  EXPECT_NE(out.text.find("unknown dialog \"NoSuchDialog\"; known: CamChoise SettingDataCamera"),
            std::string::npos)
      << out.text;
}

}  // namespace
}  // namespace velk::test
