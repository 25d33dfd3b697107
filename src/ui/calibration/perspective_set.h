// The perspective wizard: the four corners of a square on a still frame, the grid, the
// corrected preview and the live homography it sets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/zoom_view.h"
#include "ui/calibration/calibration_dialogs.h"

namespace velk::ui::calibration {

class CameraAPI_PerspectiveSet : public forms::Form {
 public:
  CameraAPI_PerspectiveSet();

  forms::Label& label3;  // "Step: "
  forms::Label& label2;  // "1/3"
  forms::Label& label1;
  forms::NumericUpDown& numericUpDown2;  // square side, mm
  forms::Label& label4;
  forms::NumericUpDown& numericUpDown1;  // margin, mm
  forms::Button& button29;               // A
  forms::Button& button5;                // B
  forms::Button& button10;               // C
  forms::Button& button15;               // D
  // Arrows of each corner: up, down, left, right.
  forms::Button& button28;
  forms::Button& button27;
  forms::Button& button25;
  forms::Button& button26;
  forms::Button& button4;
  forms::Button& button3;
  forms::Button& button1;
  forms::Button& button2;
  forms::Button& button9;
  forms::Button& button8;
  forms::Button& button6;
  forms::Button& button7;
  forms::Button& button14;
  forms::Button& button13;
  forms::Button& button11;
  forms::Button& button12;
  forms::Label& label7;
  forms::ComboBox& comboBox1;  // grid size
  forms::Label& label5;
  forms::Button& button19;  // -90
  forms::Button& button20;  // +90
  forms::Label& label6;
  forms::Button& button22;  // mirror X
  forms::Button& button21;  // mirror Y
  forms::Button& button18;  // cross-hair
  forms::Button& button23;  // lens parameters
  forms::Button& button16;  // next / finish
  forms::Button& button17;  // reset
  forms::Timer& NewPointChoosedDraws;
  forms::ZoomView view;  // PerspecriveImage in its panel, with the two bars

  bool PFormReady = false;
  uint64_t PointDrawRadius = 0;
  // The view's state under the names the wizard's handlers use.
  double& indexSize;
  int& XRight;
  int& YRight;
  double& XPositionScrollCam;
  double& YPositionScrollCam;
  bool& hScroolChange;
  bool& vScroolChange;

  // A new frame and a redraw (the lens dialog's applies).
  void DrawToDist();
  // Draws the page into ImageHomo and shows it.
  void draw();
  // The arrows of a corner 1..4, in the order up, down, left, right.
  forms::Button* arrow(int corner, int direction);

 private:
  void load();
  void nextPage();
  void reset();
  void closed();
  void chooseCorner(int corner);
  void moveCorner(int direction);
  void turn(int quarterTurns, bool mirrorX, bool mirrorY);
  void pressed(const forms::MouseEventArgs& e, cv::Point2d at);
  void takeFrame();
  void keepCornersInFrame();
  void deriveSizes();
  void applyOrientation();
  void drawPicture();
  void drawMarks();
};

// Corner 1..4 (A..D) of TempParam; anything else is D.
cv::Point2d& wizardCorner(int corner);

// "TempData.yml" in the current directory: the live homography and corners, their change
// since the previous file, and the lens model. A file that cannot be written is skipped.
void writeTempData();

}  // namespace velk::ui::calibration
