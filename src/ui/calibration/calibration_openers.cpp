// The wizard's exports and the calibration dialogs' registration with the Qt service.
#include "api/velk_calibration.h"
#include "core/core.h"
#include "ui/calibration/calibration_dialogs.h"
#include "ui/calibration/distortion_set.h"
#include "ui/calibration/perspective_set.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/ui.h"

namespace {

// Opens the calibration dialogs for the host and registers how each is built. The exported
// functions do nothing unless the camera is streaming; otherwise they prepare what the dialog
// needs and ask the dialog service for it by name. registerCalibrationDialogs ties the same name
// constants to factories that make a new form on each call, so both sides have to keep using the
// same names.
constexpr const char* kWizard = "Dorvan::CameraAPI_PerspectiveSet";
constexpr const char* kChessboard = "Dorvan::CameraAPI_DistorsionSet";
constexpr const char* kCharuco = "Dorvan::CameraAPI_DistorsionSet_Charuco";
constexpr const char* kManual = "Dorvan::CameraAPI_DistorsionSet_Manual";

// The distortion dialogs open modeless, only while the camera streams.
void showWhileStreaming(const char* dialog, void (*setUp)()) {
  velk::core::guarded(0, [&] {
    if (!cameraSetting.streaming) return 0;
    // Runs before the dialog is shown, so the dialog finds its set-up done; null means there is
    // nothing to prepare.
    if (setUp) setUp();
    velk::ui::dialogService().showModeless(dialog);
    return 0;
  });
}

void setMargins(double x, double y) {
  // Held over both writes, so the two margins change as a pair.
  velk::core::PassLock pass;
  calibrationPerspective.over_size_x = x;
  calibrationPerspective.over_size_y = y;
}

}  // namespace

VELK_API void PerspectiveSet() {
  velk::core::guarded(0, [] {
    if (!cameraSetting.streaming) return 0;
    // The margins are set before the wizard opens and replace those left by an earlier
    // PerspectiveSetF.
    setMargins(45, 45);
    velk::ui::dialogService().showModeless(kWizard);
    return 0;
  });
}

VELK_API void PerspectiveSetF(int32_t over_size_x, int32_t over_size_y) {
  velk::core::guarded(0, [&] {
    if (!cameraSetting.streaming) return 0;
    // Negative margins become 0: -5 and 30 are stored as 0 and 30. The wizard is modal here,
    // unlike in PerspectiveSet.
    setMargins(over_size_x > 0 ? over_size_x : 0, over_size_y > 0 ? over_size_y : 0);
    velk::ui::dialogService().showModal(kWizard);
    return 0;
  });
}

VELK_API void DistorsionSet() { showWhileStreaming(kChessboard, nullptr); }

VELK_API void DistorsionSet_Charuco() {
  showWhileStreaming(kCharuco, velk::calibration::setUpCharucoDetector);
}

VELK_API void DistorsionSet_Manual() { showWhileStreaming(kManual, nullptr); }

namespace velk::ui::calibration {

void registerCalibrationDialogs() {
  qt::registerDialog(kWizard, [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<CameraAPI_PerspectiveSet>();
  });
  qt::registerDialog("Dorvan::CameraAPI_DistSetParams",
                     [](forms::Form* owner) -> std::unique_ptr<forms::Form> {
                       // The one form here that takes its owner, because it uses the owner's
                       // language.
                       return std::make_unique<CameraAPI_DistSetParams>(owner);
                     });
  qt::registerDialog("CameraAPI_Coordinates", [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<CameraAPI_Coordinates>();
  });
  qt::registerDialog(kChessboard, [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<CameraAPI_DistorsionSet>();
  });
  qt::registerDialog(kCharuco, [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<CameraAPI_DistorsionSet_Charuco>();
  });
  qt::registerDialog(kManual, [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<CameraAPI_DistorsionSet_Manual>();
  });
}

}  // namespace velk::ui::calibration
