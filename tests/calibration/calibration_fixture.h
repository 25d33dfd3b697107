// The calibration state every test starts from, and one worker pass on a given frame.
#pragma once

#include <gtest/gtest.h>

#include "calibration/calibration.h"
#include "support/board_views.h"

namespace velk::test {

class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cameraSetting.cameraType = CameraType::USB;
    cameraSetting.WidthFrame = 1280;
    cameraSetting.HeightFrame = 1024;
    ::calibration = CalibCam();
    ::calibration.Nunber_X = 9;
    ::calibration.Nunber_Y = 6;
    Chess = ChessParam();
    DistframeSearch = cv::Mat();
    Manual_Dist_set = false;
  }
  void TearDown() override { SetUp(); }

  // One worker pass on image, as the frame tick hands it over, optionally asking for a take.
  static void pass(const cv::Mat& image, bool take) {
    calibration::shared(::calibration.TakePoints).store(take || ::calibration.TakePoints);
    DistframeSearch = image.clone();
    calibration::shared(::calibration.DetectBusy).store(true);
    ChessDetect();
    EXPECT_FALSE(calibration::shared(::calibration.DetectBusy).load());
  }

  static int storedViews() { return int(calibration::chessSnapshot().ImagePoints.size()); }
};

// Distance from p to the nearest of points.
inline double nearest(const std::vector<cv::Point2f>& points, cv::Point2f p) {
  double best = 1e30;
  for (const auto& q : points) best = std::min(best, double(cv::norm(p - q)));
  return best;
}

}  // namespace velk::test
