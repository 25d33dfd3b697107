// The focus plot: its scales and rows from the measures, the picture, the reset and the timer
// held by the mouse.
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>

#include "camera/camera_fixture.h"
#include "forms_fixture.h"
#include "ui/camera/usb_camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;
using ui::camera::CameraAPI_FocusAuto;
using ui::camera::FocusValueAll_Points;
using ui::camera::FocusValueCenter_Points;

// Drives the focus plot by hand and reads back its scales, its two history arrays and the drawn
// pixels. A call to plot() shifts both histories one place left and puts the new pair at index
// 559; a curve's scale starts at 3706 and drops to 376 divided by the newest value when that is
// smaller. The base line is at y 388 and the top line at y 12, so a value v is drawn at 388 - v *
// scale. The histories live outside the form, and its timer also feeds them, so tests that need
// exact values stop FocusTick first.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlack(0, 0, 0);

class FocusPlotTest : public QtDialogTest {
 protected:
  FocusPlotTest() : QtDialogTest(9) {}
  static QImage picture(CameraAPI_FocusAuto& f) { return f.FocusShow.widget()->grab().toImage(); }
  // Counts exact colour matches, so a blended pixel would not count.
  static int count(const QImage& shot, QColor colour) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) n += shot.pixelColor(x, y) == colour;
    return n;
  }
};

TEST_F(FocusPlotTest, ScalesShrinkToKeepTheNewestValueOnThePlot) {
  CameraAPI_FocusAuto form;
  form.showModeless();
  // A tick between two plot() calls would add a point and shift the indexes checked below.
  form.FocusTick.stop();
  EXPECT_EQ(form.MaxFocus, 3706.0f);

  form.plot(0.1f, 0.05f);
  // 376 / 0.1 gives 3760, which is above the starting scale, so 3706 stays.
  EXPECT_EQ(form.MaxFocus, 3706.0f);  // min(3706, 3760)
  EXPECT_EQ(form.MaxFocusC, 3706.0f);
  EXPECT_EQ(FocusValueAll_Points[559], 0.1f);
  QImage shot = picture(form);
  EXPECT_EQ(shot.pixelColor(559, 17), kRed);     // 388 - 370.6
  EXPECT_EQ(shot.pixelColor(559, 202), kGreen);  // 388 - 185.3
  EXPECT_EQ(shot.pixelColor(300, 388), kBlack);
  EXPECT_EQ(shot.pixelColor(300, 12), kBlack);

  form.plot(1.0f, 0.05f);
  // 376 / 1.0 gives 376, and the whole curve is redrawn with it. The other curve keeps its own
  // scale of 3706, so its 0.05 is still at y 202.
  EXPECT_EQ(form.MaxFocus, 376.0f);
  EXPECT_EQ(FocusValueAll_Points[558], 0.1f);
  EXPECT_EQ(FocusValueAll_Points[559], 1.0f);
  shot = picture(form);
  // The newest Fourier value sits on the top line; the one before fell to 388 - 37.6.
  EXPECT_EQ(shot.pixelColor(558, 350), kRed);
  // The red point lands on 388 - 376 = 12, where the black top line covers it.
  EXPECT_EQ(shot.pixelColor(559, 12), kBlack);
  EXPECT_EQ(shot.pixelColor(559, 202), kGreen);
  form.close();
}

TEST_F(FocusPlotTest, MeasuresAtOrBelowZeroOrNotFiniteCountAsAHundredth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CameraAPI_FocusAuto form;
  form.showModeless();
  form.FocusTick.stop();
  form.plot(1.0f, 1.0f);
  // A zero would divide by zero in the scale, and NaN or an infinity would spoil it for later
  // points. As 0.01 they ask for 37600, which cannot raise the 376 already reached.
  for (float bad : {0.0f, -1.0f, nan, inf, -inf}) {
    form.plot(bad, bad);
    EXPECT_EQ(FocusValueAll_Points[559], 0.01f) << bad;
    EXPECT_EQ(FocusValueCenter_Points[559], 0.01f) << bad;
    EXPECT_EQ(form.MaxFocus, 376.0f) << bad;
    // 388 - 3.76: just above the base line, both curves.
    QImage shot = picture(form);
    // Both curves share this pixel, and green shows because it is drawn over red.
    EXPECT_EQ(shot.pixelColor(559, 384), kGreen) << bad;
  }
  // Every history point stays between the two lines.
  QImage shot = picture(form);
  // These rows lie just outside the lines at 12 and 388, and near the picture's edges.
  for (int y : {0, 11, 389, 399}) EXPECT_EQ(shot.pixelColor(559, y), QColor(255, 255, 255));
  form.close();
}

