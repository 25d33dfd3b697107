// The GigE network dialog of the camera choice and its temporary IP dialog: the current
// addresses, the persistent IP configuration and the forced address, each camera access
// opened and closed around it.
#include <cstdio>
#include <exception>
#include <string>

#include "camera/camera.h"
#include "camera/camera_drivers.h"
#include "camera/gige/gige.h"
#include "platform/sync.h"
#include "ui/camera/gige_network_dialogs.h"
#include "ui/camera/setting_data_camera.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/ui.h"

namespace velk::ui::camera {

namespace {

// Shows and changes the network settings of the GigE camera selected in the choice dialog. Loading
// fills the labels, flags and octet boxes; Set writes the persistent configuration, then refreshes
// the choice and closes. When the camera reports its configuration as invalid, Force IP is offered
// instead: a suggested address goes into TempIpAdress64, the small dialog edits it, and ForceIPNow
// sends it. The camera index is looked up from the owner's selection for each action, so the
// choice dialog must outlive this one. The octet helpers convert between address values and the
// four boxes of a row.
constexpr int32_t kGigE = static_cast<int32_t>(CameraType::GigE);
constexpr const char* kFailure = "CFcpp_error \n";

int32_t code(CameraProperty p) { return static_cast<int32_t>(p); }

// Gives an empty string or zero for an index outside the table, so the -1 that row() returns for
// no GigE selection can be passed straight in.
template <class T>
T entryOf(const std::vector<T>& table, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return T();
  return table[static_cast<size_t>(index)];
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The four octet texts of an address.
void showOctets(int64_t value, forms::TextBox* const (&boxes)[4]) {
  std::string text = IP_uint_to_String(value);
  size_t start = 0;
  for (forms::TextBox* box : boxes) {
    size_t dot = text.find('.', start);
    box->setText(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    // Once the dots run out, start rests at the end of the text, where substr still yields an
    // empty string. A start beyond the end would throw.
    start = dot == std::string::npos ? text.size() : dot + 1;
  }
}

std::string dotted(forms::TextBox* const (&boxes)[4]) {
  std::string text;
  for (forms::TextBox* box : boxes) {
    if (!text.empty()) text += '.';
    text += std::to_string(octetValue(box->text()));
  }
  return text;
}

}  // namespace

// Characters other than digits are skipped, so "1a2" gives 12, and a text without digits gives 0.
// "999" goes 9, 99, 256 and stays at 256 however many digits follow, so the int cannot overflow
// and callers can still tell that the value is above 255.
int octetValue(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    // Saturates: any digit string beyond 255 is above the octet range all the same.
    value = std::min(value * 10 + (c - '0'), 256);
  }
  return value;
}

// Installs the key, change and leave rules of one octet box. The handlers keep references to both
// controls, so box and next must live as long as the handlers can run.
void makeOctetBox(forms::TextBox& box, forms::Control& next) {
  box.KeyPress = [&next](forms::KeyPressEventArgs& e) {
    // Enter (13) moves on to the next control. Below, anything but a digit or backspace (8) is
    // swallowed by marking it handled.
    if (e.KeyChar == 13) {
      next.focus();
      e.Handled = true;
    } else if (!isDigit(e.KeyChar) && e.KeyChar != 8) {
      e.Handled = true;
    }
  };
  box.TextChanged = [&box] {
    std::string text = box.text(), digits;
    for (char c : text)
      if (c >= '0' && c <= '9') digits += c;
    // Pasted text: kept as the keys would have let it in.
    if (digits != text) {
      // If setting the text raises this event again, the nested pass finds digits only and goes on
      // to the limit below, so the rewriting ends.
      box.setText(digits);
      return;
    }
    // "300" becomes "255", which passes this test itself, so a repeated event stops here.
    if (octetValue(digits) > 255) box.setText("255");
  };
  // Leaving the box normalises it: an empty text becomes "0" and "007" becomes "7".
  box.Leave = [&box] {
    box.setText(box.text().empty() ? std::string("0") : std::to_string(octetValue(box.text())));
  };
}

// --- The network dialog ------------------------------------------------------------------

CamChoiseFeatures::CamChoiseFeatures(CamChoise& owner)
    : Form("CamChoiseFeatures", {"Свойства камеры", "Camera properties"}, LocalID.load(),
           {0, 0, 520, 300}),
      groupBox1(add<forms::GroupBox>("groupBox1", forms::Text{"Текущие", "Current"},
                                     forms::Rect{12, 8, 240, 236})),
      groupBox2(add<forms::GroupBox>("groupBox2", forms::Text{"Конфигурация", "Configuration"},
                                     forms::Rect{264, 8, 244, 236})),
      label1(add<forms::Label>("label1", forms::Text{"Камера:", "Camera:"},
                               forms::Rect{8, 22, 90, 20})),
      label2(add<forms::Label>("label2", forms::Text{"", ""}, forms::Rect{100, 22, 136, 20})),
      label3(add<forms::Label>("label3", forms::Text{"IP adress:", "IP address:"},
                               forms::Rect{8, 46, 90, 20})),
      label4(add<forms::Label>("label4", forms::Text{"0.0.0.0", "0.0.0.0"},
                               forms::Rect{100, 46, 136, 20})),
      label5(add<forms::Label>("label5", forms::Text{"Subnet mask:", "Subnet mask:"},
                               forms::Rect{8, 70, 90, 20})),
      label6(add<forms::Label>("label6", forms::Text{"0.0.0.0", "0.0.0.0"},
                               forms::Rect{100, 70, 136, 20})),
      label7(add<forms::Label>("label7", forms::Text{"0.0.0.0 ", "0.0.0.0 "},
                               forms::Rect{100, 94, 136, 20})),
      label8(add<forms::Label>("label8", forms::Text{"MAC adress:", "MAC address:"},
                               forms::Rect{8, 94, 90, 20})),
      label9(add<forms::Label>("label9", forms::Text{"0.0.0.0", "0.0.0.0"},
                               forms::Rect{100, 118, 136, 20})),
      label10(add<forms::Label>("label10", forms::Text{"Interface IP:", "Interface IP:"},
                                forms::Rect{8, 118, 90, 20})),
      label11(add<forms::Label>("label11", forms::Text{"IP adress:", "IP address:"},
                                forms::Rect{8, 96, 90, 20})),
      label12(add<forms::Label>("label12", forms::Text{"Subnet mask:", "Subnet mask:"},
                                forms::Rect{8, 146, 90, 20})),
      label13(add<forms::Label>(
          "label13",
          forms::Text{"* Все изменения будут полностью приняты после полной перезагрузки камеры",
                      "* All changes take full effect after the camera is fully restarted"},
          forms::Rect{12, 252, 496, 36})),
      label14(add<forms::Label>("label14", forms::Text{"0.0.0.0", "0.0.0.0"},
                                forms::Rect{100, 142, 136, 20})),
      label15(add<forms::Label>("label15", forms::Text{"Interface MAC:", "Interface mask:"},
                                forms::Rect{8, 142, 90, 20})),
      label16(add<forms::Label>(
          "label16", forms::Text{"Неверные\r\nнастройки сети", "Invalid\r\nnetwork settings"},
          forms::Rect{8, 170, 110, 40})),
      checkBox1(add<forms::CheckBox>("checkBox1", forms::Text{"LLA", "LLA"},
                                     forms::Rect{8, 22, 100, 20})),
      checkBox2(add<forms::CheckBox>("checkBox2", forms::Text{"DHCP", "DHCP"},
                                     forms::Rect{8, 46, 100, 20})),
      checkBox3(add<forms::CheckBox>("checkBox3", forms::Text{"Persistent IP", "Persistent IP"},
                                     forms::Rect{8, 70, 140, 20})),
      textBox1(add<forms::TextBox>("textBox1", forms::Rect{8, 118, 50, 22})),
      textBox2(add<forms::TextBox>("textBox2", forms::Rect{64, 118, 50, 22})),
      textBox3(add<forms::TextBox>("textBox3", forms::Rect{120, 118, 50, 22})),
      textBox4(add<forms::TextBox>("textBox4", forms::Rect{176, 118, 50, 22})),
      textBox5(add<forms::TextBox>("textBox5", forms::Rect{8, 168, 50, 22})),
      textBox6(add<forms::TextBox>("textBox6", forms::Rect{64, 168, 50, 22})),
      textBox7(add<forms::TextBox>("textBox7", forms::Rect{120, 168, 50, 22})),
      textBox8(add<forms::TextBox>("textBox8", forms::Rect{176, 168, 50, 22})),
      button1(
          add<forms::Button>("button1", forms::Text{"Set", "Set"}, forms::Rect{8, 200, 100, 26})),
      button2(add<forms::Button>("button2", forms::Text{"Force IP", "Force IP"},
                                 forms::Rect{124, 176, 100, 26})),
      choice_(owner) {
  setFixedDialog();
  setTopMost(true);
  // The controls were created on the form, but their rectangles are relative to the group boxes.
  // label8 and label11 would nearly coincide if they were not adopted by different groups.
  for (forms::Control* c :
       {static_cast<forms::Control*>(&label1), static_cast<forms::Control*>(&label2),
        static_cast<forms::Control*>(&label3), static_cast<forms::Control*>(&label4),
        static_cast<forms::Control*>(&label5), static_cast<forms::Control*>(&label6),
        static_cast<forms::Control*>(&label7), static_cast<forms::Control*>(&label8),
        static_cast<forms::Control*>(&label9), static_cast<forms::Control*>(&label10),
        static_cast<forms::Control*>(&label14), static_cast<forms::Control*>(&label15),
        static_cast<forms::Control*>(&label16), static_cast<forms::Control*>(&button2)})
    groupBox1.adopt(*c);
  for (forms::Control* c :
       {static_cast<forms::Control*>(&checkBox1), static_cast<forms::Control*>(&checkBox2),
        static_cast<forms::Control*>(&checkBox3), static_cast<forms::Control*>(&label11),
        static_cast<forms::Control*>(&label12), static_cast<forms::Control*>(&button1)})
    groupBox2.adopt(*c);
  forms::TextBox* boxes[] = {&textBox1, &textBox2, &textBox3, &textBox4,
                             &textBox5, &textBox6, &textBox7, &textBox8};
  const char* defaults[] = {"0", "0", "0", "0", "255", "255", "0", "0"};
  for (int i = 0; i < 8; ++i) {
    groupBox2.adopt(*boxes[i]);
    boxes[i]->setText(defaults[i]);
    boxes[i]->setEnabled(false);
    // The last box of each row (3 and 7) passes the focus to the group, so Enter does not run from
    // the address into the mask, and boxes[i + 1] never reaches index 8.
    forms::Control& next = (i == 3 || i == 7) ? static_cast<forms::Control&>(groupBox2)
                                              : static_cast<forms::Control&>(*boxes[i + 1]);
    // Attached after the default text is set, so that the defaults do not run through the change
    // handler.
    makeOctetBox(*boxes[i], next);
  }
  // The two address rows sit below their captions.
  checkBox1.setChecked(true);
  // LLA is shown ticked and locked; neither the load nor Set reads or writes it.
  checkBox1.setEnabled(false);
  checkBox2.setChecked(true);
  label16.setForeColor(128, 0, 0);  // maroon: the camera's network state is invalid
  label16.setVisible(false);
  button2.setVisible(false);

  Load = [this] { CamChoiseFeatures_Load(); };
  checkBox3.CheckedChanged = [this] { checkBox3_CheckedChanged(); };
  button1.Click = [this] { button1_Click(); };
  button2.Click = [this] { button2_Click(); };
}

// Returns the camera's index among the GigE tables, not its position in the list, and -1 when
// nothing or another kind of camera is selected.
int32_t CamChoiseFeatures::row() const {
  const CameraChoiceEntry* picked = choice_.selectedRow();
  return picked && picked->type == CameraType::GigE ? picked->index : -1;
}

void CamChoiseFeatures::enableOctets(bool on) {
  for (forms::TextBox* box :
       {&textBox1, &textBox2, &textBox3, &textBox4, &textBox5, &textBox6, &textBox7, &textBox8})
    box->setEnabled(on);
}

void CamChoiseFeatures::CamChoiseFeatures_Load() {
  try {
    const int32_t r = row();
    // The list position is needed beside r because UserNameR holds one name per row of every
    // camera kind, while r counts within the GigE tables. With a USB camera in the first row, the
    // two can differ.
    const int picked = choice_.Spisok.selectedIndex();
    label2.setText(picked >= 0 && static_cast<size_t>(picked) < choice_.UserNameR.size()
                       ? choice_.UserNameR[static_cast<size_t>(picked)]
                       : std::string());
    label4.setText(GetCameraSettingString(kGigE, r, code(CameraProperty::IPAddress)));
    label6.setText(GetCameraSettingString(kGigE, r, code(CameraProperty::SubnetMask)));
    label7.setText(GetCameraSettingString(kGigE, r, code(CameraProperty::MacAddress)));
    label9.setText(entryOf(InterfaceIPAdress, r));
    label14.setText(entryOf(InterfaceSubnetMask, r));

    velk::camera::KindDriver* gige = velk::camera::kindDriver(CameraType::GigE);
    // The configuration state, the persistent values and the two mode flags are read between this
    // open and the close below; the labels above are filled before it.
    gige->open(r);
    // "NA" means that the camera has no valid configuration to edit, so the whole right-hand group
    // is locked and Force IP becomes the only action left.
    if (GetCameraSettingString(kGigE, r, code(CameraProperty::IPConfigurationValid)) == "NA") {
      label16.setVisible(true);
      button2.setVisible(true);
      button1.setEnabled(false);
      checkBox2.setEnabled(false);
      checkBox3.setEnabled(false);
      enableOctets(false);
    } else {
      label16.setVisible(false);
      button2.setVisible(false);
      button1.setEnabled(true);
      checkBox2.setEnabled(true);
      checkBox3.setEnabled(true);
      showOctets(GetCameraSettingLongLong(kGigE, r, code(CameraProperty::GevPersistentIPAddress)),
                 {&textBox1, &textBox2, &textBox3, &textBox4});
      showOctets(GetCameraSettingLongLong(kGigE, r, code(CameraProperty::GevPersistentSubnetMask)),
                 {&textBox5, &textBox6, &textBox7, &textBox8});
    }
    checkBox2.setChecked(GetCameraSettingLongLong(
                             kGigE, r, code(CameraProperty::GevCurrentIPConfigurationDHCP)) != 0);
    // Comes after the visibility of button2 is settled, because a change of this box runs
    // checkBox3_CheckedChanged, which reads it. In the other order the octets could be enabled on
    // a camera with an invalid configuration.
    checkBox3.setChecked(
        GetCameraSettingLongLong(kGigE, r,
                                 code(CameraProperty::GevCurrentIPConfigurationPersistentIP)) != 0);
    gige->close(r);
  } catch (...) {
    printChoiceFailure(std::current_exception(), kFailure);
  }
}

// The octets are editable only for a persistent address, and a visible Force IP button, the sign
// of an invalid configuration, keeps them locked even when the box is ticked.
void CamChoiseFeatures::checkBox3_CheckedChanged() {
  enableOctets(checkBox3.checked() && !button2.visible());
}

// Writes the configuration in one try block and reports in a second, so that a failed write still
// reaches the message, the refresh and the close.
void CamChoiseFeatures::button1_Click() {
  bool refused = false;
  try {
    const int32_t r = row();
    const std::string address = dotted({&textBox1, &textBox2, &textBox3, &textBox4});
    const std::string mask = dotted({&textBox5, &textBox6, &textBox7, &textBox8});
    const int64_t addressValue = IP_string_to_uint(address);
    const int64_t maskValue = IP_string_to_uint(mask);
    std::printf("New IP: %s\n", address.c_str());
    std::printf("New Mask: %s\n", mask.c_str());
    enableOctets(false);
    button1.setEnabled(false);
    button2.setEnabled(false);
    // A refused write does not stop those after it; one refusal among them is enough to change the
    // final message.
    auto write = [&](CameraProperty p, int64_t value) {
      if (SetCameraSettingLongLong(kGigE, r, code(p), value) != 0) refused = true;
    };
    write(CameraProperty::ForceIPMacAddress,
          GetCameraSettingLongLong(kGigE, r, code(CameraProperty::MacAddress)));
    velk::camera::KindDriver* gige = velk::camera::kindDriver(CameraType::GigE);
    gige->open(r);
    std::printf("Set DHCP..\n");
    write(CameraProperty::GevCurrentIPConfigurationDHCP, checkBox2.checked() ? 1 : 0);
    std::printf("Set Permanent\n");
    write(CameraProperty::GevCurrentIPConfigurationPersistentIP, checkBox3.checked() ? 1 : 0);
    std::printf("Set IP...\n");
    write(CameraProperty::GevPersistentIPAddress, addressValue);
    std::printf("Set Mask..\n");
    write(CameraProperty::GevPersistentSubnetMask, maskValue);
    // The values are read back from the camera rather than printed from the boxes, so the console
    // shows what it holds now. They do not influence refused.
    std::printf(
        "%s\n",
        GetCameraSettingString(kGigE, r, code(CameraProperty::GevPersistentIPAddress)).c_str());
    std::printf(
        "%s\n",
        GetCameraSettingString(kGigE, r, code(CameraProperty::GevPersistentSubnetMask)).c_str());
    // The camera is closed before the refresh further down rebuilds the camera lists.
    gige->close(r);
  } catch (...) {
    printChoiceFailure(std::current_exception(), kFailure);
    // An exception counts as a refusal, since some of the values may not have been written.
    refused = true;
  }
  try {
    // Hidden first, because the sleep blocks this thread for half a second and the message should
    // appear without the dialog.
    hide();
    velk::platform::sleepMs(500);
    if (refused)
      forms::messageBox(english() ? "The camera did not accept the network settings"
                                  : "Камера не приняла сетевые настройки",
                        english() ? "Error" : "Ошибка");
    else if (english())
      forms::messageBox("Reboot the camera for the changes to take effect!", "Changes accepted");
    else
      forms::messageBox("Перезагрузите камеры для встепления изменений в силу!",
                        "Изменения приняты");
    // Done after success and refusal alike. The refresh replaces the rows this dialog was looking
    // at, so it closes straight afterwards.
    choice_.refresh();
    close();
  } catch (...) {
    printChoiceFailure(std::current_exception(), kFailure);
  }
}

// Suggests the first address of the interface's subnet and steps over the interface's own. With a
// subnet of 0xC0A80500 and the interface at 0xC0A80501 the result is 0xC0A80502; with the
// interface at 0xC0A80509 it is 0xC0A80501. If the tables have no entry for the camera, both
// lookups give zero and the result is 1.
void CamChoiseFeatures::ForceIPUsual() {
  const int32_t r = row();
  TempIpAdress64 = entryOf(iInterfaceSubnet, r) + 1;
  if (TempIpAdress64 == entryOf(iInteripAdress, r)) ++TempIpAdress64;
}

void CamChoiseFeatures::button2_Click() {
  // Must come before the dialog is shown, because its load fills the boxes from TempIpAdress64.
  ForceIPUsual();
  auto temporary = std::make_unique<CameraAPI_CamForceIP>(*this);
  temporary->setOwner(this);
  forms::showKept(std::move(temporary));
}

// Sends TempIpAdress64, which the caller has to set beforehand, either as the suggestion or from
// the edited boxes.
void CamChoiseFeatures::ForceIPNow() {
  // Starts as a failure, so an exception before ForceIP answers is reported like a refusal, with
  // code -1.
  int32_t answer = -1;
  try {
    const int32_t r = row();
    enableOctets(false);
    button1.setEnabled(false);
    button2.setEnabled(false);
    // ForceIP takes nothing but the row, so the target's MAC address, the new address, the mask
    // and the gateway have to be in the properties before it is called.
    SetCameraSettingLongLong(kGigE, r, code(CameraProperty::ForceIPMacAddress),
                             GetCameraSettingLongLong(kGigE, r, code(CameraProperty::MacAddress)));
    SetCameraSettingLongLong(kGigE, r, code(CameraProperty::ForceIPAddress), TempIpAdress64);
    // The mask is that of the interface the camera hangs on, not the one in the octet boxes, which
    // belongs to the persistent configuration.
    SetCameraSettingLongLong(kGigE, r, code(CameraProperty::ForceIPSubnetMask),
                             entryOf(iInterfaceSubnetMask, r));
    SetCameraSettingLongLong(kGigE, r, code(CameraProperty::ForceIPGateway), 0);
    std::printf("          Start of Force IP ... \n");
    answer = ForceIP(r);
    std::printf("          End of Force IP\n");
  } catch (...) {
    printChoiceFailure(std::current_exception(), kFailure);
  }
  try {
    // Zero is the only success. Unlike Set, a failure here keeps the network dialog open and
    // leaves out the refresh.
    if (answer != 0) {
      // The camera kept its address: the user is told and may try again.
      velk::ui::dialogService().messageBox(
          english() ? "The camera did not take the temporary IP address (code " +
                          std::to_string(answer) + ")"
                    : "Камера не приняла временный IP адрес (код " + std::to_string(answer) + ")",
          english() ? "Error" : "Ошибка");
      // Only Force IP comes back; Set and the octets stay locked, as they are for a camera with an
      // invalid configuration.
      button2.setEnabled(true);
      return;
    }
    choice_.refresh();
    close();
  } catch (...) {
    printChoiceFailure(std::current_exception(), kFailure);
  }
}

// --- The temporary IP dialog -------------------------------------------------------------

CameraAPI_CamForceIP::CameraAPI_CamForceIP(CamChoiseFeatures& owner)
    : Form("CameraAPI_CamForceIP", {"Временный IP адрес", "Temporary IP address"}, LocalID.load(),
           {0, 0, 260, 110}),
      textBox1(add<forms::TextBox>("textBox1", forms::Rect{12, 12, 50, 22})),
      textBox2(add<forms::TextBox>("textBox2", forms::Rect{72, 12, 50, 22})),
      textBox3(add<forms::TextBox>("textBox3", forms::Rect{132, 12, 50, 22})),
      textBox4(add<forms::TextBox>("textBox4", forms::Rect{192, 12, 50, 22})),
      button1(add<forms::Button>("button1", forms::Text{"Случайно", "Suggest"},
                                 forms::Rect{12, 60, 74, 28})),
      button2(add<forms::Button>("button2", forms::Text{"Принять", "Apply"},
                                 forms::Rect{92, 60, 74, 28})),
      button3(add<forms::Button>("button3", forms::Text{"Отмена", "Cancel"},
                                 forms::Rect{172, 60, 74, 28})),
      network_(owner) {
  setFixedDialog();
  setTopMost(true);
  // Placeholders only: the load overwrites them with the suggested address.
  const char* defaults[] = {"126", "0", "0", "0"};
  forms::TextBox* boxes[] = {&textBox1, &textBox2, &textBox3, &textBox4};
  for (int i = 0; i < 4; ++i) {
    boxes[i]->setText(defaults[i]);
    // Enter in the last octet moves to Apply without pressing it.
    makeOctetBox(*boxes[i], i == 3 ? static_cast<forms::Control&>(button2)
                                   : static_cast<forms::Control&>(*boxes[i + 1]));
  }
  Load = [this] { showAddress(); };
  // Nothing random happens here: the same calculation runs again, so the button discards what was
  // typed and brings back the suggestion.
  button1.Click = [this] {
    network_.ForceIPUsual();
    showAddress();
  };
  button2.Click = [this] {
    // Stored in the network dialog first, because ForceIPNow takes the address from there and not
    // from these boxes.
    network_.TempIpAdress64 =
        IP_string_to_uint(dotted({&textBox1, &textBox2, &textBox3, &textBox4}));
    network_.ForceIPNow();
    // Closes whatever the outcome. After a failure the user starts again from Force IP in the
    // network dialog, which calculates a fresh suggestion.
    close();
  };
  button3.Click = [this] { close(); };
}

// Copies from the field to the boxes only; edits travel back when Apply is pressed, so Cancel
// leaves the field as it was.
void CameraAPI_CamForceIP::showAddress() {
  showOctets(network_.TempIpAdress64, {&textBox1, &textBox2, &textBox3, &textBox4});
}

// --- Registration ------------------------------------------------------------------------

void registerGigESettingsDialogs() {
  // Opened from the choice's menu: without the choice as owner there is no row to show.
  qt::registerDialog("CamChoiseFeatures", [](forms::Form* owner) -> std::unique_ptr<forms::Form> {
    // The cast gives null both for a missing owner and for a form of another type, so either case
    // creates no dialog.
    auto* choice = dynamic_cast<CamChoise*>(owner);
    if (!choice) return nullptr;
    return std::make_unique<CamChoiseFeatures>(*choice);
  });
  // Needs no owner, so unlike the network dialog it can be created from anywhere.
  qt::registerDialog("SettingDataCamera",
                     [](forms::Form*) { return std::make_unique<SettingDataCamera>(); });
}

}  // namespace velk::ui::camera
