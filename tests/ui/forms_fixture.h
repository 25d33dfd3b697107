// Forms on the offscreen platform, and a driver for modal loops: steps queued before the loop
// starts run on a timer inside it, each as soon as its condition holds.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "camera/camera_fixture.h"
#include "platform/forms/forms.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {

inline void offscreenApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(platform::forms::ensureApplication());
}

// The modal window on top, when its objectName is `name`.
inline QWidget* modalNamed(const std::string& name) {
  QWidget* top = QApplication::activeModalWidget();
  return top && top->objectName().toStdString() == name ? top : nullptr;
}

// A camera test whose dialogs open offscreen through the Qt service, in one language (LocalID);
// the language before it is given back afterwards.
class QtDialogTest : public CameraTest {
 protected:
  explicit QtDialogTest(int32_t language) : language_(language) {}
  void SetUp() override {
    CameraTest::SetUp();
    offscreenApplication();
    ui::setDialogService(ui::qt::qtDialogService());
    savedLanguage_ = LocalID.load();
    LocalID = language_;
  }
  void TearDown() override {
    LocalID = savedLanguage_;
    CameraTest::TearDown();
  }

 private:
  int32_t language_;
  int32_t savedLanguage_ = 0;
};

class ModalDriver {
 public:
  // A step answers true when it has done its part.
  using Step = std::function<bool()>;
  ModalDriver() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (steps_.empty()) return;
      if (steps_.front()()) steps_.pop_front();
    });
    timer_.start(5);
  }
  // Runs `act` on the window once the modal window named `name` shows.
  ModalDriver& on(const std::string& name, std::function<void(QWidget*)> act) {
    steps_.push_back([name, act] {
      QWidget* w = modalNamed(name);
      if (!w) return false;
      // Later, from a timer of its own: an act that opens a modal window runs its loop there,
      // and this driver's timer keeps firing inside it.
      QTimer::singleShot(0, w, [w, act] { act(w); });
      return true;
    });
    return *this;
  }
  ModalDriver& then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  bool done() const { return steps_.empty(); }

 private:
  QTimer timer_;
  std::deque<Step> steps_;
};

}  // namespace velk::test
