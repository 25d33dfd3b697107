// The chessboard and ChArUco distortion dialogs: the frame tick's picture, collecting views,
// the result, apply, reset, the board images and holding the camera.
#include "ui/calibration/distortion_set.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "core/core.h"
#include "platform/forms/file_dialogs.h"

namespace velk::ui::calibration {

namespace {

using forms::Rect;
using forms::Text;
using velk::calibration::shared;

// Collects board views from the camera until the chosen number is reached, then shows the
// resulting calibration. DistortionDialog holds the common flow and the chessboard and ChArUco
// dialogs supply records, board and reset. timer1 fetches frames and sets ended_, while timer2
// shows progress and, once ended_ is set, the result. load holds the camera and remembers the
// correction in force; closed restores it unless the run finished or a reset was made, then
// releases the camera. The record fields touched by detection go through shared atomics or
// PassLock.
constexpr Text kStart{"Начать поиск", "Start"};
constexpr Text kTake{"Получить точки", "Take Points"};
constexpr Text kFailed{"Калибровка не удалась", "Calibration failed"};
constexpr Text kSaveTitle{"Сохранить как", "Save As"};
constexpr int kControlsWidth = 310;
constexpr int kSquarePx = 75;

// Counts open dialogs, so that closing one does not release the camera while another still holds
// it.
std::atomic<int> distortionDialogsOpen{0};

Rect labelAt(int line) { return {12, 34 + line * 32, 210, 26}; }
Rect boxAt(int line) { return {226, 34 + line * 32, 76, 26}; }

forms::NumericUpDown& countBox(forms::Form& f, const char* name, int line, double minimum,
                               double maximum) {
  // The box starts at its minimum; that is the value left when a stored one is refused on loading.
  auto& box = f.add<forms::NumericUpDown>(name, boxAt(line));
  box.setMaximum(maximum);
  box.setMinimum(minimum);
  box.setDecimalPlaces(0);
  box.setValue(minimum);
  return box;
}

forms::NumericUpDown& lengthBox(forms::Form& f, const char* name, int line, double initial) {
  auto& box = f.add<forms::NumericUpDown>(name, boxAt(line));
  box.setMinimum(0.01);
  box.setMaximum(100);
  box.setIncrement(0.1);
  box.setDecimalPlaces(2);
  box.setValue(initial);
  return box;
}

// A copied cv::Mat still shares its pixels, so the two matrices are cloned and later writes cannot
// reach them. The maps stay shared; closed uses just the matrices and the enabled flag.
velk::calibration::LensCorrection copied(velk::calibration::LensCorrection lens) {
  lens.cameraMatrix = lens.cameraMatrix.clone();
  lens.distCoeffs = lens.distCoeffs.clone();
  return lens;
}

}  // namespace

// Must be paired with releaseCameraForDistortion; load and closed do this through held_ and
// closedOnce_.
void holdCameraForDistortion() {
  ++distortionDialogsOpen;
  velk::core::PassLock pass;
  ::calibration.CalibrationActive = true;
}

void releaseCameraForDistortion() {
  // With two dialogs open the first release brings the count to 1 and returns; the second brings
  // it to 0 and goes on.
  if (--distortionDialogsOpen > 0) return;
  // An unpaired release would leave -1, and the next hold would then count as none.
  distortionDialogsOpen = 0;
  velk::core::PassLock pass;
  velk::calibration::closeDistortionDialog();
}

// Clears the active flag only while no distortion dialog is open, so another caller cannot end a
// hold that a dialog still needs.
void releaseCameraUnlessHeld() {
  if (distortionDialogsOpen > 0) return;
  ::calibration.CalibrationActive = false;
}

// to_chars ignores the system locale and gives a point, which becomes a comma unless English is
// asked for: 0.123 or 0,123. A number too long for the buffer, such as 1e70 with its 71 digits,
// gives an empty string.
std::string cultureNumber(double value, bool english) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  std::string out(text, end.ec == std::errc() ? end.ptr : text);
  if (!english)
    for (char& c : out)
      if (c == '.') c = ',';
  return out;
}

