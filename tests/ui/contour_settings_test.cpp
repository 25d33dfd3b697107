// The older contour settings dialog offscreen: its values as stored, the overlay it switches
// and, over a virtual USB camera, the preview that opens and starts the camera itself.
#include <QPushButton>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "contour_fixture.h"

namespace velk::test {
namespace {

using ui::contour::ContourSettings;

// Drives the contour settings dialog through its own controls and compares them with the
// process-wide records contourSetting and cameraSetting and the overlay flags. The first tests
// load stored values, good and refused, and check which controls they reach. The later ones put a
// virtual camera behind the dialog and check that closing undoes just what the dialog itself
// opened or started. Since that state outlives a test, each one sets what it needs before building
// the form.
class ContourSettingsDialog : public ContourDialogTest {
 protected:
  // The camera is stopped, then released, before the variable goes and the base class tears down,
  // because its frames come from the test's data folder. The capture only keeps camera messages
  // out of the test log.
  void TearDown() override {
    testing::internal::CaptureStdout();
    StopCam();
    ExitCam();
    testing::internal::GetCapturedStdout();
    unsetenv("VELK_VIRTUAL_CAMERAS");
    ContourDialogTest::TearDown();
  }

  // A still frame as the remembered virtual USB camera.
  void virtualCamera() {
    // cv::Mat takes rows first, so this is a picture 320 wide and 240 high, the size the preview
    // test expects back.
    cv::Mat frame(240, 320, CV_8UC3, cv::Scalar(30, 30, 30));
    cv::rectangle(frame, {100, 60, 120, 120}, cv::Scalar(230, 230, 230), cv::FILLED);
    ASSERT_TRUE(cv::imwrite(data.file("frame000.png"), frame));
    // The pattern frame%03d.png matches frame000.png written above, and the name before the equals
    // sign is the one LastCamera.yml has to repeat. The final 1 replaces a value that is already
    // set.
    setenv("VELK_VIRTUAL_CAMERAS", ("Square=" + data.file("frame%03d.png")).c_str(), 1);
    data.write("LastCamera.yml", "%YAML:1.0\n---\nCamera Name: \"Square\"\nInterface: \"USB\"\n");
    USB_Camera_enabled = true;
    GigE_Camera_enabled = CXP_Camera_enabled = false;
  }
};

// The match error is kept as a power of ten: position 4 stands for 0.1 and position 6 for 0.001,
// which fits 10^(3 - position). The algorithm number packs both lists, so 201 selects index 2 in
// the first and 1 in the second.
TEST_F(ContourSettingsDialog, ShowsTheStoredValuesAsTheyAre) {
  contourSetting.ContourCannyTreashhold = 100;
  contourSetting.ContourMatchError = 0.1;
  contourSetting.ContourTozeroTreashhold = 20;
  contourSetting.ContourTruncTreashhold = 200;
  contourSetting.ContourAlgorithm = 201;
  ContourSettings f;
  f.showModeless();
  EXPECT_EQ(f.levels.trackBar1.value(), 100);
  EXPECT_FALSE(f.levels.trackBar1.enabled());
  EXPECT_EQ(f.levels.trackBar2.value(), 4);
  EXPECT_EQ(f.levels.ContourErrLabel.text(), "4");
  EXPECT_EQ(f.levels.trackBar3.value(), 20);
  EXPECT_EQ(f.levels.TruncLabel.text(), "200");
  EXPECT_EQ(f.levels.comboBox1.selectedIndex(), 2);
  EXPECT_EQ(f.levels.comboBox2.selectedIndex(), 1);
  EXPECT_EQ(ui::contour::clientSize(f), cv::Size(316, 500));
  // No handler ran while loading; the user's moves store.
  EXPECT_EQ(contourSetting.ContourAlgorithm, 201);
  drag(f.levels.trackBar2, 6);
  EXPECT_DOUBLE_EQ(contourSetting.ContourMatchError, 0.001);
  // Only the hundreds change, 201 to 301, so the second list's choice survives a move of the
  // first.
  f.levels.comboBox1.setSelectedIndex(3);
  EXPECT_EQ(contourSetting.ContourAlgorithm, 301);
  EXPECT_EQ(recorder->updates, 0);
  f.close();
}

TEST_F(ContourSettingsDialog, ARefusedValueEndsTheLoading) {
  struct Case {
    int canny;
    double error;
    int shownCanny;
  };
  // 300 is refused at the first bar, which keeps 5. With 100 that bar is filled and the error
  // stops the loading: 0.0 has no power of ten, and 1e6 would need position -3.
  for (Case c : {Case{300, 0.1, 5}, Case{100, 0.0, 100}, Case{100, 1e6, 100}}) {
    contourSetting.ContourCannyTreashhold = c.canny;
    contourSetting.ContourMatchError = c.error;
    contourSetting.ContourTozeroTreashhold = 20;
    testing::internal::CaptureStdout();
    ContourSettings f;
    f.showModeless();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error col\n") << c.canny << " " << c.error;
    EXPECT_EQ(f.levels.trackBar1.value(), c.shownCanny);
    // The stored 20 never arrives, since this bar and the lists are filled after the value that
    // was refused.
    EXPECT_EQ(f.levels.trackBar3.value(), 0);
    EXPECT_EQ(f.levels.comboBox1.selectedIndex(), -1);
    // A refused value stays in the record, so a failed load does not overwrite the user's settings
    // with what the controls show.
    EXPECT_EQ(contourSetting.ContourCannyTreashhold, c.canny);
    EXPECT_EQ(contourSetting.ContourMatchError, c.error);
    testing::internal::CaptureStdout();
    f.close();
    testing::internal::GetCapturedStdout();
  }
}

// Runs with the overlay off and on beforehand, because ContourShowed has to remember the earlier
// state for the close to restore it.
TEST_F(ContourSettingsDialog, SwitchesTheOlderOverlayForItsLifetime) {
  for (bool before : {false, true}) {
    ShowContour = before;
    testing::internal::CaptureStdout();
    ContourSettings f;
    f.showModeless();
    EXPECT_TRUE(ShowContour);
    EXPECT_TRUE(ShowAdvancedContour);
    EXPECT_EQ(ui::contour::ContourShowed, before);
    f.close();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ShowContour, before);
    EXPECT_FALSE(ShowAdvancedContour);
    EXPECT_FALSE(ui::contour::ContourShowed);
  }
}

TEST_F(ContourSettingsDialog, PreviewOpensAndStartsTheCameraAndUndoesIt) {
  virtualCamera();
  ContourSettings f;
  f.showModeless();
  ASSERT_TRUE(f.button1.enabled());
  testing::internal::CaptureStdout();
  f.button1.performClick();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(cameraSetting.opened);
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_TRUE(ui::contour::CameraConnectforShow);
  EXPECT_TRUE(ui::contour::CameraStartforShow);
  EXPECT_EQ(ui::contour::clientSize(f), cv::Size(800, 500));
  EXPECT_EQ(f.button1.text(), "<<");
  EXPECT_TRUE(f.panel2.visible());
  // Frames arrive some time after the click, so the test waits for one and gives up here if none
  // comes.
  ASSERT_TRUE(waitFor([&] { return !f.pictureBox1.image().empty(); }));
  EXPECT_EQ(f.pictureBox1.image().size(), cv::Size(320, 240));
  EXPECT_EQ(f.pictureBox1.image().type(), CV_8UC4);

  testing::internal::CaptureStdout();
  f.button1.performClick();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(cameraSetting.opened);
  EXPECT_FALSE(f.panel2.visible());
  EXPECT_EQ(ui::contour::clientSize(f), cv::Size(316, 500));
  EXPECT_EQ(f.button1.text(), ">>");

  // Opened again and closed with the form.
  testing::internal::CaptureStdout();
  f.button1.performClick();
  EXPECT_TRUE(cameraSetting.streaming);
  // Closing with the preview open must stop and release the camera as the second press of the
  // button does.
  f.close();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(cameraSetting.opened);
  EXPECT_FALSE(ui::contour::CameraConnectforShow);
  EXPECT_FALSE(ui::contour::CameraStartforShow);
}

TEST_F(ContourSettingsDialog, ACameraAlreadyStreamingIsLeftRunning) {
  virtualCamera();
  testing::internal::CaptureStdout();
  ASSERT_EQ(ReloadListCam(false, false), ReturnCode::Ok);
  ASSERT_EQ(StartCam(), ReturnCode::Ok);
  testing::internal::GetCapturedStdout();
  const std::string settings = settingsFilePath("Square", LensID);
  // Any earlier settings file is removed, so finding one at the end proves that the close wrote
  // it.
  std::remove(settings.c_str());
  {
    ContourSettings f;
    f.showModeless();
    // With a stream already running the preview button is off, so the dialog never takes over a
    // camera it did not start.
    EXPECT_FALSE(f.button1.enabled());
    testing::internal::CaptureStdout();
    f.close();
    testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(cameraSetting.opened);
  EXPECT_TRUE(cameraSetting.streaming);
  // SaveParamStandart on closing.
  EXPECT_TRUE(platform::fileExists(settings));
}

}  // namespace
}  // namespace velk::test
