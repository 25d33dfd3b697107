// The lens model fitted to board views: calibration, reprojection error and board positions.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <opencv2/calib3d.hpp>

#include "calibration/calibration.h"

namespace {

// Each of the four combinations starts from the caller's guess, so the camera matrix must be
// filled before the fit. A GigE camera without Manual_Dist_set keeps both focal length and
// principal point at that guess, which leaves distortion and board poses to be fitted. The other
// three free the focal length and use the rational model with its extra terms k4..k6.
int calibrationFlags() {
  const bool gige = cameraSetting.cameraType == CameraType::GigE;
  if (Manual_Dist_set)
    return gige ? cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_PRINCIPAL_POINT |
                      cv::CALIB_RATIONAL_MODEL
                : cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_RATIONAL_MODEL;
  return gige ? cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_PRINCIPAL_POINT |
                    cv::CALIB_FIX_FOCAL_LENGTH
              : cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_RATIONAL_MODEL;
}

// NaN and infinities give false here without an exception, so the caller can reject the fit in the
// ordinary way.
bool allFinite(const cv::Mat& m) { return cv::checkRange(m, true, nullptr, -DBL_MAX, DBL_MAX); }

}  // namespace

namespace velk::calibration {

cv::Mat initialCameraMatrix(cv::Size imageSize) {
  // The guess starts at the lens focal length in pixels of these views: from 1 px the fit
  // would never move.
  cv::Mat cameraMatrix = cv::Mat::eye(3, 3, CV_64F);
  // The divisor is the width in millimetres that one pixel of the view covers, which allows for
  // views smaller than the frame. With an 8 mm lens, 0.005 mm pixels, a 2000 px frame and 1000 px
  // views it is 0.01 mm, so the focal length becomes 800 px.
  cameraMatrix.at<double>(0, 0) =
      ::calibration.Focus_mm /
      (cameraSetting.WidthFrame * ::calibration.PxsSize_mm / imageSize.width);
  cameraMatrix.at<double>(1, 1) =
      ::calibration.Focus_mm /
      (cameraSetting.HeightFrame * ::calibration.PxsSize_mm / imageSize.height);
  // Integer division drops the half pixel of an odd size: 1001 gives 500.
  cameraMatrix.at<double>(0, 2) = imageSize.width / 2;
  cameraMatrix.at<double>(1, 2) = imageSize.height / 2;
  return cameraMatrix;
}

// Both parts change under one lock, so a pass cannot combine a new matrix with old coefficients.
void publishLensModel(const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs) {
  velk::core::PassLock pass;
  ::calibration.CameraMatrix = cameraMatrix;
  ::calibration.DistCoeffs = distCoeffs;
}

}  // namespace velk::calibration

void calcBoardCornerPositions(std::vector<cv::Point3f>& corners) {
  corners.clear();
  // The row becomes x and the column y, in units of one square, so fitted translations come out in
  // squares as well. The column runs fastest: with three columns, entry 4 is (1, 1). Detected
  // corners must arrive in this same order, since the fit pairs them by index.
  for (int r = 0; r < calibration.Nunber_Y; ++r)
    for (int c = 0; c < calibration.Nunber_X; ++c) corners.emplace_back(float(r), float(c), 0.f);
}

double computeReprojectionErrors(const std::vector<std::vector<cv::Point3f>>& objectPoints,
                                 const std::vector<std::vector<cv::Point2f>>& imagePoints,
                                 const std::vector<cv::Mat>& rvecs,
                                 const std::vector<cv::Mat>& tvecs, const cv::Mat& cameraMatrix,
                                 const cv::Mat& distCoeffs, std::vector<float>& perViewErrors,
                                 bool /*fisheye*/) {
  // This buffer is reused for each view, so after the loop it holds the last one.
  std::vector<cv::Point2f> projected;
  double totalErr = 0;
  size_t totalPoints = 0;
  perViewErrors.resize(objectPoints.size());
  for (size_t i = 0; i < objectPoints.size(); ++i) {
    cv::projectPoints(objectPoints[i], rvecs[i], tvecs[i], cameraMatrix, distCoeffs, projected);
    // The norm is the root of the summed squared distances, hence the squaring below. Four points
    // each 0.5 px off give err = 1 and a view error of sqrt(1 / 4) = 0.5.
    const double err = cv::norm(imagePoints[i], projected, cv::NORM_L2);
    const size_t n = objectPoints[i].size();
    perViewErrors[i] = float(std::sqrt(err * err / n));
    totalErr += err * err;
    totalPoints += n;
  }
  {
    // The manual-grid dialog draws the last view's projection.
    velk::core::PassLock pass;
    calibrationPerspective.ProjectedPoints = projected;
  }
  // The total is weighted by points, so it is not the plain mean of the view errors.
  return std::sqrt(totalErr / totalPoints);
}

