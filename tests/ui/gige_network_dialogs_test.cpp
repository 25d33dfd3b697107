// The GigE network and temporary IP dialogs over the in-memory camera set, through their
// widgets: what the load shows, the octet boxes' rules, "Set" and the forced address.
#include <QClipboard>
#include <QFocusEvent>
#include <QTest>

#include "camera/gige/gige.h"
#include "gige_dialogs_fixture.h"
#include "ui/camera/camera_dialogs.h"

namespace velk::test {
namespace {

using ui::camera::CamChoise;

// Drives the network dialog, and the temporary address dialog opened from it, by clicks and keys
// on their widgets. openNetwork() shows the choice form, selects its first row and opens the
// network dialog as a child of that form. The tests then find widgets by object name and compare
// what they show, the entries in dialogLog(), the state of the in-memory device and the text of
// message boxes. A camera has to be listed before openNetwork(), and device state that the load
// should see has to be set before it too. Tests that check writes clear the log after opening, so
// the load's own entries stay out.
class NetworkDialogTest : public GigEDialogTest {
 protected:
  // The choice with its first row selected, and the network dialog it opens.
  QWidget* openNetwork() {
    ChoosenCamera = "";
    choice = std::make_unique<CamChoise>();
    choice->showModeless();
    choice->Spisok.setSelectedIndex(0);
    testing::internal::CaptureStdout();
    ui::qt::openOwnedDialog("CamChoiseFeatures", choice.get());
    loadOutput = testing::internal::GetCapturedStdout();
    // The result is null when no dialog opened, hence the ASSERT_NE in the tests. The widget
    // belongs to the choice's dialog, so the pointer must not be used once the network dialog has
    // closed and its events have run.
    return choice->dialog()->findChild<QWidget*>("CamChoiseFeatures");
  }
  // Qt reports a widget as disabled when a parent is disabled, so a box inside a disabled group
  // reads as off here even if nobody disabled the box itself.
  static bool on(QWidget* w, const char* name) { return part<QWidget>(w, name)->isEnabled(); }
  // isHidden() looks at the widget's own hide flag and not at its ancestors, so the answer does
  // not depend on whether the window is on screen.
  static bool shown(QWidget* w, const char* name) { return !part<QWidget>(w, name)->isHidden(); }
  // Joins four neighbouring boxes with dots: first = 1 reads textBox1 to textBox4 (the address),
  // first = 5 reads textBox5 to textBox8 (the mask). Both dialogs name their address boxes alike,
  // so it serves either window.
  static std::string octets(QWidget* w, int first) {
    std::string text;
    for (int i = first; i < first + 4; ++i) {
      if (!text.empty()) text += '.';
      text += box(w, ("textBox" + std::to_string(i)).c_str());
    }
    return text;
  }
  // Answers the next message box, remembering its text and caption.
  void answerBox(ModalDriver& driver) {
    // Register this before the click that raises the box: the click does not return until the box
    // is closed, and the handler runs inside it. The text and caption are copied because the box
    // may be gone by the time the test compares them.
    driver.on("MessageBox", [this](QWidget* w) {
      auto* box = static_cast<QMessageBox*>(w);
      boxText = box->text().toStdString();
      boxCaption = box->windowTitle().toStdString();
      box->accept();
    });
  }

