// The live view over a scripted camera of generated frames, pumped as a host pumps it.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <limits>

#include "camera/camera_fixture.h"
#include "codes/codes.h"
#include "forms_fixture.h"
#include "frame/frame.h"
#include "ui/camera/usb_camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;

// Four colour patches over a 320 x 160 frame: red, green / blue, white.
cv::Mat patches() {
  // cv::Mat takes rows before columns, so this is 320 wide and 160 high. The scalars below are in
  // BGR order: (0, 0, 255) is the red that Qt reports as QColor(255, 0, 0).
  cv::Mat m(160, 320, CV_8UC3);
  m(cv::Rect(0, 0, 160, 80)).setTo(cv::Scalar(0, 0, 255));
  m(cv::Rect(160, 0, 160, 80)).setTo(cv::Scalar(0, 255, 0));
  m(cv::Rect(0, 80, 160, 80)).setTo(cv::Scalar(255, 0, 0));
  m(cv::Rect(160, 80, 160, 80)).setTo(cv::Scalar(255, 255, 255));
  return m;
}

// Puts one scripted camera behind the live view for each test, and afterwards closes the views a
// test left open and restores searchSetting, so neither windows nor settings reach the next test.
class LiveViewTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    offscreenApplication();
    ui::setDialogService(ui::qt::qtDialogService());
    // Has to be saved before QualityFrame is overwritten below; TearDown writes this copy back.
    savedSearch_ = searchSetting;
    streamScriptedCamera(0);
    cameraSetting.BufferSize = 4;
    cameraSetting.FrameRateOut = 30;
    searchSetting.QualityFrame = 10;
    CurrentCameraNameUSB = "Cam A";
    usb->images = {patches()};
  }
  void TearDown() override {
    // views() returns a list of its own, so closing a window does not disturb the loop.
    for (QWidget* w : views()) w->close();
    forms::processEvents(0);
    // Streaming goes off before the two waits, and searchSetting is restored after them. The waits
    // use EXPECT, so a timeout still lets the restore run.
    cameraSetting.streaming = false;
    EXPECT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(5)));
    EXPECT_TRUE(waitGrabThreadIdle(std::chrono::seconds(30)));
    searchSetting = savedSearch_;
    CameraTest::TearDown();
  }

  // Asks for visible windows, so a closed view drops out even while its widget still exists. The
  // order of the list is not the order of opening.
  static std::vector<QWidget*> views() {
    std::vector<QWidget*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "CameraApi_ShowStream" && w->isVisible()) open.push_back(w);
    return open;
  }
  static QImage picture(QWidget* view) {
    return view->findChild<QWidget*>("pictureBox1")->grab().toImage();
  }
  // Pumps until the view's picture shows `colour` in its middle, for up to three seconds.
  static bool pumpUntil(QWidget* view, QColor colour, QPoint at) {
    // The colour must match exactly, so `at` has to lie well inside a patch, away from edges that
    // scaling may blend.
    for (int i = 0; i < 150; ++i) {
      forms::processEvents(20);
      if (picture(view).pixelColor(at) == colour) return true;
    }
    return false;
  }

  SearchParam savedSearch_;
};

TEST_F(LiveViewTest, NoOpenCameraShowsNothing) {
  cameraSetting.opened = false;
  ShowStream();
  forms::processEvents(0);
  EXPECT_TRUE(views().empty());
  EXPECT_FALSE(IsStreamShowOpened());
}

