// The manual-grid distortion dialog: a grid dragged onto the marks of a still frame of the
// pipeline, calibrated as one view with the rational model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "api/velk_frame.h"
#include "core/core.h"
#include "ui/calibration/bgra.h"
#include "ui/calibration/distortion_set.h"

namespace velk::ui::calibration {

namespace {

using forms::Rect;
using forms::Text;

// Calibrates lens distortion from a point grid that the user fits by hand onto a still frame. load
// takes the frame and prepares ManualPoints; a 50 ms timer then redraws the grid while mouse and
// arrow buttons move its points. apply calibrates from the grid, publishes the result and stops
// the timer, so its picture with the projected points stays; reset turns the correction off and
// calls load again. ManualPoints is indexed column first, and point coordinates are image pixels,
// not screen pixels.
constexpr int kControlsWidth = 315;
constexpr int kHit = 5;     // a press this close to a point picks it
constexpr int kCross = 15;  // half size of the drawn crosses
constexpr int kLine = 2;
const cv::Scalar kRed(0, 0, 255, 255);
const cv::Scalar kYellow(0, 255, 255, 255);
const cv::Scalar kGreen(0, 255, 0, 255);

// The grid survives closing and reopening in one process; its file is read once.
bool deckExist = false;
bool pointsToLoad = true;

Rect labelAt(int y) { return {12, y, 170, 26}; }
Rect boxAt(int y) { return {185, y, 76, 26}; }

// Draws into the caller's pixels, as cv::Mat shares its data. The centre is rounded to whole
// pixels, so a point dragged to 100.6 is drawn at 101.
void cross(cv::Mat& image, cv::Point2f p, const cv::Scalar& colour) {
  const cv::Point at(cvRound(p.x), cvRound(p.y));
  cv::line(image, at - cv::Point(kCross, 0), at + cv::Point(kCross, 0), colour, kLine);
  cv::line(image, at - cv::Point(0, kCross), at + cv::Point(0, kCross), colour, kLine);
}

// Bounds the counts and active indices before they reach ManualPoints. Where the result serves as
// an index, the callers add % kManualPointsMax, since the upper bound itself is one past the last
// element.
int32_t usedCount(int32_t count) { return std::clamp(count, 0, kManualPointsMax); }

}  // namespace

CameraAPI_DistorsionSet_Manual::CameraAPI_DistorsionSet_Manual()
    : Form("Dorvan::CameraAPI_DistorsionSet_Manual", {"", ""}, LocalID.load(), {0, 0, 1135, 700}),
      label5(add<forms::Label>("label5", Text{"Фокусное растояние объектива", "Lens focal length"},
                               labelAt(34))),
      FocusSize(add<forms::NumericUpDown>("FocusSize", boxAt(34))),
      label7(add<forms::Label>("label7", Text{"мм", "mm"}, Rect{266, 34, 40, 26})),
      label4(add<forms::Label>("label4", Text{"Размер пикселя", "Pixel size"}, labelAt(66))),
      PixelSize(add<forms::NumericUpDown>("PixelSize", boxAt(66))),
      label6(add<forms::Label>("label6", Text{"мкм", "µm"}, Rect{266, 66, 40, 26})),
      label2(
          add<forms::Label>("label2", Text{"Колличество точек X", "Points along X"}, labelAt(134))),
      numericUpDown2(add<forms::NumericUpDown>("numericUpDown2", boxAt(134))),
      label3(
          add<forms::Label>("label3", Text{"Колличество точек Y", "Points along Y"}, labelAt(166))),
      numericUpDown3(add<forms::NumericUpDown>("numericUpDown3", boxAt(166))),
      L(add<forms::Button>("L", Text{"Учет угловых точек", "Spread between corners"},
                           buttonAt(204))),
      button9(add<forms::Button>("button9", Text{"↑", "↑"}, Rect{130, 244, 40, 30})),
      button8(add<forms::Button>("button8", Text{"↓", "↓"}, Rect{130, 312, 40, 30})),
      button7(add<forms::Button>("button7", Text{"→", "→"}, Rect{176, 278, 40, 30})),
      button6(add<forms::Button>("button6", Text{"←", "←"}, Rect{84, 278, 40, 30})),
      button1(add<forms::Button>("button1", Text{"Сбросить", "Reset"}, buttonAt(360))),
      button2(add<forms::Button>("button2", Text{"Применить", "Apply"}, buttonAt(396))),
      label8(
          add<forms::Label>("label8", Text{"RMS ошибка =", "RMS error ="}, Rect{12, 440, 120, 26})),
      label9(add<forms::Label>("label9", Text{"0", "0"}, Rect{135, 440, 160, 26})),
      timer1(addTimer("timer1")),
      view(*this, "panel1", "pictureBox1", "hScrollBar1", "vScrollBar1",
           Rect{kControlsWidth, 0, 1135 - kControlsWidth, 700}),
      DeckExist(deckExist),
      loadManualPoints(pointsToLoad) {
  add<forms::Label>("groupBox1", Text{"Параметры камеры", "Camera parameters"},
                    Rect{12, 6, 290, 24});
  add<forms::Label>("groupBox2", Text{"Параметры поля", "Grid parameters"}, Rect{12, 106, 290, 24});
  FocusSize.setMaximum(150);
  FocusSize.setMinimum(2);
  FocusSize.setDecimalPlaces(0);
  FocusSize.setValue(8);
  PixelSize.setMaximum(50);
  PixelSize.setMinimum(0.1);
  PixelSize.setIncrement(0.1);
  PixelSize.setDecimalPlaces(2);
  // This box works in micrometres while the record holds millimetres: 4.9 here is 0.0049 there.
  // load multiplies by 1000 and apply divides.
  PixelSize.setValue(4.9);
  for (forms::NumericUpDown* count : {&numericUpDown2, &numericUpDown3}) {
    count->setMaximum(30);
    count->setMinimum(3);
    count->setDecimalPlaces(0);
    count->setValue(9);
  }
  label8.setVisible(false);
  label9.setVisible(false);
  timer1.setInterval(50);
  forms::setCursor(view.picture, forms::Cursor::Default);

  Load = [this] { load(); };
  FormClosed = [this] { closed(); };
  timer1.Tick = [this] {
    try {
      // An exception from drawing ends here instead of leaving the timer handler, and the next
      // tick tries again.
      if (!ImageDist.empty()) draw();
    } catch (...) {
      std::printf("Tick_2\n");
    }
  };
  numericUpDown2.ValueChanged = [this] { countChanged(true); };
  numericUpDown3.ValueChanged = [this] { countChanged(false); };
  L.Click = [this] { ChangeDeck(); };
  button9.Click = [this] { moveActive(0, -1); };
  button8.Click = [this] { moveActive(0, 1); };
  button7.Click = [this] { moveActive(1, 0); };
  button6.Click = [this] { moveActive(-1, 0); };
  button1.Click = [this] { reset(); };
  button2.Click = [this] { apply(); };
  view.MouseDown = [this](const forms::MouseEventArgs& e, cv::Point2d at) { pressed(e, at); };
  view.WheelFailed = [] { std::printf("MouseWheel \n"); };
  // The view pans on a right drag; the grid takes the left one.
  forms::MouseHandler pan = view.picture.MouseMove;
  // Replaces the view's own handler, so the saved one is called first; without it panning would
  // stop working. moved then converts the cursor position with the view already panned.
  view.picture.MouseMove = [this, pan](const forms::MouseEventArgs& e) {
    if (pan) pan(e);
    moved(e);
  };
  // Ends the drag but keeps ActivePointX and ActivePointY, so the arrow buttons go on moving the
  // point picked last.
  view.picture.MouseUp = [this](const forms::MouseEventArgs&) { PointChosened = false; };
}

// Asks for five frames and keeps the last one that came. If none came or something throws,
// ImageDist keeps the earlier picture.
void CameraAPI_DistorsionSet_Manual::takePicture() {
  try {
    cv::Mat last;
    for (int i = 0; i < 5; ++i) {
      // The returned matrix is owned here and deleted on each turn. last shares its pixels by
      // reference count, so they outlive the deletion.
      std::unique_ptr<cv::Mat> copy(FrameC(true));
      if (copy) last = *copy;
    }
    if (!last.empty()) ImageDist = toBgra(last);
  } catch (...) {
  }
}

// Serves both the first opening and reset, so it has to work with a grid that already exists.
// Without a picture the grid is not built, since CreateDeck needs the image size.
void CameraAPI_DistorsionSet_Manual::load() {
  // Must come before the boxes are filled: countChanged returns while this is false, and otherwise
  // a changed count would rebuild the grid and lose the dragged points.
  DFormReady = false;
  try {
    label8.setVisible(false);
    label9.setVisible(false);
  } catch (...) {
  }
  try {
    // A throw from one of these setValue calls skips the rest of the block, so later boxes keep
    // the values they had.
    numericUpDown2.setValue(::calibration.Nunber_X);
    x_counter = integer(numericUpDown2);
    numericUpDown3.setValue(::calibration.Nunber_Y);
    y_counter = integer(numericUpDown3);
    FocusSize.setValue(::calibration.Focus_mm);
    PixelSize.setValue(::calibration.PxsSize_mm * 1000);
  } catch (...) {
  }
  // A refused value leaves the box's: the grid and the record take it, and the rational
  // model is chosen all the same.
  x_counter = integer(numericUpDown2);
  y_counter = integer(numericUpDown3);
  ::calibration.Nunber_X = x_counter;
  ::calibration.Nunber_Y = y_counter;
  Manual_Dist_set = true;
  if (loadManualPoints) {
    loadManualPoints = false;
    stored_ = readManualPoints();
    // Points read from storage count as an existing grid, which keeps the regular grid from being
    // created over them below.
    if (stored_.area() > 0) DeckExist = true;
  }
  try {
    takePicture();
    if (!ImageDist.empty()) {
      if (!DeckExist) CreateDeck();
      if (stored_.area() > 0) {
        // Points the stored grid lacks take the regular grid's places.
        const cv::Size kept = stored_;
        // Cleared so that the merge happens once; a later load by reset keeps the points as they
        // are then. With no picture this is not reached, and the stored size waits for the next
        // load.
        stored_ = {};
        // CreateDeck overwrites ManualPoints, so the stored points are set aside first. With 7 x 5
        // points stored and 9 x 9 wanted, the regular grid fills 81 places and 35 of them are then
        // put back.
        const auto keptPoints =
            std::make_unique<cv::Point2f[]>(kManualPointsMax * kManualPointsMax);
        for (int x = 0; x < kManualPointsMax; ++x)
          for (int y = 0; y < kManualPointsMax; ++y)
            keptPoints[x * kManualPointsMax + y] = ManualPoints[x][y];
        CreateDeck();
        for (int x = 0; x < kept.width; ++x)
          for (int y = 0; y < kept.height; ++y)
            ManualPoints[x][y] = keptPoints[x * kManualPointsMax + y];
      }
      draw();
    }
    if (view.docked()) view.fit();
    view.layout();
    // Set only after the grid is ready; from here on a changed count rebuilds it.
    DFormReady = true;
    timer1.start();
    forms::setFocus(view.picture);
  } catch (...) {
  }
}

void CameraAPI_DistorsionSet_Manual::draw() {
  // Crosses go onto a copy, so ImageDist stays free of them and old positions vanish on the next
  // tick.
  BackImg = ImageDist.clone();
  // The box shows BackImg's own pixels: it takes the new matrix before the drawing.
  view.setImage(BackImg);
  const int32_t nx = usedCount(x_counter), ny = usedCount(y_counter);
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y) cross(BackImg, ManualPoints[x][y], kRed);
  // Drawn last, so the active point's yellow cross lies over its red one.
  cross(BackImg,
        ManualPoints[usedCount(ActivePointX) % kManualPointsMax]
                    [usedCount(ActivePointY) % kManualPointsMax],
        kYellow);
  view.picture.refresh();
}

