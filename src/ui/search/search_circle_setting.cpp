// The circle search settings dialog. Every change goes to CoinSettings and to the stream's
// search object; the two lists also save the per-camera file and reload the template while a
// camera is open. A tick every 3 s shows what was changed elsewhere (the circular template
// editor, the host).
#include "ui/search/search_circle_setting.h"

#include <charconv>
#include <opencv2/imgproc.hpp>
#include <string>

#include "api/velk_search.h"
#include "core/core.h"
#include "search/search.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/search/dialog_parts.h"
#include "ui/ui.h"

namespace velk::ui::search {

// The template as BGRA without any marks. UpdatePictureBox() starts from it each time, while
// TemplateCircleTemp is the working copy that gets drawn on.
cv::Mat TemplateCircleOrig;
cv::Mat TemplateCircleTemp;

namespace {

using forms::Rect;
using forms::Text;

constexpr const char* kDialog = "Dorvan::SearchCircleSetting";
// The form draws its Russian texts whatever LocalID says.
constexpr int32_t kRussian = 1049;

// In this list and the next an item's position is the number stored in CoinSettings, so reordering
// them would change the meaning of saved settings.
constexpr const char* kSmoothing[] = {"No", "Blur", "Gausian", "Median", "Bilateral"};
constexpr const char* kMethods[] = {"Hough", "Min Closing Circle", "Hough Line",
                                    "Min Closing Circle Line"};

constexpr Text ru(const char* text) { return {text, text}; }

// At most 15 significant digits, so 3 px at 0.1 mm/px reads "0.3"; never the process locale.
std::string number(double value) {
  // Fifteen digits with sign, point and exponent fit well within 32 characters, so the error code
  // is not checked.
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return std::string(text, end.ptr);
}

// The centre disc of the template, translucent blue.
void drawCentreDisc(cv::Mat& bgra) {
  // cv::circle overwrites the pixels, alpha included, rather than blending; the disc looks
  // translucent once the picture box draws alpha 100 over its white background. A radius of 0
  // means no disc.
  const int radius = CoinSettings.CoinCutCenterRadius;
  if (radius > 0)
    cv::circle(bgra, cv::Point(bgra.cols / 2, bgra.rows / 2), radius, cv::Scalar(50, 0, 0, 100),
               cv::FILLED);
}

forms::ComboBox& list(forms::Form& form, forms::GroupBox& group, const char* name, Rect at,
                      const char* const* items, int count) {
  auto& box = inGroup<forms::ComboBox>(form, group, name, at);
  for (int i = 0; i < count; ++i) box.add(items[i]);
  return box;
}

// The range is set before the value, because a bar refuses a value outside its range. Bars start
// disabled and are released by checkBox3.
forms::TrackBar& level(forms::Form& form, forms::GroupBox& group, const char* name, Rect at,
                       int minimum, int maximum, int value) {
  auto& bar = inGroup<forms::TrackBar>(form, group, name, at);
  bar.setMaximum(maximum);
  bar.setMinimum(minimum);
  bar.setValue(value);
  bar.setSteps(1, 10);
  bar.setTickFrequency(10);
  bar.setEnabled(false);
  return bar;
}

forms::Label& valueLabel(forms::Form& form, forms::GroupBox& group, const char* name,
                         const char* text, Rect at) {
  return inGroup<forms::Label>(form, group, name, ru(text), at);
}

}  // namespace

// Builds the form with its starting values and wires the handlers. Those that store a setting
// check isFormLoad first, so filling the controls from CoinSettings is not taken for a user's
// change.
SearchCircleSetting::SearchCircleSetting()
    : Form("SearchCircleSetting", ru("Поиск окружности"), kRussian, {0, 0, 560, 420}),
      tabControl1(add<forms::TabControl>("tabControl1", Rect{4, 4, 308, 412})),
      tabPage1(tabControl1.addPage("tabPage1", ru("Основные настройки"))),
      groupBox1(add<forms::GroupBox>("groupBox1", ru(""), Rect{4, 6, 292, 132})),
      groupBox2(add<forms::GroupBox>("groupBox2", ru(""), Rect{4, 144, 292, 196})),
      groupBox3(add<forms::GroupBox>("groupBox3", ru("Шаблон"), Rect{316, 8, 236, 146})),
      comboBox1(list(*this, groupBox1, "comboBox1", {136, 22, 156, 24}, kSmoothing, 5)),
      checkBox1(inGroup<forms::CheckBox>(*this, groupBox1, "checkBox1",
                                         ru("Искать с углом поворота"), Rect{10, 54, 280, 22})),
      comboBox3(list(*this, groupBox1, "comboBox3", {136, 86, 156, 24}, kMethods, 4)),
      checkBox3(inGroup<forms::CheckBox>(*this, groupBox2, "checkBox3",
                                         ru("Изменить доп. настройки"), Rect{10, 22, 280, 22})),
      label3(valueLabel(*this, groupBox2, "label3", "Уровень черного", {10, 54, 200, 20})),
      BlackLevel(level(*this, groupBox2, "BlackLevel", {10, 76, 230, 32}, 0, 250, 0)),
      label5(valueLabel(*this, groupBox2, "label5", "0", {248, 82, 44, 20})),
      label4(valueLabel(*this, groupBox2, "label4", "Уровень белого", {10, 118, 200, 20})),
      WhiteLevel(level(*this, groupBox2, "WhiteLevel", {10, 140, 230, 32}, 5, 255, 255)),
      label6(valueLabel(*this, groupBox2, "label6", "255", {248, 146, 44, 20})),
      GpuStatus(add<forms::Label>("GpuStatus", ru("GPU acceleration"), Rect{10, 346, 200, 22})),
      ChangeTemplateB(inGroup<forms::Button>(*this, groupBox3, "ChangeTemplateB", ru("Изменить"),
                                             Rect{10, 22, 100, 28})),
      Diametr(valueLabel(*this, groupBox3, "Diametr", "0", {146, 58, 84, 20})),
      CheckAngle(valueLabel(*this, groupBox3, "CheckAngle", "Нет", {146, 80, 84, 20})),
      CutCenter(valueLabel(*this, groupBox3, "CutCenter", "Да", {146, 102, 84, 20})),
      CutRadius(valueLabel(*this, groupBox3, "CutRadius", "0", {146, 124, 84, 20})),
      TemplateShowC(add<forms::PictureBox>("TemplateShowC", Rect{316, 162, 236, 222})),
      UpdateTick(addTimer("UpdateTick")) {
  inGroup<forms::Label>(*this, groupBox1, "label1", ru("Сглаживание:"), Rect{10, 24, 124, 20});
  inGroup<forms::Label>(*this, groupBox1, "label2", ru("Метод поиска:"), Rect{10, 88, 124, 20});
  const char* captions[4] = {"Диаметр:", "Искать угол:", "Вырезать центр:", "Радус:"};
  // Makes label7 to label10 at y 58, 80, 102 and 124, the same rows as the value labels created
  // above.
  for (int i = 0; i < 4; ++i)
    valueLabel(*this, groupBox3, ("label" + std::to_string(7 + i)).c_str(), captions[i],
               {10, 58 + 22 * i, 134, 20});
  for (forms::Control* c :
       std::initializer_list<forms::Control*>{&groupBox1, &groupBox2, &GpuStatus})
    tabPage1.adopt(*c);
  setFont("Segoe UI", 9.75);
  setFixedDialog();
  label3.setEnabled(false);
  label4.setEnabled(false);
  label5.setEnabled(false);
  label6.setEnabled(false);
  GpuStatus.setEnabled(false);
  GpuStatus.setVisible(false);
  TemplateShowC.setSizeMode(forms::PictureSizeMode::Zoom);
  TemplateShowC.setBackColor(255, 255, 255);  // the preview's translucent disc lies over white
  UpdateTick.setInterval(3000);

  // The setting is passed by reference, so one handler serves both lists and writes straight into
  // CoinSettings.
  comboBox1.SelectedIndexChanged = [this] { listChanged(CoinSettings.CoinSmooth, comboBox1); };
  comboBox3.SelectedIndexChanged = [this] { listChanged(CoinSettings.CoinAlgorithm, comboBox3); };
  checkBox1.CheckedChanged = [this] {
    if (!isFormLoad) return;
    CoinSettings.CoinSearchAngle = checkBox1.checked();
    UpdateSearchConfig();
  };
  BlackLevel.ValueChanged = [this] { levelChanged(CoinSettings.CoinTozeroTreashhold, BlackLevel); };
  WhiteLevel.ValueChanged = [this] { levelChanged(CoinSettings.CoinTruncTreashhold, WhiteLevel); };
  // Acts while loading too: it only enables and redraws.
  checkBox3.CheckedChanged = [this] {
    const bool on = checkBox3.checked();
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &BlackLevel, &WhiteLevel, &label3, &label4, &label5, &label6})
      c->setEnabled(on);
    // Ticked, the picture shows the effect of the two levels; unticked, it goes back to the
    // template with its centre disc.
    UpdatePictureBox(!on);
  };
  // Nothing is read back when the editor closes; a later tick shows what it changed.
  ChangeTemplateB.Click = [] { dialogService().showModal("Dorvan::CoinTemplate"); };
  UpdateTick.Tick = [this] { tick(); };
  Load = [this] { load(); };
  FormClosed = [this] { closed(); };
}