TEST_F(LiveViewTest, ShowsTheFrameZoomedWithItsAspectAndClosesCleanly) {
  // Set beforehand so that the check after closing can see it cleared.
  ShowTarget = true;
  ShowStream();
  ASSERT_EQ(views().size(), 1u);
  QWidget* view = views()[0];
  EXPECT_TRUE(IsStreamShowOpened());
  EXPECT_EQ(GiveMeHandleShowStream(), static_cast<int32_t>(view->winId()));
  // 1000 / 30 is 33.3, cut to 33.
  EXPECT_EQ(view->findChild<QTimer*>("CamShowTick")->interval(), 33);

  // 320 x 160 into 1032 x 829: scale 3.225, 1032 x 516 from row 156.
  QWidget* box = view->findChild<QWidget*>("pictureBox1");
  ASSERT_EQ(box->size(), QSize(1032, 829));
  const double scale = 1032.0 / 320;
  const int top = (829 - static_cast<int>(160 * scale)) / 2;
  // Maps a frame point into the box: (80, 40), the centre of the red patch, lands at (258, 156 +
  // 129).
  auto at = [&](int x, int y) {
    return QPoint(static_cast<int>(x * scale), top + static_cast<int>(y * scale));
  };
  // Frames arrive while events are pumped, so wait for one patch first; the others are then read
  // from a single grab.
  ASSERT_TRUE(pumpUntil(view, QColor(255, 0, 0), at(80, 40)));
  QImage shot = picture(view);
  EXPECT_EQ(shot.pixelColor(at(240, 40)), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(at(80, 120)), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(at(240, 120)), QColor(255, 255, 255));
  // Above and below the frame the box shows no part of it.
  for (int y : {top / 2, 829 - top / 2})
    for (QColor patch : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)})
      EXPECT_NE(shot.pixelColor(300, y), patch) << y;

  // Removed first, so that finding the file afterwards proves that closing wrote it.
  std::filesystem::remove(settingsFilePath("Cam A", ""));
  view->close();
  forms::processEvents(0);
  EXPECT_FALSE(IsStreamShowOpened());
  EXPECT_FALSE(ShowTarget);
  EXPECT_TRUE(std::filesystem::exists(settingsFilePath("Cam A", "")));
}

TEST_F(LiveViewTest, IntervalFollowsTheOutputRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The interval is 1000 / rate, cut to a whole number: 60 gives 16. Zero, negative and non-finite
  // rates fall back to 33, 5000 would give 0 and is raised to 1, and 1e-12 is held at the largest
  // int.
  const struct {
    double rate;
    int interval;
  } cases[] = {{25, 40},  {60, 16},  {30, 33},
               {0, 33},   {-5, 33},  {nan, 33},
               {inf, 33}, {5000, 1}, {1e-12, std::numeric_limits<int>::max()}};
  for (const auto& c : cases) EXPECT_EQ(ui::camera::liveViewInterval(c.rate), c.interval) << c.rate;
  cameraSetting.FrameRateOut = 25;
  ShowStream();
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0]->findChild<QTimer*>("CamShowTick")->interval(), 40);
}

TEST_F(LiveViewTest, TwoViewsEachKeepTheirPixels) {
  ShowStream();
  // Taken before the second opening, since the handle then belongs to the newer view.
  int32_t first = GiveMeHandleShowStream();
  ShowStream();
  ASSERT_EQ(views().size(), 2u);
  QWidget* a = nullptr;
  QWidget* b = nullptr;
  for (QWidget* w : views()) (static_cast<int32_t>(w->winId()) == first ? a : b) = w;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GiveMeHandleShowStream(), static_cast<int32_t>(b->winId()));
  // Frame point (240, 120) at scale 3.225: 240 x 3.225 is 774, and 156 + 387 is 543.
  QPoint middle(774, 543);  // inside the white patch
  ASSERT_TRUE(pumpUntil(a, QColor(255, 255, 255), middle));
  ASSERT_TRUE(pumpUntil(b, QColor(255, 255, 255), middle));
  a->close();
  forms::processEvents(0);
  // The last one closed says.
  EXPECT_FALSE(IsStreamShowOpened());
  // The other goes on painting new frames.
  scriptImages(*usb, {cv::Mat(160, 320, CV_8UC3, cv::Scalar(0, 128, 255))});
  // BGR (0, 128, 255) is RGB (255, 128, 0), a colour none of the patches has, so seeing it proves
  // a new frame was painted.
  EXPECT_TRUE(pumpUntil(b, QColor(255, 128, 0), middle));
  b->close();
  forms::processEvents(0);
}

}  // namespace
}  // namespace velk::test
