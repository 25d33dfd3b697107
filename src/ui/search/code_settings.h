// The code-reading settings dialog: the five symbology families and the search depth of the
// code-reading driver, written to "CPS.yml" at every change.
#pragma once

#include "api/velk_codes.h"
#include "platform/forms/forms.h"

namespace velk::ui::search {

namespace forms = velk::platform::forms;

// "Настройка": one box per family, in the driver's family order, and the depth bar.
class CameraAPI_CodeSettings : public forms::Form {
 public:
  // The language is LocalID's when the dialog is built.
  CameraAPI_CodeSettings();

  forms::Label& label3;        // "Чтение кодов"
  forms::Label& label4;        // "Подробнее", no action
  forms::GroupBox& groupBox1;  // "1D"
  forms::GroupBox& groupBox2;  // "2D"
  forms::GroupBox& groupBox3;  // search depth
  forms::CheckBox& checkBox1;  // linear codes (three switches together)
  forms::Label& label1;
  forms::CheckBox& checkBox2;  // DataMatrix
  forms::CheckBox& checkBox3;  // QR
  forms::Label& label2;
  forms::CheckBox& checkBox4;  // PDF417
  forms::CheckBox& checkBox5;  // Aztec
  forms::TrackBar& trackBar1;  // search depth 1..3
  forms::Label& label5;        // "Просто"
  forms::Label& label6;        // "Сложно"
  forms::Label& label8;

  // Set at the end of loading; the change handlers do nothing before.
  bool formLoad = false;

 private:
  void load();
  void familyChanged(CodeFamily family, forms::CheckBox& box);
};

// Registers the code-reading settings dialog with the Qt service.
void registerCodeSettingsDialog();

}  // namespace velk::ui::search