TEST_F(FocusPlotTest, ResetStartsFlatAndKeepsTheScales) {
  CameraAPI_FocusAuto form;
  form.showModeless();
  form.plot(1.0f, 2.0f);
  // 376 / 0.5 would be 752, but a scale does not grow back: 376 and 188 from the first call stay.
  form.plot(0.5f, 0.5f);
  QTest::mouseClick(form.button1.widget(), Qt::LeftButton);
  EXPECT_EQ(form.MaxFocus, 376.0f);
  EXPECT_EQ(form.MaxFocusC, 188.0f);
  EXPECT_TRUE(form.FocusTick.enabled());
  for (int i = 0; i < ui::camera::kFocusPoints; ++i)
    ASSERT_TRUE(FocusValueAll_Points[i] == 0 && FocusValueCenter_Points[i] == 0) << i;
  QImage shot = picture(form);
  // Zeros put both curves on y 388, where the black base line hides them entirely.
  EXPECT_EQ(count(shot, kRed) + count(shot, kGreen), 0);
  EXPECT_EQ(shot.pixelColor(559, 388), kBlack);
  EXPECT_EQ(shot.pixelColor(0, 12), kBlack);
  form.close();
}

TEST_F(FocusPlotTest, HoldingAMouseButtonOnTheFormStopsTheTimer) {
  CameraAPI_FocusAuto form;
  form.showModeless();
  EXPECT_TRUE(form.FocusTick.enabled());
  EXPECT_EQ(form.FocusTick.interval(), 100);
  QWidget* window = form.dialog();
  // A bare spot near the bottom right corner of the 587 by 477 window, so the form itself gets the
  // press.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(580, 470));
  EXPECT_FALSE(form.FocusTick.enabled());
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(580, 470));
  EXPECT_TRUE(form.FocusTick.enabled());
  // Pressed on a control, the form does not see it.
  QTest::mousePress(form.label1.widget(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(form.FocusTick.enabled());
  QTest::mouseRelease(form.label1.widget(), Qt::LeftButton, {}, QPoint(2, 2));
  form.close();
  // Closing both stops the timer and drops the image the form held.
  EXPECT_FALSE(form.FocusTick.enabled());
  EXPECT_TRUE(form.pImageShow.empty());
}

TEST_F(FocusPlotTest, ShowFocusOpensTheRussianPlotWhileStreamingAndItTicks) {
  cameraSetting.streaming = false;
  // Without streaming the call opens nothing, so the lookup below finds no window.
  ShowFocus();
  auto plot = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "CameraAPI_FocusAuto" && w->isVisible()) return w;
    return static_cast<QWidget*>(nullptr);
  };
  EXPECT_EQ(plot(), nullptr);
  cameraSetting.streaming = true;
  // Starts before the window opens, so that an error printed by the very first tick is caught too.
  testing::internal::CaptureStdout();
  ShowFocus();
  QWidget* window = plot();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), "Фокус по резкости изображения");
  EXPECT_EQ(window->findChild<QPushButton*>("button1")->text().toStdString(), "Сбросить");
  EXPECT_EQ(window->size(), QSize(587, 477));
  // At an interval of 100 ms this leaves time for about three ticks.
  forms::processEvents(350);
  window->close();
  cameraSetting.streaming = false;
  forms::processEvents(0);
  // Workers may still be measuring after the close. Waiting for them keeps late output inside the
  // capture and settles the history before it is read.
  EXPECT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(5)));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("ManualFocus error"), std::string::npos) << out;
  // The ticks measured the frame and moved the histories along.
  EXPECT_GT(FocusValueAll_Points[559], 0.0f);
}

}  // namespace
}  // namespace velk::test
