// The camera choice dialog: one row per camera, the enabling rules of its buttons and menu
// items, and the apply, cancel, close and refresh that the camera choice carries out.
#include <cstdio>
#include <exception>

#include "camera/camera.h"
#include "ui/camera/camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::ui::camera {

// Lists the cameras one per row and turns the picked row into the current camera. The load takes a
// snapshot of the entries into rows_, and the list box and UserNameR are filled in the same order,
// so one selection index serves all three. Clicks go through selectedRow and enableFor to set the
// buttons, while Apply or a double click checks the row again, applies it and closes. The load
// appends to the list box, so a refresh has to clear it first.
bool isCameraReady[kCameraFlags];
bool isCameraIpValid[kCameraFlags];

namespace {

constexpr forms::Text kRefresh{"Обновить список камер", "Refresh the camera list"};

}  // namespace

CamChoise::CamChoise()
    : Form("CamChoise", {"Выбор камеры", "Camera choice"}, LocalID.load(), {0, 0, 460, 300}),
      Spisok(add<forms::ListBox>("Spisok", forms::Rect{12, 12, 436, 228})),
      button1(add<forms::Button>("button1", forms::Text{"Применить", "Apply"},
                                 forms::Rect{12, 252, 130, 30})),
      button2(add<forms::Button>("button2", forms::Text{"Отмена", "Cancel"},
                                 forms::Rect{318, 252, 130, 30})),
      contextMenuStrip1(addContextMenu("contextMenuStrip1")),
      contextMenuStrip2(addContextMenu("contextMenuStrip2")),
      renameItem(
          contextMenuStrip1.add("переименоватьToolStripMenuItem", {"Переименовать", "Rename"})),
      propertiesItem(
          contextMenuStrip1.add("свойстваToolStripMenuItem", {"Свойства", "Properties"})),
      refreshItem(contextMenuStrip1.add("обновитьСписокКамерToolStripMenuItem", kRefresh)),
      refreshFormItem(contextMenuStrip2.add("обновитьToolStripMenuItem", kRefresh)) {
  setFixedDialog();
  button1.setEnabled(false);
  renameItem.setEnabled(false);
  propertiesItem.setEnabled(false);
  contextMenuStrip1.attachTo(&Spisok);
  setContextMenu(contextMenuStrip2);
  UserNameR.assign(10, std::string());

  Load = [this] { CamChoise_Load(); };
  FormClosed = [this] { CamChoise_FormClosed(); };
  Spisok.Click = [this] { Spisok_Click(); };
  // A double click runs the Apply handler even while the Apply button is disabled, so that handler
  // repeats the checks itself.
  Spisok.DoubleClick = [this] { button1_Click(); };
  button1.Click = [this] { button1_Click(); };
  button2.Click = [this] { button2_Click(); };
  refreshItem.Click = [this] { refresh(); };
  refreshFormItem.Click = [this] { refresh(); };
  renameItem.Click = [this] {
    auto naming = std::make_unique<CamChoiseRename>(*this);
    naming->setOwner(this);
    forms::showKept(std::move(naming));
  };
  propertiesItem.Click = [this] { qt::openOwnedDialog("CamChoiseFeatures", this); };
}

// Returns a pointer into rows_, good only until the next load replaces that vector. Null means no
// selection or an index beyond the snapshot.
const CameraChoiceEntry* CamChoise::selectedRow() const {
  int row = Spisok.selectedIndex();
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return nullptr;
  return &rows_[static_cast<size_t>(row)];
}

// A GigE camera that is ready but has no valid address gets Properties alone, which leads to the
// dialog where its address can be set. One that is not ready gets nothing, even with a valid
// address.
void CamChoise::enableFor(const CameraChoiceEntry& row) {
  switch (row.type) {
    case CameraType::GigE:
      propertiesItem.setEnabled(row.ready);
      renameItem.setEnabled(row.ready && row.ipValid);
      button1.setEnabled(row.ready && row.ipValid);
      break;
    case CameraType::USB:
      button1.setEnabled(true);
      renameItem.setEnabled(false);
      propertiesItem.setEnabled(false);
      break;
    case CameraType::CoaXPress:
      button1.setEnabled(true);
      renameItem.setEnabled(true);
      propertiesItem.setEnabled(false);
      break;
  }
}

