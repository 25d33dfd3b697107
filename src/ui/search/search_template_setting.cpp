// "Поиск по шаблону": the class-based template search settings, handed to the stream's search
// object at each change, with a preview of the current template.
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "api/velk_search.h"
#include "search/search.h"
#include "ui/search/search_dialogs.h"

namespace velk::ui::search {

// Keeps the dialog's controls and the global searchSetting in step. load() copies the settings
// into the controls, and after that the change handlers copy edits back and call
// UpdateSearchConfig(). isFormLoad separates the two phases: it stays false until load() has
// filled the controls, so filling them stores nothing through the handlers. The settings are saved
// on a method change and on closing, in both cases if a camera is open. Independently of this, a
// timer converts the shared TemplImg, under its lock, into this image, which the preview shows.
cv::Mat TemplateForShow;

namespace {
bool cameraOpen() { return cameraSetting.opened; }
// Russian whatever the UI language: the form sets its own texts.
constexpr int32_t kRussian = 1049;
}  // namespace

// The members are references to the controls that add() returns, bound in the order the class
// declares them. tabPage1 is made by tabControl1, so tabControl1 must stay declared before it.
SearchTemplateSetting::SearchTemplateSetting()
    : Form("Dorvan::SearchTemplateSetting", {"Поиск по шаблону", "Поиск по шаблону"}, kRussian,
           {0, 0, 700, 420}),
      tabControl1(add<forms::TabControl>("tabControl1", forms::Rect{10, 10, 400, 320})),
      tabPage1(
          tabControl1.addPage("tabPage1", forms::Text{"Основные настройки", "Основные настройки"})),
      groupBox1(add<forms::GroupBox>("groupBox1",
                                     forms::Text{"Основные настройки", "Основные настройки"},
                                     forms::Rect{6, 6, 380, 170})),
      label1(add<forms::Label>("label1", forms::Text{"Метод поиска:", "Метод поиска:"},
                               forms::Rect{10, 25, 215, 22})),
      comboBox3(add<forms::ComboBox>("comboBox3", forms::Rect{230, 25, 140, 24})),
      label2(add<forms::Label>("label2",
                               forms::Text{"Совпадение не менее, %", "Совпадение не менее, %"},
                               forms::Rect{10, 60, 215, 22})),
      numericUpDown1(add<forms::NumericUpDown>("numericUpDown1", forms::Rect{235, 60, 80, 24})),
      label6(add<forms::Label>("label6",
                               forms::Text{"Макс. объектов в кадре", "Макс. объектов в кадре"},
                               forms::Rect{10, 95, 215, 22})),
      numericUpDown5(add<forms::NumericUpDown>("numericUpDown5", forms::Rect{235, 95, 80, 24})),
      checkBox1(add<forms::CheckBox>(
          "checkBox1", forms::Text{"Искать с углом поворота", "Искать с углом поворота"},
          forms::Rect{10, 130, 320, 24})),
      groupBox2(add<forms::GroupBox>("groupBox2", forms::Text{"Искать угол", "Искать угол"},
                                     forms::Rect{6, 182, 380, 100})),
      label3(add<forms::Label>("label3", forms::Text{"Макс. угол", "Макс. угол"},
                               forms::Rect{10, 25, 215, 22})),
      numericUpDown3(add<forms::NumericUpDown>("numericUpDown3", forms::Rect{235, 25, 80, 24})),
      label4(add<forms::Label>("label4", forms::Text{"Шаг", "Шаг"}, forms::Rect{10, 60, 215, 22})),
      numericUpDown4(add<forms::NumericUpDown>("numericUpDown4", forms::Rect{235, 60, 80, 24})),
      groupBox3(add<forms::GroupBox>("groupBox3", forms::Text{"Шаблон", "Шаблон"},
                                     forms::Rect{10, 336, 400, 76})),
      button2(add<forms::Button>("button2", forms::Text{"Изменить", "Изменить"},
                                 forms::Rect{270, 25, 100, 30})),
      label7(add<forms::Label>("label7", forms::Text{"Размер", "Размер"},
                               forms::Rect{10, 22, 70, 22})),
      label8(add<forms::Label>("label8", forms::Text{"", ""}, forms::Rect{85, 22, 100, 22})),
      label9(add<forms::Label>("label9", forms::Text{"Искать угол:", "Искать угол:"},
                               forms::Rect{10, 48, 120, 22})),
      label10(
          add<forms::Label>("label10", forms::Text{"Нет", "Нет"}, forms::Rect{135, 48, 60, 22})),
      TemplatePic(add<forms::PictureBox>("TemplatePic", forms::Rect{420, 20, 270, 380})),
      updateTemplate(addTimer("updateTemplate")) {
  setFont("Segoe UI", 9.75);
  setFixedDialog();
  tabPage1.adopt(groupBox1);
  tabPage1.adopt(groupBox2);
  // Child rectangles are relative to the adopting group: label1 here and label3 in groupBox2 both
  // sit at 10, 25.
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &label1, &comboBox3, &label2, &numericUpDown1, &label6, &numericUpDown5, &checkBox1})
    groupBox1.adopt(*c);
  for (forms::Control* c :
       std::initializer_list<forms::Control*>{&label3, &numericUpDown3, &label4, &numericUpDown4})
    groupBox2.adopt(*c);
  for (forms::Control* c :
       std::initializer_list<forms::Control*>{&button2, &label7, &label8, &label9, &label10})
    groupBox3.adopt(*c);
  TemplatePic.setSizeMode(forms::PictureSizeMode::Zoom);
  TemplatePic.setBackColor(255, 255, 255);
  // Unticked at first, so the angle group is off with it.
  groupBox2.setEnabled(false);
  // The preview is read again every two seconds, so a template replaced while the dialog is open
  // shows up without a notification.
  updateTemplate.setInterval(2000);
  // The order matters: load() and methodChanged() translate the positions 0, 1 and 2 to the
  // Match_method values 1, 3 and 5.
  for (const char* item : {"TM_SQDIFF", "TM_CCORR", "TM_CCOEFF "}) comboBox3.add(item);
  numericUpDown1.setMaximum(100);
  numericUpDown1.setValue(90);
  numericUpDown5.setMinimum(1);
  numericUpDown5.setMaximum(100);
  numericUpDown3.setMinimum(-89);
  numericUpDown3.setMaximum(90);
  numericUpDown4.setMaximum(90);
  numericUpDown4.setDecimalPlaces(1);
  numericUpDown4.setIncrement(0.1);
  numericUpDown4.setValue(1);

  // The handlers are attached after the ranges and starting values are set, so those defaults do
  // not run them.
  numericUpDown5.ValueChanged = [this] {
    valueChanged(
        [this] { searchSetting.SearchCount = static_cast<int32_t>(numericUpDown5.value()); });
  };
  numericUpDown1.ValueChanged = [this] {
    valueChanged(
        [this] { searchSetting.SearchLevel = static_cast<int32_t>(numericUpDown1.value()); });
  };
  numericUpDown3.ValueChanged = [this] {
    valueChanged(
        [this] { searchSetting.TMatchAngleMax = static_cast<float>(numericUpDown3.value()); });
  };
  numericUpDown4.ValueChanged = [this] {
    valueChanged(
        [this] { searchSetting.TMatchAngleStep = static_cast<float>(numericUpDown4.value()); });
  };
  comboBox3.SelectedIndexChanged = [this] { methodChanged(); };
  checkBox1.CheckedChanged = [this] { angleTicked(); };
  button2.Click = [] { SearchTemplate(); };
  updateTemplate.Tick = [this] {
    // cvtColor throws on an empty TemplImg. The catch keeps that inside the tick, and the next
    // tick tries again.
    try {
      showTemplate();
    } catch (...) {
      std::printf("LoadTemplateError \n");
    }
  };
  Load = [this] { load(); };
  FormClosed = [this] {
    // The timer stops before the image is released, so a later tick cannot fill it again.
    updateTemplate.stop();
    TemplateForShow.release();
    if (cameraOpen()) SaveParam(static_cast<int>(cameraSetting.cameraType));
  };
}

