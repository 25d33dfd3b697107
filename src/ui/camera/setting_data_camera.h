// "SettingDataCamera": the acquisition settings of the current GigE or CoaXPress camera. Every
// change goes to the camera at once through the property calls; closing saves the settings.
#pragma once

#include "platform/forms/forms.h"

namespace velk::ui::camera {

namespace forms = velk::platform::forms;

class SettingDataCamera : public forms::Form {
 public:
  SettingDataCamera();

  forms::Label &label1, &label2, &label3, &label4;
  forms::TrackBar& trackBar1;  // gain × 100
  forms::NumericUpDown& numericUpDown2;
  forms::TrackBar& trackBar2;  // exposure or the auto-exposure target
  forms::NumericUpDown& numericUpDown1;
  forms::CheckBox& AutoE;
  forms::TrackBar& trackBar3;  // width
  forms::NumericUpDown& numericUpDown3;
  forms::TrackBar& trackBar4;  // height
  forms::NumericUpDown& numericUpDown4;
  forms::GroupBox& groupBox1;  // "FPS"
  forms::Label& label5;
  forms::CheckBox& checkBox1;
  forms::NumericUpDown& numericUpDown6;
  forms::Label& label6;
  forms::ComboBox& comboBox1;        // filter
  forms::RadioButton& radioButton1;  // "RGB"
  forms::RadioButton& radioButton2;  // "Mono"
  forms::GroupBox& groupBox2;        // white balance
  forms::Label &label7, &label8, &label9, &label10;
  forms::ComboBox& comboBox3;  // white-balance mode
  forms::TrackBar& trackBar9;  // red × 10
  forms::NumericUpDown& numericUpDown8;
  forms::TrackBar& trackBar8;  // green × 10
  forms::NumericUpDown& numericUpDown7;
  forms::TrackBar& trackBar7;  // blue × 10
  forms::NumericUpDown& numericUpDown9;
  forms::Label &RedLabel, &RedValue, &GreenLabel, &GreenValue, &BlueLabel, &BlueValue;
  forms::Label& label11;  // "Выбрать один канал"
  forms::Button &WhiteButton, &RedButton, &GreenButton, &BlueButton;
  forms::Label& label12;
  forms::ComboBox& comboBox4;  // quality 10..1
  forms::Label& label13;
  forms::ComboBox& Camera_mount;
  forms::Timer& TimerRGB;

  // True from construction to the end of the load: guarded handlers do nothing meanwhile.
  bool loadtime = true;

 private:
  void SettingDataCamera_Load();
  void loadFrameSize();
  void loadGain();
  void loadExposure();
  void loadFrameRate();
  void loadBalance();
  void loadFilter();
  void loadPixelFormat();
  void connectHandlers();
  void snapSlider(forms::TrackBar& slider, forms::NumericUpDown& box);
  void sizeChanged(forms::TrackBar& slider, forms::NumericUpDown& box, bool width);
  void ratioChanged(forms::NumericUpDown& box, forms::TrackBar& slider, int property);
  void AutoE_CheckedChanged();
  void comboBox3_SelectedIndexChanged();
  void TimerRGB_Tick();
  void chooseChannel(int channel, forms::Button& pressed);
  void showRatioValues(bool on);
  void enableRatios(bool on);
  void showChannelButtons(bool on);
  void SettingDataCamera_FormClosing();
};

}  // namespace velk::ui::camera
