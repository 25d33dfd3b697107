// The perspective homography: the ideal square, the fit, the millimetre scale, and the live
// perspective record.
#include <cfloat>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/perspective_grid.h"

namespace {

// Corners of the centred ideal square: [0][0], [n][0], [0][n], [n][n]. In landscape the
// bottom corners sit one pixel left on row h - 1 - oy.
void idealCorners(velk::calibration::PerspectiveGrid& g, int n, int w, int h, double ox,
                  double oy) {
  // An image 480 wide and 640 high with no oversize gives d = 80 and a square from (0, 80) to
  // (480, 560).
  if (w < h) {
    const int d = (h - w) / 2;
    g[0][0] = {ox, d + oy};
    g[n][0] = {w - ox, d + oy};
    g[0][n] = {ox, d + w - oy};
    g[n][n] = {w - ox, d + w - oy};
  } else {
    // A 640 x 480 image with no oversize gives d = 80 and the corners (80, 0), (560, 0), (79,
    // 479), (559, 479).
    const int d = (w - h) / 2;
    g[0][0] = {d + ox, oy};
    g[n][0] = {d + h - ox, oy};
    g[0][n] = {d - 1 + ox, h - 1 - oy};
    g[n][n] = {d + h - 1 - ox, h - 1 - oy};
  }
}

// The quiet flag makes checkRange answer false instead of throwing; NaN and infinities fall
// outside the range.
bool allFinite(const cv::Mat& m) { return cv::checkRange(m, true, nullptr, -DBL_MAX, DBL_MAX); }

}  // namespace

void Homograph(bool enableHomo, int32_t widthCalib, int32_t heightCalib) {
  using namespace velk::calibration;
  PerspectiveParam& p = TempParam;
  // The size check comes before any write: N indexes the fixed-size grids, so a refused call
  // leaves TempParam as it was.
  if (!validGridSize(p.GridSize) || widthCalib <= 0 || heightCalib <= 0) {
    std::printf("Homograph: grid size %d or image size %d x %d refused\n", p.GridSize, widthCalib,
                heightCalib);
    return;
  }
  const int N = p.GridSize, n = N - 1;
  const int w = widthCalib, h = heightCalib;
  const double ox = p.over_size_x, oy = p.over_size_y;
  idealCorners(p.TargetGrid, n, w, h, ox, oy);
  interpolateGrid(p.TargetGrid, n);

  // Both lists use the same row-major index N * i + j, which is what pairs a picked image point
  // with its ideal one.
  std::vector<cv::Point2d> source(N * N), target(N * N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      source[N * i + j] = p.ImageGrid[i][j];
      target[N * i + j] = p.TargetGrid[i][j];
    }
  // Method 0 is a least-squares fit over all the points, so the outlier threshold, iteration count
  // and confidence have no influence.
  cv::Mat fit = cv::findHomography(source, target, 0, 3.0, cv::noArray(), 2000, 0.995);
  // A fit with a non-finite element would blank every frame: stored as no warp.
  if (!fit.empty() && !allFinite(fit)) fit = cv::Mat();
  // A preview fit leaves both the stored homography and its enable flag alone.
  if (enableHomo) {
    p.Homograph_enable = true;
    p.Homograph = fit;
  } else {
    p.PreviewHomograph = fit;
  }

  // The side is counted between pixel centres: 640 x 480 with no oversize gives 479.
  const double side = w < h ? w - 2 * ox - 1 : h - 2 * oy - 1;
  if (side <= 0) {
    // Millimetre conversions divide by the scale: keep the last one.
    std::printf("Homograph: square side %g px leaves the scale unchanged\n", side);
    return;
  }
  // The lock covers just the store of the scale, so a pass is not held up by the fit above.
  velk::core::PassLock pass;
  ::calibration.Correlation_mm_px = ::calibration.SquareLenght / side;
}

void ResetHomo() {
  const float W = float(cameraSetting.WidthFrame), H = float(cameraSetting.HeightFrame);
  const cv::Point2f corners[4] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
  // Mapping the four frame corners onto themselves gives the identity warp. Each field then gets
  // its own clone, because copying a cv::Mat shares its data.
  const cv::Mat identity = cv::getPerspectiveTransform(corners, corners);
  TempParam.Homograph = identity.clone();
  TempParam.PreviewHomograph = identity.clone();
  velk::core::PassLock pass;
  calibrationPerspective.Homograph_enable = false;
}

VELK_API double HomoSize(bool X) {
  return velk::core::guarded(-1.0, [&] {
    velk::core::PassLock pass;
    return X ? calibrationPerspective.visible_area_width_mm
             : calibrationPerspective.visible_area_height_mm;
  });
}

namespace velk::calibration {

// The record is replaced as a whole under the lock, so a reader that holds the lock sees the old
// or the new one and no mixture.
void applyPerspective(const PerspectiveParam& param) {
  velk::core::PassLock pass;
  calibrationPerspective = param;
}

LensCorrection lensCorrection() {
  // One lock spans all five reads, which keeps the matrix, the coefficients and the maps from the
  // same state of the model.
  velk::core::PassLock pass;
  LensCorrection c;
  c.enabled = ::calibration.Dist_enable;
  c.cameraMatrix = ::calibration.CameraMatrix;
  c.distCoeffs = ::calibration.DistCoeffs;
  c.map1 = ::calibration.UndistortMap1;
  c.map2 = ::calibration.UndistortMap2;
  return c;
}

}  // namespace velk::calibration
