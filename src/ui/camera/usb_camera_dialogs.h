// The USB camera settings dialogs, the live view and the focus plot, over the forms layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>

#include "platform/forms/forms.h"

namespace velk::ui::camera {

namespace forms = velk::platform::forms;

// "SettingDataCameraUSB": the current USB camera's properties, straight on the capture.
class SettingDataCameraUSB : public forms::Form {
 public:
  SettingDataCameraUSB();

  forms::TrackBar& trackBar2;  // exposure, -10..0
  forms::NumericUpDown& numericUpDown1;
  forms::CheckBox& checkBox2;  // automatic exposure
  forms::TrackBar& trackBar1;  // gain, 0..10
  forms::NumericUpDown& numericUpDown2;
  forms::GroupBox& groupBox1;  // focus settings
  forms::TrackBar& trackBar9;  // focus / 10, 0..100
  forms::NumericUpDown& numericUpDown8;
  forms::CheckBox& checkBox1;  // autofocus
  forms::ComboBox& comboBox1;  // resolution
  forms::Label& label4;        // "Direct Show": double click opens the driver's window
  forms::TrackBar& trackBar5;  // output frame rate, 1..50
  forms::NumericUpDown& numericUpDown5;
  forms::RadioButton& radioButton1;  // RGB
  forms::RadioButton& radioButton2;  // Mono
  forms::ComboBox& comboBox4;        // quality 10..1

  // False until the load has shown the camera's values: handlers leave the camera alone.
  bool loadTimeEnd = false;

 private:
  void load();
  void enableExposure(bool on);
  void enableFocus(bool on);
  void numericUpDown1_ValueChanged();
  void numericUpDown2_ValueChanged();
  void numericUpDown8_ValueChanged();
  void numericUpDown5_ValueChanged();
  void checkBox2_CheckedChanged();
  void checkBox1_CheckedChanged();
  void comboBox1_SelectedIndexChanged();
  void comboBox4_SelectedIndexChanged();
};

// "FastSettingDataCameraUSB": the scanner device's one exposure slider (modal).
class FastSettingDataCameraUSB : public forms::Form {
 public:
  FastSettingDataCameraUSB();

  forms::Label& label1;        // "Темнее"
  forms::Label& label2;        // "Светлее"
  forms::TrackBar& trackBar2;  // exposure, -8..-4
  bool loadTimeEnd = false;
};

// The frame the live views show, 8-bit BGRA. Each view's picture box holds its own
// reference, so a tick that replaces it never frees pixels another view shows.
extern cv::Mat ImageForShowStream;
// A live view is open (the last one opened or closed says), and its window's native id.
extern std::atomic<bool> IsStreamShowOpen;
extern std::atomic<int32_t> ShowStreamHandle;

// The live view's timer interval for an output rate: 1000 / rate truncated, 33 for a rate
// that is not above 0 or not finite, never below 1.
int liveViewInterval(double frameRateOut);

// "Dorvan::CameraApi_ShowStream": the corrected frames at the output rate.
class CameraApi_ShowStream : public forms::Form {
 public:
  CameraApi_ShowStream();

  forms::PictureBox& pictureBox1;
  forms::Timer& CamShowTick;

  // One tick: a new frame from the pipeline when streaming, shown when there is one.
  void tick();

 private:
  void load();
  void closing();
};

// Sharpness histories of the focus plot, oldest first.
constexpr int kFocusPoints = 560;
extern float FocusValueAll_Points[kFocusPoints];
extern float FocusValueCenter_Points[kFocusPoints];

// "Dorvan::CameraAPI_FocusAuto": the history of both sharpness measures, ten times a second.
class CameraAPI_FocusAuto : public forms::Form {
 public:
  CameraAPI_FocusAuto();

  forms::PictureBox& FocusShow;
  forms::Label& label2;  // Laplacian
  forms::Label& label1;  // Fourier
  forms::Button& button1;
  forms::Timer& FocusTick;

  // Pixels per unit of the Fourier and the Laplacian curve; they only ever shrink.
  float MaxFocus = 3706.0f;
  float MaxFocusC = 3706.0f;
  bool formLoaded = false;
  // The plot on show (BGRA).
  cv::Mat pImageShow;

  // One plot step with the two measures (the tick passes FocusShowV3's).
  void plot(float fourier, float laplacian);

 private:
  void load();
  void tick();
  void reset();
  void show(const cv::Mat& bgr);
};

// Registers the four dialogs with the Qt service.
void registerUsbCameraDialogs();

}  // namespace velk::ui::camera