// Setting a control can fire its handler, so isFormLoad should be false during this call. A
// control that refuses its value throws, which skips the ones after it; load() and tick() both
// catch that.
void SearchCircleSetting::showSettings() {
  comboBox3.setSelectedIndex(CoinSettings.CoinAlgorithm);
  comboBox1.setSelectedIndex(CoinSettings.CoinSmooth);
  checkBox1.setChecked(CoinSettings.CoinSearchAngle);
  BlackLevel.setValue(CoinSettings.CoinTozeroTreashhold);
  WhiteLevel.setValue(CoinSettings.CoinTruncTreashhold);
}

// Converts the shared template to BGRA under its lock and works on the private copy from there.
// The sizes are shown in millimetres: 200 columns at 0.05 mm per pixel read "10".
void SearchCircleSetting::readTemplate() {
  TemplateCircleTemp.release();
  {
    platform::ScopedLock lock(Protect_TemplImg);
    // An empty template cannot be converted: the throw ends the loading or the tick here.
    cv::cvtColor(TemplImg, TemplateCircleTemp,
                 TemplImg.channels() == 3 ? cv::COLOR_BGR2BGRA : cv::COLOR_GRAY2BGRA);
  }
  const double mmPerPixel = ::calibration.Correlation_mm_px;
  Diametr.setText(number(TemplateCircleTemp.cols * mmPerPixel));
  CheckAngle.setText(CoinSettings.CoinSearchAngle ? "Да" : "Нет");
  CutCenter.setText(CoinSettings.CoinCutCenterRadius > 0 ? "Да" : "Нет");
  CutRadius.setText(number(CoinSettings.CoinCutCenterRadius * mmPerPixel));
  // A deep copy is needed because assigning a cv::Mat shares its pixels, and the disc drawn later
  // would then mark the original too.
  TemplateCircleOrig = TemplateCircleTemp.clone();
}