bool runCalibration(cv::Size& imageSize, cv::Mat& cameraMatrix, cv::Mat& distCoeffs,
                    std::vector<std::vector<cv::Point2f>> imagePoints, std::vector<cv::Mat>& rvecs,
                    std::vector<cv::Mat>& tvecs, std::vector<float>& reprojErrs,
                    double& totalAvgErr) {
  cameraMatrix = velk::calibration::initialCameraMatrix(imageSize);
  distCoeffs = cv::Mat::zeros(8, 1, CV_64F);

  // One board serves all the views: it is built once and copied by the resize, because
  // calibrateCamera needs an object point list for each image point list.
  std::vector<std::vector<cv::Point3f>> objectPoints(1);
  calcBoardCornerPositions(objectPoints[0]);
  objectPoints.resize(imagePoints.size(), objectPoints[0]);

  // The camera matrix and coefficients are refined in place. The fit ends after 30 iterations or
  // once the change drops below DBL_EPSILON, whichever comes first.
  const double rms = cv::calibrateCamera(
      objectPoints, imagePoints, imageSize, cameraMatrix, distCoeffs, rvecs, tvecs,
      calibrationFlags(),
      cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, DBL_EPSILON));
  // This value is provisional: the error computed below from the shortened coefficients replaces
  // it, so the figure describes the model that is kept.
  velk::calibration::shared(calibration.Error).store(rms);
  // The rational model comes back with the thin-prism and tilt terms as zeros: the record
  // keeps k1..k6.
  if (distCoeffs.total() > 8)
    distCoeffs = distCoeffs.reshape(1, int(distCoeffs.total())).rowRange(0, 8).clone();

  // The error is still computed for a rejected fit, so the caller has a number to report.
  bool ok = allFinite(cameraMatrix) && allFinite(distCoeffs);
  totalAvgErr = computeReprojectionErrors(objectPoints, imagePoints, rvecs, tvecs, cameraMatrix,
                                          distCoeffs, reprojErrs, false);
  velk::calibration::shared(calibration.Error).store(totalAvgErr);
  ok = ok && lensErrorAcceptable(totalAvgErr);
  // A refused fit also discards the collected views; a good one keeps them.
  if (!ok) velk::calibration::clearChessViews();
  return ok;
}

bool lensErrorAcceptable(double errorPx) {
  // The limit itself passes. A NaN error fails this comparison and is refused.
  if (errorPx <= kMaxLensCalibrationErrorPx) return true;
  std::printf("Calibration refused: reprojection error %g px is above %g px\n", errorPx,
              kMaxLensCalibrationErrorPx);
  return false;
}

// Nothing is stored here: the model goes back through the two references, and the poses and view
// errors are dropped on return.
bool RunAndSave(cv::Size imageSize, cv::Mat& cameraMatrix, cv::Mat& distCoeffs,
                std::vector<std::vector<cv::Point2f>> imagePoints) {
  std::vector<cv::Mat> rvecs, tvecs;
  std::vector<float> reprojErrs;
  double totalAvgErr = 0;
  const bool ok = runCalibration(imageSize, cameraMatrix, distCoeffs, std::move(imagePoints), rvecs,
                                 tvecs, reprojErrs, totalAvgErr);
  std::printf("%s. avg re projection error = %g\n",
              ok ? "Calibration succeeded" : "Calibration failed", totalAvgErr);
  return ok;
}