// The arguments count inner corners, and a board has one more square than corners on each side: 9
// x 9 corners make 10 x 10 squares, 750 x 750 px.
cv::Mat chessboardTemplate(int32_t nunberX, int32_t nunberY) {
  const int rows = nunberY + 1, columns = nunberX + 1;
  cv::Mat board(rows * kSquarePx, columns * kSquarePx, CV_8UC3);
  uchar colour = 0;
  for (int c = 0; c < columns; ++c) {
    // Colours alternate down a column. An even number of rows ends on the colour the column began
    // with, so an extra flip is needed to make neighbouring columns differ; with an odd number the
    // alternation carries over by itself.
    if (rows % 2 == 0) colour = 255 - colour;
    for (int r = 0; r < rows; ++r) {
      board(cv::Rect(c * kSquarePx, r * kSquarePx, kSquarePx, kSquarePx))
          .setTo(cv::Scalar::all(colour));
      colour = 255 - colour;
    }
  }
  return board;
}

// --- The shared dialog ------------------------------------------------------------------

DistortionDialog::DistortionDialog(const char* name, bool charuco)
    : Form(name, {"Настройка Дисторсии", "Distortion setup"}, LocalID.load(), {0, 0, 1100, 640}),
      label1(
          add<forms::Label>("label1", Text{"Количество снимков", "Number of views"}, labelAt(0))),
      numericUpDown1(countBox(*this, "numericUpDown1", 0, 10, 30)),
      label2(add<forms::Label>("label2",
                               charuco ? Text{"Количество квадратов по оси X", "Squares along X"}
                                       : Text{"Количество пересечений по оси X", "Corners along X"},
                               labelAt(1))),
      numericUpDown2(countBox(*this, "numericUpDown2", 1, charuco ? 5 : 9, charuco ? 20 : 100)),
      label3(add<forms::Label>("label3",
                               charuco ? Text{"Количество квадратов по оси Y", "Squares along Y"}
                                       : Text{"Количество пересечений по оси Y", "Corners along Y"},
                               labelAt(2))),
      numericUpDown3(countBox(*this, "numericUpDown3", 2, charuco ? 5 : 9, charuco ? 20 : 100)),
      button1(add<forms::Button>("button1", kStart, buttonAt(210))),
      label4(add<forms::Label>("label4", Text{"10/10", "10/10"}, Rect{12, 246, 290, 24})),
      label7(add<forms::Label>("label7", Text{"RMS Error = ", "RMS Error = "},
                               Rect{12, 272, 290, 24})),
      button2(add<forms::Button>("button2", Text{"Сбросить", "Reset"}, buttonAt(304))),
      button3(add<forms::Button>("button3", Text{"Применить", "Apply"}, buttonAt(340))),
      button4(
          add<forms::Button>("button4", Text{"Создать шаблон", "Create template"}, buttonAt(376))),
      checkBox1(add<forms::CheckBox>("checkBox1", Text{"Показывать сделанные", "Show taken"},
                                     Rect{12, 450, 230, 26})),
      Krest1(add<forms::Button>("Krest1", Text{"+", "+"}, Rect{250, 446, 52, 52})),
      DistImageBox(add<forms::PictureBox>("DistImageBox",
                                          Rect{kControlsWidth, 0, 1100 - kControlsWidth, 640})),
      timer1(addTimer("timer1")),
      timer2(addTimer("timer2")),
      charuco_(charuco) {
  add<forms::Label>("groupBox1", Text{"Параметры калибровки", "Calibration parameters"},
                    Rect{12, 6, 290, 24});
  DistImageBox.setSizeMode(forms::PictureSizeMode::Zoom);
  label4.setVisible(false);
  label7.setVisible(false);
  button3.setVisible(false);
  // Set before its handler is attached, so building the dialog does not write DrawCoverage.
  checkBox1.setChecked(!charuco);
  timer1.setInterval(50);
  timer2.setInterval(500);

  Load = [this] { load(); };
  FormClosed = [this] { closed(); };
  timer1.Tick = [this] { tick1(); };
  timer2.Tick = [this] { tick2(); };
  // One button does two jobs: the first press starts a run, later ones ask for the points of
  // another view.
  button1.Click = [this] {
    if (!collecting_)
      start();
    else
      shared(::calibration.TakePoints).store(true);
  };
  button2.Click = [this] { reset(); };
  // The calibration is already in force by now, so this saves it and closes; closed then sees a
  // finished run and keeps it.
  button3.Click = [this] {
    SaveParam(int(cameraSetting.cameraType));
    close();
  };
  button4.Click = [this] { saveBoard(); };
  checkBox1.CheckedChanged = [this] { ::calibration.DrawCoverage = checkBox1.checked(); };
  Krest1.Click = [] { cameraSetting.crossMark = !cameraSetting.crossMark; };
}

