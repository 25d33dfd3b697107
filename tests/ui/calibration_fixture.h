// The calibration dialogs offscreen over a scripted USB camera that shows a dark square under
// a known perspective on a light ground; data folder and current directory are a temp folder.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <string>

#include "camera/camera_fixture.h"
#include "forms_fixture.h"
#include "support/fake_usb_capture.h"
#include "ui/calibration/perspective_set.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {

namespace calib = velk::ui::calibration;
namespace forms = velk::platform::forms;

// The picked square of the landscape scene: A, B, C, D.
inline const cv::Point2d kQuad[4] = {{400, 300}, {900, 330}, {380, 800}, {940, 760}};

inline cv::Mat squareScene(int width, int height, const cv::Point2d (&quad)[4]) {
  cv::Mat image(height, width, CV_8UC3, cv::Scalar::all(200));
  const cv::Point poly[4] = {quad[0], quad[1], quad[3], quad[2]};
  cv::fillConvexPoly(image, poly, 4, cv::Scalar::all(40));
  return image;
}

class CalibrationDialogTest : public QtDialogTest {
 protected:
  CalibrationDialogTest() : QtDialogTest(9) {}
  void SetUp() override {
    QtDialogTest::SetUp();
    InitAllCriticalSection();
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(data.path());
    camera = &installScriptedCamera();
    camera->images = {squareScene(1280, 1024, kQuad)};
    cameraSetting.WidthFrame = 1280;
    cameraSetting.HeightFrame = 1024;
    cameraSetting.rotateCam = 0;
    cameraSetting.ReverseX = cameraSetting.ReverseY = false;
    cameraSetting.crossMark = false;
    CurrentCameraNameUSB = "Wizard Cam";
    calibrationPerspective = PerspectiveParam();
    TempParam = PerspectiveParam();
    ::calibration = CalibCam();
  }
  void TearDown() override {
    while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    // A grab thread left running would read the camera this test's end puts back.
    EXPECT_TRUE(waitGrabThreadIdle(std::chrono::seconds(30)));
    std::filesystem::current_path(previousDirectory_);
    QtDialogTest::TearDown();
  }

  template <class W = QWidget>
  static W* child(forms::Form& form, const char* name) {
    return form.dialog()->findChild<W*>(name);
  }
  static void press(forms::Form& form, const char* button) {
    QTest::mouseClick(child<QWidget>(form, button), Qt::LeftButton);
  }
  static std::string settingsFile() { return "Wizard Cam_setting.yml"; }

  FakeUsbCapture* camera = nullptr;

 private:
  std::filesystem::path previousDirectory_;
};

}  // namespace velk::test
