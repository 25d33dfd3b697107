// The chessboard and ChArUco distortion dialogs offscreen over the scripted USB camera showing
// rendered boards: collecting to the result, apply, reset, the board images, holding the
// camera, putting back what a plain close found, failing runs and the openers.
#include <QApplication>
#include <chrono>
#include <filesystem>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <regex>
#include <type_traits>

#include "api/velk_calibration.h"
#include "calibration/charuco_fixture.h"
#include "calibration_fixture.h"
#include "platform/forms/file_dialogs.h"
#include "support/board_views.h"
#include "ui/calibration/distortion_set.h"

namespace velk::test {
namespace {

using calib::CameraAPI_DistorsionSet;
using calib::CameraAPI_DistorsionSet_Charuco;
using calib::DistortionDialog;
using velk::calibration::shared;

// Views of a chessboard of 10 x 9 inner corners, rendered once.
const std::vector<cv::Mat>& chessViews() {
  // The static local is filled by the first caller and shared by the later tests, so the costly
  // rendering happens once per process. The views must stay unmodified, hence the const reference.
  static const std::vector<cv::Mat> views = [] {
    std::vector<cv::Mat> out;
    LensModel lens;
    for (const auto& pose : seededPoses(lens, {10, 9}, 12, 52))
      out.push_back(renderBoardView(lens, {10, 9}, pose).image);
    return out;
  }();
  return views;
}

// The ChArUco views of the calibration tests (at the lens focal length the fit holds).
std::vector<cv::Mat> charucoImages() {
  // Unlike the chessboard views these are built anew on each call, and the caller owns the list.
  std::vector<cv::Mat> images;
  for (const auto& view : charucoViews({}, 10)) images.push_back(view.image);
  return images;
}

// Plays the user and the clock for both distortion dialogs. The tests put a picture on the
// scripted camera, press buttons and fire the dialogs' timers by hand, so nothing depends on real
// time. Chessboard work runs on worker threads, which is why each tick waits for them before
// anything is checked.
class DistortionDialogTest : public CalibrationDialogTest {
 protected:
  // The ChArUco record and the stored chessboard views are process-wide, so leftovers of an
  // earlier test would count as views of this one.
  void SetUp() override {
    CalibrationDialogTest::SetUp();
    Charuco = CharucoParam();
    velk::calibration::clearChessViews();
  }
  void TearDown() override {
    // Workers must be finished before the shared state is reset, or a late one could publish a
    // lens model into the next test. If the wait runs out, the assertion leaves this method and
    // the resets below are skipped.
    ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(60)));
    velk::core::publishLensCorrection(cv::Mat(), cv::Mat(), cv::Mat(), cv::Mat(), false);
    Charuco = CharucoParam();
    CalibrationDialogTest::TearDown();
  }

  template <class D>
  std::unique_ptr<D> open() {
    // The ChArUco dialog needs its dictionary and detector parameters beforehand. A plain if is
    // enough, as the call compiles for either dialog type.
    if (std::is_same_v<D, CameraAPI_DistorsionSet_Charuco>)
      velk::calibration::setUpCharucoDetector();
    auto d = std::make_unique<D>();
    d->showModeless();
    return d;
  }
  // One picture tick, its chessboard worker waited for.
  static void tick(DistortionDialog& d) {
    d.timer1.Tick();
    ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(60)));
  }
  // Presses the collect button with each view on the camera until N_Frame views are taken,
  // then ticks once more and lets the progress timer look.
  void collect(DistortionDialog& d, const std::vector<cv::Mat>& views) {
    // A view gets at most two ticks while the request for points is still pending, then the next
    // picture is tried, so a board that is not found cannot hang the loop. The counters are read
    // through shared() because workers write them.
    for (const cv::Mat& view : views) {
      if (shared(::calibration.FramesTaken).load() >= ::calibration.N_Frame) break;
      camera->images = {view};
      d.button1.performClick();
      for (int t = 0; t < 2 && shared(::calibration.TakePoints).load(); ++t) tick(d);
    }
    tick(d);
    // The second timer is what notices the finished run and updates the labels and buttons, so the
    // tests can check them right after this.
    d.timer2.Tick();
  }
  // A lens model with its maps, as a previous calibration left it.
  static cv::Mat installModel() {
    // The focal length is 1000 pixels and the centre (640, 512) is the middle of the 1280 x 1024
    // frame the maps are built for.
    cv::Mat k = (cv::Mat_<double>(3, 3) << 1000, 0, 640, 0, 1000, 512, 0, 0, 1);
    cv::Mat dist = (cv::Mat_<double>(5, 1) << -0.1, 0, 0, 0, 0);
    cv::Mat map1, map2;
    velk::core::buildUndistortMaps(k, dist, {1280, 1024}, map1, map2);
    velk::core::publishLensCorrection(k, dist, map1, map2, true);
    return k;
  }
  // Reads the number after the fixed prefix and accepts a decimal comma, so "RMS Error = 0,123"
  // gives 0.123. A text shorter than the prefix throws.
  static double labelNumber(const std::string& text) {
    std::string digits = text.substr(std::string("RMS Error = ").size());
    for (char& c : digits)
      if (c == ',') c = '.';
    return std::stod(digits);
  }
};

