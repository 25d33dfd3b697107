// Synthetic views of a chessboard through a known lens model, for calibration tests.
#pragma once

#include <cstdint>
#include <opencv2/aruco/charuco.hpp>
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

// A ChArUco board: squares along X and Y, lengths in board units, an OpenCV dictionary.
struct CharucoLayout {
  cv::Size squares{5, 7};
  float squareLength = 0.04f;
  float markerLength = 0.02f;
  int dictionaryId = cv::aruco::DICT_7X7_1000;
  cv::Ptr<cv::aruco::CharucoBoard> board() const;
};

struct CharucoView {
  cv::Mat image;                     // 8-bit BGR
  std::vector<cv::Point2f> corners;  // true ChArUco corners, index = corner id
  std::vector<int> ids;
};

// Poses that keep the board and a white margin of one square inside the image.
std::vector<BoardPose> seededCharucoPoses(const LensModel& lens, const CharucoLayout& layout,
                                          int count, uint32_t seed);
// The board as this OpenCV draws it (either row parity), rendered through the lens like the
// chessboard; true corners from cv::projectPoints.
CharucoView renderCharucoView(const LensModel& lens, const CharucoLayout& layout,
                              const BoardPose& pose);

}  // namespace velk::test
