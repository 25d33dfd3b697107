// What the chessboard and ChArUco distortion dialogs do to the calibration besides binding
// their controls: the detector set-up, the board, loading and reset.
#include <cstdio>
#include <opencv2/aruco.hpp>
#include <stdexcept>

#include "calibration/calibration.h"

namespace velk::calibration {

namespace {

void releaseLensModel() { publishLensModel(cv::Mat(), cv::Mat()); }

}  // namespace

void setUpCharucoDetector() {
  Charuco.detectorParams = cv::aruco::DetectorParameters::create();
  Charuco.dictionary.reset();
  try {
    // OpenCV answers an unknown id with its smallest dictionary instead of refusing it.
    if (Charuco.dictionaryId < cv::aruco::DICT_4X4_50 ||
        Charuco.dictionaryId > cv::aruco::DICT_APRILTAG_36h11)
      throw std::invalid_argument("unknown dictionary");
    Charuco.dictionary = cv::aruco::getPredefinedDictionary(Charuco.dictionaryId);
  } catch (...) {
    std::printf("Charuco dictionary %d refused\n", int(Charuco.dictionaryId));
  }
}

void CreateBoard() {
  Charuco.charucoBoard.reset();
  Charuco.board.reset();
  if (!Charuco.dictionary) {
    std::printf("Charuco board without a dictionary\n");
    return;
  }
  try {
    Charuco.charucoBoard = cv::aruco::CharucoBoard::create(
        ::calibration.Nunber_X, ::calibration.Nunber_Y, Charuco.squareLength, Charuco.markerLength,
        Charuco.dictionary);
    // A board with more markers than the dictionary holds is made, but cannot be detected or
    // drawn.
    if (int(Charuco.charucoBoard->ids.size()) > Charuco.dictionary->bytesList.rows)
      throw std::invalid_argument("board larger than its dictionary");
    Charuco.board = Charuco.charucoBoard;
  } catch (...) {
    Charuco.charucoBoard.reset();
    std::printf("Charuco board %d x %d refused\n", int(::calibration.Nunber_X),
                int(::calibration.Nunber_Y));
  }
}

void loadChessDialog() {
  ::calibration.CharucoMode = false;
  shared(::calibration.TakePoints).store(false);
  clearChessViews();
  shared(::calibration.FramesTaken).store(0);
  ::calibration.CalibrationActive = true;
  ::calibration.DrawCoverage = true;
}

void loadCharucoDialog() {
  releaseLensModel();
  clearCharucoViews();
  ::calibration.CalibrationActive = true;
  ::calibration.CharucoMode = true;
  shared(::calibration.TakePoints).store(false);
  CreateBoard();
  shared(::calibration.FramesTaken).store(0);
}

void resetChessDialog() {
  shared(::calibration.TakePoints).store(false);
  clearChessViews();
  ::calibration.CalibrationActive = true;
  shared(::calibration.FramesTaken).store(0);
  {
    velk::core::PassLock pass;
    ::calibration.Dist_enable = false;
  }
  SaveParam(int(cameraSetting.cameraType));
}

void resetCharucoDialog() {
  clearCharucoViews();
  clearChessViews();
  releaseLensModel();
  resetChessDialog();
}

void closeDistortionDialog() { ::calibration.CalibrationActive = false; }

}  // namespace velk::calibration