  // Held by the fixture so that the form outlives openNetwork(). As a member of the derived class
  // it is also destroyed before the camera set and the driver table of the base.
  std::unique_ptr<CamChoise> choice;
  std::string loadOutput, boxText, boxCaption;
};

TEST_F(NetworkDialogTest, LoadShowsTheAddressesAndThePersistentConfiguration) {
  MemoryDevice& d = oneCamera();
  // Set after oneCamera() has filled the features and before the load reads them. It is what makes
  // checkBox3 start checked and the octets start enabled.
  d.features["GevCurrentIPConfigurationPersistentIP"] = boolFeature(true);
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(label(w, "label2"), "cam-a");
  EXPECT_EQ(label(w, "label4"), "192.168.10.20");
  EXPECT_EQ(label(w, "label6"), "255.255.255.0");
  EXPECT_EQ(label(w, "label7"), GetCameraSettingString(1, 0, 33));
  EXPECT_EQ(label(w, "label9"), "192.168.10.1");
  EXPECT_EQ(label(w, "label14"), "255.255.255.0");
  EXPECT_EQ(octets(w, 1), "192.168.100.200");
  EXPECT_EQ(octets(w, 5), "255.255.255.0");
  EXPECT_TRUE(part<QCheckBox>(w, "checkBox2")->isChecked());
  EXPECT_TRUE(part<QCheckBox>(w, "checkBox3")->isChecked());
  EXPECT_FALSE(shown(w, "label16"));
  EXPECT_FALSE(shown(w, "button2"));
  EXPECT_TRUE(on(w, "button1") && on(w, "checkBox2") && on(w, "checkBox3"));
  EXPECT_TRUE(on(w, "textBox1") && on(w, "textBox8"));
  EXPECT_FALSE(on(w, "checkBox1"));
  // Opened for the reads and closed again; nothing written.
  EXPECT_EQ(dialogLog(), (std::vector<std::string>{"open 0", "close 0"}));
  EXPECT_FALSE(set.connected(d.key));
  // Clearing "Persistent IP" disables the octets again.
  QTest::mouseClick(part<QWidget>(w, "checkBox3"), Qt::LeftButton);
  EXPECT_FALSE(on(w, "textBox1") || on(w, "textBox5"));
}

TEST_F(NetworkDialogTest, InvalidNetworkOffersOnlyTheForcedAddress) {
  MemoryDevice& d = oneCamera();
  d.ipState = "NA";
  // The persistent flag is on, which would normally enable the octets. That they are disabled
  // below must therefore come from the "NA" state.
  d.features["GevCurrentIPConfigurationPersistentIP"] = boolFeature(true);
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(shown(w, "label16"));
  EXPECT_TRUE(shown(w, "button2"));
  EXPECT_EQ(part<QPushButton>(w, "button2")->text().toStdString(), "Force IP");
  EXPECT_FALSE(on(w, "button1") || on(w, "checkBox2") || on(w, "checkBox3"));
  for (int i = 1; i <= 8; ++i) EXPECT_FALSE(on(w, ("textBox" + std::to_string(i)).c_str())) << i;
  // The boxes keep the designer's values.
  EXPECT_EQ(octets(w, 1), "0.0.0.0");
  EXPECT_EQ(octets(w, 5), "255.255.0.0");
}

// Delivers the focus-out event straight to the box, so the leave rule runs at once and needs
// neither an active window nor a second widget to take the focus. sendEvent() does not take
// ownership, so the event can live on the stack.
void leaveBox(QWidget* edit) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
}

// One row of the octet table: `act` runs on an emptied textBox2, and `left` is the text that must
// be there afterwards.
struct OctetCase {
  const char* what;
  std::function<void(QLineEdit*)> act;
  const char* left;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OctetCase. It prints the description in place of the raw bytes of the struct.
void PrintTo(const OctetCase& c, std::ostream* os) { *os << c.what; }

// The base fixture is already a googletest test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OctetTable : public NetworkDialogTest, public ::testing::WithParamInterface<OctetCase> {};

TEST_P(OctetTable, KeepsAnOctet) {
  MemoryDevice& d = oneCamera();
  d.features["GevCurrentIPConfigurationPersistentIP"] = boolFeature(true);
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  auto* edit = part<QLineEdit>(w, "textBox2");
  // Selecting all and pressing Backspace removes the loaded octet, so each case starts from an
  // empty box and its result owes nothing to the old digits.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  GetParam().act(edit);
  EXPECT_EQ(edit->text().toStdString(), GetParam().left);
}

// The first case never leaves the box, so the limit of 255 has to apply while typing: 3 and 30
// fit, and the third key makes 300, which becomes 255. The empty and 007 cases call leaveBox()
// because their rule belongs to leaving.
INSTANTIATE_TEST_SUITE_P(
    Cases, OctetTable,
    ::testing::Values(OctetCase{"300 becomes 255", [](QLineEdit* e) { QTest::keyClicks(e, "300"); },
                                "255"},
                      OctetCase{"empty on leave becomes 0", [](QLineEdit* e) { leaveBox(e); }, "0"},
                      OctetCase{"007 on leave becomes 7",
                                [](QLineEdit* e) {
                                  QTest::keyClicks(e, "007");
                                  leaveBox(e);
                                },
                                "7"},
                      OctetCase{"letters are swallowed",
                                [](QLineEdit* e) { QTest::keyClicks(e, "1a-2 ."); }, "12"},
                      OctetCase{"pasted text is filtered like keys",
                                [](QLineEdit* e) {
                                  // A paste arrives as one text change and not as key events, so a
                                  // filter on keys alone would let the x through. 2x5 must end as
                                  // 25.
                                  QApplication::clipboard()->setText("2x5");
                                  e->paste();
                                },
                                "25"},
                      OctetCase{"a digit string beyond the integer range becomes 255",
                                [](QLineEdit* e) {
                                  // The number is larger than a 32-bit integer holds (2147483647),
                                  // so a failed conversion must count as too large and not as
                                  // zero.
                                  QApplication::clipboard()->setText("99999999999");
                                  e->paste();
                                },
                                "255"}));

TEST_F(NetworkDialogTest, EnterMovesAlongTheOctets) {
  MemoryDevice& d = oneCamera();
  d.features["GevCurrentIPConfigurationPersistentIP"] = boolFeature(true);
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  std::vector<std::string> order;
  for (const char* name : {"textBox1", "textBox2", "textBox3", "textBox4", "textBox5", "textBox6",
                           "textBox7", "textBox8"}) {
    // The key goes to the named box whatever has the focus. That is how textBox5 gets its turn
    // although Enter in textBox4 leads to groupBox2.
    QTest::keyClick(part<QLineEdit>(w, name), Qt::Key_Return);
    // The window's focusWidget() remembers the child that last asked for focus, even while the
    // window is not active, which suits an offscreen run.
    QWidget* now = w->focusWidget();
    order.push_back(now ? now->objectName().toStdString() : "none");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"textBox2", "textBox3", "textBox4", "groupBox2",
                                             "textBox6", "textBox7", "textBox8", "groupBox2"}));
}

