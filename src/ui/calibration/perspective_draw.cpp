// What the perspective wizard draws on each page, and its "TempData.yml".
#include <cstdio>
#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration.h"
#include "core/core.h"
#include "ui/calibration/bgra.h"
#include "ui/calibration/perspective_set.h"

namespace velk::ui::calibration {

namespace {

// Redraws the wizard's picture and keeps a small record of the applied perspective. draw() first
// lets drawPicture() rebuild ImageHomo from Perspective, plain on pages 1 and 2 and warped on page
// 3, then gives it to the view and lets drawMarks() paint lines into the same pixels. Since the
// marks go into ImageHomo, Perspective stays unmarked for the next redraw. writeTempData() stands
// apart: it compares the live corners with those in the previous file and writes both values and
// differences.
const cv::Scalar kGreen(0, 255, 0, 255);
const cv::Scalar kRed(0, 0, 255, 255);
const cv::Scalar kBlue(255, 0, 0, 255);
// Thick enough to stay visible while the picture is shown smaller than the frame.
constexpr int kLine = 2;

// cvRound takes halves to the even neighbour, so 10.5 is drawn at 10 and 11.5 at 12: a half-pixel
// move of a corner may not shift its mark.
cv::Point at(const cv::Point2d& p) { return {cvRound(p.x), cvRound(p.y)}; }

void cross(cv::Mat& image, const cv::Point2d& p, const cv::Scalar& colour) {
  cv::line(image, at(p) - cv::Point(5, 0), at(p) + cv::Point(5, 0), colour, kLine);
  cv::line(image, at(p) - cv::Point(0, 5), at(p) + cv::Point(0, 5), colour, kLine);
}

// Joins each node to its next neighbour along both indices, so n = 3 gives 12 segments. n must not
// exceed kPerspectiveGridMax.
void gridLines(cv::Mat& image, const cv::Point2d (&g)[kPerspectiveGridMax][kPerspectiveGridMax],
               int n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i + 1 < n) cv::line(image, at(g[i][j]), at(g[i + 1][j]), kRed, kLine);
      if (j + 1 < n) cv::line(image, at(g[i][j]), at(g[i][j + 1]), kRed, kLine);
    }
}

}  // namespace

