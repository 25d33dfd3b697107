// The lens parameters dialog: focal length, pixel size and hand-set distortion coefficients,
// with the undistortion maps built from them.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "api/velk_core.h"
#include "calibration/calibration.h"
#include "core/core.h"
#include "ui/calibration/calibration_dialogs.h"
#include "ui/calibration/perspective_set.h"

namespace velk::ui::calibration {

namespace {

using forms::Rect;
using forms::Text;

// Edits the focal length, pixel size and eight distortion coefficients, and turns them into a
// published lens correction. load fills the boxes from the calibration record and the current
// correction; the handlers then record what was edited. apply writes the record, rebuilds the
// undistortion maps when coefficients changed under manual correction, lets an owning perspective
// dialog redraw, and saves. Both Ok and Apply go through it, so its order of steps matters to
// both.
constexpr Text kTitle{"Доп. параметры", "Additional parameters"};

// The owner's language goes before the stored LocalID, so a dialog opened from another one matches
// it.
int32_t languageOf(forms::Form* owner) {
  if (owner) return owner->english() ? 9 : 1049;
  return LocalID.load();
}

// The coefficient rows: K1..K6 in the left column, P1 and P2 in the right one.
Rect caption(int line, int column) { return {12 + column * 200, 164 + line * 28, 26, 24}; }
Rect box(int line, int column) { return {40 + column * 200, 164 + line * 28, 150, 24}; }

forms::NumericUpDown& coefficientBox(forms::Form& f, const char* name, Rect at, int places) {
  auto& box = f.add<forms::NumericUpDown>(name, at);
  box.setMinimum(-10000);
  box.setMaximum(10000);
  box.setDecimalPlaces(places);
  box.setIncrement(0.001);
  // The boxes start disabled and the handler of checkBox1 enables them, so coefficients are edited
  // only under manual correction.
  box.setEnabled(false);
  return box;
}

// The box shows the stored value, or its nearest limit with one line when it refuses it.
bool loadInto(forms::NumericUpDown& box, double stored, const char* what) {
  // The finite test and both limits come before setValue, so the box is handed only numbers within
  // its range.
  if (std::isfinite(stored) && stored >= box.minimum() && stored <= box.maximum()) {
    box.setValue(stored);
    return true;
  }
  // NaN and values below the range go to the minimum, the rest to the maximum: a focal length of
  // 250 in a box that ends at 200 is shown as 200.
  double shown = stored < box.minimum() || std::isnan(stored) ? box.minimum() : box.maximum();
  std::printf("%s %g is outside %g..%g: shown as %g\n", what, stored, box.minimum(), box.maximum(),
              shown);
  box.setValue(shown);
  // Callers keep this result as focusHeld_ or pixelHeld_; false stops apply from replacing the
  // stored value with the substitute shown here.
  return false;
}

}  // namespace

CameraAPI_DistSetParams::CameraAPI_DistSetParams(forms::Form* owner)
    : Form("Dorvan::CameraAPI_DistSetParams", kTitle, languageOf(owner), {0, 0, 420, 346}),
      label1(add<forms::Label>("label1",
                               Text{"Фокусное растояние объектива, мм", "Lens focal length, mm"},
                               Rect{12, 34, 250, 24})),
      label2(add<forms::Label>("label2", Text{"Размер пикселя, мм", "Pixel size, mm"},
                               Rect{12, 64, 250, 24})),
      numericUpDown1(add<forms::NumericUpDown>("numericUpDown1", Rect{270, 34, 130, 24})),
      numericUpDown2(add<forms::NumericUpDown>("numericUpDown2", Rect{270, 64, 130, 24})),
      checkBox1(add<forms::CheckBox>("checkBox1", Text{"Ручная корректировка", "Manual correction"},
                                     Rect{12, 94, 250, 24})),
      label3(add<forms::Label>("label3", Text{"K1", "K1"}, caption(0, 0))),
      label4(add<forms::Label>("label4", Text{"K2", "K2"}, caption(1, 0))),
      label5(add<forms::Label>("label5", Text{"K3", "K3"}, caption(2, 0))),
      label6(add<forms::Label>("label6", Text{"K4", "K4"}, caption(3, 0))),
      label7(add<forms::Label>("label7", Text{"K5", "K5"}, caption(4, 0))),
      label8(add<forms::Label>("label8", Text{"K6", "K6"}, caption(5, 0))),
      label9(add<forms::Label>("label9", Text{"P1", "P1"}, caption(0, 1))),
      label10(add<forms::Label>("label10", Text{"P2", "P2"}, caption(1, 1))),
      numericUpDown3(coefficientBox(*this, "numericUpDown3", box(0, 0), 12)),
      numericUpDown4(coefficientBox(*this, "numericUpDown4", box(1, 0), 12)),
      numericUpDown5(coefficientBox(*this, "numericUpDown5", box(2, 0), 12)),
      numericUpDown6(coefficientBox(*this, "numericUpDown6", box(3, 0), 12)),
      numericUpDown7(coefficientBox(*this, "numericUpDown7", box(4, 0), 12)),
      numericUpDown8(coefficientBox(*this, "numericUpDown8", box(5, 0), 12)),
      numericUpDown9(coefficientBox(*this, "numericUpDown9", box(0, 1), 10)),
      numericUpDown10(coefficientBox(*this, "numericUpDown10", box(1, 1), 10)),
      button1(add<forms::Button>("button1", Text{"Ок", "Ok"}, Rect{240, 250, 75, 26})),
      button2(add<forms::Button>("button2", Text{"Отмена", "Cancel"}, Rect{325, 250, 75, 26})),
      button3(add<forms::Button>("button3", Text{"Применить", "Apply"}, Rect{240, 284, 160, 26})) {
  add<forms::Label>("groupBox1", Text{"Параметры камеры", "Camera parameters"},
                    Rect{12, 8, 300, 22});
  add<forms::Label>("groupBox2", Text{"Коэффициенты дисторсии", "Distortion coefficients"},
                    Rect{12, 120, 390, 20});
  add<forms::Label>("label11", Text{"Радиальные", "Radial"}, Rect{12, 142, 180, 20});
  add<forms::Label>("label12", Text{"Тангенциальные", "Tangential"}, Rect{212, 142, 180, 20});
  setFixedDialog();
  numericUpDown1.setMinimum(0);
  numericUpDown1.setMaximum(200);
  numericUpDown1.setDecimalPlaces(0);
  // The starting values are set before the handlers are attached, so they neither enable Apply nor
  // count as edits.
  numericUpDown1.setValue(8);
  numericUpDown2.setMinimum(0.001);
  numericUpDown2.setMaximum(100);
  numericUpDown2.setDecimalPlaces(4);
  numericUpDown2.setIncrement(0.0001);
  numericUpDown2.setValue(0.0049);
  for (forms::Label* l : {&label3, &label4, &label5, &label6, &label7, &label8, &label9, &label10})
    l->setEnabled(false);
  button3.setEnabled(false);

  numericUpDown1.ValueChanged = [this] {
    button3.setEnabled(true);
    // The edit flag waits for formloaded because load changes this box too. It lets apply write a
    // value even when the stored one did not fit.
    if (formloaded) focusEdited_ = true;
  };
  numericUpDown2.ValueChanged = [this] {
    button3.setEnabled(true);
    if (formloaded) pixelEdited_ = true;
  };
  for (int e = 0; e < 8; ++e)
    coefficient(e)->ValueChanged = [this] {
      button3.setEnabled(true);
      // Not tied to formloaded, so a change made while load fills the coefficients counts as well.
      // apply also asks for checkBox1 before it rebuilds the maps.
      KoefChanged = true;
    };
  for (forms::NumericUpDown* box :
       {&numericUpDown1, &numericUpDown2, &numericUpDown3, &numericUpDown4, &numericUpDown5,
        &numericUpDown9, &numericUpDown10})
    box->TextChanged = [this] { textChanged(); };
  checkBox1.CheckedChanged = [this] {
    const bool on = checkBox1.checked();
    for (int e = 0; e < 8; ++e) coefficient(e)->setEnabled(on);
    for (forms::Label* l :
         {&label3, &label4, &label5, &label6, &label7, &label8, &label9, &label10})
      l->setEnabled(on);
  };
  button3.Click = [this] { apply(true); };
  // Ok: the same without disabling the button, then close.
  button1.Click = [this] {
    apply(false);
    close();
  };
  button2.Click = [this] { close(); };
  Load = [this] { load(); };
}

// Translates an OpenCV element index into its box, which differs from the order on screen: element
// 2 is P1 in numericUpDown9, and element 4 is K3 in numericUpDown5. load and ManualCalibDistorsion
// both rely on it, so their loops can use the OpenCV order directly.
forms::NumericUpDown* CameraAPI_DistSetParams::coefficient(int element) {
  // DistCoeffs order: k1, k2, p1, p2, k3, k4, k5, k6.
  forms::NumericUpDown* boxes[8] = {&numericUpDown3,  &numericUpDown4, &numericUpDown9,
                                    &numericUpDown10, &numericUpDown5, &numericUpDown6,
                                    &numericUpDown7,  &numericUpDown8};
  return boxes[element];
}

void CameraAPI_DistSetParams::load() {
  focusHeld_ = loadInto(numericUpDown1, ::calibration.Focus_mm, "Focus_mm");
  pixelHeld_ = loadInto(numericUpDown2, ::calibration.PxsSize_mm, "PxsSize_mm");
  const velk::calibration::LensCorrection lens = velk::calibration::lensCorrection();
  // Coefficients are shown only for a correction that is enabled and has both maps; otherwise the
  // boxes keep their starting values.
  if (lens.enabled && !lens.map1.empty() && !lens.map2.empty()) {
    cv::Mat coeffs;
    // reshape makes one single-channel row of either a row or a column vector, and the conversion
    // makes at<double> valid for float input. With no coefficients coeffs stays empty, cols is 0
    // and the loop below does not run.
    if (!lens.distCoeffs.empty()) lens.distCoeffs.reshape(1, 1).convertTo(coeffs, CV_64F);
    // A model without the rational terms has five elements: the others show 0.
    for (int e = 0; e < 8 && e < coeffs.cols; ++e) {
      const double v = coeffs.at<double>(0, e);
      // A zero is skipped, which leaves the box as it was created and raises no change.
      if (v != 0) loadInto(*coefficient(e), v, "DistCoeffs");
    }
  }
  formloaded = true;
}

void CameraAPI_DistSetParams::textChanged() {
  if (!formloaded) return;
  button3.setEnabled(true);
  // Emptied boxes get a usable number. The pixel size is a divisor in apply, so its replacement is
  // 0.01 and not 0.
  if (numericUpDown1.text().empty()) numericUpDown1.setText("1");
  if (numericUpDown2.text().empty()) numericUpDown2.setText("0.01");
  for (int e = 0; e < 8; ++e)
    if (coefficient(e)->text().empty()) coefficient(e)->setText("0");
}

void CameraAPI_DistSetParams::apply(bool disableButton) {
  // A stored value the box could not show is written over only after an edit. FocusPx is then
  // computed from the record, not from the boxes: 8 mm / 0.005 mm = 1600 px.
  if (focusHeld_ || focusEdited_) ::calibration.Focus_mm = numericUpDown1.value();
  if (pixelHeld_ || pixelEdited_) ::calibration.PxsSize_mm = numericUpDown2.value();
  ::calibration.FocusPx = ::calibration.Focus_mm / ::calibration.PxsSize_mm;
  if (disableButton) button3.setEnabled(false);
  // Runs after the record is updated, because the maps take the focal length from it.
  if (KoefChanged && checkBox1.checked()) ManualCalibDistorsion();
  // The owner may be another dialog, such as the chessboard one; the cast then gives null and
  // nothing is redrawn. The redraw comes after the maps so that it follows the new correction.
  if (PerspectiveAddSet)
    if (auto* wizard = dynamic_cast<CameraAPI_PerspectiveSet*>(owner())) wizard->DrawToDist();
  SaveParamStandart();
}

// Builds a pinhole camera matrix and the maps from the boxes, and publishes them together at the
// end. The returns before that point leave the current correction in place.
void CameraAPI_DistSetParams::ManualCalibDistorsion() {
  // Camera types other than GigE keep the identity's focal length of 1; GigE replaces it with the
  // lens value in pixels.
  cv::Mat cameraMatrix = cv::Mat::eye(3, 3, CV_64F);
  cv::Mat coeffs = cv::Mat::zeros(8, 1, CV_64F);
  const int width = cameraSetting.WidthFrame, height = cameraSetting.HeightFrame;
  if (cameraSetting.cameraType == CameraType::GigE) {
    const double f = ::calibration.Focus_mm / ::calibration.PxsSize_mm;
    cameraMatrix.at<double>(0, 0) = f;
    cameraMatrix.at<double>(1, 1) = f;
  }
  // Integer division puts the centre on a whole pixel: a width of 1281 gives 640.
  cameraMatrix.at<double>(0, 2) = width / 2;
  cameraMatrix.at<double>(1, 2) = height / 2;
  for (int e = 0; e < 8; ++e) coeffs.at<double>(e) = coefficient(e)->value();
  const double fx = cameraMatrix.at<double>(0, 0);
  // A zero focal length (a GigE camera with none set) makes maps of nothing but border.
  if (fx == 0 || !std::isfinite(fx) || width <= 0 || height <= 0) {
    std::printf("ManualCalibDistorsion: focal length %g px on %d x %d, undistortion unchanged\n",
                fx, width, height);
    return;
  }
  cv::Mat map1, map2;
  try {
    velk::core::buildUndistortMaps(cameraMatrix, coeffs, {width, height}, map1, map2);
  } catch (const std::exception& e) {
    // Reached before publishLensCorrection, so a failed build leaves the previous maps in use.
    std::printf("ManualCalibDistorsion: %s, undistortion unchanged\n", e.what());
    return;
  }
  velk::core::publishLensCorrection(cameraMatrix, coeffs, map1, map2, true);
}

}  // namespace velk::ui::calibration