// Lays a regular grid from (10, 10) over the frame, replacing the current positions. At 1280 x
// 1024 with 9 x 9 points the steps are 1120 / 8 = 140 and 864 / 8 = 108, so the last point is
// (1130, 874).
void CameraAPI_DistorsionSet_Manual::CreateDeck() {
  // At least two points a side, or the steps below would divide by zero. The clamped counts are
  // written back and used from then on.
  x_counter = std::clamp(x_counter, 2, kManualPointsMax);
  y_counter = std::clamp(y_counter, 2, kManualPointsMax);
  const int stepX = (ImageDist.cols - 160) / (x_counter - 1);
  const int stepY = (ImageDist.rows - 160) / (y_counter - 1);
  for (int i = 0; i < x_counter; ++i)
    for (int j = 0; j < y_counter; ++j)
      ManualPoints[i][j] = cv::Point2f(float(10 + i * stepX), float(10 + j * stepY));
  DeckExist = true;
}

// Keeps the four corner points and spreads the others evenly between them, so dragging the corners
// and pressing the button fits the grid to a tilted board.
void CameraAPI_DistorsionSet_Manual::ChangeDeck() {
  x_counter = std::clamp(x_counter, 2, kManualPointsMax);
  y_counter = std::clamp(y_counter, 2, kManualPointsMax);
  const int nx = x_counter - 1, ny = y_counter - 1;
  auto& p = ManualPoints;
  // Linear interpolation: between x = 10 and x = 90 with n = 8, k = 2 gives 10 + 2 * 80 / 8 = 30.
  // With two points a side n is 1, and the loops using it do not run.
  auto between = [](cv::Point2f a, cv::Point2f b, int k, int n) { return a + k * (b - a) / n; };
  for (int i = 1; i < nx; ++i) {
    p[i][0] = between(p[0][0], p[nx][0], i, nx);
    p[i][ny] = between(p[0][ny], p[nx][ny], i, nx);
  }
  for (int j = 1; j < ny; ++j) {
    p[0][j] = between(p[0][0], p[0][ny], j, ny);
    p[nx][j] = between(p[nx][0], p[nx][ny], j, ny);
  }
  // Needs the left and right edges finished above, as each inner row is drawn between them.
  for (int j = 1; j < ny; ++j)
    for (int i = 1; i < nx; ++i) p[i][j] = between(p[0][j], p[nx][j], i, nx);
}

