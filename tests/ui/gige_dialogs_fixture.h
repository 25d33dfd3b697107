// The camera dialogs over the real GigE driver and the in-memory camera set: the kind driver
// and the property calls pass through loggers, so a test sees every open, close and write in
// the order the dialog made them.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <vector>

#include "camera/camera_fixture.h"
#include "camera/gige/gige_features.h"
#include "camera/gige/gige_fixture.h"
#include "camera/property_driver.h"
#include "forms_fixture.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {

// What the loggers saw, in order: "open i", "close i", "list", and "set code=value" (integer
// setter), "setd code=value" (double), "sets code=value" (text).
inline std::vector<std::string>& dialogLog() {
  static std::vector<std::string> log;
  return log;
}

inline std::string number(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

class LoggedKindDriver : public camera::KindDriver {
 public:
  camera::KindDriver* real = nullptr;
  int32_t loadList() override {
    dialogLog().push_back("list");
    return real->loadList();
  }
  int32_t open(int32_t i) override {
    dialogLog().push_back("open " + std::to_string(i));
    return real->open(i);
  }
  int32_t close(int32_t i) override {
    dialogLog().push_back("close " + std::to_string(i));
    return real->close(i);
  }
  ReturnCode start(int32_t i) override { return real->start(i); }
  ReturnCode stop(int32_t i) override { return real->stop(i); }
  ReturnCode exit(int32_t i) override { return real->exit(i); }
  int32_t applySettings(int32_t i) override { return real->applySettings(i); }
  int32_t applySettingsLight(int32_t i) override { return real->applySettingsLight(i); }
  int32_t softwareTrigger(int32_t i) override { return real->softwareTrigger(i); }
  std::string getString(int32_t i, CameraProperty p) override { return real->getString(i, p); }
};

// The property table of one kind with its setters logged.
struct LoggedProperties {
  static const camera::PropertyDriver*& real() {
    static const camera::PropertyDriver* driver = nullptr;
    return driver;
  }
  static int32_t setLongLong(int32_t i, CameraProperty p, int64_t v) {
    dialogLog().push_back("set " + std::to_string(static_cast<int>(p)) + "=" + std::to_string(v));
    return real()->setLongLong(i, p, v);
  }
  static int32_t setDouble(int32_t i, CameraProperty p, double v) {
    dialogLog().push_back("setd " + std::to_string(static_cast<int>(p)) + "=" + number(v));
    return real()->setDouble(i, p, v);
  }
  static int32_t setString(int32_t i, CameraProperty p, std::string v) {
    dialogLog().push_back("sets " + std::to_string(static_cast<int>(p)) + "=" + v);
    return real()->setString(i, p, std::move(v));
  }
  static camera::PropertyDriver wrap(const camera::PropertyDriver* driver) {
    real() = driver;
    camera::PropertyDriver logged = *driver;
    if (logged.setLongLong) logged.setLongLong = setLongLong;
    logged.setDouble = setDouble;
    logged.setString = setString;
    return logged;
  }
};

// Entries of the log that start with `prefix`.
inline std::vector<std::string> logged(const std::string& prefix) {
  std::vector<std::string> picked;
  for (const std::string& e : dialogLog())
    if (e.rfind(prefix, 0) == 0) picked.push_back(e);
  return picked;
}

class GigEDialogTest : public QtDialogTest {
 protected:
  GigEDialogTest() : QtDialogTest(25) {}
  void SetUp() override {
    QtDialogTest::SetUp();
    camera::setKindDriver(CameraType::GigE, nullptr);
    loggedGigE.real = camera::kindDriver(CameraType::GigE);
    camera::setKindDriver(CameraType::GigE, &loggedGigE);
    gigeTable = LoggedProperties::wrap(camera::propertyDriver(1));
    camera::setPropertyDriver(CameraType::GigE, &gigeTable);
    savedFormat = PixelFormatCam;
    savedSearch = searchSetting;
    savedColour = varColor.load();
    dialogLog().clear();
  }
  void TearDown() override {
    // Kept forms still open are closed and deleted before the fakes go.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    QApplication::processEvents();
    QApplication::processEvents();
    camera::setPropertyDriver(CameraType::GigE, nullptr);
    PixelFormatCam = savedFormat;
    searchSetting = savedSearch;
    varColor = savedColour;
    resetGigEDriver();
    QtDialogTest::TearDown();
  }

  // One listed camera with every feature.
  MemoryDevice& oneCamera() {
    MemoryDevice& d = set.add("cam-a");
    fillFeatures(d);
    testing::internal::CaptureStdout();
    rebuildCameraLists(false);
    testing::internal::GetCapturedStdout();
    dialogLog().clear();
    return d;
  }

  static QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
      if (w->isWindow() && w->objectName() == name && w->isVisible()) return w;
    return nullptr;
  }
  template <class W>
  static W* part(QWidget* window, const char* name) {
    return window->findChild<W*>(name);
  }
  static std::string label(QWidget* window, const char* name) {
    return part<QLabel>(window, name)->text().toStdString();
  }
  static std::string box(QWidget* window, const char* name) {
    return part<QLineEdit>(window, name)->text().toStdString();
  }

  MemoryCameraSet set;
  LoggedKindDriver loggedGigE;
  camera::PropertyDriver gigeTable{};
  std::string savedFormat;
  SearchParam savedSearch{};
  int32_t savedColour = -1;
};

}  // namespace velk::test
