// Lens calibration from rendered chessboard views with a known model: the tenth take, the
// published model and maps, the camera kinds and shrunk views.
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration_fixture.h"

namespace {

using velk::calibration::shared;
using velk::test::BoardView;
using velk::test::LensModel;

std::vector<BoardView> renderViews(const LensModel& lens, cv::Size board, int count,
                                   uint32_t seed) {
  std::vector<BoardView> views;
  for (const auto& pose : velk::test::seededPoses(lens, board, count, seed))
    views.push_back(velk::test::renderBoardView(lens, board, pose));
  return views;
}

// Largest distance between where the found and the true model put the true corners once
// undistorted, each in its own pixels.
double undistortionGap(const std::vector<BoardView>& views, const LensModel& truth,
                       const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs) {
  double gap = 0;
  for (const auto& v : views) {
    std::vector<cv::Point2f> found, expected;
    // Passing the camera matrix again as the last argument gives pixels instead of normalised
    // coordinates, so the gap can be read in pixels.
    cv::undistortPoints(v.corners, found, cameraMatrix, distCoeffs, cv::noArray(), cameraMatrix);
    cv::undistortPoints(v.corners, expected, truth.cameraMatrix(), truth.distCoeffs(),
                        cv::noArray(), truth.cameraMatrix());
    // The largest gap counts, not the mean, so a model that fails only near the image edge is
    // caught.
    for (size_t k = 0; k < found.size(); ++k)
      gap = std::max(gap, double(cv::norm(found[k] - expected[k])));
  }
  return gap;
}

class LensCalibration : public velk::test::CalibrationTest {
 protected:
  // Takes every view through the worker; true when the last take calibrated.
  void takeAll(const std::vector<BoardView>& views, bool shrinkToFrame = false) {
    for (size_t i = 0; i < views.size(); ++i) {
      // Checked before each take, so a calibration that comes too early fails here and not just at
      // the end.
      EXPECT_FALSE(calibration.Dist_enable) << "before take " << i + 1;
      cv::Mat image = views[i].image;
      // The result has another size and so gets its own buffer; the view in the caller's vector
      // keeps its full-size pixels.
      if (shrinkToFrame) cv::resize(image, image, shrunk_, 0, 0, cv::INTER_AREA);
      pass(image, true);
      // A failed assertion leaves takeAll only. The calling test goes on, which is why callers
      // check Dist_enable themselves.
      ASSERT_EQ(calibration.FramesTaken, int(i + 1));
    }
  }
  // Size of the shrunk views; a test sets it before calling takeAll with shrinkToFrame.
  cv::Size shrunk_;
};

struct BoardCase {
  cv::Size board;
  uint32_t seed;
};

class UsbBoards : public LensCalibration, public testing::WithParamInterface<BoardCase> {};

TEST_P(UsbBoards, TenthTakeCalibrates) {
  const LensModel truth;  // 1280 x 1024, fx 1100, k1 -0.2, k2 0.05
  // The detector must look for the same inner corner counts as the rendered board has.
  calibration.Nunber_X = GetParam().board.width;
  calibration.Nunber_Y = GetParam().board.height;
  const auto views = renderViews(truth, GetParam().board, 10, GetParam().seed);
  testing::internal::CaptureStdout();
  takeAll(views);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Calibration succeeded. avg re projection error = "), std::string::npos)
      << out;

  EXPECT_TRUE(calibration.Dist_enable);
  // The stored views are cleared once they have been used, while the count of takes stays at ten.
  EXPECT_EQ(storedViews(), 0);
  EXPECT_EQ(calibration.FramesTaken, 10);
  EXPECT_LT(calibration.Error, 0.2);
  const cv::Mat k = calibration.CameraMatrix;
  // One percent of 1100 allows the fitted focal length to be 11 pixels off.
  EXPECT_NEAR(k.at<double>(0, 0), truth.fx, 0.01 * truth.fx);
  EXPECT_NEAR(k.at<double>(1, 1), truth.fy, 0.01 * truth.fy);
  // Exact, although CalibrationFlags shows that the fit itself may move the centre for USB: the
  // published matrix has it at half the frame.
  EXPECT_EQ(k.at<double>(0, 2), 640);
  EXPECT_EQ(k.at<double>(1, 2), 512);
  // Eight coefficients mark the rational distortion model; the plain one has five.
  EXPECT_EQ(calibration.DistCoeffs.total(), 8u);
  EXPECT_LT(undistortionGap(views, truth, k, calibration.DistCoeffs), 0.3);

  // The maps are what the model gives for the frame, built independently here.
  const cv::Size frame(1280, 1024);
  // Alpha 1 keeps every source pixel in view. This call must use the same arguments as the
  // calibration, because the maps are compared without tolerance.
  const cv::Mat newK =
      cv::getOptimalNewCameraMatrix(k, calibration.DistCoeffs, frame, 1.0, frame, nullptr, false);
  cv::Mat map1, map2;
  cv::initUndistortRectifyMap(k, calibration.DistCoeffs, cv::Mat(), newK, frame, CV_16SC2, map1,
                              map2);
  ASSERT_EQ(calibration.UndistortMap1.type(), CV_16SC2);
  ASSERT_EQ(calibration.UndistortMap1.size(), frame);
  EXPECT_EQ(cv::norm(calibration.UndistortMap1, map1, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(calibration.UndistortMap2, map2, cv::NORM_INF), 0);

  // The last view's projection is left for the manual-grid dialog.
  EXPECT_EQ(calibrationPerspective.ProjectedPoints.size(), size_t(GetParam().board.area()));
}

// The second board is square, so its two directions have equal counts.
INSTANTIATE_TEST_SUITE_P(Boards, UsbBoards,
                         testing::Values(BoardCase{{9, 6}, 11}, BoardCase{{7, 7}, 12}));

TEST_F(LensCalibration, GigeKeepsTheLensFocalLengthAndFrameCentre) {
  cameraSetting.cameraType = CameraType::GigE;
  LensModel truth;
  // The GigE calibration holds the focal length, so views rendered at another one would leave an
  // error that the distortion terms can't absorb.
  truth.fx = truth.fy = calibration.FocusPx;  // views at the lens focal length
  const auto views = renderViews(truth, {9, 6}, 10, 21);
  takeAll(views);
  ASSERT_TRUE(calibration.Dist_enable);
  const cv::Mat k = calibration.CameraMatrix;
  // Equal without tolerance, since a held value passes through the fit unchanged.
  EXPECT_EQ(k.at<double>(0, 0), calibration.FocusPx);
  EXPECT_EQ(k.at<double>(1, 1), calibration.FocusPx);
  EXPECT_EQ(k.at<double>(0, 2), 640);
  EXPECT_EQ(k.at<double>(1, 2), 512);
  // Without the rational model the fit has five coefficients.
  EXPECT_EQ(calibration.DistCoeffs.total(), 5u);
  EXPECT_LT(undistortionGap(views, truth, k, calibration.DistCoeffs), 0.3);
}

TEST_F(LensCalibration, ShrunkViewsGiveMapsForTheFullFrame) {
  // The frame tick shrinks 1920 x 1080 frames to 1280 x 720; the maps are for the camera frame.
  cameraSetting.WidthFrame = 1920;
  cameraSetting.HeightFrame = 1080;
  LensModel truth;
  truth.imageSize = {1920, 1080};
  // In the shrunk views this is 1650 / 1.5 = 1100 pixels, so the check below also covers scaling
  // the result back to the camera frame.
  truth.fx = truth.fy = 1650;
  truth.cx = 960;
  truth.cy = 540;
  shrunk_ = {1280, 720};
  // The views are rendered at full size and shrunk on the way in, as the worker would receive
  // them.
  takeAll(renderViews(truth, {9, 6}, 10, 31), true);
  ASSERT_TRUE(calibration.Dist_enable);
  const cv::Mat k = calibration.CameraMatrix;
  EXPECT_NEAR(k.at<double>(0, 0), truth.fx, 0.01 * truth.fx);
  EXPECT_NEAR(k.at<double>(1, 1), truth.fy, 0.01 * truth.fy);
  EXPECT_EQ(k.at<double>(0, 2), 960);
  EXPECT_EQ(k.at<double>(1, 2), 540);
  ASSERT_EQ(calibration.UndistortMap1.size(), cv::Size(1920, 1080));

  // A full-size view, straightened by the maps, puts its corners on one plane's homography.
  const BoardView full = renderViews(truth, {9, 6}, 1, 99)[0];
  cv::Mat straight;
  // The view comes from another seed than the takes, so the maps are tried on a pose the fit has
  // not seen.
  cv::remap(full.image, straight, calibration.UndistortMap1, calibration.UndistortMap2,
            cv::INTER_LINEAR);
  cv::Mat grey;
  cv::cvtColor(straight, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  ASSERT_TRUE(cv::findChessboardCorners(grey, {9, 6}, corners));
  // Refines the corners to a fraction of a pixel, stopping after 30 rounds or a step under 0.001;
  // whole-pixel corners would be too coarse for the 0.5 limit below.
  cv::cornerSubPix(grey, corners, {11, 11}, {-1, -1},
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.001));
  std::vector<cv::Point2f> board;
  // Rows of nine in the order in which the corners are found: index 10 becomes (1, 1). The row
  // comes first, and the homography absorbs the swapped axes.
  for (int k2 = 0; k2 < 54; ++k2) board.emplace_back(float(k2 / 9), float(k2 % 9));
  // Method 0 fits all points by least squares and drops no outliers, so any distortion left by the
  // maps shows up in the distances below.
  const cv::Mat h = cv::findHomography(board, corners, 0);
  std::vector<cv::Point2f> fitted;
  cv::perspectiveTransform(board, fitted, h);
  double worst = 0;
  for (size_t i = 0; i < corners.size(); ++i)
    worst = std::max(worst, double(cv::norm(fitted[i] - corners[i])));
  EXPECT_LT(worst, 0.5);
}

// One camera kind and dialog state with the flags expected from them: what the fit holds fixed and
// how many coefficients it returns.
struct FlagCase {
  CameraType kind;
  bool manual;
  bool focalFixed;
  bool principalFixed;
  size_t coefficients;
};

class CalibrationFlags : public LensCalibration, public testing::WithParamInterface<FlagCase> {};

TEST_P(CalibrationFlags, FollowCameraKindAndManualDialog) {
  const FlagCase c = GetParam();
  cameraSetting.cameraType = c.kind;
  Manual_Dist_set = c.manual;
  LensModel truth;
  truth.cx = 652;  // off the image centre, to see whether the fit moves it
  truth.cy = 500;
  // Corners are projected straight from the model, without rendering or detection, so deviations
  // come from the fit and its flags alone.
  std::vector<std::vector<cv::Point2f>> views;
  for (const auto& pose : velk::test::seededPoses(truth, {9, 6}, 8, 41))
    views.push_back(velk::test::projectCorners(truth, {9, 6}, pose));

  cv::Size size(1280, 1024);
  cv::Mat k, d;
  std::vector<cv::Mat> rvecs, tvecs;
  std::vector<float> perView;
  // Starts at a value no error can have, so the last comparison shows that it was really written.
  double total = -1;
  ASSERT_TRUE(runCalibration(size, k, d, views, rvecs, tvecs, perView, total));
  // The guess is the lens focal length in view pixels.
  const double guess = calibration.Focus_mm / (1280 * calibration.PxsSize_mm / 1280);
  // The guess comes down to Focus_mm / PxsSize_mm, since the 1280 cancels. A held focal length
  // stays there even though the views were made with a different one.
  if (c.focalFixed)
    EXPECT_DOUBLE_EQ(k.at<double>(0, 0), guess);
  else  // a principal point held off the true one costs the focal length a little
    EXPECT_NEAR(k.at<double>(0, 0), truth.fx, c.principalFixed ? 0.01 * truth.fx : 1.0);
  // A held centre stays at 640, half the width, while a free one has to find the true 652 within a
  // pixel.
  if (c.principalFixed)
    EXPECT_EQ(k.at<double>(0, 2), 640);
  else
    EXPECT_NEAR(k.at<double>(0, 2), truth.cx, 1.0);
  EXPECT_EQ(d.total(), c.coefficients);
  EXPECT_EQ(perView.size(), views.size());
  EXPECT_EQ(calibration.Error, total);
}

// The manual dialog frees the focal length and asks for eight coefficients even for GigE, but the
// GigE centre stays held. Without the dialog, only GigE holds both and gets five.
INSTANTIATE_TEST_SUITE_P(Table, CalibrationFlags,
                         testing::Values(FlagCase{CameraType::GigE, true, false, true, 8},
                                         FlagCase{CameraType::USB, true, false, false, 8},
                                         FlagCase{CameraType::GigE, false, true, true, 5},
                                         FlagCase{CameraType::USB, false, false, false, 8},
                                         FlagCase{CameraType::CoaXPress, false, false, false, 8}));

TEST_F(LensCalibration, ExactProjectionsHaveNoError) {
  std::vector<cv::Point3f> board;
  // The board comes from the 9 x 6 counts set in SetUp, so it matches the size given to
  // projectCorners below.
  calcBoardCornerPositions(board);
  const LensModel lens;
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
  std::vector<cv::Mat> rvecs, tvecs;
  for (const auto& pose : velk::test::seededPoses(lens, {9, 6}, 3, 5)) {
    objects.push_back(board);
    images.push_back(velk::test::projectCorners(lens, {9, 6}, pose));
    rvecs.push_back(cv::Mat(pose.rvec));
    tvecs.push_back(cv::Mat(pose.tvec));
  }
  std::vector<float> perView;
  // Both sides project the same points with the same model, so the error is exactly 0 and needs no
  // tolerance.
  EXPECT_EQ(computeReprojectionErrors(objects, images, rvecs, tvecs, lens.cameraMatrix(),
                                      lens.distCoeffs(), perView, false),
            0);
  EXPECT_EQ(perView, std::vector<float>(3, 0.f));
  // The projections are overwritten view by view, so those of the last one remain.
  EXPECT_EQ(calibrationPerspective.ProjectedPoints, images.back());
}

}  // namespace
