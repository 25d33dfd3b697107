// The search dialogs offscreen: a temp data folder, the search records, the template and the
// editors' process-wide state restored around each test, and a stream search object that
// counts the settings reloads it is asked for.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "camera/camera_fixture.h"
#include "forms_fixture.h"
#include "platform/forms/file_dialogs.h"
#include "platform/forms/message_boxes.h"
#include "search/search.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/search/search_dialogs.h"

namespace velk::test {

namespace sd = velk::ui::search;
namespace forms = velk::platform::forms;

// Replaces the shared stream search with a counting stub and puts the process-wide search and
// camera state into a known condition for a dialog test. SetUp saves the search settings, resets
// records, images and editor statics, and publishes the stub through SearchforShow. A test then
// opens a dialog, drives it with the static helpers and reads the stub's counter. TearDown closes
// modal windows first, then swaps the stub for a built search object and puts the saved settings
// back.
class CountingSearch : public SearchCommon {
 public:
  int updates = 0;
  void Search(cv::Mat) override {}
  void Search() override {}
  void UpdateConfig() override { ++updates; }
  void printInfo() override {}
  void makeOldStyle() override {}
  void useGPU(bool) override {}
};

class SearchDialogTest : public QtDialogTest {
 protected:
  SearchDialogTest() : QtDialogTest(9) {}
  void SetUp() override {
    QtDialogTest::SetUp();
    InitAllCriticalSection();
    // Only searchSetting is saved for TearDown. The other globals get fixed values here, so a test
    // that needs different ones sets them after this call.
    savedSearch_ = searchSetting;
    searchSetting = SearchParam();
    cameraSetting.opened = cameraSetting.streaming = false;
    cameraSetting.WidthFrame = 640;
    cameraSetting.HeightFrame = 480;
    TemplImg.release();
    ForceImage.release();
    ForceImageTemplate = false;
    BackImg.release();
    OutImage.release();
    PFormReady = false;
    sd::TempleValue::zoom = forms::CanvasZoomState();
    sd::TempleValue::DrawSQ = sd::TempleValue::newtempl = sd::TempleValue::Ok_button = false;
    useSearchAll = false;
    // The fixture keeps its own reference, so a test can read the counter while SearchforShow
    // holds the same object.
    stream = std::make_shared<CountingSearch>();
    SearchforShow.store(stream);
    forms::takeAskedMessages();
  }
  // The loop takes the active modal window again after each close, which also covers nested ones.
  void TearDown() override {
    while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    SearchforShow.store(buildSearchObject());
    useSearchAll = false;
    TemplImg.release();
    ForceImage.release();
    ForceImageTemplate = false;
    searchSetting = savedSearch_;
    QtDialogTest::TearDown();
  }

  template <class W = QWidget>
  static W* child(forms::Form& form, const char* name) {
    return form.dialog()->findChild<W*>(name);
  }
  static void mouse(forms::Control& c, QEvent::Type type, QPoint at) {
    // A move names no changed button but reports the left one as held, and a release reports none
    // as held, so press, move and release in sequence read as a drag.
    QMouseEvent e(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    // Delivery is synchronous: the widget's handlers have run when this returns, and the event can
    // live on the stack.
    QApplication::sendEvent(c.widget(), &e);
  }
  static void wheel(forms::Control& c, QPoint at, int delta) {
    // Qt counts the angle delta in eighths of a degree, so a delta of 120 is one notch of a common
    // wheel.
    QWheelEvent e(QPointF(at), QPointF(c.widget()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.widget(), &e);
  }
  // The settings files the data folder holds.
  int settingsFiles() const {
    int n = 0;
    for (const auto& f : std::filesystem::directory_iterator(data.path()))
      if (f.path().string().find("_setting.yml") != std::string::npos) ++n;
    return n;
  }
  // Joined without a separator, so the result lies inside the folder only if data.path() ends with
  // one.
  std::string dataFile(const char* name) const { return data.path() + name; }

  std::shared_ptr<CountingSearch> stream;

 private:
  SearchParam savedSearch_;
};

}  // namespace velk::test