TEST_F(DistortionDialogTest, ChessboardCollectsTenViewsShowsTheErrorAndApplies) {
  auto d = open<CameraAPI_DistorsionSet>();
  d->numericUpDown2.setValue(10);
  EXPECT_EQ(::calibration.Nunber_X, 10);
  EXPECT_EQ(::calibration.Nunber_Y, 9);
  // Before starting, the views box empties the stored views.
  velk::calibration::clearChessViews();
  camera->images = {chessViews()[0]};
  d->button1.performClick();
  EXPECT_EQ(d->button1.text(), "Take Points");
  EXPECT_TRUE(d->label4.visible());
  // Both size boxes are locked once collecting starts, because views of different board sizes
  // cannot go into one fit.
  EXPECT_FALSE(d->numericUpDown1.enabled());
  EXPECT_FALSE(d->numericUpDown2.enabled());
  tick(*d);
  // The first press already asked for a view.
  EXPECT_EQ(::calibration.FramesTaken, 1);
  EXPECT_FALSE(::calibration.Dist_enable);

  // One view is already counted, so collect stops after nine more have been taken.
  collect(*d, chessViews());
  ASSERT_EQ(::calibration.FramesTaken, 10);
  EXPECT_TRUE(d->calibrationEnded());
  EXPECT_FALSE(d->label4.visible());
  EXPECT_FALSE(d->button1.enabled());
  EXPECT_TRUE(d->button3.visible());
  EXPECT_TRUE(d->label7.visible());
  EXPECT_TRUE(std::regex_match(d->label7.text(), std::regex(R"(RMS Error = 0\.\d{1,3})")))
      << d->label7.text();
  // The label shows three decimals at most, so it may differ from the stored error by half of the
  // last digit, 0.0005.
  EXPECT_NEAR(labelNumber(d->label7.text()), ::calibration.Error, 0.0005);
  EXPECT_EQ(d->ImageDist.type(), CV_8UC4);
  const auto model = velk::calibration::lensCorrection();
  EXPECT_TRUE(model.enabled);
  // The fit has to recover the focal length of the rendered lens, within 15 pixels of 1100.
  EXPECT_NEAR(model.cameraMatrix.at<double>(0, 0), 1100, 15);

  // Applying closes the dialog and writes the settings. Unlike a plain close it keeps the new
  // model in place of the one found on opening.
  d->button3.performClick();
  EXPECT_FALSE(d->isOpen());
  EXPECT_FALSE(::calibration.CalibrationActive);
  EXPECT_TRUE(std::filesystem::exists(settingsFile()));
  EXPECT_TRUE(velk::calibration::lensCorrection().enabled);  // its own calibration stays
}

