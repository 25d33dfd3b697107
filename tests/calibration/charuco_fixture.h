// ChArUco views through a lens at the calibration's own focal length, and the detector set up
// as the ChArUco dialog opens it.
#pragma once

#include <map>
#include <opencv2/calib3d.hpp>
#include <tuple>

#include "calibration/calibration_fixture.h"

namespace velk::test {

// The lens the calibration starts from (8 mm over 0.0049 mm pixels), centred; k1 stays 0, as
// the default flags hold it.
inline LensModel charucoLens(cv::Size imageSize = {1280, 1024}) {
  LensModel lens;
  lens.imageSize = imageSize;
  lens.fx = lens.fy = 8.0 / 0.0049 * imageSize.width / 1280;
  lens.cx = imageSize.width / 2;
  lens.cy = imageSize.height / 2;
  lens.dist = {0, 0.25, 0.0015, -0.001, 0};
  return lens;
}

// count views of a board, rendered once per process.
inline const std::vector<CharucoView>& charucoViews(const CharucoLayout& layout, int count,
                                                    const LensModel& lens = charucoLens()) {
  static std::map<std::tuple<int, int, int, double>, std::vector<CharucoView>> cache;
  auto& views = cache[{layout.squares.width, layout.squares.height, count, lens.fx}];
  if (views.empty())
    for (const auto& pose : seededCharucoPoses(lens, layout, count, 11))
      views.push_back(renderCharucoView(lens, layout, pose));
  return views;
}

class CharucoTest : public CalibrationTest {
 protected:
  void SetUp() override {
    CalibrationTest::SetUp();
    Charuco = CharucoParam();
    ::calibration.Nunber_X = 5;
    ::calibration.Nunber_Y = 7;
    calibration::setUpCharucoDetector();
    calibration::loadCharucoDialog();
  }
  void TearDown() override {
    Charuco = CharucoParam();
    CalibrationTest::TearDown();
  }

  // One tick's detection on a copy of image, optionally asking for a take; the drawn copy.
  static cv::Mat detect(const cv::Mat& image, bool take) {
    if (take) calibration::shared(::calibration.TakePoints).store(true);
    cv::Mat shown = image.clone();
    CharucoDetect(shown);
    return shown;
  }

  // Largest distance between the true corners undistorted by the true model and by the
  // calibrated one.
  static double undistortionError(const LensModel& lens, const std::vector<cv::Point2f>& corners) {
    const auto model = calibration::lensCorrection();
    std::vector<cv::Point2f> truth, fitted;
    cv::undistortPoints(corners, truth, lens.cameraMatrix(), lens.distCoeffs(), cv::noArray(),
                        lens.cameraMatrix());
    cv::undistortPoints(corners, fitted, model.cameraMatrix, model.distCoeffs, cv::noArray(),
                        lens.cameraMatrix());
    double worst = 0;
    for (size_t i = 0; i < truth.size(); ++i)
      worst = std::max(worst, double(cv::norm(truth[i] - fitted[i])));
    return worst;
  }
};

}  // namespace velk::test