// Covers a dialog destroyed without FormClosed. After a normal close closedOnce_ makes the call
// harmless to repeat, and an exception must not leave a destructor.
DistortionDialog::~DistortionDialog() {
  try {
    closed();
  } catch (...) {
  }
}

void DistortionDialog::enableBoxes(bool on) {
  for (forms::NumericUpDown* box : {&numericUpDown1, &numericUpDown2, &numericUpDown3})
    box->setEnabled(on);
}

void DistortionDialog::load() {
  holdCameraForDistortion();
  // Tells closed that there is a hold to release; a dialog that was never loaded releases nothing.
  held_ = true;
  // Taken before loadRecords and start can change anything, since closed puts this state back.
  found_ = copied(velk::calibration::lensCorrection());
  loadRecords();
  timer1.start();
}

void DistortionDialog::tick1() {
  try {
    // Only this tick starts chessboard workers: with DetectBusy down before it, the pass that
    // counted the last view (and calibrated) has ended.
    const bool reached = shared(::calibration.FramesTaken).load() >= ::calibration.N_Frame;
    if (!charuco_ && collecting_ && reached &&
        !shared(::calibration.DetectBusy).load(std::memory_order_acquire))
      ended_ = true;
    // Fetched between the two tests because they differ: the chessboard test looks at work
    // finished before this call, the ChArUco test at work done within it.
    const cv::Mat shown = DistFrame();
    // ChArUco calibrates inside the tick.
    if (charuco_ && collecting_ &&
        shared(::calibration.FramesTaken).load() >= ::calibration.N_Frame)
      ended_ = true;
    cv::Mat bgra;
    if (!shown.empty()) cv::cvtColor(shown, bgra, cv::COLOR_BGR2BGRA);
    ImageDist = bgra;
    // An empty frame leaves the last picture on screen.
    if (!ImageDist.empty()) DistImageBox.setImage(ImageDist);
  } catch (...) {
  }
}

void DistortionDialog::tick2() {
  label4.setText(std::to_string(shared(::calibration.FramesTaken).load()) + "/" +
                 std::to_string(::calibration.N_Frame));
  // showDone stops this timer, so the result is shown once for a run.
  if (ended_) showDone(velk::calibration::lensCorrection().enabled);
}

void DistortionDialog::showDone(bool calibrated) {
  // Stays disabled until reset, so a finished run cannot be asked for more points.
  button1.setEnabled(false);
  label4.setVisible(false);
  timer2.stop();
  if (!calibrated) {
    // The run's calibration failed: nothing to apply, reset starts over.
    label7.setText(tr(kFailed));
    label7.setVisible(true);
    return;
  }
  button3.setVisible(true);
  const double error = shared(::calibration.Error).load();
  // Rounds to three decimals: 0.12345 becomes 123.45, then 123, then 0.123.
  label7.setText(std::string("RMS Error = ") +
                 cultureNumber(std::round(error * 1000) / 1000, english()));
  label7.setVisible(true);
}

// Begins a run from zero views with the count in the box. The boxes are locked for its length, as
// a new count or board size would not fit the views already taken.
void DistortionDialog::start() {
  shared(::calibration.FramesTaken).store(0);
  ::calibration.N_Frame = integer(numericUpDown1);
  {
    // Views through the old maps would calibrate only what they leave; not saved here.
    velk::core::PassLock pass;
    ::calibration.Dist_enable = false;
  }
  collecting_ = true;
  ended_ = false;
  button1.setText(tr(kTake));
  timer2.start();
  enableBoxes(false);
  label4.setVisible(true);
  // The press that starts the run also asks for its first view.
  shared(::calibration.TakePoints).store(true);
}

