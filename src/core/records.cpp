// The exported records and the perspective wizard's working copy.
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/core.h"

// Filled by a lambda run once at load. The empty braces zero the fields not listed, so a new field
// starts at 0 unless it is set here.
CamSeting cameraSetting = [] {
  CamSeting s{};
  s.cameraType = CameraType::USB;
  s.USBAutoExposure = true;
  s.WidthFrame = 1280;
  s.HeightFrame = 1024;
  s.BalanceWhiteRed = 1.0;
  s.BalanceWhiteGreen = 1.0;
  s.BalanceWhiteBlue = 1.0;
  s.TypeSmoth = 1;
  s.Exposition = 20000;
  s.Gain = 1.0;
  s.FrameRateCam = 30;
  s.FrameRateOut = 30;
  s.reserved1 = 1.0;
  s.reserved2 = 1.0 / 2400;
  s.USBfocusposition = 100;
  s.AutoExpositionTarget = 50;
  s.BufferSize = 4;
  return s;
}();

CalibCam calibration;
PerspectiveParam calibrationPerspective;
PerspectiveParam TempParam;

SearchParam searchSetting;
SearchCoinSettings CoinSettings;
SearchContourSetting contourSetting;
// A 180 x 250 mm rectangle until the host sends its own.
std::vector<cv::Point2f> ContourTemplate{{0, 0}, {0, 250}, {180, 250}, {180, 0}, {0, 0}};
// Must stay below ContourTemplate: initialisation in a file runs top to bottom, and an earlier
// line would measure an unbuilt vector. The start rectangle gives 2 * (180 + 250) = 860; its
// repeated first point adds no length.
double TemplateContourSize = templateContourPerimeter(ContourTemplate);

// The outline is measured as closed, so the last point need not repeat the first. An empty contour
// gives 10.0 rather than 0.
double templateContourPerimeter(const std::vector<cv::Point2f>& contour) {
  return contour.empty() ? 10.0 : std::abs(cv::arcLength(contour, true));
}

// Written out because the default copy of a cv::Mat shares its pixels. Cloning both matrices lets
// a working copy be edited without changing its source. A field added to the record must be added
// here too, or assignment drops it.
PerspectiveParam& PerspectiveParam::operator=(const PerspectiveParam& other) {
  if (this == &other) return *this;
  Homograph_enable = other.Homograph_enable;
  Homograph = other.Homograph.clone();
  ActivePoint = other.ActivePoint;
  WizardStep = other.WizardStep;
  PointA = other.PointA;
  PointB = other.PointB;
  PointC = other.PointC;
  PointD = other.PointD;
  visible_area_width_mm = other.visible_area_width_mm;
  visible_area_height_mm = other.visible_area_height_mm;
  square_width_mm = other.square_width_mm;
  square_height_mm = other.square_height_mm;
  oversize_width_mm = other.oversize_width_mm;
  oversize_height_mm = other.oversize_height_mm;
  spare1 = other.spare1;
  spare2 = other.spare2;
  for (int i = 0; i < kPerspectiveGridMax; ++i) {
    LineA[i] = other.LineA[i];
    LineB[i] = other.LineB[i];
    LineC[i] = other.LineC[i];
    LineSlope[i] = other.LineSlope[i];
    LineOffset[i] = other.LineOffset[i];
  }
  for (int i = 0; i < kPerspectiveGridMax; ++i)
    for (int j = 0; j < kPerspectiveGridMax; ++j) {
      ImageGrid[i][j] = other.ImageGrid[i][j];
      TargetGrid[i][j] = other.TargetGrid[i][j];
      SubdivGrid[i][j] = other.SubdivGrid[i][j];
    }
  GridSize = other.GridSize;
  over_size_x = other.over_size_x;
  over_size_y = other.over_size_y;
  PreviewHomograph = other.PreviewHomograph.clone();
  ProjectedPoints = other.ProjectedPoints;
  return *this;
}
