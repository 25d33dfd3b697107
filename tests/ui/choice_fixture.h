// The camera choice over the real drivers, driven offscreen: GigE cameras of the in-memory set
// through the GigE driver, the simulated grabber's cameras through the CoaXPress driver, and
// USB cameras of the fake enumerator. Every camera call the manager makes, and the moment
// "LastCamera.yml" appears, go to one log in order.
#pragma once

// clang-format off
// Before Qt, whose "emit" macro would empty the simulator's member of that name.
#include "camera/coaxpress/cxp_fixture.h"
// clang-format on

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_fixture.h"
#include "camera/gige/gige_fixture.h"
#include "forms_fixture.h"
#include "ui/camera/camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {

using Log = std::vector<std::string>;

// "LastCamera.yml" as "LastCamera.yml NAME INTERFACE", the first time it is there.
class FileWatch {
 public:
  FileWatch(TempFolder& data, Log& log) : data_(data), log_(log) {}
  void look() {
    if (seen_ || !platform::fileExists(data_.file("LastCamera.yml"))) return;
    seen_ = true;
    cv::FileStorage file(data_.file("LastCamera.yml"), cv::FileStorage::READ);
    log_.push_back("LastCamera.yml " + file["Camera Name"].string() + " " +
                   file["Interface"].string());
  }

 private:
  TempFolder& data_;
  Log& log_;
  bool seen_ = false;
};

// A kind's real driver with its calls logged as "KIND CALL INDEX".
class LoggedDriver : public camera::KindDriver {
 public:
  LoggedDriver(const char* kind, FileWatch& watch, Log& log)
      : kind_(kind), watch_(watch), log_(log) {}
  camera::KindDriver* real = nullptr;

  int32_t loadList() override {
    note("list");
    return real->loadList();
  }
  int32_t open(int32_t i) override { return real->open(note("open", i)); }
  int32_t close(int32_t i) override { return real->close(note("close", i)); }
  ReturnCode start(int32_t i) override { return real->start(note("start", i)); }
  ReturnCode stop(int32_t i) override { return real->stop(note("stop", i)); }
  ReturnCode exit(int32_t i) override { return real->exit(note("exit", i)); }
  int32_t applySettings(int32_t i) override { return real->applySettings(note("apply", i)); }
  int32_t applySettingsLight(int32_t i) override {
    return real->applySettingsLight(note("light", i));
  }
  int32_t softwareTrigger(int32_t i) override { return real->softwareTrigger(note("trigger", i)); }
  std::string getString(int32_t i, CameraProperty p) override { return real->getString(i, p); }

 private:
  int32_t note(const char* call, int32_t i = -100) {
    watch_.look();
    log_.push_back(std::string(kind_) + " " + call + (i == -100 ? "" : " " + std::to_string(i)));
    return i;
  }
  const char* kind_;
  FileWatch& watch_;
  Log& log_;
};

// The fake USB camera with its opens and reads logged.
class LoggedCapture : public FakeUsbCapture {
 public:
  LoggedCapture(FileWatch& watch, Log& log) : watch_(watch), log_(log) {}
  bool open(int index, int api, const std::vector<int>& params) override {
    watch_.look();
    log_.push_back("usb open " + std::to_string(index));
    return FakeUsbCapture::open(index, api, params);
  }
  bool read(cv::Mat& image) override {
    watch_.look();
    log_.push_back("usb read");
    return FakeUsbCapture::read(image);
  }

 private:
  FileWatch& watch_;
  Log& log_;
};

