// The lens correction as the frame pass uses it: the maps built from a lens model and their
// publication together with the model.
#include <opencv2/calib3d.hpp>

#include "core/core.h"

namespace velk::core {

void buildUndistortMaps(const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs, cv::Size frameSize,
                        cv::Mat& map1, cv::Mat& map2) {
  const cv::Mat newCameraMatrix = cv::getOptimalNewCameraMatrix(cameraMatrix, distCoeffs, frameSize,
                                                                1.0, frameSize, nullptr, false);
  cv::initUndistortRectifyMap(cameraMatrix, distCoeffs, cv::Mat(), newCameraMatrix, frameSize,
                              CV_16SC2, map1, map2);
}

void publishLensCorrection(const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs,
                           const cv::Mat& map1, const cv::Mat& map2, bool distEnable) {
  PassLock pass;
  calibration.CameraMatrix = cameraMatrix;
  calibration.DistCoeffs = distCoeffs;
  calibration.UndistortMap1 = map1;
  calibration.UndistortMap2 = map2;
  calibration.Dist_enable = distEnable;
}

}  // namespace velk::core
