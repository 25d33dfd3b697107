// Camera calibration as its neighbours see it: the chessboard lens calibration with its worker,
// the perspective point grid and homography, and the shared state they fill.
#pragma once

#include <atomic>
#include <cstdint>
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

// Calibrates and prints one line with the reprojection error; stores nothing.
bool RunAndSave(cv::Size imageSize, cv::Mat& cameraMatrix, cv::Mat& distCoeffs,
                std::vector<std::vector<cv::Point2f>> imagePoints);
// Fits the lens model to the views (board positions from calcBoardCornerPositions). False
// when the model has a non-finite element; then the stored views are emptied. Throws what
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
// Empties the stored views (a dialog starting a run also zeroes FramesTaken).
void clearChessViews();
// Hands a copy of image to a new chessboard worker unless one runs; true when one started.
bool startChessSearch(const cv::Mat& image);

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
