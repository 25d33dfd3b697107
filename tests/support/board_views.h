// Synthetic views of a chessboard through a known lens model, for calibration tests.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace velk::test {

// A pinhole camera with OpenCV distortion coefficients.
struct LensModel {
  cv::Size imageSize{1280, 1024};
  double fx = 1100, fy = 1100;
  double cx = 640, cy = 512;
  std::vector<double> dist{-0.2, 0.05, 0, 0, 0};
  cv::Mat cameraMatrix() const;
  cv::Mat distCoeffs() const;
};

// A chessboard of innerCorners (points per row, rows) inner corners, one square unit apart:
// inner corner of row r, column c at board point (r, c, 0), the calibration's own positions.
struct BoardPose {
  cv::Vec3d rvec, tvec;
};

struct BoardView {
  cv::Mat image;                     // 8-bit BGR
  std::vector<cv::Point2f> corners;  // true corners, row by row (k = points per row * r + c)
};

// count poses that keep the board and its white margin inside the image, tilted up to about
// 35 degrees, from a seed.
std::vector<BoardPose> seededPoses(const LensModel& lens, cv::Size innerCorners, int count,
                                   uint32_t seed);
// Renders by inverse mapping: each pixel's sub-samples are undistorted to rays and met with
// the board plane. True corners come from cv::projectPoints.
BoardView renderBoardView(const LensModel& lens, cv::Size innerCorners, const BoardPose& pose);
std::vector<cv::Point2f> projectCorners(const LensModel& lens, cv::Size innerCorners,
                                        const BoardPose& pose);

}  // namespace velk::test