class ChoiceTest : public QtDialogTest {
 protected:
  ChoiceTest() : QtDialogTest(25) {}
  void SetUp() override {
    QtDialogTest::SetUp();
    auto capture = std::make_unique<LoggedCapture>(watch, log);
    usb = capture.get();
    setCameraUSB(std::move(capture));
    camera::setKindDriver(CameraType::GigE, nullptr);
    camera::setKindDriver(CameraType::CoaXPress, nullptr);
    gigeDriver.real = camera::kindDriver(CameraType::GigE);
    cxpDriver.real = camera::kindDriver(CameraType::CoaXPress);
    camera::setKindDriver(CameraType::GigE, &gigeDriver);
    camera::setKindDriver(CameraType::CoaXPress, &cxpDriver);

    ASSERT_TRUE(sim.loaded()) << cxpSimulatorPath();
    setenv("VELK_CXP_LIBRARY", cxpSimulatorPath(), 1);
    sim.reset();
    // One grabber with the CoaXPress camera C0.
    sim.clear_devices();
    sim.add_device("Velk simulated grabber", 0);
    sim.add_camera(0, kCxpCamera, "C0", "SimCam 1280", "Velk Sim", "SIM-0001");
    sim.set_manual_frames(1);
    coaxpress::resetDriverState();
    quietly([] { InitFrameGrabber(); });

    ChoosenCamera = "nothing chosen";
    ReloadAnswer = 0;
    cameraSetting.streaming = false;
    cameraSetting.opened = false;
  }
  void TearDown() override {
    quietly([] { DeInitFrameGrabber(); });
    sim.reset();
    resetGigEDriver();
    QtDialogTest::TearDown();
  }

  // GigE G0 and G1 (interfaces 10.0.0.7 and .8) and USB "Cam A" besides CoaXPress C0.
  void threeKinds() {
    gigeCamera("G0").ifIp = "10.0.0.7";
    gigeCamera("G1").ifIp = "10.0.0.8";
    mediaFoundation.add("Cam A");
  }
  MemoryDevice& gigeCamera(const std::string& name) {
    MemoryDevice& d = gigeSet.add(name);
    d.serial = "S" + std::to_string(gigeCount_++);
    d.features["DeviceUserID"] = MemoryFeature{MemoryFeature::Kind::String};
    d.features["DeviceUserID"].text = name;
    return d;
  }
  // Lists the cameras as ReloadListCam does before it shows the dialog; the log starts after.
  void listCameras() {
    quietly([] { rebuildCameraLists(false); });
    log.clear();
  }

  static QListWidget* list(QWidget* w) { return w->findChild<QListWidget*>("Spisok"); }
  static std::vector<std::string> rows(QWidget* w) {
    std::vector<std::string> texts;
    for (int i = 0; i < list(w)->count(); ++i)
      texts.push_back(list(w)->item(i)->text().toStdString());
    return texts;
  }
  static void press(QWidget* w, const char* button) {
    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
  }
  static bool enabled(QWidget* w, const char* name) {
    if (auto* b = w->findChild<QPushButton*>(name)) return b->isEnabled();
    return w->findChild<QAction*>(name)->isEnabled();
  }
  static void trigger(QWidget* w, const char* item) { w->findChild<QAction*>(item)->trigger(); }
  static QPoint rowAt(QWidget* w, int row) {
    return list(w)->visualItemRect(list(w)->item(row)).center();
  }
  static void clickRow(QWidget* w, int row) {
    QTest::mouseClick(list(w)->viewport(), Qt::LeftButton, {}, rowAt(w, row));
  }
  static void doubleClickRow(QWidget* w, int row) {
    QTest::mouseDClick(list(w)->viewport(), Qt::LeftButton, {}, rowAt(w, row));
  }
  // The three enabling states: Apply, rename, properties.
  static std::string enabling(QWidget* w) {
    return std::string(enabled(w, "button1") ? "A" : "-") +
           (enabled(w, "переименоватьToolStripMenuItem") ? "R" : "-") +
           (enabled(w, "свойстваToolStripMenuItem") ? "P" : "-");
  }

  template <class Fn>
  static std::string quietly(Fn&& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }
  // Runs the choice dialog modal; `driver` has the steps queued first.
  static void runChoice(ui::camera::CamChoise& dialog, ModalDriver& driver) {
    dialog.showModal();
    EXPECT_TRUE(driver.done()) << "steps left when the dialog closed";
  }
  // The CoaXPress camera calls of the simulator's log, by entry name.
  std::vector<std::string> cxpCalls(const std::string& entry) const {
    std::vector<std::string> out;
    for (const std::string& call : sim.calls())
      if (call.rfind(entry, 0) == 0) out.push_back(call);
    return out;
  }

  static constexpr uint32_t kCxpCamera = 16;  // the simulator's camera handle
  Log log;
  FileWatch watch{data, log};
  LoggedDriver gigeDriver{"gige", watch, log}, cxpDriver{"cxp", watch, log};
  MemoryCameraSet gigeSet;
  CxpSimulator& sim = simulator();

 private:
  int gigeCount_ = 0;
};

}  // namespace velk::test
