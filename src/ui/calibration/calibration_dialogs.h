// The calibration dialogs over the forms layer: the perspective wizard, the lens parameters
// and the camera axis positions.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "platform/forms/forms.h"

namespace velk::ui::calibration {

namespace forms = velk::platform::forms;

// The wizard's frame (HomoFrame without perspective) and the picture it shows (8-bit BGRA).
// Host's thread only.
extern cv::Mat Perspective;
extern cv::Mat ImageHomo;
// Set by the wizard while its lens dialog is open: that dialog's applies redraw the wizard.
extern std::atomic<bool> PerspectiveAddSet;

class CameraAPI_PerspectiveSet;

// "Доп. параметры": focal length, pixel size and, by hand, the distortion coefficients.
class CameraAPI_DistSetParams : public forms::Form {
 public:
  // The language is the opener's: the owner's, or LocalID without one.
  explicit CameraAPI_DistSetParams(forms::Form* owner);

  forms::Label& label1;
  forms::Label& label2;
  forms::NumericUpDown& numericUpDown1;  // focal length, mm
  forms::NumericUpDown& numericUpDown2;  // pixel size, mm
  forms::CheckBox& checkBox1;            // set the coefficients by hand
  forms::Label& label3;                  // K1 .. K6, P1, P2
  forms::Label& label4;
  forms::Label& label5;
  forms::Label& label6;
  forms::Label& label7;
  forms::Label& label8;
  forms::Label& label9;
  forms::Label& label10;
  forms::NumericUpDown& numericUpDown3;   // K1
  forms::NumericUpDown& numericUpDown4;   // K2
  forms::NumericUpDown& numericUpDown5;   // K3
  forms::NumericUpDown& numericUpDown6;   // K4
  forms::NumericUpDown& numericUpDown7;   // K5
  forms::NumericUpDown& numericUpDown8;   // K6
  forms::NumericUpDown& numericUpDown9;   // P1
  forms::NumericUpDown& numericUpDown10;  // P2
  forms::Button& button1;                 // Ok
  forms::Button& button2;                 // cancel
  forms::Button& button3;                 // apply

  bool KoefChanged = false;
  bool formloaded = false;

  // Camera matrix, coefficients and maps from the boxes, published under All_Pello.
  void ManualCalibDistorsion();

 private:
  void load();
  void apply(bool disableButton);
  void textChanged();
  forms::NumericUpDown* coefficient(int element);
  // A stored value the box refused is written back only once the box was edited.
  bool focusHeld_ = true, pixelHeld_ = true;
  bool focusEdited_ = false, pixelEdited_ = false;
};

// "Настройки координат камеры": the six axis positions of the camera's mounting.
class CameraAPI_Coordinates : public forms::Form {
 public:
  CameraAPI_Coordinates();

  forms::NumericUpDown& numericUpDown1;  // PosL
  forms::NumericUpDown& numericUpDown2;  // PosH
  forms::NumericUpDown& numericUpDown3;  // PosF
  forms::NumericUpDown& numericUpDown4;  // PosZ
  forms::NumericUpDown& numericUpDown5;  // PosA
  forms::NumericUpDown& numericUpDown6;  // PosB
  forms::Button& button1;                // Ok
  forms::Button& button2;                // cancel
  forms::Button& button3;                // save

  bool formloaded = false;

 private:
  void load();
  void store();
  void textChanged();
  forms::NumericUpDown* boxes_[6];
  // A position its box refused is written back only once that box was edited.
  bool held_[6] = {true, true, true, true, true, true};
  bool edited_[6] = {};
};

// Registers the calibration dialogs with the Qt service.
void registerCalibrationDialogs();

}  // namespace velk::ui::calibration
