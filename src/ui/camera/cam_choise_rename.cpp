// The naming dialog of the camera choice: a new DeviceUserID for the selected camera.
#include <cstdio>
#include <exception>

#include "platform/sync.h"
#include "ui/camera/camera_dialogs.h"

namespace velk::ui::camera {

namespace {

// Renames the camera selected in the owner's list. Loading copies its current name into the text
// box. Applying hands the typed text to renameChoiceCamera, whose answer decides whether the old
// name comes back, the dialog just stays open, or it hides, refreshes the owner and closes.
constexpr forms::Text kTitle{"Переименовать", "Rename"};

}  // namespace

CamChoiseRename::CamChoiseRename(CamChoise& owner)
    : Form("CamChoiseRename", kTitle, LocalID.load(), {0, 0, 280, 120}),
      label1(add<forms::Label>("label1", forms::Text{"Имя камеры", "Camera name"},
                               forms::Rect{12, 12, 256, 20})),
      textBox1(add<forms::TextBox>("textBox1", forms::Rect{12, 36, 256, 26})),
      button1(add<forms::Button>("button1", forms::Text{"Применить", "Apply"},
                                 forms::Rect{12, 76, 120, 30})),
      button2(add<forms::Button>("button2", forms::Text{"Отмена", "Cancel"},
                                 forms::Rect{148, 76, 120, 30})),
      choice_(owner) {
  setFixedDialog();
  setTopMost(true);
  Load = [this] { load(); };
  button1.Click = [this] { apply(); };
  button2.Click = [this] { close(); };
}

void CamChoiseRename::load() {
  try {
    int row = choice_.Spisok.selectedIndex();
    // A negative index is ruled out before the cast, which would turn it into a huge one.
    if (row >= 0 && static_cast<size_t>(row) < choice_.UserNameR.size())
      textBox1.setText(choice_.UserNameR[static_cast<size_t>(row)]);
    textBox1.setMaxLength(static_cast<int>(kCameraNameLimit));
  } catch (...) {
    printChoiceFailure(std::current_exception(), "CRcpp_error \n");
  }
}

void CamChoiseRename::apply() {
  try {
    const CameraChoiceEntry* picked = choice_.selectedRow();
    if (!picked) return;
    // A copy, so the rename works on its own entry and not on the owner's row.
    CameraChoiceEntry row = *picked;
    size_t at = static_cast<size_t>(choice_.Spisok.selectedIndex());
    // Taken before the rename so that a rejected text can be replaced; a row beyond UserNameR
    // falls back to the entry's name.
    std::string oldName = at < choice_.UserNameR.size() ? choice_.UserNameR[at] : row.name;
    switch (renameChoiceCamera(row, textBox1.text())) {
      case CameraRename::Empty:
      case CameraRename::TooLong:
        textBox1.setText(oldName);
        return;
      case CameraRename::Refused:
        return;
      case CameraRename::Written:
        break;
    }
    // Disabled before the wait, so that no further click applies or cancels during it.
    button1.setEnabled(false);
    button2.setEnabled(false);
    hide();
    platform::sleepMs(500);
    choice_.refresh();
    close();
  } catch (...) {
    printChoiceFailure(std::current_exception(), "CRcpp_error \n");
  }
}

}  // namespace velk::ui::camera