void CameraAPI_DistorsionSet_Manual::countChanged(bool x) {
  if (!DFormReady) return;
  if (x) {
    x_counter = integer(numericUpDown2);
    ::calibration.Nunber_X = x_counter;
  } else {
    y_counter = integer(numericUpDown3);
    ::calibration.Nunber_Y = y_counter;
  }
  // Rebuilds the whole grid, so positions set by hand are lost when a count changes.
  CreateDeck();
}

// Moves the active point by one image pixel. It draws nothing itself; the next timer tick shows
// the new place.
void CameraAPI_DistorsionSet_Manual::moveActive(int dx, int dy) {
  cv::Point2f& p = ManualPoints[usedCount(ActivePointX) % kManualPointsMax]
                               [usedCount(ActivePointY) % kManualPointsMax];
  if (dy < 0 && p.y > 0) p.y -= 1;
  if (dy > 0 && p.y < ImageDist.rows) p.y += 1;
  if (dx > 0 && p.x < ImageDist.cols) p.x += 1;
  if (dx < 0 && p.x > 0) p.x -= 1;
}

// Tests a square around each point: 4.9 px off on both axes is a hit, 5 px on one is not. The scan
// does not stop at a hit, so of overlapping points the one with the highest column, then row,
// wins. px and py stay unchanged when nothing is near.
bool CameraAPI_DistorsionSet_Manual::nearPoint(cv::Point2d at, int32_t& px, int32_t& py) const {
  bool found = false;
  const int32_t nx = usedCount(x_counter), ny = usedCount(y_counter);
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y)
      if (std::abs(ManualPoints[x][y].x - at.x) < kHit &&
          std::abs(ManualPoints[x][y].y - at.y) < kHit) {
        px = x;
        py = y;
        found = true;
      }
  return found;
}