TEST_F(NetworkDialogTest, SetWritesThePersistentConfigurationAndCloses) {
  MemoryDevice& d = oneCamera();
  d.features["GevCurrentIPConfigurationPersistentIP"] = boolFeature(true);
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  auto* third = part<QLineEdit>(w, "textBox3");
  third->selectAll();
  QTest::keyClicks(third, "5");
  QTest::mouseClick(part<QWidget>(w, "checkBox2"), Qt::LeftButton);  // DHCP off
  // Read before the log is cleared, so that nothing the read might log can get into the sequence
  // compared below.
  const int64_t mac = GetCameraSettingLongLong(1, 0, 33);
  dialogLog().clear();
  {
    ModalDriver driver;
    answerBox(driver);
    testing::internal::CaptureStdout();
    QTest::mouseClick(part<QWidget>(w, "button1"), Qt::LeftButton);
    std::string out = testing::internal::GetCapturedStdout();
    // Then the refresh's own lines.
    EXPECT_EQ(
        out.rfind("New IP: 192.168.5.200\nNew Mask: 255.255.255.0\nSet DHCP..\nSet Permanent\n"
                  "Set IP...\nSet Mask..\n192.168.5.200\n255.255.255.0\n",
                  0),
        0u)
        << out;
  }
  const int64_t address = (((192LL * 256 + 168) * 256 + 5) * 256) + 200;
  const int64_t mask = 0xFFFFFF00LL;
  // The order matters here: 38 is set before the camera is opened, the two switches (DHCP off,
  // persistent on) come before the address and mask, and the camera is closed before the list is
  // rebuilt.
  std::vector<std::string> expected = {"set 38=" + std::to_string(mac),
                                       "open 0",
                                       "set 36=0",
                                       "set 37=1",
                                       "set 34=" + std::to_string(address),
                                       "set 35=" + std::to_string(mask),
                                       "close 0",
                                       "list"};
  std::vector<std::string> seen = dialogLog();
  // Drops whatever the refresh logs after its first "list". A log that is too short is not padded,
  // so a missing step still fails the comparison.
  seen.resize(std::min(seen.size(), expected.size()));
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(boxText, "Перезагрузите камеры для встепления изменений в силу!");
  EXPECT_EQ(boxCaption, "Изменения приняты");
  EXPECT_EQ(d.features["GevPersistentIPAddress"].text, "192.168.5.200");
  EXPECT_FALSE(set.connected(d.key));
  // The closed dialog may remain a child of the choice until pending events have run, so they run
  // before the lookup.
  QApplication::processEvents();
  EXPECT_EQ(choice->dialog()->findChild<QWidget*>("CamChoiseFeatures"), nullptr);
  EXPECT_EQ(choice->Spisok.count(), 1);
}