TEST_F(DistortionDialogTest, ResetStartsOverAndTheViewsBoxEmptiesViews) {
  auto d = open<CameraAPI_DistorsionSet>();
  d->numericUpDown2.setValue(10);
  // Two made-up views of 90 points, as many as a board of 10 x 9 corners has, give the views box
  // something to empty.
  Chess.ImagePoints.assign(2, std::vector<cv::Point2f>(90));
  d->numericUpDown1.setValue(12);
  EXPECT_EQ(::calibration.N_Frame, 12);
  EXPECT_TRUE(velk::calibration::chessSnapshot().ImagePoints.empty());

  // With a model in force the reset has a correction to switch off, otherwise the check below
  // would pass for nothing.
  installModel();
  camera->images = {chessViews()[0]};
  d->button1.performClick();
  tick(*d);
  EXPECT_EQ(::calibration.FramesTaken, 1);
  // Reset clears the count, the pending request, the stored views and the correction together, and
  // brings the dialog back to its state before the start.
  d->button2.performClick();
  EXPECT_EQ(::calibration.FramesTaken, 0);
  EXPECT_FALSE(::calibration.TakePoints);
  EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
  EXPECT_TRUE(velk::calibration::chessSnapshot().ImagePoints.empty());
  EXPECT_EQ(d->button1.text(), "Start");
  EXPECT_TRUE(d->button1.enabled());
  EXPECT_TRUE(d->numericUpDown1.enabled());
  EXPECT_FALSE(d->label4.visible());
  EXPECT_FALSE(d->button3.visible());
  EXPECT_TRUE(std::filesystem::exists(settingsFile()));
  // After a reset a close leaves the undistortion off.
  d->close();
  // The reset also gives up the model found on opening, so this close has nothing to put back.
  EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
}

TEST_F(DistortionDialogTest, CharucoCalibratesInTheTickAndWritesTheRussianError) {
  // The language is chosen before the dialog is built, as its texts and the decimal comma both
  // depend on it.
  LocalID = 1049;
  ::calibration.Nunber_X = 5;
  ::calibration.Nunber_Y = 7;
  auto d = open<CameraAPI_DistorsionSet_Charuco>();
  EXPECT_EQ(d->button1.text(), "Начать поиск");
  EXPECT_TRUE(::calibration.CharucoMode);
  collect(*d, charucoImages());
  ASSERT_EQ(::calibration.FramesTaken, 10);
  EXPECT_TRUE(d->button3.visible());
  EXPECT_TRUE(std::regex_match(d->label7.text(), std::regex(R"(RMS Error = 0,\d{1,3})")))
      << d->label7.text();
  EXPECT_NEAR(labelNumber(d->label7.text()), ::calibration.Error, 0.0005);
  EXPECT_TRUE(velk::calibration::lensCorrection().enabled);

  d->button2.performClick();
  EXPECT_EQ(d->button1.text(), "Начать поиск");
  EXPECT_TRUE(Charuco.allImgs.empty());
  // Here the reset drops the matrix as well as the flag, so no part of the model just fitted
  // remains.
  EXPECT_TRUE(velk::calibration::lensCorrection().cameraMatrix.empty());
  EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
  EXPECT_TRUE(d->numericUpDown4.enabled());
}

TEST_F(DistortionDialogTest, LoadingLeavesBoxesAndRecordAgreeing) {
  // The constructor's 7 is below the chessboard's 9; a missing key reads 0.
  {
    // Loading raises a value below the box's minimum, so 7 becomes 9, and the record must take the
    // raised value too, or the search would look for another board than the one shown.
    auto d = open<CameraAPI_DistorsionSet>();
    EXPECT_EQ(::calibration.Nunber_X, 9);
    EXPECT_EQ(::calibration.Nunber_Y, 9);
    EXPECT_EQ(::calibration.N_Frame, 10);
    EXPECT_TRUE(::calibration.DrawCoverage);
    EXPECT_TRUE(d->checkBox1.checked());
    EXPECT_FALSE(::calibration.CharucoMode);
    d->close();
  }
  ::calibration.Nunber_X = 0;
  ::calibration.DrawCoverage = true;
  auto d = open<CameraAPI_DistorsionSet_Charuco>();
  EXPECT_EQ(::calibration.Nunber_X, 5);
  EXPECT_EQ(::calibration.Nunber_Y, 5);
  EXPECT_TRUE(d->checkBox1.checked());
  // The board is used through this pointer just below, so a null one has to end the test here.
  ASSERT_TRUE(Charuco.charucoBoard);
  EXPECT_EQ(Charuco.charucoBoard->getChessboardSize(), cv::Size(5, 5));
  // Changing a size box rebuilds the board at once, from 5 x 5 to 5 x 6 squares, without the
  // dialog being reopened.
  d->numericUpDown3.setValue(6);
  EXPECT_EQ(Charuco.charucoBoard->getChessboardSize(), cv::Size(5, 6));
  d->checkBox1.setChecked(false);
  EXPECT_FALSE(::calibration.DrawCoverage);
  d->Krest1.performClick();
  EXPECT_TRUE(cameraSetting.crossMark);
}

