// The focus measure on analytic fixtures, the area clamps and the focus dialog's opener.
#include "search/focus_measure.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "api/velk_camera.h"
#include "frame/frame.h"
#include "search/search.h"
#include "support/fake_usb_capture.h"
#include "ui/ui.h"

namespace {

using velk::search::focusArea;
using velk::search::focusOf;

constexpr int kImpulse = 200;

// A black BGR frame with one pixel of kImpulse at `at`.
cv::Mat impulseImage(cv::Size size, cv::Point at) {
  cv::Mat image(size, CV_8UC3, cv::Scalar::all(0));
  image.at<cv::Vec3b>(at) = cv::Vec3b::all(kImpulse);
  return image;
}

// The variance of the 4-neighbour Laplacian of an interior impulse of height A over N
// pixels: -4A once and A four times, mean 0, so 20 A^2 / N.
double impulseLaplacian(int pixels) { return 20.0 * kImpulse * kImpulse / pixels; }

class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAllCriticalSection();
    {
      velk::platform::ScopedLock hold(Protect_frame);
      frame.release();
      frameWithoutDrawing.release();
    }
    camera = &velk::test::installScriptedCamera();
    cameraSetting.rotateCam = 0;
    cameraSetting.ReverseX = cameraSetting.ReverseY = cameraSetting.InvertFrame = false;
    cameraSetting.BufferSize = 0;  // FrameC starts no passes behind the test's back
    calibration.CalibrationActive = false;
    calibration.Dist_enable = false;
    calibrationPerspective.Homograph_enable = false;
    varColor = -1;
    searchSetting.QualityFrame = 10;
  }
  void TearDown() override {
    // Stopped as a host stops it, under the pass lock. The measures start the grab thread,
    // which reads the camera record: the record is put back only once that thread has ended.
    StopCam();
    EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(5)));
    cameraSetting.BufferSize = 4;
  }
  void pass(const cv::Mat& image) {
    camera->images = {image};
    Frame();
  }
  velk::test::ScriptedCamera* camera = nullptr;
};

TEST_F(FocusTest, BeforeAnyFrameEveryMeasureAnswersMinusOne) {
  cameraSetting.WidthFrame = 64;
  cameraSetting.HeightFrame = 48;
  EXPECT_EQ(FocusValue(true), -1.0);
  EXPECT_EQ(FocusValue(false), -1.0);
  EXPECT_EQ(FocusValueArea(true, 0, 0, 10, 10), -1.0);
  FocusShowV3();
  EXPECT_EQ(FocusValueAll.load(), -1.0f);
  EXPECT_EQ(FocusValueCenter.load(), -1.0f);
}

TEST_F(FocusTest, ImpulseAndConstantFramesGiveTheirAnalyticValues) {
  // 61 x 47 pads to 64 x 48 for the transform; an impulse's spectrum is flat at its height
  // wherever it lies, so the band's mean magnitude is the height itself.
  pass(impulseImage({61, 47}, {20, 30}));
  EXPECT_NEAR(FocusValue(true), impulseLaplacian(61 * 47), 1e-9);
  EXPECT_NEAR(FocusValue(false), kImpulse, 0.01);
  FocusShowV3();
  EXPECT_NEAR(FocusValueAll.load(), kImpulse, 0.01);
  EXPECT_NEAR(FocusValueCenter.load(), impulseLaplacian(61 * 47), 1e-4);

  // A constant frame of a size the transform needs no padding for has neither curvature nor
  // any frequency but the one left out.
  pass(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90)));
  EXPECT_EQ(FocusValue(true), 0.0);
  EXPECT_NEAR(FocusValue(false), 0.0, 0.05);
}

TEST_F(FocusTest, AreaClampsToTheFrame) {
  const cv::Size size(64, 48);
  const struct {
    int32_t x, y, width, height;
    cv::Rect expected;
  } cases[] = {
      {-10, -10, 0, 0, {0, 0, 64, 48}},              // the whole frame
      {10, 5, 20, 10, {10, 5, 20, 10}},              // inside: unchanged
      {10, 10, 54, 38, {10, 10, 54, 38}},            // reaching the edges exactly
      {60, 40, 10, 10, {60, 40, 4, 8}},              // too wide and too high: the rest
      {100, 100, 5, 5, {63, 47, 1, 1}},              // corner beyond the frame: last pixel
      {0, 0, -5, -7, {0, 0, 64, 48}},                // no size: the rest
      {5, 5, INT32_MAX, INT32_MAX, {5, 5, 59, 43}},  // a sum that would overflow
  };
  for (const auto& c : cases)
    EXPECT_EQ(focusArea(size, c.x, c.y, c.width, c.height), c.expected)
        << c.x << "," << c.y << " " << c.width << "x" << c.height;
}

TEST_F(FocusTest, AreaMeasuresOnlyItsPart) {
  pass(impulseImage({64, 48}, {20, 30}));
  EXPECT_EQ(FocusValueArea(true, -10, -10, 0, 0), FocusValue(true));
  EXPECT_EQ(FocusValueArea(false, -10, -10, 0, 0), FocusValue(false));
  // A 20 x 20 part around the impulse, and one beside it that must not see it.
  EXPECT_NEAR(FocusValueArea(true, 10, 20, 20, 20), impulseLaplacian(20 * 20), 1e-9);
  EXPECT_NEAR(FocusValueArea(false, 10, 20, 20, 20), kImpulse, 0.01);
  EXPECT_EQ(FocusValueArea(true, 21, 20, 20, 20), 0.0);
  EXPECT_EQ(FocusValueArea(false, 40, 0, 0, 0), 0.0);
  // A single pixel leaves no band of high frequencies to average.
  EXPECT_EQ(FocusValueArea(false, 100, 100, 5, 5), -1.0);
}

TEST(FocusMeasure, ImagesWithoutAHighFrequencyBandNeverDivide) {
  const cv::Mat column(9, 1, CV_8UC1, cv::Scalar(40));
  EXPECT_EQ(focusOf(column, false), -1.0);
  EXPECT_EQ(focusOf(column.t(), false), -1.0);
  EXPECT_EQ(focusOf(column, true), 0.0);
}

class RecordingDialogs : public velk::ui::DialogService {
 public:
  velk::ui::DialogResult showModal(const std::string& dialog) override {
    shown.push_back(dialog);
    return velk::ui::DialogResult::Cancelled;
  }
  bool showModeless(const std::string& dialog) override {
    shown.push_back(dialog);
    return true;
  }
  std::vector<std::string> shown;
};

TEST_F(FocusTest, FocusDialogOpensOnlyWhileTheCameraStreams) {
  RecordingDialogs dialogs;
  velk::ui::DialogService* previous = velk::ui::setDialogService(&dialogs);
  cameraSetting.streaming = false;
  ShowFocus();
  EXPECT_TRUE(dialogs.shown.empty());
  cameraSetting.streaming = true;
  ShowFocus();
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Dorvan::CameraAPI_FocusAuto"});
  velk::ui::setDialogService(previous);
}

}  // namespace