TEST_F(NetworkDialogTest, SetThatTheCameraRefusesSaysSoInEnglishToo) {
  MemoryDevice& d = oneCamera();
  d.features["GevCurrentIPConfigurationPersistentIP"] = boolFeature(true);
  // The load writes nothing, so this fault is first met when "Set" writes the address.
  set.inject("nodeWrite:" + d.key + ":GevPersistentIPAddress", Fault::Fail);
  LocalID = 9;
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  dialogLog().clear();
  ModalDriver driver;
  answerBox(driver);
  testing::internal::CaptureStdout();
  QTest::mouseClick(part<QWidget>(w, "button1"), Qt::LeftButton);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(boxText, "The camera did not accept the network settings");
  EXPECT_EQ(boxCaption, "Error");
  // Refreshed and closed all the same.
  EXPECT_EQ(logged("list").size(), 1u);
  QApplication::processEvents();
  EXPECT_EQ(choice->dialog()->findChild<QWidget*>("CamChoiseFeatures"), nullptr);
}

// The host interface's address, and the address the temporary dialog should offer for it.
struct Suggestion {
  const char* interfaceIp;
  const char* suggested;
};
class SuggestionTable : public NetworkDialogTest,
                        public ::testing::WithParamInterface<Suggestion> {};

TEST_P(SuggestionTable, SuggestsTheFirstFreeAddressOfTheInterfaceNetwork) {
  // oneCamera() is not used because it rebuilds the lists at once, while the interface address and
  // mask have to be in place before that.
  MemoryDevice& d = set.add("cam-a");
  fillFeatures(d);
  d.ipState = "NA";
  d.ifIp = GetParam().interfaceIp;
  d.ifMask = "255.255.255.0";
  testing::internal::CaptureStdout();
  rebuildCameraLists(false);
  testing::internal::GetCapturedStdout();
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(part<QWidget>(w, "button2"), Qt::LeftButton);
  QWidget* temporary = w->findChild<QWidget*>("CameraAPI_CamForceIP");
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(octets(temporary, 1), GetParam().suggested);
  // "Случайно" shows the same suggestion again.
  part<QLineEdit>(temporary, "textBox4")->setText("9");
  QTest::mouseClick(part<QWidget>(temporary, "button1"), Qt::LeftButton);
  EXPECT_EQ(octets(temporary, 1), GetParam().suggested);
  EXPECT_EQ(part<QPushButton>(temporary, "button1")->text().toStdString(), "Случайно");
}

// With the interface on .1 the first free host is .2; with the interface on .20, .1 is still free
// and is offered.
INSTANTIATE_TEST_SUITE_P(Interfaces, SuggestionTable,
                         ::testing::Values(Suggestion{"192.168.1.1", "192.168.1.2"},
                                           Suggestion{"192.168.1.20", "192.168.1.1"}));