TEST_F(DistortionDialogTest, BoardImages) {
  // Squares are 75 pixels, and a board has one more square than inner corners each way: (9 + 1) *
  // 75 = 750 by (6 + 1) * 75 = 525. The saved board of 10 x 9 corners comes to 825 x 750 in the
  // same way.
  EXPECT_EQ(calib::chessboardTemplate(9, 6).size(), cv::Size(750, 525));
  EXPECT_EQ(calib::chessboardTemplate(9, 6).at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));

  auto chess = open<CameraAPI_DistorsionSet>();
  chess->numericUpDown2.setValue(10);
  forms::scriptFileDialogAnswer("");
  chess->button4.performClick();
  EXPECT_FALSE(std::filesystem::exists(data.file("board.jpg")));
  forms::scriptFileDialogAnswer(data.file("board.jpg"));
  chess->button4.performClick();
  cv::Mat board = cv::imread(data.file("board.jpg"));
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board.size(), cv::Size(825, 750));
  // JPEG is lossy, so the light corner square is compared with a threshold and not with exactly
  // 255.
  EXPECT_GT(board.at<cv::Vec3b>(5, 5)[0], 200);
  cv::Mat framed;
  // The corner search needs a light margin round the board, and the saved picture ends at its
  // outer squares, so a border one square wide is added.
  cv::copyMakeBorder(board, framed, 75, 75, 75, 75, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  std::vector<cv::Point2f> corners;
  EXPECT_TRUE(cv::findChessboardCorners(framed, {10, 9}, corners));
  // A file OpenCV cannot write is an error.
  forms::scriptFileDialogAnswer(data.file("no-folder/board.jpg"));
  testing::internal::CaptureStdout();
  chess->button4.performClick();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Save chessboard error \n"),
            std::string::npos);
  chess->close();

  ::calibration.Nunber_X = ::calibration.Nunber_Y = 5;
  auto charuco = open<CameraAPI_DistorsionSet_Charuco>();
  forms::scriptFileDialogAnswer(data.file("charuco.jpg"));
  charuco->button4.performClick();
  cv::Mat image = cv::imread(data.file("charuco.jpg"));
  ASSERT_EQ(image.size(), cv::Size(600, 500));
  std::vector<std::vector<cv::Point2f>> markers;
  std::vector<int> ids;
  cv::aruco::detectMarkers(image, Charuco.dictionary, markers, ids);
  cv::Mat charucoCorners, charucoIds;
  cv::aruco::interpolateCornersCharuco(markers, ids, image, Charuco.charucoBoard, charucoCorners,
                                       charucoIds);
  // A board of 5 x 5 squares has 4 x 4 = 16 inner corners, so every one of them was found in the
  // saved picture.
  EXPECT_EQ(charucoCorners.total(), 16u);
}

// The hold on the camera is shared: a wizard that opens and closes in between, or the first of two
// dialogs closing, must not release it for the one still open.
TEST_F(DistortionDialogTest, TheCameraStaysHeldUntilTheLastDistortionDialogCloses) {
  auto chess = open<CameraAPI_DistorsionSet>();
  auto charuco = open<CameraAPI_DistorsionSet_Charuco>();
  EXPECT_TRUE(::calibration.CalibrationActive);
  {
    calib::CameraAPI_PerspectiveSet wizard;
    wizard.showModeless();
    wizard.close();
  }
  EXPECT_TRUE(::calibration.CalibrationActive);
  chess->close();
  EXPECT_TRUE(::calibration.CalibrationActive);
  charuco->close();
  EXPECT_FALSE(::calibration.CalibrationActive);
}

