// Camera calibration as its neighbours see it: the chessboard lens calibration with its worker,
// the perspective point grid and homography, and the shared state they fill.
#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/core.hpp>
#include <vector>

#include "api/velk_calibration.h"
#include "core/core.h"

// The chessboard views of a calibration run. Changed by the worker under the module's own
// lock: other threads read it through velk::calibration::chessSnapshot().
struct ChessParam {
  // Stored views, each in the detector's order (row by row, Nunber_X points per row).
  std::vector<std::vector<cv::Point2f>> ImagePoints;
  // Points of the last detection.
  std::vector<cv::Point2f> Corners;
  // (Nunber_X, Nunber_Y) of the last detection.
  cv::Size BoardSize;
};
extern ChessParam Chess;

// The ChArUco board, its detector and the views of a calibration run. Used on the host's
// thread only (the dialog's tick); the view arrays change under the module lock, so the
// coverage drawing copies them through velk::calibration::charucoCornerSets().
struct CharucoParam {
  float squareLength = 0.04f;
  float markerLength = 0.02f;
  int32_t dictionaryId = 15;  // DICT_7X7_1000
  // Intrinsic guess, fixed principal point, fixed focal length, fixed k1.
  int32_t calibrationFlags = 53;
  float aspectRatio = 1.0f;  // not read
  cv::Ptr<cv::aruco::DetectorParameters> detectorParams;
  cv::Ptr<cv::aruco::Dictionary> dictionary;
  cv::Ptr<cv::aruco::CharucoBoard> charucoBoard;
  cv::Ptr<cv::aruco::Board> board;  // the same board as its base type
  // Per stored view: its markers' corners, its ChArUco corners (re-interpolated after every
  // take), its marker ids and the view itself.
  std::vector<std::vector<std::vector<cv::Point2f>>> allCorners;
  std::vector<cv::Mat> allCharucoCorners;
  std::vector<std::vector<int>> allIds;
  std::vector<cv::Mat> allImgs;
  // ChArUco corners of the current frame and their ids.
  cv::Mat currentCharucoCorners;
  cv::Mat currentCharucoIds;
  cv::Size imgSize;  // size of the stored views
};
extern CharucoParam Charuco;

// Detects the board in img (a header on the frame shown), draws markers and corners into its
// pixels and, on a take request, stores the view, re-estimates the lens and, from N_Frame
// views on, calibrates and publishes the model with its maps. Without detector, dictionary
// or board it prints a line and does nothing. Throws what detection throws.
void CharucoDetect(cv::Mat img);

// The frame handed to the chessboard worker: written only while DetectBusy is false, read by
// the worker only while it is true.
extern cv::Mat DistframeSearch;
// Set while the manual-grid dialog is open: its calibration uses the rational model.
extern std::atomic<bool> Manual_Dist_set;

// Thread entry of the chessboard worker: one ChessDetect pass, result 0.
uint32_t NewSearchDistThread(void* unused);
// One detection pass on DistframeSearch; after the N_Frame-th stored view it calibrates and
// publishes the lens model and its maps. Clears DetectBusy as its last act, on every path.
void ChessDetect();

// A lens model fitted to real corners stays within a few pixels of them; a fit this far off
// matches no lens (points in the wrong order, a grid on the wrong marks) and is refused.
inline constexpr double kMaxLensCalibrationErrorPx = 10.0;
// True when the reprojection error is within that bound; otherwise prints why it is refused.
bool lensErrorAcceptable(double errorPx);

// Calibrates and prints one line with the reprojection error; stores nothing.
bool RunAndSave(cv::Size imageSize, cv::Mat& cameraMatrix, cv::Mat& distCoeffs,
                std::vector<std::vector<cv::Point2f>> imagePoints);
// Fits the lens model to the views (board positions from calcBoardCornerPositions). False
// when the model has a non-finite element or its error is above kMaxLensCalibrationErrorPx;
// then the stored views are emptied. Throws what
// OpenCV throws (too few views or points).
bool runCalibration(cv::Size& imageSize, cv::Mat& cameraMatrix, cv::Mat& distCoeffs,
                    std::vector<std::vector<cv::Point2f>> imagePoints, std::vector<cv::Mat>& rvecs,
                    std::vector<cv::Mat>& tvecs, std::vector<float>& reprojErrs,
                    double& totalAvgErr);
// RMS distance between the views and the model's projections; the last view's projection
// goes to ProjectedPoints of calibrationPerspective. fisheye is not read.
double computeReprojectionErrors(const std::vector<std::vector<cv::Point3f>>& objectPoints,
                                 const std::vector<std::vector<cv::Point2f>>& imagePoints,
                                 const std::vector<cv::Mat>& rvecs,
                                 const std::vector<cv::Mat>& tvecs, const cv::Mat& cameraMatrix,
                                 const cv::Mat& distCoeffs, std::vector<float>& perViewErrors,
                                 bool fisheye);
