// The perspective wizard's form: its controls, loading, pages, corners, orientation, reset
// and closing.
#include "ui/calibration/perspective_set.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "calibration/calibration.h"
#include "core/core.h"
#include "frame/frame.h"
#include "ui/calibration/distortion_set.h"

namespace velk::ui::calibration {

// Runs a three-page wizard that edits a working copy of the perspective settings. load() copies
// calibrationPerspective into TempParam and the orientation into the Homo variables; the handlers
// change these and call draw(). Finishing page 3 computes the homography, makes the copy and the
// orientation live and saves them, while a plain close applies the orientation but not the
// corners. PFormReady keeps handlers quiet outside the span from loading to closing, and PassLock
// guards the moments when settings shared with the frame pass are copied or changed.
cv::Mat Perspective;
cv::Mat ImageHomo;
std::atomic<bool> PerspectiveAddSet{false};

namespace {

using forms::Rect;
using forms::Text;

constexpr int kControlsWidth = 315;
constexpr Text kNext{"Дальше", "Next"};
constexpr Text kFinish{"Применить", "Finish"};

// The arrows of corner `c` sit under its letter: up, down, left, right.
Rect arrowAt(int c, int direction) {
  // Corner 2 gives x = 86, so its arrows are at (108, 150), (108, 194), (86, 172) and (130, 172).
  // This direction order, 0 to 3, is shared by kArrows, arrow() and moveCorner().
  const int x = 12 + (c - 1) * 74, y = 150;
  const Rect at[4] = {
      {x + 22, y, 22, 22}, {x + 22, y + 44, 22, 22}, {x, y + 22, 22, 22}, {x + 44, y + 22, 22, 22}};
  return at[direction];
}

Rect letterAt(int c) { return {12 + (c - 1) * 74, 118, 66, 26}; }

constexpr Text kArrows[4] = {{"↑", "↑"}, {"↓", "↓"}, {"←", "←"}, {"→", "→"}};

}  // namespace

// Returns a reference into TempParam, so assigning to the result moves the corner. Any index other
// than 1 to 3 gives D.
cv::Point2d& wizardCorner(int i) {
  switch (i) {
    case 1:
      return TempParam.PointA;
    case 2:
      return TempParam.PointB;
    case 3:
      return TempParam.PointC;
    default:
      return TempParam.PointD;
  }
}

CameraAPI_PerspectiveSet::CameraAPI_PerspectiveSet()
    : Form("Dorvan::CameraAPI_PerspectiveSet", {"Настройка перспективы", "Perspective setup"},
           LocalID.load(), {0, 0, 1135, 700}),
      label3(add<forms::Label>("label3", Text{"Шаг: ", "Step: "}, Rect{12, 8, 60, 22})),
      label2(add<forms::Label>("label2", Text{"1/3", "1/3"}, Rect{72, 8, 60, 22})),
      label1(add<forms::Label>("label1", Text{"Размер поля наблюдения, мм", "Square side, mm"},
                               Rect{12, 38, 200, 22})),
      numericUpDown2(add<forms::NumericUpDown>("numericUpDown2", Rect{215, 38, 90, 24})),
      label4(add<forms::Label>("label4", Text{"Отступ от краев кадра, мм", "Margin, mm"},
                               Rect{12, 72, 200, 22})),
      numericUpDown1(add<forms::NumericUpDown>("numericUpDown1", Rect{215, 72, 90, 24})),
      button29(add<forms::Button>("button29", Text{"A", "A"}, letterAt(1))),
      button5(add<forms::Button>("button5", Text{"B", "B"}, letterAt(2))),
      button10(add<forms::Button>("button10", Text{"C", "C"}, letterAt(3))),
      button15(add<forms::Button>("button15", Text{" D", " D"}, letterAt(4))),
      button28(add<forms::Button>("button28", kArrows[0], arrowAt(1, 0))),
      button27(add<forms::Button>("button27", kArrows[1], arrowAt(1, 1))),
      button25(add<forms::Button>("button25", kArrows[2], arrowAt(1, 2))),
      button26(add<forms::Button>("button26", kArrows[3], arrowAt(1, 3))),
      button4(add<forms::Button>("button4", kArrows[0], arrowAt(2, 0))),
      button3(add<forms::Button>("button3", kArrows[1], arrowAt(2, 1))),
      button1(add<forms::Button>("button1", kArrows[2], arrowAt(2, 2))),
      button2(add<forms::Button>("button2", kArrows[3], arrowAt(2, 3))),
      button9(add<forms::Button>("button9", kArrows[0], arrowAt(3, 0))),
      button8(add<forms::Button>("button8", kArrows[1], arrowAt(3, 1))),
      button6(add<forms::Button>("button6", kArrows[2], arrowAt(3, 2))),
      button7(add<forms::Button>("button7", kArrows[3], arrowAt(3, 3))),
      button14(add<forms::Button>("button14", kArrows[0], arrowAt(4, 0))),
      button13(add<forms::Button>("button13", kArrows[1], arrowAt(4, 1))),
      button11(add<forms::Button>("button11", kArrows[2], arrowAt(4, 2))),
      button12(add<forms::Button>("button12", kArrows[3], arrowAt(4, 3))),
      label7(add<forms::Label>("label7", Text{"Колличество линий", "Number of lines"},
                               Rect{12, 230, 150, 22})),
      comboBox1(add<forms::ComboBox>("comboBox1", Rect{165, 230, 80, 24})),
      label5(add<forms::Label>("label5", Text{"Повернуть", "Rotate"}, Rect{12, 268, 100, 22})),
      button19(add<forms::Button>("button19", Text{"-90", "-90"}, Rect{115, 266, 60, 26})),
      button20(add<forms::Button>("button20", Text{"+90", "+90"}, Rect{180, 266, 60, 26})),
      label6(add<forms::Label>("label6", Text{"Отразить", "Mirror"}, Rect{12, 302, 100, 22})),
      button22(add<forms::Button>("button22", Text{"X", "X"}, Rect{115, 300, 60, 26})),
      button21(add<forms::Button>("button21", Text{"Y", "Y"}, Rect{180, 300, 60, 26})),
      button18(add<forms::Button>("button18", Text{"+", "+"}, Rect{250, 266, 55, 60})),
      button23(add<forms::Button>("button23", Text{"Доп. параметры..", "More parameters.."},
                                  Rect{12, 340, 293, 28})),
      button16(add<forms::Button>("button16", kNext, Rect{160, 620, 145, 32})),
      button17(add<forms::Button>("button17", Text{"Сбросить", "Reset"}, Rect{12, 620, 140, 32})),
      NewPointChoosedDraws(addTimer("NewPointChoosedDraws")),
      view(*this, "splitContainer1.Panel2", "PerspecriveImage", "hScrollBar1", "vScrollBar1",
           Rect{kControlsWidth, 0, 1135 - kControlsWidth, 700}),
      indexSize(view.indexSize),
      XRight(view.XRight),
      YRight(view.YRight),
      XPositionScrollCam(view.XPositionScrollCam),
      YPositionScrollCam(view.YPositionScrollCam),
      hScroolChange(view.hScroolChange),
      vScroolChange(view.vScroolChange) {
  // The limits are set before the values, which have to lie within them. The ValueChanged handlers
  // are attached further down, so these defaults do not reach them.
  numericUpDown2.setMinimum(0.5);
  numericUpDown2.setMaximum(1000);
  numericUpDown2.setDecimalPlaces(2);
  numericUpDown2.setValue(110);
  numericUpDown1.setMinimum(0);
  numericUpDown1.setMaximum(50);
  numericUpDown1.setDecimalPlaces(2);
  numericUpDown1.setValue(0);
  for (const char* n : {"3", "5", "9", "17"}) comboBox1.add(n);
  comboBox1.setVisible(false);
  label7.setVisible(false);
  // Leaves the arrows of corner 1 showing, to match the ActivePoint that load() sets.
  for (int c = 2; c <= 4; ++c)
    for (int d = 0; d < 4; ++d) arrow(c, d)->setVisible(false);
  NewPointChoosedDraws.setInterval(50);
  forms::setCursor(view.picture, forms::Cursor::Cross);

  Load = [this] { load(); };
  FormClosed = [this] { closed(); };
  auto sizesChanged = [this] {
    // Matters while load() fills the boxes: deriveSizes() run after the first box would overwrite
    // the stored margin with the second box's default before load() had read it.
    if (!PFormReady) return;
    deriveSizes();
    draw();
  };
  numericUpDown1.ValueChanged = sizesChanged;
  numericUpDown2.ValueChanged = sizesChanged;
  comboBox1.SelectedIndexChanged = [this] {
    if (!PFormReady) return;
    // Must keep the order of the items added to comboBox1 and of the same table in load().
    const int sizes[4] = {3, 5, 9, 17};
    const int i = comboBox1.selectedIndex();
    if (i >= 0 && i < 4) TempParam.GridSize = sizes[i];
    draw();
  };
  forms::Button* letters[4] = {&button29, &button5, &button10, &button15};
  for (int c = 1; c <= 4; ++c) {
    letters[c - 1]->Click = [this, c] { chooseCorner(c); };
    for (int d = 0; d < 4; ++d) arrow(c, d)->Click = [this, d] { moveCorner(d); };
  }
  // Shrinks the circle round a newly chosen corner. From 30 the radius falls by 3 a tick and
  // reaches 0 on the tenth, about half a second later. Drawing comes before the decrease, so the
  // last tick draws at radius 3, where drawMarks() leaves the circle out and the picture ends
  // without it.
  NewPointChoosedDraws.Tick = [this] {
    draw();
    PointDrawRadius = PointDrawRadius > 3 ? PointDrawRadius - 3 : 0;
    if (PointDrawRadius == 0) NewPointChoosedDraws.stop();
  };
  button19.Click = [this] { turn(-1, false, false); };
  button20.Click = [this] { turn(1, false, false); };
  button22.Click = [this] { turn(0, true, false); };
  button21.Click = [this] { turn(0, false, true); };
  button18.Click = [this] {
    // Changes the shared setting at once, unlike rotation and mirroring, which wait in the Homo
    // variables for applyOrientation().
    cameraSetting.crossMark = !cameraSetting.crossMark;
    draw();
  };
  button23.Click = [this] {
    // Stays raised for as long as the modal dialog is open. The catch lowers it before passing the
    // exception on, so a failed dialog cannot leave it set.
    PerspectiveAddSet = true;
    try {
      CameraAPI_DistSetParams lens(this);
      lens.setOwner(this);
      lens.showModal();
    } catch (...) {
      PerspectiveAddSet = false;
      throw;
    }
    PerspectiveAddSet = false;
  };
  button16.Click = [this] { nextPage(); };
  button17.Click = [this] { reset(); };
  view.MouseDown = [this](const forms::MouseEventArgs& e, cv::Point2d at) { pressed(e, at); };
  view.WheelFailed = [] { std::printf("MouseWheel \n"); };
}

// The corner is clamped to 1 to 4 but the direction is not: callers must pass 0 to 3. The rows
// repeat the order of arrowAt(), so a button's place, sign and action agree.
forms::Button* CameraAPI_PerspectiveSet::arrow(int c, int direction) {
  forms::Button* sets[4][4] = {{&button28, &button27, &button25, &button26},
                               {&button4, &button3, &button1, &button2},
                               {&button9, &button8, &button6, &button7},
                               {&button14, &button13, &button11, &button12}};
  return sets[std::clamp(c, 1, 4) - 1][direction];
}

// The clone gives the wizard pixels of its own, which stay put while it is drawing and warping
// them.
void CameraAPI_PerspectiveSet::takeFrame() { Perspective = HomoFrame(false).clone(); }

void CameraAPI_PerspectiveSet::load() {
  {
    // The whole structure is copied under the lock, so a change made under it cannot be caught
    // halfway. Editing then touches TempParam alone until it is applied.
    velk::core::PassLock pass;
    TempParam = calibrationPerspective;
  }
  // Starting from the live orientation matters because closed() writes these three back: a wizard
  // opened and closed untouched changes nothing.
  HomorotateCam = cameraSetting.rotateCam;
  HomoReverseX = cameraSetting.ReverseX ? 1 : 0;
  HomoReverseY = cameraSetting.ReverseY ? 1 : 0;
  takeFrame();
  takeFrame();
  TempParam.WizardStep = 1;
  TempParam.ActivePoint = 1;
  if (TempParam.square_width_mm > 0) {
    // A stored size outside the limits of the box, such as 1500 against a maximum of 1000, falls
    // back to the default 110; the margin below falls back to 0 in the same way.
    try {
      numericUpDown2.setValue(TempParam.square_width_mm);
    } catch (const std::out_of_range&) {
      numericUpDown2.setValue(110);
    }
  }
  if (TempParam.oversize_width_mm > 0) {
    try {
      numericUpDown1.setValue(TempParam.oversize_width_mm);
    } catch (const std::out_of_range&) {
      numericUpDown1.setValue(0);
    }
  }
  keepCornersInFrame();
  deriveSizes();
  // Called directly because draw() does nothing until PFormReady is set, and the view needs a
  // picture before it can be fitted.
  drawPicture();
  view.setImage(ImageHomo);
  view.fit();
  PFormReady = true;
  draw();
  const int n = TempParam.GridSize;
  // A stored count that is not in the list becomes item 1, so 7 lines turn into 5.
  const int item = n == 3 ? 0 : n == 9 ? 2 : n == 17 ? 3 : 1;
  const int sizes[4] = {3, 5, 9, 17};
  TempParam.GridSize = sizes[item];
  // Covers the case where the item is already selected and setting it again changes nothing, so
  // the redraw does not depend on the selection handler.
  if (comboBox1.selectedIndex() == item) draw();
  comboBox1.setSelectedIndex(item);
  view.layout();
  // Records the live settings, not TempParam, as they stand before editing. They become the
  // baseline for the differences written on finishing.
  writeTempData();
}

// Puts back corners that do not fit the present picture, for instance after its size has changed.
// Each coordinate is judged alone: in a picture 1920 wide, B.x = 2000 becomes 1875 while a fitting
// B.y is kept. Replacements lie 45 px inside the edge that the corner belongs to.
void CameraAPI_PerspectiveSet::keepCornersInFrame() {
  const double w = Perspective.cols, h = Perspective.rows;
  auto fix = [](double& v, double extent, double replacement) {
    if (v < 1 || v > extent) v = replacement;
  };
  fix(TempParam.PointA.x, w, 45);
  fix(TempParam.PointC.x, w, 45);
  fix(TempParam.PointB.x, w, w - 45);
  fix(TempParam.PointD.x, w, w - 45);
  fix(TempParam.PointA.y, h, 45);
  fix(TempParam.PointB.y, h, 45);
  fix(TempParam.PointC.y, h, h - 45);
  fix(TempParam.PointD.y, h, h - 45);
}

// Turns the two boxes, in mm, into the sizes in TempParam. The visible side is the square plus a
// margin on both sides, and it spans the shorter side of the picture. With 1080 px, a square of
// 110 and a margin of 5, v is 120 and over_size_x is 5 * 1080 / 120 = 45 px. It needs Perspective
// to be taken first, and must run again when the picture or a box changes.
void CameraAPI_PerspectiveSet::deriveSizes() {
  const double s = std::min(Perspective.cols, Perspective.rows);
  const double square = numericUpDown2.value(), margin = numericUpDown1.value();
  const double v = square + 2 * margin;
  TempParam.over_size_x = TempParam.over_size_y = v > 0 ? margin * s / v : 0;
  TempParam.square_width_mm = TempParam.square_height_mm = square;
  TempParam.oversize_width_mm = TempParam.oversize_height_mm = margin;
  TempParam.visible_area_width_mm = TempParam.visible_area_height_mm = v > 0 ? v : -1;
}

void CameraAPI_PerspectiveSet::nextPage() {
  switch (TempParam.WizardStep) {
    case 1:
      TempParam.WizardStep = 2;
      label2.setText("2/3");
      comboBox1.setVisible(true);
      label7.setVisible(true);
      break;
    case 2: {
      TempParam.WizardStep = 3;
      label2.setText("3/3");
      // Lasts to the end of this case, so it is released before the draw() below, which takes the
      // lock itself on page 3.
      velk::core::PassLock pass;
      ::calibration.SquareLenght = numericUpDown2.value();
      button16.setText(tr(kFinish));
      break;
    }
    case 3:
      // The order counts: the homography must be in TempParam before that is applied, and the
      // perspective and orientation must be live before they are saved and recorded. Unlike the
      // preview in drawPicture(), this run keeps the scale that Homograph() leaves.
      Calc_Point();
      Homograph(true, ImageHomo.cols, ImageHomo.rows);
      velk::calibration::applyPerspective(TempParam);
      applyOrientation();
      SaveParam(static_cast<int>(cameraSetting.cameraType));
      writeTempData();
      releaseCameraUnlessHeld();
      close();
      // Leaves past the draw() and focus calls below, since the form has just been closed.
      return;
    default:
      TempParam.WizardStep = 1;
      label2.setText("1/3");
      break;
  }
  draw();
  forms::setFocus(view.picture);
}

// Shows the arrows of one corner at a time. This lets all four sets share moveCorner(), which acts
// on ActivePoint and is not told which set was clicked.
void CameraAPI_PerspectiveSet::chooseCorner(int c) {
  TempParam.ActivePoint = c;
  for (int k = 1; k <= 4; ++k)
    for (int d = 0; d < 4; ++d) arrow(k, d)->setVisible(k == c);
  view.centreOn(wizardCorner(c));
  PointDrawRadius = 30;
  NewPointChoosedDraws.start();
}

// Moves the active corner by half a pixel, so two clicks make one pixel. A corner already at the
// border is not moved past it.
void CameraAPI_PerspectiveSet::moveCorner(int direction) {
  cv::Point2d& p = wizardCorner(TempParam.ActivePoint);
  switch (direction) {
    case 0:
      if (p.y > 0) p.y -= 0.5;
      break;
    case 1:
      if (p.y < Perspective.rows) p.y += 0.5;
      break;
    case 2:
      if (p.x > 0) p.x -= 0.5;
      break;
    default:
      if (p.x < Perspective.cols) p.x += 0.5;
      break;
  }
  draw();
}

void CameraAPI_PerspectiveSet::turn(int quarterTurns, bool mirrorX, bool mirrorY) {
  // Adding 4 keeps the remainder from going negative: 0 turned by -1 gives 3, and 3 turned by +1
  // gives 0.
  HomorotateCam = (HomorotateCam + quarterTurns + 4) % 4;
  if (mirrorX) HomoReverseX = HomoReverseX ? 0 : 1;
  if (mirrorY) HomoReverseY = HomoReverseY ? 0 : 1;
  // The corners are not turned with the picture: they keep their coordinates unless these fall
  // outside the new frame. The sizes are derived again because they depend on its shorter side.
  takeFrame();
  keepCornersInFrame();
  deriveSizes();
  draw();
}

void CameraAPI_PerspectiveSet::pressed(const forms::MouseEventArgs& e, cv::Point2d at) {
  // Page 3 shows the warped picture, where a click does not correspond to a position in
  // Perspective, so corners can be placed on pages 1 and 2 alone.
  if (e.button == forms::MouseButton::Left && TempParam.WizardStep != 3) {
    // Page 2 recomputes the grid as it draws.
    wizardCorner(TempParam.ActivePoint) = at;
  }
  draw();
}

// Refreshes the picture under the current page and corners; unlike turn(), it neither checks the
// corners nor derives the sizes again.
void CameraAPI_PerspectiveSet::DrawToDist() {
  takeFrame();
  draw();
}

void CameraAPI_PerspectiveSet::applyOrientation() {
  // The three fields change under one lock, so a frame pass does not run with a half-changed
  // orientation.
  velk::core::PassLock pass;
  cameraSetting.rotateCam = HomorotateCam;
  cameraSetting.ReverseX = HomoReverseX != 0;
  cameraSetting.ReverseY = HomoReverseY != 0;
}

void CameraAPI_PerspectiveSet::reset() {
  {
    // The block ends the lock before applyOrientation() takes it again.
    velk::core::PassLock pass;
    ::calibration.SquareLenght = numericUpDown2.value();
  }
  ResetHomo();
  HomoReverseX = 0;
  HomorotateCam = 0;
  applyOrientation();
  comboBox1.setVisible(false);
  label7.setVisible(false);
  // The perspective is switched off in a copy, so the live settings lose it while TempParam keeps
  // its own flag for further editing. The result is saved at once, without waiting for the last
  // page.
  PerspectiveParam live = TempParam;
  live.Homograph_enable = false;
  velk::calibration::applyPerspective(live);
  SaveParam(static_cast<int>(cameraSetting.cameraType));
  // The boxes keep their values through a reset, so the sizes are built from them again.
  deriveSizes();
  TempParam.WizardStep = 1;
  label2.setText("1/3");
  button16.setText(tr(kNext));
  takeFrame();
  draw();
}

// Runs after finishing as well as after a plain close, so the orientation and the camera release
// may be repeated. The timer stops first so that no further tick draws, and clearing PFormReady
// turns later draw() calls into no-ops. Nothing is saved to the parameters here.
void CameraAPI_PerspectiveSet::closed() {
  NewPointChoosedDraws.stop();
  applyOrientation();
  releaseCameraUnlessHeld();
  PFormReady = false;
}

}  // namespace velk::ui::calibration