void DistortionDialog::reset() {
  collecting_ = false;
  ended_ = false;
  // From now on closed leaves the reset state alone instead of bringing back the correction found
  // at opening.
  resetDone_ = true;
  resetRecords();
  enableBoxes(true);
  label4.setVisible(false);
  label7.setVisible(false);
  timer2.stop();
  button1.setText(tr(kStart));
  button1.setEnabled(true);
  button3.setVisible(false);
}

// Runs from FormClosed and again from the destructor. The timers are stopped each time; the rest
// happens once and only after load.
void DistortionDialog::closed() {
  timer1.stop();
  timer2.stop();
  if (closedOnce_ || !held_) return;
  closedOnce_ = true;
  const bool calibrated = velk::calibration::lensCorrection().enabled;
  const bool reached = shared(::calibration.FramesTaken).load() >= ::calibration.N_Frame;
  // A calibration of this run that is running or succeeded stays; anything else is undone.
  const bool own = collecting_ && reached && (!ended_ || calibrated);
  if (!resetDone_ && !own) {
    velk::calibration::publishLensModel(found_.cameraMatrix, found_.distCoeffs);
    // This lock ends with the block, before releaseCameraForDistortion takes its own.
    velk::core::PassLock pass;
    ::calibration.Dist_enable = found_.enabled;
  }
  // Comes last, so the camera is held until the earlier correction is back.
  releaseCameraForDistortion();
}

// --- Chessboard --------------------------------------------------------------------------

CameraAPI_DistorsionSet::CameraAPI_DistorsionSet()
    : DistortionDialog("Dorvan::CameraAPI_DistorsionSet", false),
      button5(
          add<forms::Button>("button5", Text{"Доп. настройки", "More settings"}, buttonAt(412))) {
  numericUpDown1.ValueChanged = [this] {
    ::calibration.N_Frame = integer(numericUpDown1);
    // Views gathered under the previous count are dropped together with it.
    velk::calibration::clearChessViews();
  };
  numericUpDown2.ValueChanged = [this] { ::calibration.Nunber_X = integer(numericUpDown2); };
  numericUpDown3.ValueChanged = [this] { ::calibration.Nunber_Y = integer(numericUpDown3); };
  button5.Click = [this] {
    // Passing the dialog gives the new one its language; setOwner is what its apply later reads
    // through owner().
    CameraAPI_DistSetParams lens(this);
    lens.setOwner(this);
    lens.showModal();
  };
}

void CameraAPI_DistorsionSet::loadRecords() {
  label7.setVisible(false);
  velk::calibration::loadChessDialog();
  try {
    // A refusal skips the remaining boxes too. If Nunber_X is 5, below the minimum of 9, the boxes
    // keep their starting 9, 9 and 10 and the records take these below.
    numericUpDown2.setValue(::calibration.Nunber_X);
    numericUpDown3.setValue(::calibration.Nunber_Y);
    numericUpDown1.setValue(::calibration.N_Frame);
  } catch (const std::out_of_range&) {
  }
  // A value a box refused: the record takes the box's, or the worker seeks another board.
  ::calibration.Nunber_X = integer(numericUpDown2);
  ::calibration.Nunber_Y = integer(numericUpDown3);
  ::calibration.N_Frame = integer(numericUpDown1);
}

void CameraAPI_DistorsionSet::resetRecords() { velk::calibration::resetChessDialog(); }

// Stores the corner counts from the boxes first, so the saved image and the detection use the same
// board. An empty file name ends the call before anything is changed.
void CameraAPI_DistorsionSet::saveBoard() {
  const std::string file = forms::saveFileDialog(this, kSaveTitle, "JPG file|*.jpg", "");
  if (file.empty()) return;
  try {
    ::calibration.Nunber_X = integer(numericUpDown2);
    ::calibration.Nunber_Y = integer(numericUpDown3);
    // imwrite can report failure by returning false, so that is turned into an exception to share
    // the message below.
    if (!cv::imwrite(file, chessboardTemplate(::calibration.Nunber_X, ::calibration.Nunber_Y)))
      throw std::runtime_error("not written");
  } catch (...) {
    std::printf("Save chessboard error \n");
  }
}

