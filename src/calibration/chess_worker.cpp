// The chessboard worker: detection on the frame handed over, view storage, and the
// calibration once enough views are stored.
#include <cstdio>
#include <mutex>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "calibration/calibration.h"
#include "calibration/views_lock.h"

ChessParam Chess;
cv::Mat DistframeSearch;
std::atomic<bool> Manual_Dist_set{false};

namespace velk::calibration {

std::mutex& viewsLock() {
  static std::mutex lock;
  return lock;
}

namespace {

void setCorners(const std::vector<cv::Point2f>& corners) {
  std::lock_guard<std::mutex> guard(viewsLock());
  Chess.Corners = corners;
}

// Stores a view; returns a copy of every stored view for the calibration.
std::vector<std::vector<cv::Point2f>> storeView(const std::vector<cv::Point2f>& corners) {
  std::lock_guard<std::mutex> guard(viewsLock());
  Chess.Corners = corners;
  Chess.ImagePoints.push_back(corners);
  return Chess.ImagePoints;
}

void detectionPass() {
  const cv::Mat image = DistframeSearch.clone();
  if (image.empty()) throw std::invalid_argument("no frame to search");
  const cv::Size boardSize(::calibration.Nunber_X, ::calibration.Nunber_Y);
  {
    std::lock_guard<std::mutex> guard(viewsLock());
    Chess.BoardSize = boardSize;
  }

  std::vector<cv::Point2f> corners;
  const bool cornersFound = cv::findChessboardCorners(
      image, boardSize, corners,
      cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FAST_CHECK);
  shared(::calibration.CornersFound).store(cornersFound);
  if (!cornersFound) corners.clear();
  setCorners(corners);
  if (!cornersFound || !shared(::calibration.TakePoints).load()) return;

  // The full search; while it fails the take request stays for a later frame.
  const bool patternFound = cv::findChessboardCorners(image, boardSize, corners, 32);
  shared(::calibration.PatternFound).store(patternFound);
  setCorners(corners);
  if (!patternFound) return;

  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.001));
  shared(::calibration.TakePoints).store(false);
  const auto views = storeView(corners);
  const int32_t taken = shared(::calibration.FramesTaken).fetch_add(1) + 1;
  if (taken < ::calibration.N_Frame) return;

  // The shared model changes only together with its maps, and only after a success.
  cv::Mat cameraMatrix, distCoeffs;
  if (!RunAndSave(image.size(), cameraMatrix, distCoeffs, views)) return;
  clearChessViews();
  publishCalibration(cameraMatrix, distCoeffs, image.size(), ::calibration.FocusPx);
}

}  // namespace

// The model was fitted to views of imageSize; the maps are for the whole camera frame, which
// the frame tick may have shrunk the views from: focal lengths follow the scale, the principal
// point is the frame centre.
void publishCalibration(cv::Mat cameraMatrix, const cv::Mat& distCoeffs, cv::Size imageSize,
                        double gigeFocusPx) {
  const cv::Size frameSize(cameraSetting.WidthFrame, cameraSetting.HeightFrame);
  if (imageSize != frameSize && imageSize.width > 0 && imageSize.height > 0) {
    cameraMatrix.at<double>(0, 0) *= double(frameSize.width) / imageSize.width;
    cameraMatrix.at<double>(1, 1) *= double(frameSize.height) / imageSize.height;
  }
  if (cameraSetting.cameraType == CameraType::GigE) {
    cameraMatrix.at<double>(0, 0) = gigeFocusPx;
    cameraMatrix.at<double>(1, 1) = gigeFocusPx;
  }
  cameraMatrix.at<double>(0, 2) = frameSize.width / 2;
  cameraMatrix.at<double>(1, 2) = frameSize.height / 2;
  cv::Mat map1, map2;
  velk::core::buildUndistortMaps(cameraMatrix, distCoeffs, frameSize, map1, map2);
  velk::core::publishLensCorrection(cameraMatrix, distCoeffs, map1, map2, true);
}

ChessParam chessSnapshot() {
  std::lock_guard<std::mutex> guard(viewsLock());
  return Chess;
}

void clearChessViews() {
  std::lock_guard<std::mutex> guard(viewsLock());
  Chess.ImagePoints.clear();
}

bool startChessSearch(const cv::Mat& image) {
  auto busy = shared(::calibration.DetectBusy);
  if (busy.load(std::memory_order_acquire)) return false;
  busy.store(true, std::memory_order_relaxed);
  try {
    DistframeSearch = image.clone();
    velk::platform::startDetachedThread([] { NewSearchDistThread(nullptr); });
  } catch (...) {
    velk::core::printException(std::current_exception());
    busy.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

}  // namespace velk::calibration

void ChessDetect() {
  try {
    velk::calibration::detectionPass();
  } catch (...) {
    std::printf("Error Chess found \n");
  }
  velk::calibration::shared(::calibration.DetectBusy).store(false, std::memory_order_release);
}

uint32_t NewSearchDistThread(void*) {
  ChessDetect();
  return 0;
}
