// The circle search settings dialog: method, smoothing, angle search and the black and white
// levels of CoinSettings, with the circular template's preview; the circular template editor
// opens from it.
#pragma once

#include <opencv2/core.hpp>

#include "platform/forms/forms.h"

namespace velk::ui::search {

namespace forms = velk::platform::forms;

// The template as 8-bit BGRA as last read, and what the preview shows (dialog thread only).
extern cv::Mat TemplateCircleOrig;
extern cv::Mat TemplateCircleTemp;

// "Поиск окружности". Its Russian texts are the same whatever the language.
class SearchCircleSetting : public forms::Form {
 public:
  SearchCircleSetting();

  forms::TabControl& tabControl1;
  forms::TabPage& tabPage1;    // "Основные настройки"
  forms::GroupBox& groupBox1;  // method, smoothing, angle
  forms::GroupBox& groupBox2;  // the levels
  forms::GroupBox& groupBox3;  // "Шаблон"
  forms::ComboBox& comboBox1;  // smoothing (CoinSmooth)
  forms::CheckBox& checkBox1;  // search the angle
  forms::ComboBox& comboBox3;  // method (CoinAlgorithm)
  forms::CheckBox& checkBox3;  // change the levels
  forms::Label& label3;        // "Уровень черного"
  forms::TrackBar& BlackLevel;
  forms::Label& label5;  // its value label, fixed
  forms::Label& label4;  // "Уровень белого"
  forms::TrackBar& WhiteLevel;
  forms::Label& label6;  // its value label, fixed
  forms::Label& GpuStatus;
  forms::Button& ChangeTemplateB;
  forms::Label& Diametr;
  forms::Label& CheckAngle;
  forms::Label& CutCenter;
  forms::Label& CutRadius;
  forms::PictureBox& TemplateShowC;
  forms::Timer& UpdateTick;  // 3000 ms

  // False while loading and refreshing: the change handlers then store nothing.
  bool isFormLoad = false;

  // The preview from TemplateCircleOrig: plain with the centre disc, else with the levels.
  void UpdatePictureBox(bool plain);

 private:
  void load();
  void tick();
  // The five settings controls from CoinSettings; a stored value outside a control's range
  // throws std::out_of_range there.
  void showSettings();
  // TemplImg as BGRA into both images and the template labels; throws on an empty TemplImg.
  void readTemplate();
  void listChanged(int32_t& field, forms::ComboBox& list);
  void levelChanged(int32_t& field, forms::TrackBar& bar);
  void closed();
};

// Registers the circle search settings dialog with the Qt service.
void registerSearchCircleSettingDialog();

}  // namespace velk::ui::search