TEST_F(DistortionDialogTest, APlainClosePutsBackTheLensModelItFound) {
  const cv::Mat k = installModel();
  {
    auto d = open<CameraAPI_DistorsionSet>();
    // Starting switches the correction off, since the points have to be collected on uncorrected
    // frames.
    d->button1.performClick();
    EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
    d->close();
  }
  auto model = velk::calibration::lensCorrection();
  EXPECT_TRUE(model.enabled);
  EXPECT_EQ(cv::norm(model.cameraMatrix, k), 0);

  auto d = open<CameraAPI_DistorsionSet_Charuco>();
  // The ChArUco dialog empties the model as soon as it opens, so its close has to restore the
  // matrix and maps too, not just the flag.
  EXPECT_TRUE(velk::calibration::lensCorrection().cameraMatrix.empty());
  d->close();
  model = velk::calibration::lensCorrection();
  EXPECT_TRUE(model.enabled);
  // An empty matrix would make the norm below throw for the differing sizes, so it is ruled out
  // first.
  ASSERT_FALSE(model.cameraMatrix.empty());
  EXPECT_EQ(cv::norm(model.cameraMatrix, k), 0);
  EXPECT_FALSE(model.map1.empty());
}

TEST_F(DistortionDialogTest, AFailedCalibrationIsNotShownAsDone) {
  auto d = open<CameraAPI_DistorsionSet>();
  d->numericUpDown2.setValue(10);
  // No focal length to start from: the fit throws in the worker.
  ::calibration.Focus_mm = 0;
  testing::internal::CaptureStdout();
  collect(*d, chessViews());
  const std::string out = testing::internal::GetCapturedStdout();
  // All ten views were found, so the failure comes from the fit alone. The run then counts as
  // ended, yet it offers nothing to apply.
  ASSERT_EQ(::calibration.FramesTaken, 10);
  EXPECT_NE(out.find("Error Chess found"), std::string::npos);
  EXPECT_TRUE(d->calibrationEnded());
  EXPECT_FALSE(d->button3.visible());
  EXPECT_FALSE(d->button1.enabled());
  EXPECT_EQ(d->label7.text(), "Calibration failed");
  // Reset is the way out of a failed run: it enables the start button again and hides the message.
  d->button2.performClick();
  EXPECT_TRUE(d->button1.enabled());
  EXPECT_FALSE(d->label7.visible());
}

TEST_F(DistortionDialogTest, BlankFramesNeverReachDone) {
  auto d = open<CameraAPI_DistorsionSet>();
  camera->images = {cv::Mat(1024, 1280, CV_8UC3, cv::Scalar::all(128))};
  d->button1.performClick();
  // Twelve ticks are more than the ten views wanted, so counting frames instead of found boards
  // would show up as a finished run.
  for (int i = 0; i < 12; ++i) tick(*d);
  d->timer2.Tick();
  EXPECT_EQ(::calibration.FramesTaken, 0);
  EXPECT_EQ(d->label4.text(), "0/10");
  EXPECT_TRUE(d->label4.visible());
  EXPECT_FALSE(d->button3.visible());
  EXPECT_FALSE(d->calibrationEnded());
}

TEST_F(DistortionDialogTest, OpenersShowTheDialogsOnlyWhileStreaming) {
  // Forms are counted against this starting number, so any that are already open do not disturb
  // the checks.
  const int before = forms::openFormCount();
  cameraSetting.streaming = false;
  DistorsionSet();
  DistorsionSet_Charuco();
  DistorsionSet_Manual();
  EXPECT_EQ(forms::openFormCount(), before);
  cameraSetting.streaming = true;
  DistorsionSet_Charuco();
  EXPECT_TRUE(Charuco.dictionary);
  EXPECT_TRUE(Charuco.detectorParams);
  DistorsionSet();
  EXPECT_EQ(forms::openFormCount(), before + 2);
  for (const char* name :
       {"Dorvan::CameraAPI_DistorsionSet", "Dorvan::CameraAPI_DistorsionSet_Charuco"}) {
    bool found = false;
    // The openers hand back no dialog, so the windows are found by object name among the visible
    // top-level widgets. They are closed here so that the camera is released, as the last check
    // confirms.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) {
        found = true;
        w->close();
      }
    EXPECT_TRUE(found) << name;
  }
  EXPECT_FALSE(::calibration.CalibrationActive);
}

}  // namespace
}  // namespace velk::test