// Board positions in squares: (r, c, 0) for row r < Nunber_Y, column c < Nunber_X, row first.
void calcBoardCornerPositions(std::vector<cv::Point3f>& corners);

// The distortion dialogs' frame tick: its last picture, 8-bit BGR (zero-filled at the frame
// size, at least 1 x 1, while there is none).
extern cv::Mat Distframe;
// One tick: grabs a frame outside the frame pass, keeps its channel, inverts, undistorts or
// shrinks it to at most 1280 px, runs the board detection of the mode, draws the last
// corners, the coverage and the cross-hair, and returns a header on Distframe. Never throws.
cv::Mat DistFrame();
// Blends the area covered by every stored view (chessboard views or ChArUco corner sets).
void DrawIt(cv::Mat& image, bool isCharucoBoard, std::vector<std::vector<cv::Point2f>> views,
            std::vector<cv::Mat> charucoCorners);
// Blends 0.2 green over the convex hull of points; a size other than Distframe's skips it.
void drawBoard(cv::Mat& image, cv::InputArray points);

// The perspective grid and homography, all on TempParam.
// Fills ImageGrid from PointA..PointD and GridSize (2..34).
void Calc_Point();
// One step of the perspective subdivision on SubdivGrid (Calc_Point starts it with depth d).
void PointCalculator(int32_t depth, int32_t kvadrant1, int32_t kvadrant2, int32_t kvadrant3,
                     int32_t depthR);
// Fits the homography from ImageGrid to the centred ideal square of a widthCalib x heightCalib
// image: into Homograph (switching it on) or, for a preview, PreviewHomograph. Sets the scale
// Correlation_mm_px of calibration from SquareLenght.
void Homograph(bool enableHomo, int32_t widthCalib, int32_t heightCalib);
// Identity homographies in TempParam; the live warp off.
void ResetHomo();

namespace velk::calibration {

// The fields of calibration that the worker and the host's thread both touch (DetectBusy,
// TakePoints, CornersFound, PatternFound, FramesTaken, Error) keep their exported types and
// are read and written through this. DetectBusy: the starter loads it with acquire, the
// worker's last act stores false with release.
template <class T>
std::atomic_ref<T> shared(T& field) {
  return std::atomic_ref<T>(field);
}

// A copy of Chess taken under the module lock (for drawing corners and coverage).
ChessParam chessSnapshot();
// Copies of the stored ChArUco corner sets, taken under the module lock.
std::vector<cv::Mat> charucoCornerSets();
// Empties the four view arrays of Charuco.
void clearCharucoViews();
// Empties the stored views (a dialog starting a run also zeroes FramesTaken).
void clearChessViews();
// Hands a copy of image to a new chessboard worker unless one runs; true when one started.
bool startChessSearch(const cv::Mat& image);

// The lens model's starting camera matrix for views of imageSize: the lens focal length in
// pixels of those views, the principal point at their centre.
cv::Mat initialCameraMatrix(cv::Size imageSize);
// Publishes a model fitted to views of imageSize for the whole camera frame: focal lengths
// scaled to the frame, gigeFocusPx as both for a GigE camera, the principal point at the frame
// centre, the maps of the frame size, undistortion on.
void publishCalibration(cv::Mat cameraMatrix, const cv::Mat& distCoeffs, cv::Size imageSize,
                        double gigeFocusPx);
// Replaces the lens model alone (no maps, undistortion as it was) under All_Pello.
void publishLensModel(const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs);

// The distortion dialogs' part in the calibration (their controls bind the rest).
// The ChArUco opener's set-up: default detector parameters, the dictionary of dictionaryId
// (left empty, with a printed line, when OpenCV refuses it).
void setUpCharucoDetector();
// Builds charucoBoard and board anew from Nunber_X, Nunber_Y, squareLength, markerLength and
// the dictionary; both stay empty, with a printed line, when OpenCV refuses the board.
void CreateBoard();
// Loading and reset of the chessboard and the ChArUco dialog; closing either one.
void loadChessDialog();
void loadCharucoDialog();
void resetChessDialog();
void resetCharucoDialog();
void closeDistortionDialog();

// The lens correction as one consistent set, copied under All_Pello (for readers outside a
// frame pass).
struct LensCorrection {
  bool enabled = false;
  cv::Mat cameraMatrix, distCoeffs, map1, map2;
};
LensCorrection lensCorrection();

// Copies a perspective record (the wizard's TempParam) into calibrationPerspective under
// All_Pello.
void applyPerspective(const PerspectiveParam& param);

}  // namespace velk::calibration
