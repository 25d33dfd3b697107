// The camera choice dialog and its naming dialog, over the forms layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "platform/forms/forms.h"

namespace velk::ui::camera {

namespace forms = velk::platform::forms;

// By GigE list index, written by every fill of the choice list: the camera can be opened,
// and its network settings are valid.
constexpr int kCameraFlags = 50;
extern bool isCameraReady[kCameraFlags];
extern bool isCameraIpValid[kCameraFlags];

// "CamChoise": the modal choice of the current camera. Its result is ReloadAnswer.
class CamChoise : public forms::Form {
 public:
  CamChoise();

  forms::ListBox& Spisok;
  forms::Button& button1;  // apply
  forms::Button& button2;  // cancel
  forms::ContextMenu& contextMenuStrip1;
  forms::ContextMenu& contextMenuStrip2;
  forms::MenuItem& renameItem;       // "Переименовать"
  forms::MenuItem& propertiesItem;   // "Свойства"
  forms::MenuItem& refreshItem;      // "Обновить список камер" of the list
  forms::MenuItem& refreshFormItem;  // the same, of the form

  // Each row's camera name, in row order (at least 20 entries).
  std::vector<std::string> UserNameR;

  // The row selected in Spisok; null when none.
  const CameraChoiceEntry* selectedRow() const;
  // Empties the list, rebuilds the camera lists and fills it again.
  void refresh();

 private:
  void CamChoise_Load();
  void Spisok_Click();
  void button1_Click();
  void button2_Click();
  void CamChoise_FormClosed();
  void enableFor(const CameraChoiceEntry& row);

  std::vector<CameraChoiceEntry> rows_;
};

// "CamChoiseRename": names the selected GigE or CoaXPress camera of its owner.
class CamChoiseRename : public forms::Form {
 public:
  explicit CamChoiseRename(CamChoise& owner);

  forms::Label& label1;
  forms::TextBox& textBox1;
  forms::Button& button1;  // apply
  forms::Button& button2;  // cancel

 private:
  void load();
  void apply();
  CamChoise& choice_;
};

// Registers "CamChoise" with the Qt service.
void registerCameraDialogs();

}  // namespace velk::ui::camera
