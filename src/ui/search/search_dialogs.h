// The template editor and the template search settings dialogs over the forms layer.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "platform/forms/canvas_view.h"
#include "platform/forms/forms.h"

namespace velk::ui::search {

namespace forms = velk::platform::forms;

// The rectangular template editor's state; process-wide, it persists from one opening to the
// next except what loading sets (editor thread only).
namespace TempleValue {
// The box in canvas pixels.
extern double Xbox, YBox, WidthBox, HeightBox;
// The handle the mouse holds (at most one).
extern bool NW, NE, SW, SE, UP, DOWN, LEFT, RIGHT, CENTER;
// The last mouse point in canvas pixels while the box moves.
extern double MouseX, MouseY;
// indexSize (initial 1.0), XPositionScrollCam, YPositionScrollCam.
extern forms::CanvasZoomState zoom;
extern bool DrawSQ;     // the box is drawn
extern bool newtempl;   // the template is the box cut from the canvas, not a chosen file
extern bool Ok_button;  // the view shows the cut template
}  // namespace TempleValue

// "Настройки шаблона": the search template cut from a frame or a host image, or taken from a
// file, made current.
class Temple : public forms::Form {
 public:
  Temple();

  forms::Panel& splitContainer1_Panel1;
  forms::Button& button1;  // "Новый"
  forms::Button& button2;  // "Загрузить.."
  forms::Button& button3;  // "ОК"
  forms::Button& button4;  // "Отмена"
  forms::Button& button5;  // "Использовать"
  forms::CanvasView view;  // the right panel, pictureT and the two bars
  forms::PictureBox& pictureT;
  std::string filename;  // the path last chosen in a file dialog

  void DrawNewImage();
  void ScrollUse() { view.relayout(); }

 private:
  void Temple_Load();
  void newBox();
  void loadFile();
  void cut();
  void cancel();
  void use();
  void mouseDown(const forms::MouseEventArgs& e);
  void mouseMove(const forms::MouseEventArgs& e);
  void release();
  double mappingSide() const;
  void initialButtons();
};

// "Настройка поиска": the older generation's template and feature-point search settings.
class SettingSearch : public forms::Form {
 public:
  SettingSearch();

  forms::GroupBox& groupBox1;  // "Поиск по шаблону"
  forms::Label& label1;
  forms::ComboBox& comboBox3;  // method
  forms::Label& label2;
  forms::NumericUpDown& numericUpDown1;  // level, %
  forms::Label& label5;
  forms::Label& label3;
  forms::NumericUpDown& numericUpDown3;  // maximum angle
  forms::Label& label4;
  forms::NumericUpDown& numericUpDown4;  // angle step
  forms::Label& label6;
  forms::NumericUpDown& numericUpDown5;  // object count
  forms::GroupBox& groupBox2;            // "Поиск по особым точкам"
  forms::CheckBox& checkBox1;
  forms::Label& label7;
  forms::ComboBox& DetectorList;
  forms::Label& label8;
  forms::ComboBox& comboBox1;  // descriptor
  forms::Label& label9;
  forms::ComboBox& comboBox2;  // matcher
  bool isFormLoad = false;

 private:
  void load();
  void methodChanged();
  void levelText();
  void levelLeft();
  void angleMax();
  void angleStep();
  void featuresTicked();
  void detectorChanged();
  void descriptorChanged();
  void matcherChanged();
  void setAngleBoxes(bool on);
};

// "Поиск по шаблону": the class-based template search settings with the template preview.
class SearchTemplateSetting : public forms::Form {
 public:
  SearchTemplateSetting();

  forms::TabControl& tabControl1;
  forms::TabPage& tabPage1;  // the page "Основные настройки"
  forms::GroupBox& groupBox1;
  forms::Label& label1;
  forms::ComboBox& comboBox3;
  forms::Label& label2;
  forms::NumericUpDown& numericUpDown1;
  forms::Label& label6;
  forms::NumericUpDown& numericUpDown5;
  forms::CheckBox& checkBox1;
  forms::GroupBox& groupBox2;  // "Искать угол"
  forms::Label& label3;
  forms::NumericUpDown& numericUpDown3;
  forms::Label& label4;
  forms::NumericUpDown& numericUpDown4;
  forms::GroupBox& groupBox3;  // "Шаблон"
  forms::Button& button2;      // "Изменить"
  forms::Label& label7;        // "Размер"
  forms::Label& label8;        // its value, empty
  forms::Label& label9;        // "Искать угол:"
  forms::Label& label10;       // "Нет"
  forms::PictureBox& TemplatePic;
  forms::Timer& updateTemplate;
  bool isFormLoad = false;

  // Converts TemplImg into TemplateForShow and shows it; throws what the conversion throws.
  void showTemplate();

 private:
  void load();
  void methodChanged();
  void angleTicked();
  void valueChanged(const std::function<void()>& store);
};

// The template preview of SearchTemplateSetting (8-bit BGRA), released at library unload.
extern cv::Mat TemplateForShow;

// Registers the three forms with the Qt service.
void registerSearchDialogs();

}  // namespace velk::ui::search
