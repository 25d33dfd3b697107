// The distortion dialogs' frame tick: its own grab, the steps of the correction chain that
// matter for calibration, the board detection of the mode and the drawing of its results.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration.h"
#include "frame/frame.h"

cv::Mat Distframe;

namespace {

using velk::calibration::shared;

// Views are calibrated at most this long on their long side while no maps are active.
constexpr int kLongSideMax = 1280;

void ensureDistframe() {
  if (Distframe.empty())
    Distframe = cv::Mat::zeros(std::max(cameraSetting.HeightFrame, 1),
                               std::max(cameraSetting.WidthFrame, 1), CV_8UC3);
}

void shrinkToLongSide(cv::Mat& image) {
  const int longSide = std::max(image.cols, image.rows);
  if (longSide <= kLongSideMax) return;
  const double factor = double(kLongSideMax) / longSide;
  cv::resize(image, image, cv::Size(), factor, factor, cv::INTER_AREA);
}

// ChArUco detects and draws in this tick; the chessboard gets a copy on its worker while none
// runs, and the last corners it found are drawn meanwhile.
void detectBoard(cv::Mat& image) {
  if (calibration.CharucoMode) {
    CharucoDetect(image);
    return;
  }
  velk::calibration::startChessSearch(image);
  if (!shared(calibration.CornersFound).load()) return;
  const ChessParam chess = velk::calibration::chessSnapshot();
  cv::drawChessboardCorners(image, chess.BoardSize, chess.Corners,
                            shared(calibration.PatternFound).load());
}

void drawCrossMark(cv::Mat& image) {
  const cv::Scalar green(0, 255, 0);
  cv::line(image, {image.cols / 2, 0}, {image.cols / 2, image.rows}, green, 1, cv::LINE_8);
  cv::line(image, {0, image.rows / 2}, {image.cols, image.rows / 2}, green, 1, cv::LINE_8);
}

bool grabFrame(cv::Mat& image) {
  try {
    return grabWithoutPass(image, {"CountMissFrame > 6 error", true, true});
  } catch (...) {
    std::printf("HomoFrame() error\n");
    return false;
  }
}

void tick() {
  if (!cameraSetting.streaming) return;
  cv::Mat image;
  if (!grabFrame(image)) return;

  keepChannelAndInvert(image);
  const auto lens = velk::calibration::lensCorrection();
  if (lens.enabled && !lens.map1.empty())
    undistortFrame(image, lens.map1, lens.map2);
  else
    shrinkToLongSide(image);
  detectBoard(image);
  if (calibration.DrawCoverage) {
    try {
      DrawIt(image, calibration.CharucoMode, velk::calibration::chessSnapshot().ImagePoints,
             velk::calibration::charucoCornerSets());
    } catch (...) {
      std::printf("Error drawIt \n");
    }
  }
  if (cameraSetting.crossMark) drawCrossMark(image);
  Distframe = image.clone();
}

}  // namespace

cv::Mat DistFrame() {
  try {
    tick();
  } catch (const std::exception& e) {
    const char* text = e.what();
    std::printf("%s\n", text && *text ? text : "Unknown exception");
  } catch (...) {
  }
  try {
    ensureDistframe();
  } catch (...) {
  }
  return Distframe;
}
