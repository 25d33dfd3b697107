// The GigE network dialogs of the camera choice: the current addresses with the persistent IP
// configuration ("CamChoiseFeatures"), and the temporary (forced) address
// ("CameraAPI_CamForceIP").
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/forms.h"
#include "ui/camera/camera_dialogs.h"

namespace velk::ui::camera {

// Gives a text box the rules of an IPv4 octet: only digits, backspace and Enter (which moves
// the focus to `next`); a value above 255 becomes "255" (pasted text is filtered as keys
// are); on leaving, an empty box becomes "0" and any other text its integer value.
void makeOctetBox(forms::TextBox& box, forms::Control& next);
// The value of an octet box's text, 0 for none.
int octetValue(const std::string& text);

// The network dialog of the choice's selected GigE row.
class CamChoiseFeatures : public forms::Form {
 public:
  explicit CamChoiseFeatures(CamChoise& owner);

  forms::GroupBox& groupBox1;  // "Текущие"
  forms::GroupBox& groupBox2;  // "Конфигурация"
  forms::Label &label1, &label2, &label3, &label4, &label5, &label6, &label7, &label8;
  forms::Label &label9, &label10, &label11, &label12, &label13, &label14, &label15, &label16;
  forms::CheckBox &checkBox1, &checkBox2, &checkBox3;
  forms::TextBox &textBox1, &textBox2, &textBox3, &textBox4;
  forms::TextBox &textBox5, &textBox6, &textBox7, &textBox8;
  forms::Button& button1;  // "Set"
  forms::Button& button2;  // "Force IP"

  // The suggested or typed temporary address (first octet most significant).
  int64_t TempIpAdress64 = 0;
  // The suggestion: the interface's network number + 1, skipping the interface's own address.
  void ForceIPUsual();
  // Gives the camera TempIpAdress64 as its temporary address; then refreshes the choice and
  // closes, or, when the camera did not take it, says so and stays open.
  void ForceIPNow();

  // The GigE list index of the choice's selected row; -1 when that is not a GigE row.
  int32_t row() const;

 private:
  void CamChoiseFeatures_Load();
  void checkBox3_CheckedChanged();
  void button1_Click();
  void button2_Click();
  void enableOctets(bool on);
  CamChoise& choice_;
};

// The temporary IP address of the network dialog that owns it.
class CameraAPI_CamForceIP : public forms::Form {
 public:
  explicit CameraAPI_CamForceIP(CamChoiseFeatures& owner);

  forms::TextBox &textBox1, &textBox2, &textBox3, &textBox4;
  forms::Button& button1;  // "Случайно"
  forms::Button& button2;  // "Принять"
  forms::Button& button3;  // "Отмена"

 private:
  void showAddress();
  CamChoiseFeatures& network_;
};

// Registers "CamChoiseFeatures" (owned by the choice dialog) and "SettingDataCamera".
void registerGigESettingsDialogs();

}  // namespace velk::ui::camera