// Shared path of the four number boxes. The new value must be in searchSetting before
// UpdateSearchConfig() runs, which is why the caller passes the assignment as a function.
void SearchTemplateSetting::valueChanged(const std::function<void()>& store) {
  if (!isFormLoad) return;
  store();
  UpdateSearchConfig();
}

void SearchTemplateSetting::showTemplate() {
  // Released first, so a failed conversion leaves an empty image and not the previous template.
  TemplateForShow.release();
  {
    // The lock covers just the read of the shared TemplImg. The result is a separate image, so
    // showing it does not hold up other users of the template.
    velk::platform::ScopedLock lock(Protect_TemplImg);
    cv::cvtColor(TemplImg, TemplateForShow,
                 TemplImg.channels() == 3 ? cv::COLOR_BGR2BGRA : cv::COLOR_GRAY2BGRA);
  }
  if (!TemplateForShow.empty()) {
    TemplatePic.setImage(TemplateForShow);
    TemplatePic.refresh();
  }
}

void SearchTemplateSetting::load() {
  try {
    TemplateForShow.release();
    const SearchParam& s = searchSetting;
    const bool turning = s.Match_method == 1 || s.Match_method == 3;
    // Methods 1 and 3 select entries 0 and 1; any other stored number falls to entry 2, for which
    // the angle controls are disabled.
    comboBox3.setSelectedIndex(s.Match_method == 1 ? 0 : s.Match_method == 3 ? 1 : 2);
    numericUpDown3.setEnabled(turning);
    numericUpDown4.setEnabled(turning);
    checkBox1.setEnabled(turning);
    // A maximum angle above 0 stands for "search the angle"; there is no separate flag. Ticking
    // the box also enables groupBox2 through angleTicked(), which works during loading too.
    if (turning) checkBox1.setChecked(s.TMatchAngleMax > 0);
    auto clamped = [](forms::NumericUpDown& box, double v) {
      box.setValue(std::min(std::max(v, box.minimum()), box.maximum()));
    };
    clamped(numericUpDown3, s.TMatchAngleMax);
    clamped(numericUpDown4, s.TMatchAngleStep);
    // The angles are written back as shown: a stored maximum of 120 is clamped to 90, and 90
    // replaces it in searchSetting. The level and count below are clamped for display without such
    // a write-back.
    searchSetting.TMatchAngleMax = static_cast<float>(numericUpDown3.value());
    searchSetting.TMatchAngleStep = static_cast<float>(numericUpDown4.value());
    clamped(numericUpDown1, s.SearchLevel);
    clamped(numericUpDown5, s.SearchCount);
    showTemplate();
    updateTemplate.start();
  } catch (...) {
    std::printf("LoadTemplateError \n");
  }
  // Set after a failure as well, so the controls still store edits when there is no template to
  // preview.
  isFormLoad = true;
}

