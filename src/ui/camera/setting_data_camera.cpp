// The acquisition settings dialog of GigE and CoaXPress cameras: the load reads every range
// and value of the current camera (each block on its own, so one failing property leaves the
// others working), and the handlers write each change to the camera at once.
#include "ui/camera/setting_data_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "camera/camera.h"
#include "camera/camera_drivers.h"
#include "core/core.h"

namespace velk::ui::camera {

namespace {

// Shows and edits the acquisition settings of the camera named by cameraSetting. The constructor
// builds the controls with provisional limits and only then connects the handlers; the load
// replaces those limits with the driver's and fills in the values. Sliders hold whole numbers, so
// they pass a scaled value to their number box, and the box's handler updates cameraSetting and
// writes to the camera. The loadtime flag keeps most handlers from answering to values the load
// itself puts into the controls. Closing commits the last edit, saves, and may close an idle GigE
// camera.
int32_t kind() { return static_cast<int32_t>(cameraSetting.cameraType); }
// Read at each call, like the kind, so every property access goes to the camera that is current at
// that moment.
int32_t index() { return cameraSetting.cameraIndex; }
// The callers take a negative answer as a property that the camera lacks or could not read, so a
// real value has to be zero or more.
double get(CameraProperty p) {
  return GetCameraSettingDouble(kind(), index(), static_cast<int32_t>(p));
}
// The frame size load takes exactly 0 as accepted, while the filter load accepts whatever is not
// negative.
int32_t set(CameraProperty p, double v) {
  return SetCameraSettingDouble(kind(), index(), static_cast<int32_t>(p), v);
}
std::string text(CameraProperty p) {
  return GetCameraSettingString(kind(), index(), static_cast<int32_t>(p));
}
// The pixel format code treats 0 as accepted and other answers as a refusal; the writes of the
// automatic modes ignore the answer.
int32_t setText(CameraProperty p, const std::string& v) {
  return SetCameraSettingString(kind(), index(), static_cast<int32_t>(p), v);
}
// The range with the given defaults for what the driver does not write.
int32_t range(CameraProperty p, double& minimum, double& maximum, double& increment) {
  return GetCaneraSettingMinMaxInc(kind(), index(), static_cast<int32_t>(p), minimum, maximum,
                                   increment);
}
// Cuts to two decimals, downwards: 3.987 becomes 3.98. A gain maximum cut this way never exceeds
// the driver's own.
double floor2(double v) { return std::floor(v * 100) / 100; }
int rounded(double v) { return static_cast<int>(std::lround(v)); }

// A load block: its failure prints its line (or nothing) and the load goes on.
template <class F>
void block(const char* failure, F&& body) {
  // Swallowing the exception here is what lets the following blocks of the load run after one has
  // failed.
  try {
    body();
  } catch (...) {
    // A null text marks a block whose failure stays silent; the text goes through %s, so a percent
    // sign in it would do no harm.
    if (failure) std::printf("%s", failure);
  }
}

// A handler's catch-all: the exception's text, or "CSh_error \n".
template <class F>
void reported(F&& body) {
  // Keeps exceptions from leaving an event handler; the rest of the body is skipped after the
  // throw.
  try {
    body();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
    std::printf("CSh_error \n");
  }
}

// The frame-rate cap of a camera model.
double modelCap(const std::string& model) {
  // The comparison is exact, so a model name with other spelling or case gets the general cap of
  // 30. loadFrameRate uses the result as the upper limit of the rate box.
  if (model == "Mars5470S-5gc") return 5;
  if (model == "Mars1300-60gc") return 60;
  if (model == "LEO 2000P-53gc") return 53;
  return 30;
}

// The order matters: the row index is itself the TypeSmoth value, so row 2 writes 2 to the camera.
// A new filter needs its row here and a wider range in the handler of comboBox1.
const forms::Text kFilters[] = {{"Нет", "None"},
                                {"Nearest Neighbor", "Nearest Neighbor"},
                                {"Bilinear 3x3", "Bilinear 3x3"},
                                {"Baumer 5x5", "Baumer 5x5"}};

forms::Rect at(int x, int y, int w, int h) { return forms::Rect{x, y, w, h}; }

}  // namespace

SettingDataCamera::SettingDataCamera()
    : Form("SettingDataCamera", {"Настройки", "Settings"}, LocalID.load(), {0, 0, 560, 452}),
      label1(add<forms::Label>("label1", forms::Text{"Усиление", "Gain"}, at(12, 8, 200, 18))),
      label2(add<forms::Label>("label2", forms::Text{"Экспозиция", "Exposition"},
                               at(12, 64, 200, 18))),
      label3(add<forms::Label>("label3", forms::Text{"Ширина кадра", "Frame width"},
                               at(12, 120, 200, 18))),
      label4(add<forms::Label>("label4", forms::Text{"Высота кадра", "Frame height"},
                               at(12, 176, 200, 18))),
      trackBar1(add<forms::TrackBar>("trackBar1", at(12, 26, 170, 30))),
      numericUpDown2(add<forms::NumericUpDown>("numericUpDown2", at(190, 28, 84, 24))),
      trackBar2(add<forms::TrackBar>("trackBar2", at(12, 82, 170, 30))),
      numericUpDown1(add<forms::NumericUpDown>("numericUpDown1", at(190, 84, 80, 24))),
      AutoE(add<forms::CheckBox>("AutoE", forms::Text{"Авто", "Auto"}, at(190, 62, 80, 20))),
      trackBar3(add<forms::TrackBar>("trackBar3", at(12, 138, 170, 30))),
      numericUpDown3(add<forms::NumericUpDown>("numericUpDown3", at(190, 140, 80, 24))),
      trackBar4(add<forms::TrackBar>("trackBar4", at(12, 194, 170, 30))),
      numericUpDown4(add<forms::NumericUpDown>("numericUpDown4", at(190, 196, 80, 24))),
      groupBox1(add<forms::GroupBox>("groupBox1", forms::Text{"FPS", "FPS"}, at(12, 236, 258, 86))),
      label5(add<forms::Label>("label5", forms::Text{"Частота кадров камеры", "Camera frame rate"},
                               at(8, 20, 160, 18))),
      checkBox1(add<forms::CheckBox>("checkBox1", forms::Text{"Ограничивать FPS", "Limit FPS"},
                                     at(8, 46, 150, 22))),
      numericUpDown6(add<forms::NumericUpDown>("numericUpDown6", at(170, 44, 70, 24))),
      label6(add<forms::Label>("label6", forms::Text{"Фильтр", "Filter"}, at(12, 334, 100, 18))),
      comboBox1(add<forms::ComboBox>("comboBox1", at(12, 354, 160, 24))),
      radioButton1(
          add<forms::RadioButton>("radioButton1", forms::Text{"RGB", "RGB"}, at(186, 340, 80, 20))),
      radioButton2(add<forms::RadioButton>("radioButton2", forms::Text{"Mono", "Mono"},
                                           at(186, 362, 80, 20))),
      groupBox2(add<forms::GroupBox>(
          "groupBox2", forms::Text{"Баланс белого цвета", "White balance"}, at(284, 8, 264, 314))),
      label7(add<forms::Label>("label7", forms::Text{"Режим коррекции", "Correction mode"},
                               at(8, 20, 200, 18))),
      label8(add<forms::Label>("label8", forms::Text{"Красный", "Red"}, at(8, 70, 100, 18))),
      label9(add<forms::Label>("label9", forms::Text{"Зеленый", "Green"}, at(8, 122, 100, 18))),
      label10(add<forms::Label>("label10", forms::Text{"Синий", "Blue"}, at(8, 174, 100, 18))),
      comboBox3(add<forms::ComboBox>("comboBox3", at(8, 40, 240, 24))),
      trackBar9(add<forms::TrackBar>("trackBar9", at(8, 88, 160, 30))),
      numericUpDown8(add<forms::NumericUpDown>("numericUpDown8", at(176, 90, 72, 24))),
      trackBar8(add<forms::TrackBar>("trackBar8", at(8, 140, 160, 30))),
      numericUpDown7(add<forms::NumericUpDown>("numericUpDown7", at(176, 142, 72, 24))),
      trackBar7(add<forms::TrackBar>("trackBar7", at(8, 192, 160, 30))),
      numericUpDown9(add<forms::NumericUpDown>("numericUpDown9", at(176, 194, 72, 24))),
      RedLabel(add<forms::Label>("RedLabel", forms::Text{"R:", "R:"}, at(8, 232, 20, 18))),
      RedValue(add<forms::Label>("RedValue", forms::Text{"0.00", "0.00"}, at(28, 232, 50, 18))),
      GreenLabel(add<forms::Label>("GreenLabel", forms::Text{"G:", "G:"}, at(88, 232, 20, 18))),
      GreenValue(
          add<forms::Label>("GreenValue", forms::Text{"0.00", "0.00"}, at(108, 232, 50, 18))),
      BlueLabel(add<forms::Label>("BlueLabel", forms::Text{"B", "B"}, at(168, 232, 20, 18))),
      BlueValue(add<forms::Label>("BlueValue", forms::Text{"0.00", "0.00"}, at(188, 232, 50, 18))),
      label11(add<forms::Label>("label11", forms::Text{"Выбрать один канал", "Choose one channel"},
                                at(8, 254, 200, 18))),
      WhiteButton(add<forms::Button>("WhiteButton", forms::Text{"W", "W"}, at(8, 276, 54, 26))),
      RedButton(add<forms::Button>("RedButton", forms::Text{"R", "R"}, at(68, 276, 54, 26))),
      GreenButton(add<forms::Button>("GreenButton", forms::Text{"G", "G"}, at(128, 276, 54, 26))),
      BlueButton(add<forms::Button>("BlueButton", forms::Text{"B", "B"}, at(188, 276, 54, 26))),
      label12(add<forms::Label>("label12", forms::Text{"Качество изображения", "Image quality"},
                                at(284, 334, 200, 18))),
      comboBox4(add<forms::ComboBox>("comboBox4", at(284, 354, 160, 24))),
      label13(add<forms::Label>("label13", forms::Text{"Положение камеры", "Camera mount"},
                                at(12, 392, 200, 18))),
      Camera_mount(add<forms::ComboBox>("Camera_mount", at(12, 412, 258, 24))),
      TimerRGB(addTimer("TimerRGB")) {
  // From here the constructor only arranges and presets controls; the camera is first asked for
  // its values in the load.
  setFixedDialog();
  setTopMost(true);
  // These rectangles are meant inside the group box: label5 at 8, 20 would overlap label1 if it
  // were placed on the form itself.
  for (forms::Control* c :
       {static_cast<forms::Control*>(&label5), static_cast<forms::Control*>(&checkBox1),
        static_cast<forms::Control*>(&numericUpDown6)})
    groupBox1.adopt(*c);
  // The same for the white balance group, whose controls were also laid out from the corner of the
  // box.
  for (forms::Control* c :
       {static_cast<forms::Control*>(&label7),         static_cast<forms::Control*>(&label8),
        static_cast<forms::Control*>(&label9),         static_cast<forms::Control*>(&label10),
        static_cast<forms::Control*>(&comboBox3),      static_cast<forms::Control*>(&trackBar9),
        static_cast<forms::Control*>(&numericUpDown8), static_cast<forms::Control*>(&trackBar8),
        static_cast<forms::Control*>(&numericUpDown7), static_cast<forms::Control*>(&trackBar7),
        static_cast<forms::Control*>(&numericUpDown9), static_cast<forms::Control*>(&RedLabel),
        static_cast<forms::Control*>(&RedValue),       static_cast<forms::Control*>(&GreenLabel),
        static_cast<forms::Control*>(&GreenValue),     static_cast<forms::Control*>(&BlueLabel),
        static_cast<forms::Control*>(&BlueValue),      static_cast<forms::Control*>(&label11),
        static_cast<forms::Control*>(&WhiteButton),    static_cast<forms::Control*>(&RedButton),
        static_cast<forms::Control*>(&GreenButton),    static_cast<forms::Control*>(&BlueButton)})
    groupBox2.adopt(*c);

  // The designer's settings, before any handler is connected.
  numericUpDown2.setDecimalPlaces(2);
  // Gain limits of 1 to 4 in steps of 0.01 match the slider below, which holds a hundred times the
  // gain: 100 to 400.
  numericUpDown2.setMaximum(4);
  numericUpDown2.setMinimum(1);
  numericUpDown2.setIncrement(0.01);
  trackBar1.setMaximum(400);
  trackBar1.setMinimum(100);
  // One slider step is 0.01 of gain and a large one 0.10.
  trackBar1.setSteps(1, 10);
  for (forms::NumericUpDown* box : {&numericUpDown1}) {
    box->setMaximum(1000000);
    box->setMinimum(40);
    box->setValue(20000);
  }
  // Exposure is held unscaled, so slider and box share the same limits and start value.
  trackBar2.setMaximum(1000000);
  trackBar2.setMinimum(40);
  trackBar2.setValue(20000);
  numericUpDown3.setMaximum(1280);
  numericUpDown3.setMinimum(64);
  numericUpDown3.setIncrement(8);
  trackBar3.setMaximum(1280);
  trackBar3.setMinimum(64);
  trackBar3.setSteps(8, 8);
  numericUpDown4.setMaximum(1024);
  numericUpDown4.setMinimum(64);
  numericUpDown4.setIncrement(8);
  trackBar4.setMaximum(1024);
  trackBar4.setMinimum(64);
  trackBar4.setSteps(8, 8);
  numericUpDown6.setMaximum(60);
  numericUpDown6.setMinimum(1);
  numericUpDown6.setValue(25);
  // Filled before the load, because loadFilter selects a row by its index.
  for (const forms::Text& filter : kFilters) comboBox1.add(tr(filter));
  radioButton1.setChecked(true);
  // The row index is the BalanceWhiteMode value sent to the camera: 0 manual, 1 once, 2
  // continuous.
  comboBox3.add(tr({"Ручной", "Manual"}));
  comboBox3.add(tr({"Авто (Один раз)", "Auto (once)"}));
  comboBox3.add(tr({"Авто (Постоянный)", "Auto (continuous)"}));
  for (forms::TrackBar* slider : {&trackBar9, &trackBar8, &trackBar7}) {
    slider->setMaximum(150);
    slider->setMinimum(1);
    slider->setValue(100);
    // The ratios stay disabled until loadBalance finds that the camera has them and that the mode
    // is manual.
    slider->setEnabled(false);
  }
  for (forms::NumericUpDown* box : {&numericUpDown8, &numericUpDown7, &numericUpDown9}) {
    box->setDecimalPlaces(2);
    box->setMaximum(15);
    box->setMinimum(0.01);
    box->setValue(1);
    box->setEnabled(false);
  }
  numericUpDown8.setIncrement(0.01);
  numericUpDown7.setIncrement(0.1);
  numericUpDown9.setIncrement(0.1);
  // The channel choice stays hidden until comboBox3_SelectedIndexChanged enters manual mode on a
  // camera with readable ratios.
  label11.setVisible(false);
  for (forms::Button* b : {&WhiteButton, &RedButton, &GreenButton, &BlueButton})
    b->setVisible(false);
  // Ten rows from best to worst, so row i stands for quality 10 - i: row 0 is 10 and row 9 is 1.
  // The load and the handler both rely on this.
  comboBox4.add(tr({"10 - Отлично", "10 - Excellent"}));
  for (int q = 9; q >= 2; --q) comboBox4.add(std::to_string(q));
  comboBox4.add(tr({"1 - Плохо", "1 - Poorly"}));
  // Row 0 maps to CoaxMount false and row 1 to true, in the load as in the handler.
  Camera_mount.add(tr({"Под углом / Вертикально", "At an angle / Vertical"}));
  Camera_mount.add(tr({"Коаксиально", "Coaxial"}));
  // The shown ratios are refreshed once a second, and only while a non-manual balance mode runs;
  // the timer therefore begins stopped.
  TimerRGB.setInterval(1000);
  TimerRGB.stop();

  connectHandlers();
  Load = [this] { SettingDataCamera_Load(); };
  FormClosed = [this] { SettingDataCamera_FormClosing(); };
}

// --- Load --------------------------------------------------------------------------------

void SettingDataCamera::SettingDataCamera_Load() {
  // Runs before the quality block further down, whose handler computes the reduced frame size from
  // the width and height stored here.
  block("Check size frame error\n", [this] { loadFrameSize(); });
  block("Check Gain error\n", [this] { loadGain(); });
  block(nullptr, [this] { loadExposure(); });
  block("Check FPS error\n", [this] { loadFrameRate(); });
  // Not a plain block, because a failure here must also disable the ratio controls and hide the
  // live values instead of leaving them half set.
  try {
    loadBalance();
  } catch (...) {
    std::printf("Check Balance error\n");
    enableRatios(false);
    showRatioValues(false);
  }
  block("Error set smooth\n", [this] { loadFilter(); });
  block(nullptr, [this] { loadPixelFormat(); });
  // Turns the stored quality back into its row: quality 7 selects row 3.
  block(nullptr, [this] { comboBox4.setSelectedIndex(10 - searchSetting.QualityFrame); });
  block(nullptr, [this] { Camera_mount.setSelectedIndex(cameraSetting.CoaxMount ? 1 : 0); });
  block(nullptr, [this] {
    // The channels count in blue, green, red order, and other values mean white. A simulated click
    // is used so that chooseChannel also marks the right button as pressed.
    switch (varColor.load()) {
      case 0:
        BlueButton.performClick();
        break;
      case 1:
        GreenButton.performClick();
        break;
      case 2:
        RedButton.performClick();
        break;
      default:
        WhiteButton.performClick();
    }
  });
  // Comes last: from now on a change in a control is the user's and goes to the camera. Cleared
  // earlier, the load would write back values while still reading others.
  loadtime = false;
}

void SettingDataCamera::loadFrameSize() {
  // Binds a property to its box, slider and stored field by reference, so one loop body serves
  // width and height alike.
  struct Side {
    CameraProperty property;
    forms::NumericUpDown& box;
    forms::TrackBar& slider;
    int32_t& field;
    double value = 0;
  } sides[] = {{CameraProperty::Width, numericUpDown3, trackBar3, cameraSetting.WidthFrame},
               {CameraProperty::Height, numericUpDown4, trackBar4, cameraSetting.HeightFrame}};
  for (Side& s : sides) {
    double minimum = 4, maximum = 1280, increment = 2;
    range(s.property, minimum, maximum, increment);
    s.box.setMinimum(minimum);
    s.box.setMaximum(maximum);
    s.box.setIncrement(increment);
    // Sliders take whole numbers, hence the rounding of the driver's limits.
    s.slider.setMinimum(rounded(minimum));
    s.slider.setMaximum(rounded(maximum));
    s.slider.setSteps(rounded(increment), rounded(increment));
    s.value = get(s.property);
    // A failed or zero reading leaves the stored size and both controls as they were.
    if (s.value > 0) {
      s.field = rounded(s.value);
      s.box.setValue(s.value);
      s.slider.setValue(rounded(s.value));
    }
  }
  // A separate loop, so both sizes are read before either is written. Writing the value just read
  // tests whether the camera accepts a size now; on refusal the side's controls are disabled.
  for (Side& s : sides) {
    bool taken = set(s.property, s.value) == 0;
    s.box.setEnabled(taken);
    s.slider.setEnabled(taken);
  }
}

void SettingDataCamera::loadGain() {
  double minimum = 0, maximum = 1, increment = 1;
  // Any answer but 0 means no usable gain range, and the controls are disabled without reading the
  // gain.
  if (range(CameraProperty::Gain, minimum, maximum, increment) != 0) {
    numericUpDown2.setEnabled(false);
    trackBar1.setEnabled(false);
    return;
  }
  // Cut to the two decimals the box can show, so the box and the slider end at the same number: a
  // maximum of 3.987 gives 3.98 and 398.
  minimum = floor2(minimum);
  maximum = floor2(maximum);
  numericUpDown2.setMinimum(minimum);
  numericUpDown2.setMaximum(maximum);
  trackBar1.setMinimum(rounded(minimum * 100));
  trackBar1.setMaximum(rounded(maximum * 100));
  // Held within the cut limits before it reaches the controls: with a range of 1 to 3.98, a
  // reading of 3.987 becomes 3.98. A negative answer from a failed read ends up at the minimum.
  double gain = std::min(std::max(get(CameraProperty::Gain), minimum), maximum);
  cameraSetting.Gain = gain;
  numericUpDown2.setValue(gain);
  trackBar1.setValue(rounded(gain * 100));
  numericUpDown2.setEnabled(true);
  trackBar1.setEnabled(true);
}

// One box and one slider serve two settings: the brightness target while automatic exposure is on,
// the exposure time otherwise. The check box decides which range and value are loaded.
void SettingDataCamera::loadExposure() {
  // Without the automatic property the check box is hidden and the stored flag cleared, which
  // steers the rest of this load to the exposure time.
  if (get(CameraProperty::ExposureAuto) < 0) {
    AutoE.setVisible(false);
    cameraSetting.AutoExposition = false;
  }
  AutoE.setChecked(cameraSetting.AutoExposition);
  if (AutoE.checked()) {
    double minimum = 0, maximum = 100, increment = 1;
    // Only a negative answer disables the controls here; a positive one still counts as a range.
    if (range(CameraProperty::AutoExposureTarget, minimum, maximum, increment) < 0) {
      numericUpDown1.setEnabled(false);
      trackBar2.setEnabled(false);
      return;
    }
    minimum = floor2(minimum);
    numericUpDown1.setMinimum(minimum);
    trackBar2.setMinimum(rounded(minimum));
    numericUpDown1.setMaximum(maximum);
    trackBar2.setMaximum(rounded(maximum));
    double target = get(CameraProperty::AutoExposureTarget);
    // The target is stored as a whole number, although the box is given the value as read.
    cameraSetting.AutoExpositionTarget = rounded(target);
    numericUpDown1.setValue(target);
    trackBar2.setValue(rounded(target));
    numericUpDown1.setEnabled(true);
    trackBar2.setEnabled(true);
    // The label starts as exposure, so only this branch has to change it.
    label2.setText(tr({"Яркость", "Brightness"}));
    return;
  }
  // Reached only in manual exposure; the automatic branch returns on each of its paths.
  double minimum = 4, maximum = 100000, increment = 2;
  if (range(CameraProperty::ExposureTime, minimum, maximum, increment) < 0) {
    numericUpDown1.setEnabled(false);
    trackBar2.setEnabled(false);
    return;
  }
  numericUpDown1.setMinimum(minimum);
  trackBar2.setMinimum(rounded(minimum));
  numericUpDown1.setMaximum(maximum);
  trackBar2.setMaximum(rounded(maximum));
  double exposure = get(CameraProperty::ExposureTime);
  cameraSetting.Exposition = exposure;
  numericUpDown1.setValue(exposure);
  trackBar2.setValue(rounded(exposure));
  numericUpDown1.setEnabled(true);
  trackBar2.setEnabled(true);
}

void SettingDataCamera::loadFrameRate() {
  double minimum = 1, maximum = 30, increment = 1;
  if (range(CameraProperty::AcquisitionFrameRate, minimum, maximum, increment) != 0) {
    checkBox1.setEnabled(false);
    numericUpDown6.setEnabled(false);
    return;
  }
  checkBox1.setEnabled(true);
  // A lower limit under 1 is raised, which also means a rate of 0 is later lifted to at least 1.
  if (minimum < 1) minimum = 1;
  // The box's upper limit comes from the model table; the maximum filled in by the driver is not
  // used.
  const double cap = modelCap(text(CameraProperty::ModelName));
  numericUpDown6.setMinimum(minimum);
  numericUpDown6.setMaximum(cap);
  // A rate above the cap is lowered to it and a small one raised to the minimum: with a cap of 30,
  // 45 becomes 30. A negative rate passes unchanged, since it stands for no limit.
  double rate = get(CameraProperty::AcquisitionFrameRate);
  if (rate > cap)
    rate = cap;
  else if (rate < minimum && rate >= 0)
    rate = minimum;
  cameraSetting.FrameRateCam = rate;
  if (rate > 0) {
    numericUpDown6.setValue(rate);
    numericUpDown6.setEnabled(true);
    checkBox1.setChecked(true);
  } else {
    // No limit is set. The box shows the cap but is disabled, so ticking the check box later
    // starts from the cap.
    checkBox1.setChecked(false);
    numericUpDown6.setValue(cap);
    numericUpDown6.setEnabled(false);
  }
}

void SettingDataCamera::loadBalance() {
  // The automatic mode is switched off before the ratios are read, so that the camera does not
  // change them meanwhile; the stored mode is written back at the end.
  if (get(CameraProperty::BalanceWhiteAuto) >= 0) {
    if (text(CameraProperty::BalanceWhiteAuto) != "Off")
      setText(CameraProperty::BalanceWhiteAuto, "Off");
    comboBox3.setEnabled(true);
  } else {
    comboBox3.setEnabled(false);
    // A camera without automatic balance is treated as manual, so the final selection cannot ask
    // for a mode it lacks.
    cameraSetting.BalanceWhiteMode = 0;
  }
  // Its own try, so that a ratio that fails does not keep the stored mode from being restored
  // below.
  try {
    if (get(CameraProperty::BalanceRatioRed) >= 0) {
      enableRatios(true);
      // Ties each colour to its box, slider and stored field. The numbering of the controls does
      // not follow the colours: red is box 8 with slider 9, blue is box 9 with slider 7.
      struct Ratio {
        CameraProperty property;
        forms::NumericUpDown& box;
        forms::TrackBar& slider;
        double& field;
      } ratios[] = {{CameraProperty::BalanceRatioRed, numericUpDown8, trackBar9,
                     cameraSetting.BalanceWhiteRed},
                    {CameraProperty::BalanceRatioGreen, numericUpDown7, trackBar8,
                     cameraSetting.BalanceWhiteGreen},
                    {CameraProperty::BalanceRatioBlue, numericUpDown9, trackBar7,
                     cameraSetting.BalanceWhiteBlue}};
      // All limits are set before any value, since a value put in first could lie outside the
      // limits still in force.
      for (Ratio& r : ratios) {
        double minimum = 0.1, maximum = 1.0, increment = 0.1;
        range(r.property, minimum, maximum, increment);
        // Keeps the box above zero, at the same smallest ratio the constructor gives it.
        if (minimum == 0) minimum = 0.01;
        r.box.setMinimum(minimum);
        r.box.setMaximum(maximum);
        // The slider holds ten times the ratio, so 1.5 is 15; the Scroll handlers divide by 10 to
        // get back.
        r.slider.setMinimum(rounded(minimum * 10));
        r.slider.setMaximum(rounded(maximum * 10));
      }
      for (Ratio& r : ratios) {
        double v = get(r.property);
        // An unreadable colour is passed over, and its stored ratio and controls keep their
        // values.
        if (v < 0) continue;
        r.field = v;
        r.box.setValue(v);
        r.slider.setValue(rounded(v * 10));
      }
    } else {
      enableRatios(false);
      showRatioValues(false);
    }
  } catch (...) {
    std::printf("Check Balance Value error\n");
  }
  // Ratios can be edited only in manual mode; in the other modes the camera sets them itself.
  if (cameraSetting.BalanceWhiteMode == 0 && get(CameraProperty::BalanceRatioRed) >= 0) {
    enableRatios(true);
    showRatioValues(false);
  } else {
    enableRatios(false);
  }
  set(CameraProperty::BalanceWhiteAuto, cameraSetting.BalanceWhiteMode);
  // Selecting the row runs comboBox3_SelectedIndexChanged, which has no full loadtime guard; it
  // leaves out its mode write during the load, which is why the mode is written just above.
  comboBox3.setSelectedIndex(cameraSetting.BalanceWhiteMode);
}

void SettingDataCamera::loadFilter() {
  // Writing the stored filter doubles as the test for support: a refusal falls back to row 0 and
  // disables the list.
  if (set(CameraProperty::TypeSmoth, cameraSetting.TypeSmoth) >= 0) {
    comboBox1.setSelectedIndex(cameraSetting.TypeSmoth);
    return;
  }
  cameraSetting.TypeSmoth = 0;
  comboBox1.setSelectedIndex(0);
  comboBox1.setEnabled(false);
}

void SettingDataCamera::loadPixelFormat() {
  // Every format other than Mono8 is handled as BGR8, and the write below brings the camera to
  // that format.
  if (text(CameraProperty::PixelFormat) == "Mono8") {
    PixelFormatCam = "Mono8";
    radioButton2.setChecked(true);
  } else {
    PixelFormatCam = "BGR8";
    radioButton1.setChecked(true);
  }
  // Writes the chosen format even if the camera already has it; the answer tells whether the
  // format may be changed now, and the buttons follow it.
  bool taken = setText(CameraProperty::PixelFormat, PixelFormatCam) == 0;
  radioButton1.setEnabled(taken);
  radioButton2.setEnabled(taken);
}

// --- Handlers ----------------------------------------------------------------------------

void SettingDataCamera::connectHandlers() {
  // A slider only moves its box. The box's ValueChanged does the storing and writing, so dragging
  // and typing share one path to the camera.
  trackBar2.Scroll = [this] {
    if (!loadtime) numericUpDown1.setValue(trackBar2.value());
  };
  numericUpDown1.ValueChanged = [this] {
    if (loadtime) return;
    const double v = numericUpDown1.value();
    trackBar2.setValue(rounded(v));
    // The check box tells which setting the shared box stands for at this moment.
    if (AutoE.checked()) {
      cameraSetting.AutoExpositionTarget = rounded(v);
      set(CameraProperty::AutoExposureTarget, v);
    } else {
      cameraSetting.Exposition = v;
      set(CameraProperty::ExposureTime, v);
    }
  };
  trackBar1.Scroll = [this] {
    // The inverse of the load's scaling: slider 250 gives a gain of 2.5.
    if (!loadtime) numericUpDown2.setValue(trackBar1.value() / 100.0);
  };
  numericUpDown2.ValueChanged = [this] {
    if (loadtime) return;
    cameraSetting.Gain = numericUpDown2.value();
    trackBar1.setValue(rounded(cameraSetting.Gain * 100));
    set(CameraProperty::Gain, cameraSetting.Gain);
  };
  trackBar3.Scroll = [this] { snapSlider(trackBar3, numericUpDown3); };
  trackBar4.Scroll = [this] { snapSlider(trackBar4, numericUpDown4); };
  numericUpDown3.ValueChanged = [this] { sizeChanged(trackBar3, numericUpDown3, true); };
  numericUpDown4.ValueChanged = [this] { sizeChanged(trackBar4, numericUpDown4, false); };
  numericUpDown6.ValueChanged = [this] {
    if (loadtime) return;
    cameraSetting.FrameRateCam = numericUpDown6.value();
    set(CameraProperty::AcquisitionFrameRate, cameraSetting.FrameRateCam);
    set(CameraProperty::FrameRateOut, cameraSetting.FrameRateCam);
  };
  checkBox1.CheckedChanged = [this] {
    if (loadtime) return;
    // Limiting takes the rate already in the box and applies it to both the acquisition and the
    // output rate.
    if (checkBox1.checked()) {
      numericUpDown6.setEnabled(true);
      cameraSetting.FrameRateCam = numericUpDown6.value();
      set(CameraProperty::AcquisitionFrameRate, cameraSetting.FrameRateCam);
      set(CameraProperty::FrameRateOut, cameraSetting.FrameRateCam);
    } else {
      numericUpDown6.setEnabled(false);
      // A negative rate means no limit, and loadFrameRate leaves the check box clear when it reads
      // one; the output rate still gets a fixed value.
      cameraSetting.FrameRateCam = -1.0;
      set(CameraProperty::AcquisitionFrameRate, -1.0);
      set(CameraProperty::FrameRateOut, 20.0);
    }
  };
  comboBox1.SelectedIndexChanged = [this] {
    if (loadtime) return;
    const int i = comboBox1.selectedIndex();
    // Rows outside 1 to 3, including no selection at all, are stored as 0, no filter.
    cameraSetting.TypeSmoth = i >= 1 && i <= 3 ? i : 0;
    set(CameraProperty::TypeSmoth, cameraSetting.TypeSmoth);
  };
  AutoE.CheckedChanged = [this] {
    // The load ticks this box itself and reads the matching range on its own, so the handler must
    // keep out of it.
    if (!loadtime) AutoE_CheckedChanged();
  };
  // Called during the load as well, because the handler also brings the timer, the labels and the
  // buttons in line with the mode.
  comboBox3.SelectedIndexChanged = [this] { comboBox3_SelectedIndexChanged(); };
  numericUpDown8.ValueChanged = [this] {
    ratioChanged(numericUpDown8, trackBar9, static_cast<int>(CameraProperty::BalanceRatioRed));
  };
  numericUpDown7.ValueChanged = [this] {
    ratioChanged(numericUpDown7, trackBar8, static_cast<int>(CameraProperty::BalanceRatioGreen));
  };
  numericUpDown9.ValueChanged = [this] {
    ratioChanged(numericUpDown9, trackBar7, static_cast<int>(CameraProperty::BalanceRatioBlue));
  };
  // Unlike the other sliders these carry no guard; ratioChanged itself holds back the camera write
  // during the load.
  trackBar9.Scroll = [this] { numericUpDown8.setValue(trackBar9.value() / 10.0); };
  trackBar8.Scroll = [this] { numericUpDown7.setValue(trackBar8.value() / 10.0); };
  trackBar7.Scroll = [this] { numericUpDown9.setValue(trackBar7.value() / 10.0); };
  TimerRGB.Tick = [this] { TimerRGB_Tick(); };
  comboBox4.SelectedIndexChanged = [this] {
    reported([this] {
      // The clamp also covers a missing selection: index -1 would give 11 and becomes 10.
      const int q = std::min(std::max(10 - comboBox4.selectedIndex(), 1), 10);
      // The frame size is multiplied before the division by 10, which keeps the integer result
      // right: width 1280 at quality 5 gives 640, whereas q / 10 first would give 0.
      searchSetting.QualityFrame = q;
      searchSetting.SizeQFrame =
          cv::Size(cameraSetting.WidthFrame * q / 10, cameraSetting.HeightFrame * q / 10);
    });
  };
  // Unguarded: a load that selects "Mono" writes the pixel format through here first.
  radioButton1.CheckedChanged = [this] {
    // Clearing the other button raises its event too; this return ends that nested call, so the
    // two handlers do not keep switching each other.
    if (!radioButton1.checked()) return;
    radioButton2.setChecked(false);
    // If the camera refuses colour, the remembered format falls back to Mono8.
    PixelFormatCam = setText(CameraProperty::PixelFormat, "BGR8") == 0 ? "BGR8" : "Mono8";
  };
  radioButton2.CheckedChanged = [this] {
    if (!radioButton2.checked()) return;
    radioButton1.setChecked(false);
    // On refusal the remembered format stays as it was.
    if (setText(CameraProperty::PixelFormat, "Mono8") == 0) PixelFormatCam = "Mono8";
  };
  Camera_mount.SelectedIndexChanged = [this] {
    cameraSetting.CoaxMount = Camera_mount.selectedIndex() != 0;
  };
  for (forms::NumericUpDown* box :
       {&numericUpDown1, &numericUpDown2, &numericUpDown3, &numericUpDown4, &numericUpDown6,
        &numericUpDown7, &numericUpDown8, &numericUpDown9})
    box->KeyPress = [this](forms::KeyPressEventArgs& e) {
      // Enter moves the focus away, which makes the box commit the typed number and so run its
      // ValueChanged.
      if (e.KeyChar == 13) trackBar1.focus();
    };
  WhiteButton.Click = [this] { chooseChannel(-1, WhiteButton); };
  RedButton.Click = [this] { chooseChannel(2, RedButton); };
  GreenButton.Click = [this] { chooseChannel(1, GreenButton); };
  BlueButton.Click = [this] { chooseChannel(0, BlueButton); };
}

void SettingDataCamera::snapSlider(forms::TrackBar& slider, forms::NumericUpDown& box) {
  if (loadtime) return;
  // An increment below 1 would make the remainder a division by zero.
  const int step = std::max(1, static_cast<int>(box.increment()));
  // Counted from the minimum, not from zero, since valid sizes are the minimum plus whole steps.
  // With a minimum of 64 and a step of 8, 101 leaves 37 % 8 = 5 and snaps down to 96.
  const int rest = (slider.value() - slider.minimum()) % step;
  if (rest != 0) slider.setValue(slider.value() - rest);
  box.setValue(slider.value());
}

void SettingDataCamera::sizeChanged(forms::TrackBar& slider, forms::NumericUpDown& box,
                                    bool width) {
  if (loadtime) return;
  const int step = std::max(1, static_cast<int>(box.increment()));
  // Typed sizes snap down by the same rule as dragged ones: 70 with a minimum of 64 and a step of
  // 8 leaves 6 and becomes 64.
  const int rest = static_cast<int>(box.value() - box.minimum()) % step;
  // The snap re-enters this handler with the snapped value, which goes to the camera.
  if (rest != 0) box.setValue(box.value() - rest);
  slider.setValue(rounded(box.value()));
  // Read again after the snap, so the stored size is the snapped one and not the number typed.
  const int size = rounded(box.value());
  (width ? cameraSetting.WidthFrame : cameraSetting.HeightFrame) = size;
  set(width ? CameraProperty::Width : CameraProperty::Height, box.value());
}

void SettingDataCamera::ratioChanged(forms::NumericUpDown& box, forms::TrackBar& slider,
                                     int property) {
  try {
    // The stored ratio and the slider follow the box even during the load; only the write to the
    // camera waits for loadtime to be cleared.
    const double v = box.value();
    if (property == static_cast<int>(CameraProperty::BalanceRatioRed))
      cameraSetting.BalanceWhiteRed = v;
    else if (property == static_cast<int>(CameraProperty::BalanceRatioGreen))
      cameraSetting.BalanceWhiteGreen = v;
    else
      cameraSetting.BalanceWhiteBlue = v;
    // The slider is coarser than the box: a typed 1.27 puts it at 13, while the stored ratio keeps
    // 1.27.
    slider.setValue(rounded(v * 10));
    if (!loadtime) set(static_cast<CameraProperty>(property), v);
  } catch (...) {
  }
}

void SettingDataCamera::AutoE_CheckedChanged() {
  // Stored first, as both branches then work from the settings: each switches the camera's mode,
  // sends the stored value and reads back what the camera holds.
  cameraSetting.AutoExposition = AutoE.checked();
  if (AutoE.checked()) {
    setText(CameraProperty::ExposureAuto, "Continuous");
    set(CameraProperty::AutoExposureTarget, cameraSetting.AutoExpositionTarget);
    const double target = get(CameraProperty::AutoExposureTarget);
    // A camera that cannot report the target gets no editable brightness; the automatic mode
    // itself stays on.
    if (target < 0) {
      numericUpDown1.setEnabled(false);
      trackBar2.setEnabled(false);
      return;
    }
    cameraSetting.AutoExpositionTarget = rounded(target);
    double minimum = 0, maximum = 100, increment = 1;
    if (range(CameraProperty::AutoExposureTarget, minimum, maximum, increment) >= 0) {
      // New limits can push the old exposure number in the box to a new value, for example 20000
      // down to 100. The flag keeps numericUpDown1's handler from sending that leftover as a
      // brightness target.
      loadtime = true;
      try {
        numericUpDown1.setMinimum(minimum);
        trackBar2.setMinimum(rounded(minimum));
        numericUpDown1.setMaximum(maximum);
        trackBar2.setMaximum(rounded(maximum));
      } catch (...) {
        // The flag must be cleared on this path too, or the guarded handlers would ignore the user
        // from then on.
        loadtime = false;
        throw;
      }
      loadtime = false;
    }
    numericUpDown1.setValue(target);
    trackBar2.setValue(rounded(target));
    numericUpDown1.setEnabled(true);
    trackBar2.setEnabled(true);
    label2.setText(tr({"Яркость", "Brightness"}));
    return;
  }
  // Automatic mode goes off before the stored exposure time is sent, so the time is not set while
  // the camera is still controlling it.
  setText(CameraProperty::ExposureAuto, "Off");
  set(CameraProperty::ExposureTime, cameraSetting.Exposition);
  double minimum = 4, maximum = 100000, increment = 2;
  if (range(CameraProperty::ExposureTime, minimum, maximum, increment) >= 0) {
    numericUpDown1.setMinimum(minimum);
    trackBar2.setMinimum(rounded(minimum));
    numericUpDown1.setMaximum(maximum);
    trackBar2.setMaximum(rounded(maximum));
    const double exposure = get(CameraProperty::ExposureTime);
    // The camera's own reading replaces the stored time, so the settings hold what is really in
    // effect.
    cameraSetting.Exposition = exposure;
    numericUpDown1.setValue(exposure);
    trackBar2.setValue(rounded(exposure));
    numericUpDown1.setEnabled(true);
    trackBar2.setEnabled(true);
  } else {
    numericUpDown1.setEnabled(false);
    trackBar2.setEnabled(false);
  }
  // Outside the test above, so the label changes even when the range could not be read.
  label2.setText(tr({"Экспозиция", "Exposition"}));
}

void SettingDataCamera::comboBox3_SelectedIndexChanged() {
  const int mode = comboBox3.selectedIndex();
  // During the load the mode has already been written by loadBalance.
  if (!loadtime) set(CameraProperty::BalanceWhiteAuto, mode);
  cameraSetting.BalanceWhiteMode = mode;
  // Both automatic modes lock the ratios and show live values instead, with the timer fetching
  // them.
  if (mode != 0) {
    enableRatios(false);
    TimerRGB.start();
    showRatioValues(true);
    return;
  }
  // Back in manual mode nothing changes the ratios by itself, so the polling stops and the live
  // labels go.
  TimerRGB.stop();
  showRatioValues(false);
  try {
    if (get(CameraProperty::BalanceRatioRed) < 0) {
      enableRatios(false);
      showChannelButtons(false);
      return;
    }
    enableRatios(true);
    struct Stored {
      CameraProperty property;
      double value;
      forms::NumericUpDown& box;
    } stored[] = {
        {CameraProperty::BalanceRatioRed, cameraSetting.BalanceWhiteRed, numericUpDown8},
        {CameraProperty::BalanceRatioGreen, cameraSetting.BalanceWhiteGreen, numericUpDown7},
        {CameraProperty::BalanceRatioBlue, cameraSetting.BalanceWhiteBlue, numericUpDown9}};
    // The stored ratios are all sent before the first is read back, because setting a box runs
    // ratioChanged, which overwrites the stored field and writes to the camera.
    for (Stored& s : stored) set(s.property, s.value);
    for (Stored& s : stored) {
      const double v = get(s.property);
      if (v >= 0) s.box.setValue(v);
    }
    showChannelButtons(true);
  } catch (...) {
  }
}

void SettingDataCamera::TimerRGB_Tick() {
  // Runs every second, so an exception must not escape; the labels not reached keep their last
  // text until the next tick.
  reported([this] {
    struct Shown {
      CameraProperty property;
      forms::Label& label;
    } shown[] = {{CameraProperty::BalanceRatioRed, RedValue},
                 {CameraProperty::BalanceRatioGreen, GreenValue},
                 {CameraProperty::BalanceRatioBlue, BlueValue}};
    for (Shown& s : shown) {
      const double v = get(s.property);
      if (v < 0) continue;
      char textValue[32];
      // Cut rather than rounded to two decimals: 1.239 shows as 1.23.
      std::snprintf(textValue, sizeof textValue, "%.2f", floor2(v));
      s.label.setText(textValue);
    }
  });
}

void SettingDataCamera::chooseChannel(int channel, forms::Button& pressed) {
  // Shared with code outside the dialog's controls and kept across openings: the load reads it
  // again to press the matching button.
  varColor = channel;
  for (forms::Button* b : {&WhiteButton, &RedButton, &GreenButton, &BlueButton})
    b->setFlat(b == &pressed);
}

void SettingDataCamera::showRatioValues(bool on) {
  for (forms::Label* l : {&RedLabel, &RedValue, &GreenLabel, &GreenValue, &BlueLabel, &BlueValue})
    l->setVisible(on);
}

void SettingDataCamera::enableRatios(bool on) {
  for (forms::Control* c :
       {static_cast<forms::Control*>(&numericUpDown8), static_cast<forms::Control*>(&trackBar9),
        static_cast<forms::Control*>(&numericUpDown7), static_cast<forms::Control*>(&trackBar8),
        static_cast<forms::Control*>(&numericUpDown9), static_cast<forms::Control*>(&trackBar7)})
    c->setEnabled(on);
}

void SettingDataCamera::showChannelButtons(bool on) {
  // The caption belongs to the four buttons and is shown and hidden with them.
  label11.setVisible(on);
  for (forms::Button* b : {&WhiteButton, &RedButton, &GreenButton, &BlueButton}) b->setVisible(on);
}

void SettingDataCamera::SettingDataCamera_FormClosing() {
  // A box being edited commits its number when it loses the focus.
  trackBar1.focus();
  // Must follow the focus change, so that a number still being typed is part of what is saved.
  SaveParam(static_cast<int>(cameraSetting.cameraType));
  // A streaming camera is left open because its stream still uses it; cameras of other kinds are
  // not closed here.
  if (!cameraSetting.streaming && cameraSetting.cameraType == CameraType::GigE)
    velk::camera::kindDriver(CameraType::GigE)->close(cameraSetting.cameraIndex);
}

}  // namespace velk::ui::camera