TEST_F(NetworkDialogTest, AcceptForcesTheTypedAddressAndClosesBothDialogs) {
  MemoryDevice& d = oneCamera();
  d.ipState = "NA";
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(part<QWidget>(w, "button2"), Qt::LeftButton);
  QWidget* temporary = w->findChild<QWidget*>("CameraAPI_CamForceIP");
  ASSERT_NE(temporary, nullptr);
  // Only the last octet is typed. The first three come from the suggestion, which gives
  // 192.168.10.77.
  auto* last = part<QLineEdit>(temporary, "textBox4");
  last->selectAll();
  QTest::keyClicks(last, "77");
  const int64_t mac = GetCameraSettingLongLong(1, 0, 33);
  dialogLog().clear();
  testing::internal::CaptureStdout();
  QTest::mouseClick(part<QWidget>(temporary, "button2"), Qt::LeftButton);
  std::string out = testing::internal::GetCapturedStdout();
  const int64_t address = (((192LL * 256 + 168) * 256 + 10) * 256) + 77;
  std::vector<std::string> expected = {
      "set 38=" + std::to_string(mac), "set 39=" + std::to_string(address),
      "set 40=" + std::to_string(0xFFFFFF00LL), "set 41=0", "list"};
  std::vector<std::string> seen = dialogLog();
  seen.resize(std::min(seen.size(), expected.size()));
  EXPECT_EQ(seen, expected);
  EXPECT_NE(out.find("          Start of Force IP ... \n          End of Force IP\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(d.ip, "192.168.10.77");
  EXPECT_EQ(d.mask, "255.255.255.0");
  EXPECT_EQ(d.gateway, "0.0.0.0");
  // Two dialogs have to go, and handling one event may post another, so the queue is run twice.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(choice->dialog()->findChild<QWidget*>("CamChoiseFeatures"), nullptr);
  EXPECT_EQ(choice->dialog()->findChild<QWidget*>("CameraAPI_CamForceIP"), nullptr);
}

TEST_F(NetworkDialogTest, AForcedAddressTheCameraRefusesIsReportedAndTheDialogStays) {
  MemoryDevice& d = oneCamera();
  d.ipState = "NA";
  // A copy, because d refers to the live device and would show a changed address on both sides of
  // the comparison.
  const std::string before = d.ip;
  LocalID = 9;
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(part<QWidget>(w, "button2"), Qt::LeftButton);
  QWidget* temporary = w->findChild<QWidget*>("CameraAPI_CamForceIP");
  ASSERT_NE(temporary, nullptr);
  // Injected once both dialogs are open, so only the forced address meets it. The -1 is the code
  // that the message must repeat.
  set.inject("forceIp", Fault::Fail, -1);
  ModalDriver driver;
  answerBox(driver);
  dialogLog().clear();
  testing::internal::CaptureStdout();
  QTest::mouseClick(part<QWidget>(temporary, "button2"), Qt::LeftButton);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("          End of Force IP\n"), std::string::npos) << out;
  EXPECT_EQ(boxText, "The camera did not take the temporary IP address (code -1)");
  EXPECT_EQ(boxCaption, "Error");
  EXPECT_EQ(d.ip, before);
  // No relist, and the user may try again.
  for (const std::string& entry : dialogLog()) EXPECT_NE(entry, "list");
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(on(w, "button2"));
}

TEST_F(NetworkDialogTest, CancelClosesOnlyTheTemporaryDialog) {
  MemoryDevice& d = oneCamera();
  d.ipState = "NA";
  QWidget* w = openNetwork();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(part<QWidget>(w, "button2"), Qt::LeftButton);
  QWidget* temporary = w->findChild<QWidget*>("CameraAPI_CamForceIP");
  ASSERT_NE(temporary, nullptr);
  // Cleared after the temporary dialog has opened, so an empty log at the end shows that
  // cancelling opens, writes and relists nothing.
  dialogLog().clear();
  QTest::mouseClick(part<QWidget>(temporary, "button3"), Qt::LeftButton);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(w->findChild<QWidget*>("CameraAPI_CamForceIP"), nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(dialogLog().empty());
}

}  // namespace
}  // namespace velk::test