void CamChoise::CamChoise_Load() {
  try {
    UserNameR.assign(20, std::string());
    button1.setEnabled(false);
    propertiesItem.setEnabled(false);
    renameItem.setEnabled(false);
    int remembered = -1;
    rows_ = cameraChoiceEntries();
    // A name per row, however many rows there are.
    if (rows_.size() > UserNameR.size()) UserNameR.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      const CameraChoiceEntry& row = rows_[i];
      // Both flag arrays have a fixed length, so a GigE index outside 0..kCameraFlags-1 is listed
      // but not recorded in them.
      if (row.type == CameraType::GigE && row.index >= 0 && row.index < kCameraFlags) {
        isCameraReady[row.index] = row.ready;
        isCameraIpValid[row.index] = row.ipValid;
      }
      // The last row of the remembered name wins.
      if (row.name == ChoosenCamera) remembered = static_cast<int>(i);
      Spisok.add(row.text);
      UserNameR[i] = row.name;
    }
    // Without a match no camera is current, and the early return leaves the buttons disabled as
    // set at the top.
    if (remembered < 0) {
      cameraSetting.cameraIndex = -1;
      return;
    }
    Spisok.setSelectedIndex(remembered);
    button1.setEnabled(true);
    const CameraChoiceEntry& row = rows_[static_cast<size_t>(remembered)];
    cameraSetting.cameraType = row.type;
    cameraSetting.cameraIndex = row.index;
    // The row stays selected, but a camera without a valid address does not become the current
    // one.
    if (row.type == CameraType::GigE && !row.ipValid) cameraSetting.cameraIndex = -1;
    if (row.type == CameraType::USB) CurrentCameraNameUSB = row.name;
    // Runs last because it can take back the Apply enabled above, for instance for a GigE row that
    // is not ready.
    enableFor(row);
  } catch (...) {
    printChoiceFailure(std::current_exception(), "CCcpp_error \n");
  }
}

void CamChoise::Spisok_Click() {
  const CameraChoiceEntry* row = cameraSetting.camerasTotal > 0 ? selectedRow() : nullptr;
  if (row) {
    enableFor(*row);
    return;
  }
  button1.setEnabled(false);
  renameItem.setEnabled(false);
  propertiesItem.setEnabled(false);
}

void CamChoise::button1_Click() {
  if (cameraSetting.camerasTotal <= 0) return;
  const CameraChoiceEntry* picked = selectedRow();
  if (!picked) return;
  // A copy, because the pointer leads into rows_ and would dangle if the list were reloaded while
  // the choice is carried out.
  CameraChoiceEntry row = *picked;
  if (row.type == CameraType::GigE && (!row.ready || !row.ipValid)) {
    // Reached by double click: the camera cannot be made current, so nothing is chosen and
    // the dialog stays open.
    forms::messageBox("Connection failed. Camera is already busy", "Error");
    return;
  }
  if (cameraChoiceMissed(row)) return;
  applyCameraChoice(row);
  close();
}

void CamChoise::button2_Click() {
  cancelCameraChoice();
  close();
}

// Runs on every way of closing. An answer already set is kept, and only a zero becomes 2.
void CamChoise::CamChoise_FormClosed() {
  if (ReloadAnswer == 0) ReloadAnswer = 2;
}

// The order matters: the list is emptied because the load appends, and the camera lists are
// rebuilt before the load takes its entries from them.
void CamChoise::refresh() {
  Spisok.clear();
  renameItem.setEnabled(false);
  rebuildCameraLists(true);
  CamChoise_Load();
}

void registerCameraDialogs() {
  qt::registerDialog("CamChoise", [](forms::Form*) { return std::make_unique<CamChoise>(); });
}

}  // namespace velk::ui::camera
