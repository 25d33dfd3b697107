// ChArUco detection on the frame the dialog shows, view storage and the calibration once
// enough views are stored.
#include <cfloat>
#include <cstdio>
#include <mutex>
#include <opencv2/aruco.hpp>
#include <opencv2/aruco/charuco.hpp>

#include "calibration/calibration.h"
#include "calibration/views_lock.h"

CharucoParam Charuco;

namespace velk::calibration {

namespace {

using MarkerCorners = std::vector<std::vector<cv::Point2f>>;

bool detectorReady() {
  return Charuco.detectorParams && Charuco.dictionary && Charuco.charucoBoard && Charuco.board;
}

void storeView(const MarkerCorners& corners, const std::vector<int>& ids, const cv::Mat& img) {
  std::lock_guard<std::mutex> guard(viewsLock());
  Charuco.allCorners.push_back(corners);
  Charuco.allIds.push_back(ids);
  Charuco.allImgs.push_back(img);
  Charuco.imgSize = img.size();
}

// Every stored view's markers as one flat list, with each view's marker count.
void flattenViews(MarkerCorners& corners, std::vector<int>& ids, std::vector<int>& counts) {
  for (size_t v = 0; v < Charuco.allCorners.size(); ++v) {
    corners.insert(corners.end(), Charuco.allCorners[v].begin(), Charuco.allCorners[v].end());
    ids.insert(ids.end(), Charuco.allIds[v].begin(), Charuco.allIds[v].end());
    counts.push_back(int(Charuco.allIds[v].size()));
  }
}

// The ChArUco corners of every stored view, found again with the current lens model.
std::vector<cv::Mat> reinterpolateViews(const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs,
                                        std::vector<cv::Mat>& ids) {
  std::vector<cv::Mat> corners;
  for (size_t v = 0; v < Charuco.allCorners.size(); ++v) {
    cv::Mat viewCorners, viewIds;
    cv::aruco::interpolateCornersCharuco(Charuco.allCorners[v], Charuco.allIds[v],
                                         Charuco.allImgs[v], Charuco.charucoBoard, viewCorners,
                                         viewIds, cameraMatrix, distCoeffs, 2);
    corners.push_back(viewCorners);
    ids.push_back(viewIds);
  }
  return corners;
}

void setCharucoCornerSets(std::vector<cv::Mat> sets) {
  std::lock_guard<std::mutex> guard(viewsLock());
  Charuco.allCharucoCorners = std::move(sets);
}

// The calibration proper, from N_Frame views on. Its failure keeps the views and the
// undistortion as they were.
void calibrateFromViews(cv::Mat cameraMatrix, cv::Mat distCoeffs,
                        const std::vector<cv::Mat>& charucoIds) {
  try {
    const std::vector<cv::Mat> corners = charucoCornerSets();
    if (corners.size() < 4) {
      std::printf("Not enough corners for calibration\n");
      return;
    }
    std::vector<cv::Mat> rvecs, tvecs;
    const double rms = cv::aruco::calibrateCameraCharuco(
        corners, charucoIds, Charuco.charucoBoard, Charuco.imgSize, cameraMatrix, distCoeffs, rvecs,
        tvecs, Charuco.calibrationFlags,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.001));
    shared(::calibration.Error).store(rms);
    // A fit that matches no lens keeps the views, the maps and the undistortion as they were.
    if (!lensErrorAcceptable(rms)) {
      std::printf("Error 1\n");
      return;
    }
    // The maps are for the whole frame, as the chessboard path builds them: maps of the view
    // size would give every corrected frame the size of a shrunk view.
    publishCalibration(cameraMatrix, distCoeffs, Charuco.imgSize,
                       ::calibration.Focus_mm / ::calibration.PxsSize_mm);
    setCharucoCornerSets({});
  } catch (...) {
    std::printf("Error 1\n");
  }
}

void takeView(const MarkerCorners& markerCorners, const std::vector<int>& markerIds,
              const cv::Mat& img) {
  shared(::calibration.TakePoints).store(false);
  storeView(markerCorners, markerIds, img);
  const int32_t taken = shared(::calibration.FramesTaken).fetch_add(1) + 1;

  // Every camera kind starts at the lens focal length: the default flags hold it fixed.
  cv::Mat cameraMatrix = initialCameraMatrix(img.size());
  cv::Mat distCoeffs = lensCorrection().distCoeffs.clone();
  MarkerCorners corners;
  std::vector<int> ids, counts;
  flattenViews(corners, ids, counts);
  cv::aruco::calibrateCameraAruco(
      corners, ids, counts, Charuco.board, Charuco.imgSize, cameraMatrix, distCoeffs, cv::noArray(),
      cv::noArray(), Charuco.calibrationFlags,
      cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, DBL_EPSILON));
  publishLensModel(cameraMatrix, distCoeffs);

  std::vector<cv::Mat> charucoIds;
  setCharucoCornerSets(reinterpolateViews(cameraMatrix, distCoeffs, charucoIds));
  if (taken >= ::calibration.N_Frame) calibrateFromViews(cameraMatrix, distCoeffs, charucoIds);
}

}  // namespace

std::vector<cv::Mat> charucoCornerSets() {
  std::lock_guard<std::mutex> guard(viewsLock());
  return Charuco.allCharucoCorners;
}

void clearCharucoViews() {
  std::lock_guard<std::mutex> guard(viewsLock());
  Charuco.allCorners.clear();
  Charuco.allCharucoCorners.clear();
  Charuco.allIds.clear();
  Charuco.allImgs.clear();
}

}  // namespace velk::calibration

void CharucoDetect(cv::Mat shown) {
  using namespace velk::calibration;
  if (!detectorReady()) {
    std::printf("Charuco detector or board not set\n");
    return;
  }
  const cv::Mat img = shown.clone();
  Charuco.currentCharucoCorners.release();
  Charuco.currentCharucoIds.release();

  MarkerCorners markerCorners, rejected;
  std::vector<int> markerIds;
  cv::aruco::detectMarkers(img, Charuco.dictionary, markerCorners, markerIds,
                           Charuco.detectorParams, rejected);
  if (::calibration.RefineMarkers)
    cv::aruco::refineDetectedMarkers(img, Charuco.board, markerCorners, markerIds, rejected,
                                     cv::noArray(), cv::noArray(), 10.f, 3.f, true, cv::noArray(),
                                     cv::aruco::DetectorParameters::create());
  if (!markerIds.empty()) {
    cv::aruco::interpolateCornersCharuco(markerCorners, markerIds, img, Charuco.charucoBoard,
                                         Charuco.currentCharucoCorners, Charuco.currentCharucoIds,
                                         cv::noArray(), cv::noArray(), 2);
    cv::aruco::drawDetectedMarkers(shown, markerCorners, cv::noArray(), cv::Scalar(0, 255, 0));
  }
  if (Charuco.currentCharucoCorners.total() == 0) return;
  cv::aruco::drawDetectedCornersCharuco(shown, Charuco.currentCharucoCorners,
                                        Charuco.currentCharucoIds, cv::Scalar(255, 0, 0));
  if (!shared(::calibration.TakePoints).load()) return;
  takeView(markerCorners, markerIds, img);
}