void SearchTemplateSetting::methodChanged() {
  if (!isFormLoad) return;
  const int i = comboBox3.selectedIndex();
  if (i == 0 || i == 1) {
    searchSetting.Match_method = i == 0 ? 1 : 3;
    numericUpDown3.setEnabled(true);
    numericUpDown4.setEnabled(true);
    checkBox1.setEnabled(true);
    // Brings the tick back from the angle kept in searchSetting: with a maximum of 30, going to
    // entry 2 and back to entry 0 ticks the box again.
    checkBox1.setChecked(searchSetting.TMatchAngleMax > 0);
  } else if (i == 2) {
    searchSetting.Match_method = 5;
    numericUpDown3.setEnabled(false);
    numericUpDown4.setEnabled(false);
    // Disabled before it is unticked: angleTicked() zeroes the maximum angle just for an enabled
    // box, so this order, together with method 5 being set already, keeps the user's angle.
    checkBox1.setEnabled(false);
    checkBox1.setChecked(false);
  } else {
    // With no entry selected the method becomes 5 and the angle controls stay as they were.
    searchSetting.Match_method = 5;
  }
  if (cameraOpen()) {
    SaveParam(static_cast<int>(cameraSetting.cameraType));
    LoadTemplate();
  }
  UpdateSearchConfig();
}

void SearchTemplateSetting::angleTicked() {
  // Unticking by the user sets the maximum angle to 0, and the box's own handler stores that.
  // Unticking because of method 5 leaves the angle alone.
  groupBox2.setEnabled(checkBox1.checked());
  if (checkBox1.enabled() && !checkBox1.checked() && searchSetting.Match_method != 5)
    numericUpDown3.setValue(0);
}

}  // namespace velk::ui::search
