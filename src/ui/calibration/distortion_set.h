// The lens distortion dialogs: the chessboard and ChArUco ones over the distortion frame tick,
// and the manual grid on a still frame of the pipeline.
#pragma once

#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

#include "calibration/calibration.h"
#include "platform/forms/zoom_view.h"
#include "ui/calibration/calibration_dialogs.h"

namespace velk::ui::calibration {

// The chessboard and ChArUco dialogs hold the camera (CalibrationActive) while any of them is
// open: set under All_Pello, so a running frame pass ends first, and cleared at the last close.
void holdCameraForDistortion();
void releaseCameraForDistortion();
// What the wizard's clears of CalibrationActive do: nothing while a distortion dialog holds it.
void releaseCameraUnlessHeld();

// The distortion dialogs' full-width buttons in their left column, at y.
inline forms::Rect buttonAt(int y) { return {12, y, 290, 30}; }
// A whole-number box's value.
inline int32_t integer(const forms::NumericUpDown& box) {
  return int32_t(std::lround(box.value()));
}

// A number as the culture of the form writes it: shortest fixed digits, the decimal comma in
// Russian, the point in English, no grouping.
std::string cultureNumber(double value, bool english);

// The printable chessboard of Nunber_X x Nunber_Y inner corners: squares of 75 px, 8-bit BGR.
cv::Mat chessboardTemplate(int32_t nunberX, int32_t nunberY);

// What the chessboard and ChArUco dialogs share: the picture of the frame tick, the views and
// board boxes, collecting, the result, apply, reset and the board image.
class DistortionDialog : public forms::Form {
 public:
  forms::Label& label1;
  forms::NumericUpDown& numericUpDown1;  // views
  forms::Label& label2;
  forms::NumericUpDown& numericUpDown2;  // X
  forms::Label& label3;
  forms::NumericUpDown& numericUpDown3;  // Y
  forms::Button& button1;                // start / take
  forms::Label& label4;                  // progress
  forms::Label& label7;                  // error
  forms::Button& button2;                // reset
  forms::Button& button3;                // apply
  forms::Button& button4;                // board image
  forms::CheckBox& checkBox1;            // coverage
  forms::Button& Krest1;                 // cross-hair
  forms::PictureBox& DistImageBox;
  forms::Timer& timer1;  // picture, 50 ms
  forms::Timer& timer2;  // progress, 500 ms

  // The picture shown (BGRA), this dialog's own.
  cv::Mat ImageDist;

  // Collecting views (button1 reads "Take Points").
  bool collecting() const { return collecting_; }
  // The run's calibration has ended (the counting pass is over), successfully or not.
  bool calibrationEnded() const { return ended_; }

 protected:
  DistortionDialog(const char* name, bool charuco);
  // A form dropped without its close still lets go of the camera.
  ~DistortionDialog() override;
  // The boxes this form has beyond the three (ChArUco: square and marker).
  virtual void enableBoxes(bool on);
  virtual void loadRecords() = 0;
  virtual void resetRecords() = 0;
  virtual void saveBoard() = 0;
  void closed();

 private:
  void load();
  void tick1();
  void tick2();
  void start();
  void reset();
  void showDone(bool calibrated);
  bool charuco_;
  bool collecting_ = false;
  bool ended_ = false;
  bool resetDone_ = false;
  bool held_ = false;
  bool closedOnce_ = false;
  // The lens model found on loading, put back on a plain close.
  velk::calibration::LensCorrection found_;
};

// "Dorvan::CameraAPI_DistorsionSet": the chessboard.
class CameraAPI_DistorsionSet : public DistortionDialog {
 public:
  CameraAPI_DistorsionSet();
  forms::Button& button5;  // lens parameters

 private:
  void loadRecords() override;
  void resetRecords() override;
  void saveBoard() override;
};

// "Dorvan::CameraAPI_DistorsionSet_Charuco": the ChArUco board.
class CameraAPI_DistorsionSet_Charuco : public DistortionDialog {
 public:
  CameraAPI_DistorsionSet_Charuco();
  forms::Label& label5;
  forms::NumericUpDown& numericUpDown4;  // square side, mm
  forms::Label& label6;
  forms::NumericUpDown& numericUpDown5;  // marker side, mm

 private:
  void enableBoxes(bool on) override;
  void loadRecords() override;
  void resetRecords() override;
  void saveBoard() override;
};

// The grid of the manual dialog: [x][y], image pixels of its still picture.
constexpr int kManualPointsMax = 30;
extern cv::Point2f ManualPoints[kManualPointsMax][kManualPointsMax];

// "ManualPoints.yml" in the data folder: "Manual Points", Y x X two-channel floats.
std::string manualPointsFile();
void writeManualPoints(int32_t xCount, int32_t yCount);
// Reads the stored grid into ManualPoints (at most 30 x 30); rows and columns read, or
// (0, 0) with one printed line when the file is malformed, (0, 0) silently when it is absent.
cv::Size readManualPoints();

// "Dorvan::CameraAPI_DistorsionSet_Manual": a grid of points dragged onto the marks of a still
// picture, calibrated as one view.
class CameraAPI_DistorsionSet_Manual : public forms::Form {
 public:
  CameraAPI_DistorsionSet_Manual();

  forms::Label& label5;
  forms::NumericUpDown& FocusSize;
  forms::Label& label7;
  forms::Label& label4;
  forms::NumericUpDown& PixelSize;
  forms::Label& label6;
  forms::Label& label2;
  forms::NumericUpDown& numericUpDown2;  // X count
  forms::Label& label3;
  forms::NumericUpDown& numericUpDown3;  // Y count
  forms::Button& L;                      // re-spread between the corners
  forms::Button& button9;                // up
  forms::Button& button8;                // down
  forms::Button& button7;                // right
  forms::Button& button6;                // left
  forms::Button& button1;                // reset
  forms::Button& button2;                // apply
  forms::Label& label8;
  forms::Label& label9;
  forms::Timer& timer1;
  forms::ZoomView view;  // pictureBox1 with its bars

  // The still picture (BGRA) and the copy drawn on, this dialog's own.
  cv::Mat ImageDist;
  cv::Mat BackImg;

  int32_t x_counter = 9;
  int32_t y_counter = 9;
  // The grid has been built or read: process-wide, as the grid itself.
  bool& DeckExist;
  // The stored grid is still to be read (the process's first load).
  bool& loadManualPoints;
  bool DFormReady = false;
  bool PointChosened = false;
  int32_t ActivePointX = 0;
  int32_t ActivePointY = 0;

  void CreateDeck();
  void ChangeDeck();
  // Draws the grid on a copy of the picture and shows it.
  void draw();
  // Calibrates from the grid (button2).
  void apply();

 private:
  void load();
  void reset();
  void closed();
  void takePicture();
  void countChanged(bool x);
  void moveActive(int dx, int dy);
  void pressed(const forms::MouseEventArgs& e, cv::Point2d at);
  void moved(const forms::MouseEventArgs& e);
  bool nearPoint(cv::Point2d at, int32_t& x, int32_t& y) const;
  // Points of the stored grid (columns, rows); those beyond take the regular grid.
  cv::Size stored_;
};

}  // namespace velk::ui::calibration
