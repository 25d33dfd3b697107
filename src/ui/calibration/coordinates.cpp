// The camera axis dialog: six positions of the camera's mounting axes in cameraSetting.
#include <cmath>
#include <cstdio>

#include "api/velk_core.h"
#include "core/core.h"
#include "ui/calibration/calibration_dialogs.h"

namespace velk::ui::calibration {

namespace {

using forms::Rect;
using forms::Text;

// Lets the user edit six camera axis positions and writes them back to the global cameraSetting.
// One index from 0 to 5 ties a label, a box and a record field together, so the tables must keep
// the same order: L, H, F, Z, A, B. load fills the boxes, their handlers mark edits, and store
// copies values back and saves. The formloaded flag separates filling from editing, so load sets
// it last.
constexpr Text kLabels[6] = {
    {"Линейная L, мм", "Linear L, mm"},      {"Линейная H, мм", "Linear H, mm"},
    {"Вращения F, град", "Rotation F, deg"}, {"Фокусировки Z, мм", "Focusing Z, mm"},
    {"Дополнительная A, мм", "Extra A, mm"}, {"Дополнительная B, мм", "Extra B, mm"},
};

// Gives load and store one shared mapping into the live record. box indexes the array directly, so
// it must be 0 to 5.
double* fieldOf(int box) {
  double* fields[6] = {&cameraSetting.PosL, &cameraSetting.PosH, &cameraSetting.PosF,
                       &cameraSetting.PosZ, &cameraSetting.PosA, &cameraSetting.PosB};
  return fields[box];
}

// Two boxes to a row. Box 3 is column 1, row 1: x = 12 + 230 + 130 = 372, y = 34 + 34 = 68.
Rect boxAt(int box) { return {12 + (box % 2) * 230 + 130, 34 + (box / 2) * 34, 90, 24}; }

forms::NumericUpDown& axisBox(forms::Form& f, int box) {
  const int column = box % 2, line = box / 2;
  f.add<forms::Label>("label" + std::to_string(box + 1), kLabels[box],
                      Rect{12 + column * 230, 34 + line * 34, 128, 24});
  auto& b = f.add<forms::NumericUpDown>("numericUpDown" + std::to_string(box + 1), boxAt(box));
  // load tests stored values against these limits and its message spells them out as text, so
  // change both together.
  b.setMinimum(-10000);
  b.setMaximum(10000);
  b.setDecimalPlaces(3);
  return b;
}

}  // namespace

CameraAPI_Coordinates::CameraAPI_Coordinates()
    : Form("CameraAPI_Coordinates", {"Настройки координат камеры", "Camera coordinates"},
           LocalID.load(), {0, 0, 480, 190}),
      numericUpDown1(axisBox(*this, 0)),
      numericUpDown2(axisBox(*this, 1)),
      numericUpDown3(axisBox(*this, 2)),
      numericUpDown4(axisBox(*this, 3)),
      numericUpDown5(axisBox(*this, 4)),
      numericUpDown6(axisBox(*this, 5)),
      button1(add<forms::Button>("button1", Text{"Ок", "Ok"}, Rect{200, 146, 80, 28})),
      button2(add<forms::Button>("button2", Text{"Отменить", "Cancel"}, Rect{290, 146, 80, 28})),
      button3(add<forms::Button>("button3", Text{"Сохранить", "Save"}, Rect{380, 146, 88, 28})),
      boxes_{&numericUpDown1, &numericUpDown2, &numericUpDown3,
             &numericUpDown4, &numericUpDown5, &numericUpDown6} {
  add<forms::Label>("groupBox1", Text{"Ось", "Axis"}, Rect{12, 8, 200, 22});
  setFixedDialog();
  button3.setEnabled(false);
  for (int i = 0; i < 6; ++i) {
    boxes_[i]->ValueChanged = [this, i] {
      // Values that load puts into the boxes must not count as edits, or store would write fields
      // the user did not touch.
      if (!formloaded) return;
      edited_[i] = true;
      button3.setEnabled(true);
    };
    boxes_[i]->TextChanged = [this] { textChanged(); };
  }
  Load = [this] { load(); };
  button3.Click = [this] {
    store();
    button3.setEnabled(false);
  };
  button1.Click = [this] {
    store();
    close();
  };
  // Cancel skips store, but values already written by an earlier Save stay written.
  button2.Click = [this] { close(); };
}

void CameraAPI_Coordinates::load() {
  for (int i = 0; i < 6; ++i) {
    const double stored = *fieldOf(i);
    // A position the box cannot show stays as it is in the record until its box is edited.
    if (std::isfinite(stored) && stored >= boxes_[i]->minimum() && stored <= boxes_[i]->maximum()) {
      boxes_[i]->setValue(stored);
    } else {
      // With held_ false, store needs edited_ before it writes this field, so a stored 25000
      // survives Ok.
      held_[i] = false;
      std::printf("Camera position %s %g is outside -10000..10000: kept, shown as 0\n",
                  boxes_[i]->name().c_str(), stored);
    }
  }
  formloaded = true;
}

void CameraAPI_Coordinates::textChanged() {
  if (!formloaded) return;
  // An emptied box gets a number again. If setText raises TextChanged once more, the text is no
  // longer empty and that call changes nothing.
  for (forms::NumericUpDown* box : boxes_)
    if (box->text().empty()) box->setText("0");
}

void CameraAPI_Coordinates::store() {
  for (int i = 0; i < 6; ++i)
    if (held_[i] || edited_[i]) *fieldOf(i) = boxes_[i]->value();
  SaveParamStandart();
}

}  // namespace velk::ui::calibration
