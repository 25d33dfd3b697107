// The USB camera settings dialog and the scanner device's exposure slider: every value goes
// to the capture at once, each call under the pass lock; the settings file is written when
// the dialog closes.
#include <climits>
#include <cmath>
#include <cstdio>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "api/velk_frame.h"
#include "camera/camera.h"
#include "ui/camera/usb_camera_dialogs.h"

namespace velk::ui::camera {

namespace {

// Truncated towards zero; `fallback` for what no int holds.
int truncated(double v, int fallback) {
  // The limits themselves also give the fallback, because casting a double that no int can hold is
  // undefined behaviour. The cast drops the fraction, so -3.7 becomes -3 and 29.97 becomes 29.
  if (!std::isfinite(v) || v <= INT_MIN || v >= INT_MAX) return fallback;
  return static_cast<int>(v);
}

// Halves go away from zero: 2.5 becomes 3 and -3.5 becomes -4. The value handlers use this to
// place a whole-number slider beside a box with decimals.
int rounded(double v) { return static_cast<int>(std::lround(v)); }

bool directShow() { return velk::platform::usb::isDirectShow(USBCameraAPI); }

template <class Fn>
void silently(Fn&& fn) {
  // Swallows whatever fn throws, so a failing step in load() loses only its own remaining lines
  // and the steps after it still run.
  try {
    fn();
  } catch (...) {
  }
}

}  // namespace

SettingDataCameraUSB::SettingDataCameraUSB()
    : Form("SettingDataCameraUSB", {"Настройки", "Settings"}, LocalID.load(), {0, 0, 430, 520}),
      trackBar2(add<forms::TrackBar>("trackBar2", forms::Rect{12, 32, 300, 40})),
      numericUpDown1(add<forms::NumericUpDown>("numericUpDown1", forms::Rect{320, 38, 90, 24})),
      checkBox2(add<forms::CheckBox>("checkBox2", forms::Text{"Авто экспозиция", "Auto exposure"},
                                     forms::Rect{12, 76, 220, 24})),
      trackBar1(add<forms::TrackBar>("trackBar1", forms::Rect{12, 130, 300, 40})),
      numericUpDown2(add<forms::NumericUpDown>("numericUpDown2", forms::Rect{320, 136, 90, 24})),
      groupBox1(add<forms::GroupBox>("groupBox1", forms::Text{"Настройки фокуса", "Focus settings"},
                                     forms::Rect{6, 176, 418, 112})),
      trackBar9(add<forms::TrackBar>("trackBar9", forms::Rect{6, 40, 300, 40})),
      numericUpDown8(add<forms::NumericUpDown>("numericUpDown8", forms::Rect{314, 46, 90, 24})),
      checkBox1(add<forms::CheckBox>("checkBox1", forms::Text{"Авто фокус", "Auto focus"},
                                     forms::Rect{8, 82, 220, 24})),
      comboBox1(add<forms::ComboBox>("comboBox1", forms::Rect{12, 318, 200, 26})),
      label4(add<forms::Label>("label4", forms::Text{"Direct Show", "Direct Show"},
                               forms::Rect{230, 322, 120, 20})),
      trackBar5(add<forms::TrackBar>("trackBar5", forms::Rect{12, 376, 300, 40})),
      numericUpDown5(add<forms::NumericUpDown>("numericUpDown5", forms::Rect{320, 382, 90, 24})),
      radioButton1(add<forms::RadioButton>("radioButton1", forms::Text{"RGB", "RGB"},
                                           forms::Rect{12, 424, 80, 24})),
      radioButton2(add<forms::RadioButton>("radioButton2", forms::Text{"Mono", "Mono"},
                                           forms::Rect{100, 424, 80, 24})),
      comboBox4(add<forms::ComboBox>("comboBox4", forms::Rect{12, 478, 200, 26})) {
  add<forms::Label>("label1", forms::Text{"Экспозиция", "Exposure"}, forms::Rect{12, 10, 300, 20});
  add<forms::Label>("label2", forms::Text{"Усиление", "Gain"}, forms::Rect{12, 108, 300, 20});
  forms::Label& focusCaption =
      add<forms::Label>("label3", forms::Text{"Фокус", "Focus"}, forms::Rect{8, 20, 200, 20});
  add<forms::Label>("label5", forms::Text{"Разрешение камеры", "Camera resolution"},
                    forms::Rect{12, 296, 300, 20});
  add<forms::Label>("label6", forms::Text{"Макс. частота кадров вывода", "Max. output frame rate"},
                    forms::Rect{12, 354, 300, 20});
  add<forms::Label>("label7", forms::Text{"Качество изображения", "Image quality"},
                    forms::Rect{12, 456, 300, 20});
  groupBox1.adopt(focusCaption);
  groupBox1.adopt(trackBar9);
  groupBox1.adopt(numericUpDown8);
  groupBox1.adopt(checkBox1);

  // Slider and box of a pair get the same whole-number limits, so a box value rounded for its
  // slider stays within the slider's range.
  trackBar2.setMinimum(-10);
  trackBar2.setMaximum(0);
  numericUpDown1.setMinimum(-10);
  numericUpDown1.setMaximum(0);
  numericUpDown1.setDecimalPlaces(2);
  trackBar1.setMaximum(10);
  trackBar1.setSteps(1, 10);
  numericUpDown2.setMaximum(10);
  numericUpDown2.setDecimalPlaces(1);
  trackBar9.setMaximum(100);
  trackBar9.setSteps(2, 5);
  numericUpDown8.setMaximum(100);
  trackBar5.setMinimum(1);
  trackBar5.setMaximum(50);
  trackBar5.setValue(25);
  numericUpDown5.setMinimum(1);
  numericUpDown5.setMaximum(50);
  numericUpDown5.setValue(25);
  label4.setVisible(false);
  // Set before the handlers are attached below, so this default does not overwrite PixelFormatCam;
  // load() picks the real button later.
  radioButton1.setChecked(true);
  // The order matters: entry i stands for quality 10 - i, so index 0 is 10 and index 9 is 1.
  // load() and comboBox4_SelectedIndexChanged() both rely on it.
  comboBox4.add("10 - Excellent");
  for (int q = 9; q >= 2; --q) comboBox4.add(std::to_string(q));
  comboBox4.add("1 - Poorly");
  setFixedDialog();
  setTopMost(true);

  Load = [this] { load(); };
  FormClosed = [] { SaveParam(static_cast<int>(cameraSetting.cameraType)); };
  // A dragged slider only writes its box; the box's ValueChanged handler then stores the value and
  // sends on what the capture needs. Slider and typed input thus share one path. The captured
  // references name the form's own controls, so they stay valid after this lambda returns.
  auto follow = [this](forms::TrackBar& slider, forms::NumericUpDown& box) {
    slider.Scroll = [this, &slider, &box] {
      if (loadTimeEnd) box.setValue(slider.value());
    };
  };
  follow(trackBar2, numericUpDown1);
  follow(trackBar1, numericUpDown2);
  follow(trackBar5, numericUpDown5);
  follow(trackBar9, numericUpDown8);
  numericUpDown1.ValueChanged = [this] { numericUpDown1_ValueChanged(); };
  numericUpDown2.ValueChanged = [this] { numericUpDown2_ValueChanged(); };
  numericUpDown8.ValueChanged = [this] { numericUpDown8_ValueChanged(); };
  numericUpDown5.ValueChanged = [this] { numericUpDown5_ValueChanged(); };
  checkBox2.CheckedChanged = [this] { checkBox2_CheckedChanged(); };
  checkBox1.CheckedChanged = [this] { checkBox1_CheckedChanged(); };
  comboBox1.SelectedIndexChanged = [this] { comboBox1_SelectedIndexChanged(); };
  comboBox4.SelectedIndexChanged = [this] { comboBox4_SelectedIndexChanged(); };
  // The driver's own settings window, whatever the load did.
  label4.DoubleClick = [] { usbCaptureSet(cv::CAP_PROP_SETTINGS, 1.0); };
  // The pass reads the pixel format under its lock.
  radioButton1.CheckedChanged = [this] {
    // A button that was just cleared leaves here, so only the one switched on writes the format,
    // and clearing the other button below cannot bounce back. The lock is held to the end of the
    // handler.
    if (!radioButton1.checked()) return;
    radioButton2.setChecked(false);
    velk::core::PassLock pass;
    PixelFormatCam = "BGR8";
  };
  radioButton2.CheckedChanged = [this] {
    if (!radioButton2.checked()) return;
    radioButton1.setChecked(false);
    velk::core::PassLock pass;
    PixelFormatCam = "Mono8";
  };
}

// Switches only the slider and the box; checkBox2 stays usable, so automatic exposure can be
// turned off again.
void SettingDataCameraUSB::enableExposure(bool on) {
  trackBar2.setEnabled(on);
  numericUpDown1.setEnabled(on);
}

void SettingDataCameraUSB::enableFocus(bool on) {
  trackBar9.setEnabled(on);
  numericUpDown8.setEnabled(on);
}

// Fills the controls from the capture and the saved settings. Each group is its own silently()
// step, and loadTimeEnd is set last so that the guarded handlers don't send the values being
// filled in back to the camera.
void SettingDataCameraUSB::load() {
  CamSeting& c = cameraSetting;
  silently([&] {
    if (directShow()) label4.setVisible(true);
  });
  silently([&] {
    for (const std::string& entry : ResolutionCam) comboBox1.add(entry);
    // Builds text such as "640x480" to compare with the list entries, with the fractions of the
    // capture's doubles removed. A size that is not in the list leaves the selection alone.
    std::string current = std::to_string(truncated(usbCaptureGet(cv::CAP_PROP_FRAME_WIDTH), 0)) +
                          "x" +
                          std::to_string(truncated(usbCaptureGet(cv::CAP_PROP_FRAME_HEIGHT), 0));
    for (size_t i = 0; i < ResolutionCam.size(); ++i)
      if (ResolutionCam[i] == current) comboBox1.setSelectedIndex(static_cast<int>(i));
    // With fewer than two entries there is nothing to choose.
    if (comboBox1.count() < 2) comboBox1.setEnabled(false);
  });
  silently([&] {
    checkBox2.setEnabled(SettingUSB_AutoExposit);
    checkBox2.setChecked(c.USBAutoExposure);
    // Must come before the next step, which only ever disables: run the other way round, this call
    // could enable exposure controls for a camera without manual exposure.
    enableExposure(!checkBox2.checked());
  });
  silently([&] {
    if (SettingUSB_Exposit) {
      // DirectShow is asked for its current exposure; for other backends the saved one is shown.
      // Anything outside -10..0 shows as -3, for example a reported 156. Only the controls change
      // here, cameraSetting.Exposition keeps its value.
      int e = truncated(directShow() ? usbCaptureGet(cv::CAP_PROP_EXPOSURE) : c.Exposition, -3);
      if (e < -10 || e > 0) e = -3;
      numericUpDown1.setValue(e);
      trackBar2.setValue(e);
    } else {
      enableExposure(false);
      int e = truncated(c.Exposition, INT_MIN);
      numericUpDown1.setValue(e);
      trackBar2.setValue(e);
    }
  });
  silently([&] {
    numericUpDown2.setValue(c.Gain);
    // The slider takes whole steps, so a gain of 2.6 puts it at 2 while the box gets 2.6.
    trackBar1.setValue(truncated(c.Gain, INT_MIN));
    if (!SettingUSB_Gain) {
      numericUpDown2.setEnabled(false);
      trackBar1.setEnabled(false);
    }
  });
  silently([&] {
    checkBox1.setEnabled(SettingUSB_AutoFocus);
    checkBox1.setChecked(c.USBAutofocus);
    if (checkBox1.checked()) enableFocus(false);
  });
  silently([&] {
    // The camera's position replaces the saved one, so closing the dialog saves it even if the
    // user touches nothing.
    if (SettingUSB_Focus && directShow()) c.USBfocusposition = usbCaptureGet(cv::CAP_PROP_FOCUS);
    if (!SettingUSB_Focus) enableFocus(false);
    // Controls show tenths of the stored position, cut to a whole number: 255 shows as 25. The
    // setting stays 255 until the box is changed.
    int f = truncated(c.USBfocusposition, INT_MIN) / 10;
    numericUpDown8.setValue(f);
    trackBar9.setValue(f);
  });
  silently([&] {
    int rate = truncated(c.FrameRateOut, INT_MIN);
    numericUpDown5.setValue(rate);
    trackBar5.setValue(rate);
  });
  silently([&] {
    // The radio handlers don't test loadTimeEnd, but this is harmless for Mono8: checking its
    // button writes the same format back.
    if (PixelFormatCam == "Mono8")
      radioButton2.setChecked(true);
    else
      radioButton1.setChecked(true);
  });
  // The handler is not guarded by loadTimeEnd; it turns the index back into the same number, as
  // quality 7 selects index 3 and 10 - 3 is 7.
  silently([&] { comboBox4.setSelectedIndex(10 - searchSetting.QualityFrame); });
  // Has to stay the last statement: from here on, changes in the controls reach the settings and
  // the camera.
  loadTimeEnd = true;
}

void SettingDataCameraUSB::numericUpDown1_ValueChanged() {
  if (!loadTimeEnd) return;
  try {
    double v = numericUpDown1.value();
    // The slider gets the nearest whole step, while the setting and the camera get the exact
    // value: -3.5 puts the slider at -4 and sends -3.5.
    trackBar2.setValue(rounded(v));
    cameraSetting.Exposition = v;
    usbCaptureSet(cv::CAP_PROP_EXPOSURE, cameraSetting.Exposition);
    std::printf("set Exposure: %g\n", v);
    std::printf("Exposure: %g\n", usbCaptureGet(cv::CAP_PROP_EXPOSURE));
  } catch (...) {
    std::printf("ExpositCam error \n");
  }
}

void SettingDataCameraUSB::numericUpDown2_ValueChanged() {
  if (!loadTimeEnd) return;
  try {
    double v = numericUpDown2.value();
    trackBar1.setValue(rounded(v));
    // Unlike exposure, gain is stored and sent as a whole number: 2.6 in the box becomes 3.
    cameraSetting.Gain = rounded(v);
    usbCaptureSet(cv::CAP_PROP_GAIN, cameraSetting.Gain);
    std::printf("set Gain: %g\n", cameraSetting.Gain);
    std::printf("Gain: %g\n", usbCaptureGet(cv::CAP_PROP_GAIN));
  } catch (...) {
    std::printf("GainCam error \n");
  }
}

void SettingDataCameraUSB::numericUpDown8_ValueChanged() {
  if (!loadTimeEnd) return;
  try {
    double v = numericUpDown8.value();
    trackBar9.setValue(rounded(v));
    // Reverses the division by ten in load(), so positions set here are multiples of ten: 12 in
    // the box sends 120.
    cameraSetting.USBfocusposition = rounded(v) * 10.0;
    usbCaptureSet(cv::CAP_PROP_FOCUS, cameraSetting.USBfocusposition);
  } catch (...) {
    std::printf("Focus error \n");
  }
}

// Nothing is sent to the capture here; the rate is an output limit kept in
// cameraSetting.FrameRateOut.
void SettingDataCameraUSB::numericUpDown5_ValueChanged() {
  if (!loadTimeEnd) return;
  double v = numericUpDown5.value();
  trackBar5.setValue(rounded(v));
  cameraSetting.FrameRateOut = rounded(v);
}

void SettingDataCameraUSB::checkBox2_CheckedChanged() {
  if (!loadTimeEnd) return;
  bool on = checkBox2.checked();
  cameraSetting.USBAutoExposure = on;
  // Switching to automatic leaves cameraSetting.Exposition alone. Switching back first turns
  // automatic mode off and then sends that remembered value again, so the user's manual exposure
  // returns.
  if (on) {
    usbCaptureSet(cv::CAP_PROP_AUTO_EXPOSURE, 3.0);
    enableExposure(false);
  } else {
    usbCaptureSet(cv::CAP_PROP_AUTO_EXPOSURE, 0.25);
    usbCaptureSet(cv::CAP_PROP_EXPOSURE, cameraSetting.Exposition);
    enableExposure(true);
  }
  std::printf("AutoExposition: %g\n", usbCaptureGet(cv::CAP_PROP_AUTO_EXPOSURE));
}

void SettingDataCameraUSB::checkBox1_CheckedChanged() {
  if (!loadTimeEnd) return;
  bool on = checkBox1.checked();
  cameraSetting.USBAutofocus = on;
  // The mode is changed before the position is sent, so the stored focus is applied with autofocus
  // already off.
  usbCaptureSet(cv::CAP_PROP_AUTOFOCUS, on ? 1.0 : 0.0);
  if (!on) {
    usbCaptureSet(cv::CAP_PROP_FOCUS, cameraSetting.USBfocusposition);
    enableFocus(true);
  } else {
    enableFocus(false);
  }
  std::printf("AutoFPS: %g\n", usbCaptureGet(cv::CAP_PROP_AUTOFOCUS));
}

void SettingDataCameraUSB::comboBox1_SelectedIndexChanged() {
  if (!loadTimeEnd) return;
  int i = comboBox1.selectedIndex();
  // A negative index means no selection, and the size test keeps the lookup inside ResolutionCam.
  if (i < 0 || static_cast<size_t>(i) >= ResolutionCam.size()) return;
  changeUsbResolution(ResolutionCam[static_cast<size_t>(i)]);
}

void SettingDataCameraUSB::comboBox4_SelectedIndexChanged() {
  // Index 0 gives quality 10 and index 9 gives 1.
  SetQualityFrame(10 - comboBox4.selectedIndex());
}

FastSettingDataCameraUSB::FastSettingDataCameraUSB()
    : Form("FastSettingDataCameraUSB", {"Экспозиция", "Exposure"}, LocalID.load(), {0, 0, 300, 90}),
      label1(add<forms::Label>("label1", forms::Text{"Темнее", "Darker"},
                               forms::Rect{12, 60, 120, 20})),
      label2(add<forms::Label>("label2", forms::Text{"Светлее", "Brighter"},
                               forms::Rect{200, 60, 88, 20})),
      trackBar2(add<forms::TrackBar>("trackBar2", forms::Rect{12, 12, 276, 44})) {
  // A narrower range than the -10..0 of the full dialog, in whole steps only.
  trackBar2.setMinimum(-8);
  trackBar2.setMaximum(-4);
  trackBar2.setSteps(1, 1);
  setFixedDialog();
  setTopMost(true);
  Load = [this] {
    trackBar2.setEnabled(true);
    int e = truncated(cameraSetting.Exposition, INT_MIN);
    // A saved exposure outside the slider's range, such as -3, leaves the slider where it is and
    // the setting unchanged until the user moves it.
    if (e >= -8 && e <= -4) trackBar2.setValue(e);
    loadTimeEnd = true;
  };
  // There is no number box here, so the slider's own change event stores and sends the value.
  trackBar2.ValueChanged = [this] {
    if (!loadTimeEnd) return;
    try {
      cameraSetting.Exposition = trackBar2.value();
      usbCaptureSet(cv::CAP_PROP_EXPOSURE, cameraSetting.Exposition);
    } catch (...) {
      std::printf("ExpositCam error \n");
    }
  };
  FormClosed = [] { SaveParam(static_cast<int>(cameraSetting.cameraType)); };
}

}  // namespace velk::ui::camera