void CameraAPI_PerspectiveSet::drawPicture() {
  try {
    if (TempParam.WizardStep == 3) {
      Calc_Point();
      // The preview's fit must not leave the searches a scale for corners not applied: the
      // scale is put back before a frame pass can see it.
      {
        velk::core::PassLock pass;
        const double scale = ::calibration.Correlation_mm_px;
        Homograph(false, ImageHomo.cols, ImageHomo.rows);
        ::calibration.Correlation_mm_px = scale;
      }
      cv::Mat warped;
      // The result keeps the size of Perspective; places that map outside the source are filled
      // with 255 in the first three channels.
      cv::warpPerspective(Perspective, warped, TempParam.PreviewHomograph, Perspective.size(),
                          cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
      ImageHomo = toBgra(warped);
    } else {
      ImageHomo = toBgra(Perspective);
    }
  } catch (...) {
    // ImageHomo is assigned last, so after a failure it still holds the earlier picture and draw()
    // goes on with that.
    std::printf("ImageHomo error 1\n");
  }
}

void CameraAPI_PerspectiveSet::drawMarks() {
  cv::Mat& image = ImageHomo;
  // Has its own catch, so a failed cross-hair does not stop the marks of the page.
  if (cameraSetting.crossMark) {
    try {
      cv::line(image, {image.cols / 2, 0}, {image.cols / 2, image.rows}, kGreen, kLine);
      cv::line(image, {0, image.rows / 2}, {image.cols, image.rows / 2}, kGreen, kLine);
    } catch (...) {
      std::printf("Krest Center\n");
    }
  }
  const int n = TempParam.GridSize;
  // The active corner is drawn again in red after the green ones, so its colour wins. The circle
  // appears while the timer is shrinking PointDrawRadius and is gone at 3 or less.
  auto corners = [&] {
    for (int c = 1; c <= 4; ++c) cross(image, wizardCorner(c), kGreen);
    const cv::Point2d& active = wizardCorner(TempParam.ActivePoint);
    cross(image, active, kRed);
    if (PointDrawRadius > 3)
      cv::circle(image, at(active), static_cast<int>(PointDrawRadius), kRed, kLine);
  };
  switch (TempParam.WizardStep) {
    case 1:
      corners();
      break;
    case 2:
      // Recomputed on every redraw so that the grid follows a corner just moved; the corners are
      // drawn afterwards to lie on top of it.
      Calc_Point();
      gridLines(image, TempParam.ImageGrid, n);
      corners();
      break;
    case 3:
      gridLines(image, TempParam.TargetGrid, n);
      if (numericUpDown1.value() > 0) {
        // The square is centred along the longer side: a 1920 x 1080 picture gives side 1079 and
        // origin (420, 0).
        const int side = std::min(image.cols, image.rows) - 1;
        const cv::Point origin = image.cols >= image.rows
                                     ? cv::Point((image.cols - image.rows) / 2, 0)
                                     : cv::Point(0, (image.rows - image.cols) / 2);
        cv::rectangle(image, cv::Rect(origin, cv::Size(side, side)), kBlue, kLine);
      }
      break;
    default:
      break;
  }
}

void CameraAPI_PerspectiveSet::draw() {
  // Handlers may call this before loading is done or after closing; both are ignored here.
  if (!PFormReady) return;
  drawPicture();
  try {
    if (ImageHomo.empty()) return;
    // The box shows ImageHomo's own pixels: hand it the new matrix before drawing on it.
    view.setImage(ImageHomo);
    drawMarks();
    view.picture.refresh();
  } catch (...) {
    std::printf("ImageHomo error 2\n");
  }
}

// The order matters: the old corners are read before the file is opened for writing, which
// discards its contents. The path is relative, so the file lies in the current working directory.
void writeTempData() {
  const char* file = "TempData.yml";
  // Zeros stand for a missing file or key, which makes the difference equal to the new value
  // itself.
  double previous[8] = {};
  const char* keys[8] = {"Ax", "Ay", "Bx", "By", "Cx", "Cy", "Dx", "Dy"};
  try {
    cv::FileStorage old;
    if (std::filesystem::exists(file)) old.open(file, cv::FileStorage::READ);
    if (old.isOpened())
      for (int k = 0; k < 8; ++k) {
        cv::FileNode node = old[keys[k]];
        // A number without a decimal point parses as an integer, so both kinds are accepted; other
        // node types leave 0.
        if (!node.empty() && node.isReal())
          previous[k] = static_cast<double>(node);
        else if (!node.empty() && node.isInt())
          previous[k] = static_cast<int>(node);
      }
  } catch (...) {
    // A malformed file counts as none.
    for (double& v : previous) v = 0;
    std::printf("TempData.yml unreadable, taken as absent\n");
  }
  PerspectiveParam live;
  {
    // Held just for the copy, so the corners and the homography belong together and the file is
    // written without holding up a frame pass.
    velk::core::PassLock pass;
    live.Homograph = calibrationPerspective.Homograph;
    live.PointA = calibrationPerspective.PointA;
    live.PointB = calibrationPerspective.PointB;
    live.PointC = calibrationPerspective.PointC;
    live.PointD = calibrationPerspective.PointD;
  }
  const velk::calibration::LensCorrection lens = velk::calibration::lensCorrection();
  const double now[8] = {live.PointA.x, live.PointA.y, live.PointB.x, live.PointB.y,
                         live.PointC.x, live.PointC.y, live.PointD.x, live.PointD.y};
  try {
    cv::FileStorage out(file, cv::FileStorage::WRITE);
    if (!out.isOpened()) return;
    out << "Homograph" << live.Homograph;
    for (int k = 0; k < 8; ++k) out << keys[k] << now[k];
    // For example, Ax of 45 in the old file and 50 now gives dAx = 5.
    for (int k = 0; k < 8; ++k) out << (std::string("d") + keys[k]) << now[k] - previous[k];
    out << "CameraMatrix" << lens.cameraMatrix;
    out << "DistCoeffs" << lens.distCoeffs;
  } catch (...) {
    // Not writable: skipped, as a file that cannot be opened.
  }
}

}  // namespace velk::ui::calibration
