// ChArUco detection and calibration on rendered board views: takes, the calibration from
// N_Frame views on, partial boards, and a detector that is not set up.
#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/charuco_fixture.h"

namespace {

using velk::calibration::shared;
using velk::test::CharucoLayout;
using velk::test::CharucoTest;

// Pixels of one exact colour.
int pixelsOf(const cv::Mat& image, cv::Vec3b colour) {
  cv::Mat mask;
  // With both bounds equal the mask keeps exact matches only, so blended or merely similar pixels
  // don't count.
  cv::inRange(image, colour, colour, mask);
  return cv::countNonZero(mask);
}

// Channels are in BGR order. The tests below read green as a drawn marker and blue as a drawn
// corner.
const cv::Vec3b kGreen(0, 255, 0), kBlue(255, 0, 0);

// Runs the same takes for each camera kind, since the ChArUco result is expected not to depend on
// it.
class CharucoCalibration : public CharucoTest, public testing::WithParamInterface<CameraType> {};

TEST_P(CharucoCalibration, TenTakesCalibrateAtTheLensFocalLength) {
  cameraSetting.cameraType = GetParam();
  // The default layout with ten views; other tests ask for the same set, so it is rendered once
  // and shared.
  const auto& views = velk::test::charucoViews({}, 10);
  for (size_t i = 0; i < views.size(); ++i) {
    const cv::Mat shown = detect(views[i].image, true);
    EXPECT_GT(pixelsOf(shown, kGreen), 0) << i;
    EXPECT_GT(pixelsOf(shown, kBlue), 0) << i;
    EXPECT_EQ(calibration.FramesTaken, int(i + 1));
    // The model must stay off through nine takes and come on with the tenth, at index 9.
    EXPECT_EQ(calibration.Dist_enable, i == 9) << i;
  }
  const auto model = velk::calibration::lensCorrection();
  ASSERT_TRUE(model.enabled);
  // 8 / 0.0049 is about 1632.65 pixels. The tolerance is far too tight for a free fit, so this
  // shows that the focal length was held.
  EXPECT_NEAR(model.cameraMatrix.at<double>(0, 0), 8 / 0.0049, 1e-6);
  EXPECT_NEAR(model.cameraMatrix.at<double>(1, 1), 8 / 0.0049, 1e-6);
  // The principal point is exactly half the frame: 1280 / 2 and 1024 / 2.
  EXPECT_EQ(model.cameraMatrix.at<double>(0, 2), 640);
  EXPECT_EQ(model.cameraMatrix.at<double>(1, 2), 512);
  EXPECT_EQ(model.map1.size(), cv::Size(1280, 1024));
  EXPECT_EQ(model.map1.type(), CV_16SC2);
  EXPECT_LT(calibration.Error, 0.5);
  // The calibration empties the interpolated corners but keeps the ten images.
  EXPECT_TRUE(Charuco.allCharucoCorners.empty());
  EXPECT_EQ(Charuco.allImgs.size(), 10u);
  const auto lens = velk::test::charucoLens();
  for (const auto& view : views) EXPECT_LT(undistortionError(lens, view.corners), 0.3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CharucoCalibration,
                         testing::Values(CameraType::GigE, CameraType::USB, CameraType::CoaXPress));

TEST_F(CharucoTest, ATakeBelowNFrameStoresAndReestimatesWithoutMaps) {
  const auto& view = velk::test::charucoViews({}, 10)[0];
  // Detection without a request fills the current corners and stores nothing.
  detect(view.image, false);
  EXPECT_EQ(calibration.FramesTaken, 0);
  EXPECT_GT(Charuco.currentCharucoCorners.total(), 0u);
  EXPECT_TRUE(Charuco.allCorners.empty());

  detect(view.image, true);
  // A successful take uses up its request, so the next frame is not stored as well.
  EXPECT_FALSE(calibration.TakePoints);
  EXPECT_EQ(calibration.FramesTaken, 1);
  ASSERT_EQ(Charuco.allCorners.size(), 1u);
  EXPECT_EQ(Charuco.allIds.size(), 1u);
  EXPECT_EQ(Charuco.allImgs.size(), 1u);
  EXPECT_EQ(Charuco.allCharucoCorners.size(), 1u);
  EXPECT_EQ(Charuco.imgSize, cv::Size(1280, 1024));
  // One view already gives a camera matrix, yet the model stays disabled and has no maps until
  // enough views are there.
  const auto model = velk::calibration::lensCorrection();
  EXPECT_FALSE(model.enabled);
  EXPECT_TRUE(model.map1.empty());
  ASSERT_FALSE(model.cameraMatrix.empty());
  EXPECT_NEAR(model.cameraMatrix.at<double>(0, 0), 8 / 0.0049, 1e-6);
  EXPECT_EQ(model.distCoeffs.at<double>(0), 0);  // k1 held
  // Each detected corner lies on its true position (this OpenCV's interpolation reports them
  // about half a pixel right of and below it).
  const cv::Mat corners = Charuco.currentCharucoCorners, ids = Charuco.currentCharucoIds;
  // Detected corners may be a subset in their own order, so each is compared with the true corner
  // of the same id, not of the same index.
  for (int i = 0; i < int(ids.total()); ++i)
    EXPECT_LT(cv::norm(corners.at<cv::Point2f>(i) - view.corners[size_t(ids.at<int>(i))]), 1.0);
}

TEST_F(CharucoTest, BothRowParitiesAreDetected) {
  // One layout has an odd number of rows and the other an even one, which changes where the
  // markers sit in the pattern.
  for (const CharucoLayout layout : {CharucoLayout{{5, 7}}, CharucoLayout{{6, 6}}}) {
    calibration.Nunber_X = layout.squares.width;
    calibration.Nunber_Y = layout.squares.height;
    // The board is built from the two counts, so it must be made again after they change.
    velk::calibration::CreateBoard();
    const auto& view = velk::test::charucoViews(layout, 1)[0];
    detect(view.image, false);
    const cv::Mat corners = Charuco.currentCharucoCorners, ids = Charuco.currentCharucoIds;
    // Inner corners only: 4 x 6 = 24 for the 5 x 7 board and 5 x 5 = 25 for the 6 x 6 one.
    EXPECT_EQ(ids.total(), size_t((layout.squares.width - 1) * (layout.squares.height - 1)));
    for (int i = 0; i < int(ids.total()); ++i)
      EXPECT_LT(cv::norm(corners.at<cv::Point2f>(i) - view.corners[size_t(ids.at<int>(i))]), 1.0)
          << layout.squares;
  }
}

TEST_F(CharucoTest, OneMarkerDrawsTheMarkerButNoCornersAndTheTakeWaits) {
  cv::Mat marker;
  cv::aruco::drawMarker(Charuco.dictionary, 3, 180, marker);
  // The light ground leaves a border around the marker, which the detector needs to find its black
  // edge.
  cv::Mat grey(1024, 1280, CV_8UC1, cv::Scalar(235));
  marker.copyTo(grey(cv::Rect(500, 400, 180, 180)));
  cv::Mat image;
  cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);
  const cv::Mat shown = detect(image, true);
  EXPECT_GT(pixelsOf(shown, kGreen), 0);
  EXPECT_EQ(pixelsOf(shown, kBlue), 0);
  EXPECT_EQ(Charuco.currentCharucoCorners.total(), 0u);
  // The request stays pending, so a later frame with corners can still fulfil it.
  EXPECT_TRUE(calibration.TakePoints);
  EXPECT_EQ(calibration.FramesTaken, 0);
  EXPECT_TRUE(Charuco.allCorners.empty());
}

TEST_F(CharucoTest, FewerThanFourViewsAtNFrameOnlyPrintAndTheNextTakeCalibrates) {
  // The third take reaches the frame count but not the four views a calibration needs.
  calibration.N_Frame = 3;
  const auto& views = velk::test::charucoViews({}, 10);
  for (int i = 0; i < 2; ++i) detect(views[size_t(i)].image, true);
  // Capturing starts after two takes, so the comparison covers the output of the third alone.
  testing::internal::CaptureStdout();
  detect(views[2].image, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not enough corners for calibration\n");
  EXPECT_FALSE(calibration.Dist_enable);
  // The three views are kept, which lets the fourth take calibrate without starting over.
  EXPECT_EQ(Charuco.allCharucoCorners.size(), 3u);
  detect(views[3].image, true);
  EXPECT_TRUE(calibration.Dist_enable);
  EXPECT_EQ(calibration.FramesTaken, 4);
}

TEST_F(CharucoTest, ShrunkViewsGiveMapsOfTheWholeFrame) {
  // A 2560 x 2048 camera whose views the tick shrank to 1280 x 1024.
  cameraSetting.WidthFrame = 2560;
  cameraSetting.HeightFrame = 2048;
  calibration.N_Frame = 4;
  auto lens = velk::test::charucoLens();
  // Halving the image halves the focal length in pixels, to about 816.33. It is also part of the
  // view cache's key, so these views don't mix with the full-scale ones.
  lens.fx = lens.fy = 8 / 0.0049 / 2;
  for (const auto& view : velk::test::charucoViews({}, 4, lens)) detect(view.image, true);
  const auto model = velk::calibration::lensCorrection();
  ASSERT_TRUE(model.enabled);
  EXPECT_EQ(model.map1.size(), cv::Size(2560, 2048));
  // The published model is in camera pixels: 816.33 x 2 is 1632.65, and the centre is half of 2560
  // x 2048.
  EXPECT_NEAR(model.cameraMatrix.at<double>(0, 0), 8 / 0.0049, 1e-6);
  EXPECT_EQ(model.cameraMatrix.at<double>(0, 2), 1280);
  EXPECT_EQ(model.cameraMatrix.at<double>(1, 2), 1024);
}

TEST_F(CharucoTest, WithoutDetectorOrBoardNothingIsDrawnOrStored) {
  const cv::Mat image = velk::test::charucoViews({}, 10)[0].image;
  // Asks for a take each time, so an unchanged count shows that the request was not served. A
  // maximum difference of 0 means no pixel was drawn.
  const auto check = [&](const char* what) {
    testing::internal::CaptureStdout();
    const cv::Mat shown = detect(image, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cv::norm(shown, image, cv::NORM_INF), 0) << what;
    EXPECT_EQ(out, "Charuco detector or board not set\n") << what;
    EXPECT_EQ(calibration.FramesTaken, 0) << what;
    EXPECT_TRUE(Charuco.allCorners.empty()) << what;
  };
  // The complete state is put back before each case, so that one part is absent at a time.
  // Resetting a pointer in Charuco leaves the object held by this copy alive.
  const CharucoParam ready = Charuco;
  Charuco.detectorParams.reset();
  check("detector parameters");
  Charuco = ready;
  Charuco.dictionary.reset();
  check("dictionary");
  Charuco = ready;
  Charuco.charucoBoard.reset();
  check("ChArUco board");
  Charuco = ready;
  Charuco.board.reset();
  check("board");

  // Refused boards: one square, markers larger than squares, more markers than a dictionary
  // of 50 holds.
  struct Board {
    int x, y;
    float marker;
    int dictionary;
  };
  // The cases in turn: a single column has no inner corners; a 0.05 marker exceeds its square; 20
  // x 20 squares need 200 markers, more than 50.
  for (const Board b : {Board{1, 7, 0.02f, 15}, Board{5, 7, 0.05f, 15}, Board{20, 20, 0.02f, 0}}) {
    Charuco = ready;
    Charuco.dictionaryId = b.dictionary;
    // Runs first, because CreateBoard takes its markers from the dictionary chosen here.
    velk::calibration::setUpCharucoDetector();
    calibration.Nunber_X = b.x;
    calibration.Nunber_Y = b.y;
    Charuco.markerLength = b.marker;
    testing::internal::CaptureStdout();
    velk::calibration::CreateBoard();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Charuco board " + std::to_string(b.x) + " x " + std::to_string(b.y) + " refused\n");
    // A refused board leaves both pointers empty, which leads detection to the same message as a
    // board that was never made.
    EXPECT_FALSE(Charuco.charucoBoard);
    EXPECT_FALSE(Charuco.board);
    check("refused board");
  }
  Charuco = ready;
  calibration.Nunber_X = 5;
  calibration.Nunber_Y = 7;
  Charuco.dictionaryId = 99;
  // Both calls are captured together: the refused id leaves no dictionary, and the board step then
  // reports that in a second line.
  testing::internal::CaptureStdout();
  velk::calibration::setUpCharucoDetector();
  velk::calibration::CreateBoard();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Charuco dictionary 99 refused\nCharuco board without a dictionary\n");
  check("refused dictionary");
}

}  // namespace