void CameraAPI_DistorsionSet_Manual::pressed(const forms::MouseEventArgs& e, cv::Point2d at) {
  // apply stops the timer, so its result picture takes no presses until reset starts the timer
  // again.
  if (!timer1.enabled() || e.button != forms::MouseButton::Left) return;
  try {
    int32_t x = 0, y = 0;
    if (!nearPoint(at, x, y)) return;
    ActivePointX = x;
    ActivePointY = y;
    PointChosened = true;
    forms::setCursor(view.picture, forms::Cursor::SizeAll);
  } catch (...) {
    std::printf("MouseDown error \n");
  }
}

void CameraAPI_DistorsionSet_Manual::moved(const forms::MouseEventArgs& e) {
  if (!timer1.enabled()) return;
  try {
    const cv::Point2d at = view.toImage(e.x, e.y);
    // Needs a point picked by pressed; a left drag that began on empty image moves nothing.
    if (e.button == forms::MouseButton::Left && PointChosened) {
      ManualPoints[usedCount(ActivePointX) % kManualPointsMax]
                  [usedCount(ActivePointY) % kManualPointsMax] =
                      cv::Point2f(float(at.x), float(at.y));
      forms::setCursor(view.picture, forms::Cursor::Default);
    } else if (e.button == forms::MouseButton::None) {
      int32_t x = 0, y = 0;
      forms::setCursor(view.picture,
                       nearPoint(at, x, y) ? forms::Cursor::SizeAll : forms::Cursor::Default);
    }
  } catch (...) {
    std::printf("Mouse Move \n");
  }
}