// Starts from a fresh copy each time, so discs and thresholds do not pile up over repeated calls.
// With no template yet the box keeps its picture.
void SearchCircleSetting::UpdatePictureBox(bool plain) {
  TemplateCircleTemp = TemplateCircleOrig.clone();
  if (TemplateCircleTemp.empty()) return;
  if (plain) {
    drawCentreDisc(TemplateCircleTemp);
  } else {
    const int black = CoinSettings.CoinTozeroTreashhold;
    const int white = CoinSettings.CoinTruncTreashhold;
    // Zeroes each channel at or below the black level: with 60, a value of 60 becomes 0 and 61
    // stays. Alpha is 255 and the level's bar ends at 250, so the picture stays opaque; the white
    // step leaves alpha at 255 as well.
    if (black > 0)
      cv::threshold(TemplateCircleTemp, TemplateCircleTemp, black, 0, cv::THRESH_TOZERO);
    // Above the white level every channel becomes 255 (the comparison gives 255 there).
    if (white < 255) cv::max(TemplateCircleTemp, TemplateCircleTemp > white, TemplateCircleTemp);
  }
  TemplateShowC.setImage(TemplateCircleTemp);
}

// Even when the filling fails, the handlers are released and the timer starts, so the dialog
// remains usable and a later tick tries again.
void SearchCircleSetting::load() {
  // A stored value outside its control, or an empty template, ends the loading there.
  try {
    showSettings();
    GpuStatus.setVisible(CoinSettings.CoinUseGPU);
    readTemplate();
    if (!TemplateCircleTemp.empty()) {
      // The clone in readTemplate() was taken before this, so the disc marks only the working
      // copy.
      drawCentreDisc(TemplateCircleTemp);
      TemplateShowC.setImage(TemplateCircleTemp);
    }
  } catch (...) {
  }
  isFormLoad = true;
  UpdateTick.start();
}

// Handlers are muted while the controls are refilled, or values read from CoinSettings would be
// stored and sent on as changes. The flag is restored outside the try block, so a failed refresh
// cannot leave the dialog deaf. The picture keeps the mode checkBox3 selects.
void SearchCircleSetting::tick() {
  isFormLoad = false;
  try {
    showSettings();
    readTemplate();
    UpdatePictureBox(!checkBox3.checked());
  } catch (...) {
  }
  isFormLoad = true;
}

// Stores the index before the calls that depend on it. With a camera open the settings are saved
// first and the template is loaded after that.
void SearchCircleSetting::listChanged(int32_t& field, forms::ComboBox& list) {
  if (!isFormLoad) return;
  field = list.selectedIndex();
  UpdateSearchConfig();
  if (cameraSetting.opened) {
    SaveParam(static_cast<int>(cameraSetting.cameraType));
    LoadTemplate();
  }
}

// Does not save, so dragging a bar writes no file at each step; closed() does that. The picture is
// redrawn with the levels applied, as the bars can be moved only while checkBox3 is ticked.
void SearchCircleSetting::levelChanged(int32_t& field, forms::TrackBar& bar) {
  if (!isFormLoad) return;
  field = bar.value();
  UpdateSearchConfig();
  UpdatePictureBox(false);
}

// Stops the timer first, so no tick refills the working image released below. The save covers the
// level and angle changes, whose handlers do not write the file themselves.
void SearchCircleSetting::closed() {
  UpdateTick.stop();
  if (cameraSetting.opened) SaveParam(static_cast<int>(cameraSetting.cameraType));
  TemplateCircleTemp.release();
}

// The factory ignores the owner and builds a new dialog for each opening, so every opening reads
// CoinSettings afresh in load().
void registerSearchCircleSettingDialog() {
  qt::registerDialog(kDialog, [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<SearchCircleSetting>();
  });
}

}  // namespace velk::ui::search
