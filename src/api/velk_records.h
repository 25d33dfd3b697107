// The three records the host reads and writes in place. Field order and widths are part of
// the host interface: every field keeps its natural alignment and nothing may be reordered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "api/velk_api.h"

// The current camera and its settings. No constructor: the instance starts with its
// documented values and Camera() resets a subset.
struct CamSeting {
  CameraType cameraType;
  bool opened;
  bool streaming;
  uint8_t reservedFlags[2];
  bool ReverseX;
  bool ReverseY;
  int32_t rotateCam;
  bool crossMark;
  bool USBAutofocus;
  bool USBAutoExposure;
  int32_t WidthFrame;
  int32_t HeightFrame;
  int32_t camerasTotal;
  int32_t cameraIndex;
  int32_t BalanceWhiteMode;
  double BalanceWhiteRed;
  double BalanceWhiteGreen;
  double BalanceWhiteBlue;
  int32_t missedFrames;
  int32_t TypeSmoth;
  int32_t camerasGigE;
  int32_t camerasUSB;
  int32_t camerasCXP;
  double Exposition;
  double Gain;
  double FrameRateCam;
  double FrameRateOut;
  int32_t TriggerSelector;
  bool TriggerMode;
  int32_t TriggerSource;
  int32_t TriggerActivation;
  double TriggerDelay;
  double reserved1;
  double reserved2;
  double USBfocusposition;
  double PosL;
  double PosH;
  double PosZ;
  double PosF;
  double PosA;
  double PosB;
  bool InvertFrame;
  bool AutoExposition;
  int32_t AutoExpositionTarget;
  int32_t OffsetX;
  int32_t OffsetY;
  int32_t BufferSize;
  bool CoaxMount;
};

static_assert(sizeof(CamSeting) == 240);
static_assert(offsetof(CamSeting, streaming) == 5);
static_assert(offsetof(CamSeting, rotateCam) == 12);
static_assert(offsetof(CamSeting, WidthFrame) == 20);
static_assert(offsetof(CamSeting, cameraIndex) == 32);
static_assert(offsetof(CamSeting, BalanceWhiteRed) == 40);
static_assert(offsetof(CamSeting, Exposition) == 88);
static_assert(offsetof(CamSeting, TriggerDelay) == 136);
static_assert(offsetof(CamSeting, PosB) == 208);
static_assert(offsetof(CamSeting, InvertFrame) == 216);
static_assert(offsetof(CamSeting, BufferSize) == 232);
static_assert(offsetof(CamSeting, CoaxMount) == 236);

// Lens calibration and the undistortion maps built from it.
struct CalibCam {
  bool Dist_enable = false;
  cv::Mat CameraMatrix = cv::Mat::eye(3, 3, CV_64F);
  cv::Mat DistCoeffs = cv::Mat::zeros(8, 1, CV_64F);
  int32_t N_Frame = 10;
  int32_t FramesTaken = 0;
  int32_t Nunber_X = 7;
  int32_t Nunber_Y = 7;
  cv::Mat UndistortMap1;  // present when it has data
  cv::Mat UndistortMap2;
  bool DetectBusy = false;
  bool PatternFound = false;
  bool CornersFound = false;
  bool TakePoints = false;
  bool CalibrationActive = false;  // a distortion dialog holds the camera
  bool RefineMarkers = true;
  bool CharucoMode = true;
  bool DrawCoverage = false;
  double Error = 0;
  double SquareLenght = 100;
  double Correlation_mm_px = 1;
  double FocusPx = 1632;
  double Focus_mm = 8;
  double PxsSize_mm = 0.0049;
};

static_assert(sizeof(cv::Mat) == 96, "the host's OpenCV build must match ours");
static_assert(offsetof(CalibCam, CameraMatrix) == 8);
static_assert(offsetof(CalibCam, N_Frame) == 200);
static_assert(offsetof(CalibCam, UndistortMap1) == 216);
static_assert(offsetof(CalibCam, DetectBusy) == 408);
static_assert(offsetof(CalibCam, CalibrationActive) == 412);
static_assert(offsetof(CalibCam, Error) == 416);
static_assert(offsetof(CalibCam, PxsSize_mm) == 456);
static_assert(sizeof(CalibCam) == 464);

constexpr int kPerspectiveGridMax = 34;

// Perspective correction: the live record and the wizard's working copy.
struct PerspectiveParam {
  bool Homograph_enable = false;
  cv::Mat Homograph;
  int32_t ActivePoint = 1;
  int32_t WizardStep = 1;
  cv::Point2d PointA, PointB, PointC, PointD;
  double visible_area_width_mm = -1;
  double visible_area_height_mm = -1;
  double square_width_mm = -1;
  double square_height_mm = -1;
  double oversize_width_mm = -1;
  double oversize_height_mm = -1;
  double spare1 = 0;
  double spare2 = 0;
  double LineA[kPerspectiveGridMax] = {};
  double LineB[kPerspectiveGridMax] = {};
  double LineC[kPerspectiveGridMax] = {};
  double LineSlope[kPerspectiveGridMax] = {};
  double LineOffset[kPerspectiveGridMax] = {};
  cv::Point2d ImageGrid[kPerspectiveGridMax][kPerspectiveGridMax];
  cv::Point2d TargetGrid[kPerspectiveGridMax][kPerspectiveGridMax];
  cv::Point2d SubdivGrid[kPerspectiveGridMax][kPerspectiveGridMax];
  int32_t GridSize = 5;
  double over_size_x = -1;
  double over_size_y = -1;
  cv::Mat PreviewHomograph;
  std::vector<cv::Point2f> ProjectedPoints;

  PerspectiveParam() = default;
  PerspectiveParam(const PerspectiveParam& other) { *this = other; }
  // Copies every field; the matrices get their own pixel data so that the wizard's copy
  // never edits the live homography behind the frame pass's back.
  PerspectiveParam& operator=(const PerspectiveParam& other);
};

static_assert(offsetof(PerspectiveParam, Homograph) == 8);
static_assert(offsetof(PerspectiveParam, ActivePoint) == 104);
static_assert(offsetof(PerspectiveParam, PointA) == 112);
static_assert(offsetof(PerspectiveParam, visible_area_width_mm) == 176);
static_assert(offsetof(PerspectiveParam, LineA) == 240);
static_assert(offsetof(PerspectiveParam, ImageGrid) == 240 + 5 * 34 * 8);
static_assert(offsetof(PerspectiveParam, GridSize) == 240 + 5 * 34 * 8 + 3 * 34 * 34 * 16);
static_assert(offsetof(PerspectiveParam, PreviewHomograph) == 240 + 5 * 34 * 8 + 3 * 34 * 34 * 16 + 24);

VELK_API CamSeting cameraSetting;
VELK_API CalibCam calibration;
VELK_API PerspectiveParam calibrationPerspective;