void CameraAPI_DistorsionSet_Manual::apply() {
  // Kept so that both failure paths can put the old error back after an attempt.
  const double errorBefore = velk::calibration::shared(::calibration.Error).load();
  try {
    const cv::Size imageSize = ImageDist.size();
    ::calibration.Nunber_X = x_counter;
    ::calibration.Nunber_Y = y_counter;
    ::calibration.Focus_mm = FocusSize.value();
    ::calibration.PxsSize_mm = PixelSize.value() / 1000;
    ::calibration.FocusPx = ::calibration.Focus_mm / ::calibration.PxsSize_mm;
    writeManualPoints(x_counter, y_counter);
    // One view, row by row: the order of the board positions (row index first).
    std::vector<cv::Point2f> points;
    // The first index of ManualPoints is the column, so the row loop is outside: the second point
    // pushed is ManualPoints[1][0].
    for (int y = 0; y < usedCount(y_counter); ++y)
      for (int x = 0; x < usedCount(x_counter); ++x) points.push_back(ManualPoints[x][y]);
    velk::calibration::clearChessViews();
    cv::Mat cameraMatrix, distCoeffs;
    if (!RunAndSave(imageSize, cameraMatrix, distCoeffs, {points})) {
      velk::calibration::shared(::calibration.Error).store(errorBefore);
      std::printf("false \n");
      return;
    }
    velk::calibration::publishCalibration(cameraMatrix, distCoeffs, imageSize,
                                          ::calibration.FocusPx);
  } catch (const std::exception& e) {
    // A degenerate grid: OpenCV's text, and nothing changed.
    std::printf("%s\n", e.what());
    velk::calibration::shared(::calibration.Error).store(errorBefore);
    std::printf("false \n");
    return;
  }
  velk::calibration::clearChessViews();
  // A running timer would redraw the red grid over the green crosses below.
  timer1.stop();
  // The new frames are taken at least 100 ms after the correction was published.
  velk::platform::sleepMs(100);
  takePicture();
  std::vector<cv::Point2f> projected;
  {
    // The lock covers only the copying of the points; drawing works on the copy after it is
    // released.
    velk::core::PassLock pass;
    projected = calibrationPerspective.ProjectedPoints;
  }
  if (!ImageDist.empty()) {
    BackImg = ImageDist.clone();
    view.setImage(BackImg);
    for (const cv::Point2f& p : projected) cross(BackImg, p, kGreen);
    view.picture.refresh();
  }
  const double error = velk::calibration::shared(::calibration.Error).load();
  // Cuts to four decimals instead of rounding: 0.12349 is shown as 0.1234.
  label9.setText(cultureNumber(std::floor(error * 10000) / 10000, english()));
  label8.setVisible(true);
  label9.setVisible(true);
  SaveParam(int(cameraSetting.cameraType));
}

// Turns the correction off, then load takes a new frame, hides the error and restarts the timer.
// The grid survives because DeckExist stays set.
void CameraAPI_DistorsionSet_Manual::reset() {
  {
    // The inner block frees the lock before the saving and the pause.
    velk::core::PassLock pass;
    ::calibration.Dist_enable = false;
  }
  SaveParam(int(cameraSetting.cameraType));
  velk::platform::sleepMs(100);
  load();
}

void CameraAPI_DistorsionSet_Manual::closed() {
  timer1.stop();
  Manual_Dist_set = false;
}

}  // namespace velk::ui::calibration
