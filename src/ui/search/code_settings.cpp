// The code-reading settings dialog and its export. The dialog keeps nothing of its own: it
// reads and sets the driver's switches and depth, and the driver writes "CPS.yml".
#include "ui/search/code_settings.h"

#include "api/velk_codes.h"
#include "codes/codes.h"
#include "codes/driver.h"
#include "core/core.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/search/dialog_parts.h"
#include "ui/ui.h"

namespace velk::ui::search {

namespace {

using forms::Rect;
using forms::Text;

// Connects five check boxes and a depth bar to the code-reading driver's settings. load() reads
// the stored settings, shows them in the controls and then sets formLoad; from then on a change
// goes to the driver and is saved at once. CodeVariants() opens the dialog by the same name that
// registerCodeSettingsDialog() registers, which is how the exported call reaches this form.
constexpr const char* kDialog = "Dorvan::CameraAPI_CodeSettings";

// The family of each box, checkBox1 to checkBox5.
constexpr CodeFamily kFamilies[5] = {CodeFamily::Linear, CodeFamily::DataMatrix, CodeFamily::QR,
                                     CodeFamily::PDF417, CodeFamily::Aztec};

constexpr Text kLinearList = {
    "UPC/EAN, UPC/EAN с дополнениями,\r\nCode 39, Code 93, Code 128, Interleaved 2 of 5, "
    "\r\nCodabar, варианты GS1 Databar, Pharmacode\r\n",
    "UPC/EAN, UPC/EAN with add-ons,\r\nCode 39, Code 93, Code 128, Interleaved 2 of 5, "
    "\r\nCodabar, GS1 DataBar variants, Pharmacode\r\n"};
constexpr Text kDepthNote = {
    "* Чем больше сложность, тем больше  времени нужно на распознование, \r\nоднако это "
    "позволит прочесть более \"трудные\" коды",
    "* The harder the search, the longer reading takes, \r\nbut it reads more \"difficult\" "
    "codes"};

// A control placed in a group box, at a place relative to the box.
}  // namespace

// Members are initialised in the order the class declares them, so the group boxes must stay
// declared ahead of the controls that inGroup() places in them.
CameraAPI_CodeSettings::CameraAPI_CodeSettings()
    : Form("CameraAPI_CodeSettings", {"Настройка", "Settings"}, LocalID.load(), {0, 0, 480, 404}),
      label3(
          add<forms::Label>("label3", Text{"Чтение кодов", "Code reading"}, Rect{12, 8, 300, 24})),
      label4(add<forms::Label>("label4", Text{"Подробнее", "More"}, Rect{380, 8, 88, 24})),
      groupBox1(add<forms::GroupBox>("groupBox1", Text{"1D", "1D"}, Rect{12, 40, 456, 112})),
      groupBox2(add<forms::GroupBox>("groupBox2", Text{"2D", "2D"}, Rect{12, 158, 456, 104})),
      groupBox3(add<forms::GroupBox>("groupBox3",
                                     Text{"Сложность поиска кода", "Code search difficulty"},
                                     Rect{12, 268, 456, 124})),
      checkBox1(inGroup<forms::CheckBox>(*this, groupBox1, "checkBox1",
                                         Text{"Линейные коды", "Linear codes"},
                                         Rect{10, 22, 300, 22})),
      label1(inGroup<forms::Label>(*this, groupBox1, "label1", kLinearList, Rect{10, 46, 436, 60})),
      checkBox2(inGroup<forms::CheckBox>(*this, groupBox2, "checkBox2",
                                         Text{"DataMatrix коды", "DataMatrix codes"},
                                         Rect{10, 22, 200, 22})),
      checkBox3(inGroup<forms::CheckBox>(*this, groupBox2, "checkBox3", Text{"QR коды", "QR codes"},
                                         Rect{10, 48, 140, 22})),
      label2(inGroup<forms::Label>(*this, groupBox2, "label2",
                                   Text{"QR, MicroQR\r\n", "QR, MicroQR\r\n"},
                                   Rect{160, 48, 200, 22})),
      checkBox4(inGroup<forms::CheckBox>(*this, groupBox2, "checkBox4",
                                         Text{"PDF417 коды", "PDF417 codes"},
                                         Rect{10, 74, 200, 22})),
      checkBox5(inGroup<forms::CheckBox>(*this, groupBox2, "checkBox5",
                                         Text{"Aztec коды", "Aztec codes"},
                                         Rect{230, 74, 200, 22})),
      trackBar1(inGroup<forms::TrackBar>(*this, groupBox3, "trackBar1", Rect{80, 20, 296, 32})),
      label5(inGroup<forms::Label>(*this, groupBox3, "label5", Text{"Просто", "Easy"},
                                   Rect{10, 24, 66, 22})),
      label6(inGroup<forms::Label>(*this, groupBox3, "label6", Text{"Сложно", "Hard"},
                                   Rect{380, 24, 66, 22})),
      label8(inGroup<forms::Label>(*this, groupBox3, "label8", kDepthNote, Rect{10, 60, 436, 56})) {
  setFixedDialog();
  setTopMost(true);
  // Range and start value are set while ValueChanged is still empty, so building the form saves
  // nothing.
  trackBar1.setMinimum(1);
  trackBar1.setMaximum(3);
  trackBar1.setValue(1);
  trackBar1.setSteps(1, 0);

  forms::CheckBox* boxes[5] = {&checkBox1, &checkBox2, &checkBox3, &checkBox4, &checkBox5};
  for (int i = 0; i < 5; ++i) {
    forms::CheckBox& box = *boxes[i];
    // i is copied because the loop variable is gone when the event fires; box refers to a control
    // the form holds, not to the local array.
    box.CheckedChanged = [this, i, &box] { familyChanged(kFamilies[i], box); };
  }
  trackBar1.ValueChanged = [this] {
    if (!formLoad) return;
    // SaveCodeSet() takes no argument, so the depth must be stored before the call.
    depthOfSearch = trackBar1.value();
    SaveCodeSet();
  };
  Load = [this] { load(); };
  // Saves once more on closing, so a depth that load() corrected is written even if nothing was
  // changed.
  FormClosed = [] { SaveCodeSet(); };
}

// Order matters: the stored settings are loaded, the controls are set from them, and formLoad
// comes last. Setting a box or the bar can raise its handler, and with formLoad still false that
// handler returns before it would save.
void CameraAPI_CodeSettings::load() {
  LoadCodeSet();
  forms::CheckBox* boxes[5] = {&checkBox1, &checkBox2, &checkBox3, &checkBox4, &checkBox5};
  for (int i = 0; i < 5; ++i)
    boxes[i]->setChecked(GetScanSetting(static_cast<int32_t>(kFamilies[i])));
  const int32_t depth = depthOfSearch.load();
  // A depth outside the bar's 1 to 3 falls back to the easiest: 0 or 7 becomes 1, while 3 stays.
  // The local copy makes both tests judge the same value.
  if (depth < 1 || depth > 3) depthOfSearch = 1;
  trackBar1.setValue(depthOfSearch.load());
  formLoad = true;
}

// Shared by the five boxes. The switch is set before the save so that the file gets the new state.
void CameraAPI_CodeSettings::familyChanged(CodeFamily family, forms::CheckBox& box) {
  if (!formLoad) return;
  // SetScanSetting refuses only families outside 0..4.
  SetScanSetting(static_cast<int32_t>(family), box.checked());
  SaveCodeSet();
}

void registerCodeSettingsDialog() {
  qt::registerDialog(kDialog, [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<CameraAPI_CodeSettings>();
  });
}

}  // namespace velk::ui::search

// Runs the dialog through the current service; the DialogResult is dropped, so the caller is not
// told whether a form was shown.
VELK_API void CodeVariants() {
  velk::core::guarded(0, [] {
    velk::ui::dialogService().showModal(velk::ui::search::kDialog);
    return 0;
  });
}
