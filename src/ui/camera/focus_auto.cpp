// The focus plot: the history of the Fourier and the Laplacian sharpness of the current frame,
// drawn ten times a second so that a lens can be turned to its sharpest position.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "api/velk_search.h"
#include "platform/sync.h"
#include "search/search.h"
#include "ui/camera/usb_camera_dialogs.h"

namespace velk::ui::camera {

float FocusValueAll_Points[kFocusPoints];
float FocusValueCenter_Points[kFocusPoints];

namespace {

constexpr int kTop = 12;
constexpr int kBase = 388;
constexpr float kHeight = 376.0f;  // from the base line up to the top line

// The plot's own texts are Russian in every language.
constexpr int32_t kRussian = 25;

cv::Mat whitePlot() { return cv::Mat(400, kFocusPoints, CV_8UC3, cv::Scalar::all(255)); }

void zeroHistories() {
  std::fill(std::begin(FocusValueAll_Points), std::end(FocusValueAll_Points), 0.0f);
  std::fill(std::begin(FocusValueCenter_Points), std::end(FocusValueCenter_Points), 0.0f);
}

void drawFrameLines(cv::Mat& plot) {
  cv::line(plot, {0, kTop}, {kFocusPoints, kTop}, cv::Scalar(0, 0, 0), 1, cv::LINE_4);
  cv::line(plot, {0, kBase}, {kFocusPoints, kBase}, cv::Scalar(0, 0, 0), 1, cv::LINE_8);
}

// Adds a measure to its history and draws the history. A measure at or below 0, or not
// finite (a failed measure answers -1), counts as 0.01: the scale stays positive.
void addCurve(cv::Mat& plot, float value, float& scale, float* points, const cv::Scalar& colour) {
  float v = std::isfinite(value) && value > 0 ? value : 0.01f;
  scale = std::min(scale, kHeight / v);
  std::memmove(points, points + 1, (kFocusPoints - 1) * sizeof(float));
  points[kFocusPoints - 1] = v;
  // Rounding may put the newest value a hair above the top line; it stays on the plot.
  auto row = [&](int i) {
    return std::clamp(static_cast<int>(kBase - points[i] * scale), kTop, kBase);
  };
  for (int i = 0; i + 1 < kFocusPoints; ++i)
    cv::line(plot, {i, row(i)}, {i + 1, row(i + 1)}, colour, 1, cv::LINE_8);
}

}  // namespace

CameraAPI_FocusAuto::CameraAPI_FocusAuto()
    : Form("CameraAPI_FocusAuto",
           {"Фокус по резкости изображения", "Фокус по резкости изображения"}, kRussian,
           {0, 0, 587, 477}),
      FocusShow(add<forms::PictureBox>("FocusShow", forms::Rect{12, 12, kFocusPoints, 400})),
      label2(add<forms::Label>("label2", forms::Text{"-----   Laplacian", "-----   Laplacian"},
                               forms::Rect{12, 438, 120, 20})),
      label1(add<forms::Label>("label1", forms::Text{"-----   Fourier", "-----   Fourier"},
                               forms::Rect{138, 438, 120, 20})),
      button1(add<forms::Button>("button1", forms::Text{"Сбросить", "Сбросить"},
                                 forms::Rect{453, 430, 119, 29})),
      FocusTick(addTimer("FocusTick")) {
  setFixedDialog();
  Load = [this] { load(); };
  FocusTick.Tick = [this] { tick(); };
  button1.Click = [this] { reset(); };
  // Held down, the plot stands still to be read.
  MouseDown = [this](const forms::MouseEventArgs&) { FocusTick.stop(); };
  MouseUp = [this](const forms::MouseEventArgs&) { FocusTick.start(); };
  FormClosed = [this] {
    FocusTick.stop();
    FocusShow.setImage(cv::Mat());
    pImageShow.release();
  };
}

void CameraAPI_FocusAuto::load() {
  zeroHistories();
  FocusTick.start();
  formLoaded = true;
}

void CameraAPI_FocusAuto::tick() {
  if (!formLoaded) return;
  try {
    FocusShowV3();
    plot(FocusValueAll, FocusValueCenter);
  } catch (...) {
    std::printf("ManualFocus error er2034\n");
  }
}

void CameraAPI_FocusAuto::plot(float fourier, float laplacian) {
  cv::Mat image = whitePlot();
  addCurve(image, fourier, MaxFocus, FocusValueAll_Points, cv::Scalar(0, 0, 255));
  addCurve(image, laplacian, MaxFocusC, FocusValueCenter_Points, cv::Scalar(0, 255, 0));
  drawFrameLines(image);
  show(image);
}

void CameraAPI_FocusAuto::reset() {
  if (!formLoaded) return;
  FocusTick.stop();
  platform::sleepMs(500);
  cv::Mat image = whitePlot();
  zeroHistories();
  drawFrameLines(image);
  show(image);
  FocusTick.start();
}

void CameraAPI_FocusAuto::show(const cv::Mat& bgr) {
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  // The box takes the new plot before the old one is let go.
  FocusShow.setImage(bgra);
  pImageShow = bgra;
}

}  // namespace velk::ui::camera