// --- ChArUco -----------------------------------------------------------------------------

CameraAPI_DistorsionSet_Charuco::CameraAPI_DistorsionSet_Charuco()
    : DistortionDialog("Dorvan::CameraAPI_DistorsionSet_Charuco", true),
      label5(add<forms::Label>("label5", Text{"Длина стороны квадрата, мм", "Square side, mm"},
                               labelAt(3))),
      numericUpDown4(lengthBox(*this, "numericUpDown4", 3, 4)),
      label6(add<forms::Label>("label6", Text{"Длина стороны символа, мм", "Marker side, mm"},
                               labelAt(4))),
      numericUpDown5(lengthBox(*this, "numericUpDown5", 4, 2)) {
  // Wraps a setter so that the board is rebuilt after the record holds the new value. The inner
  // function keeps its own copy of store, because the handler outlives this constructor.
  auto boxChanged = [this](std::function<void()> store) {
    return [this, store] {
      store();
      velk::calibration::CreateBoard();
    };
  };
  numericUpDown1.ValueChanged =
      boxChanged([this] { ::calibration.N_Frame = integer(numericUpDown1); });
  numericUpDown2.ValueChanged =
      boxChanged([this] { ::calibration.Nunber_X = integer(numericUpDown2); });
  numericUpDown3.ValueChanged =
      boxChanged([this] { ::calibration.Nunber_Y = integer(numericUpDown3); });
  numericUpDown4.ValueChanged =
      boxChanged([this] { Charuco.squareLength = float(numericUpDown4.value()); });
  numericUpDown5.ValueChanged =
      boxChanged([this] { Charuco.markerLength = float(numericUpDown5.value()); });
}

// The side lengths define the board as well, so they are locked together with the base dialog's
// boxes during a run.
void CameraAPI_DistorsionSet_Charuco::enableBoxes(bool on) {
  DistortionDialog::enableBoxes(on);
  numericUpDown4.setEnabled(on);
  numericUpDown5.setEnabled(on);
}

void CameraAPI_DistorsionSet_Charuco::loadRecords() {
  velk::calibration::loadCharucoDialog();
  label7.setVisible(false);
  try {
    numericUpDown2.setValue(::calibration.Nunber_X);
    numericUpDown3.setValue(::calibration.Nunber_Y);
    numericUpDown1.setValue(::calibration.N_Frame);
    numericUpDown4.setValue(Charuco.squareLength);
    numericUpDown5.setValue(Charuco.markerLength);
  } catch (const std::out_of_range&) {
  }
  // The detector seeks the board the boxes show.
  ::calibration.Nunber_X = integer(numericUpDown2);
  ::calibration.Nunber_Y = integer(numericUpDown3);
  ::calibration.N_Frame = integer(numericUpDown1);
  // The record holds float while the box gives double, so the length is narrowed here as in the
  // handlers.
  Charuco.squareLength = float(numericUpDown4.value());
  Charuco.markerLength = float(numericUpDown5.value());
  // Needed even though the handlers build the board: a box whose value did not change, or was
  // refused, may have triggered none of them.
  velk::calibration::CreateBoard();
  checkBox1.setChecked(::calibration.DrawCoverage);
  // Views counted in an earlier run must not make this one look complete.
  shared(::calibration.FramesTaken).store(0);
}

void CameraAPI_DistorsionSet_Charuco::resetRecords() { velk::calibration::resetCharucoDialog(); }

void CameraAPI_DistorsionSet_Charuco::saveBoard() {
  const std::string file = forms::saveFileDialog(this, kSaveTitle, "JPG files|*.jpg", "");
  if (file.empty()) return;
  try {
    // Without a board there is nothing to draw, so no file is written.
    if (!Charuco.charucoBoard) return;
    cv::Mat image;
    // The picture is 600 x 500 px whatever the number of squares, with a 10 px margin and marker
    // borders one bit wide.
    Charuco.charucoBoard->draw(cv::Size(600, 500), image, 10, 1);
    cv::imwrite(file, image);
  } catch (...) {
  }
}

}  // namespace velk::ui::calibration
