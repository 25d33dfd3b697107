// The picture box: zoomed drawing over the image's own pixels, the reference it holds, and the
// mouse as forms events.
#include <QImage>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <vector>

#include "forms_fixture.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;

// The box is 200 x 100, twice as wide as it is tall, so a square image under Zoom has to leave a
// strip on either side.
class PictureForm : public forms::Form {
 public:
  PictureForm()
      : Form("PictureForm", {"Картинка", "Picture"}, 9, {0, 0, 300, 200}),
        box(add<forms::PictureBox>("pictureBox1", forms::Rect{0, 0, 200, 100})) {}
  forms::PictureBox& box;
};

class PictureBoxTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is constructed, and each test builds a
  // form at once.
  void SetUp() override { offscreenApplication(); }
};

// Left half red, right half blue, 100 x 100 BGRA.
cv::Mat halves() {
  // OpenCV orders the channels blue, green, red, alpha, so this scalar is opaque red.
  cv::Mat m(100, 100, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  // The Rect gives a view onto the pixels of m, so setTo paints the right half of m itself.
  m(cv::Rect(50, 0, 50, 100)).setTo(cv::Scalar(255, 0, 0, 255));
  return m;
}

TEST_F(PictureBoxTest, ZoomKeepsTheAspectAndCentres) {
  PictureForm form;
  form.box.setSizeMode(forms::PictureSizeMode::Zoom);
  form.box.setImage(halves());
  form.showModeless();
  QApplication::processEvents();
  // The scale is the smaller of 200/100 and 100/100, which is 1, so the image stays 100 x 100 and
  // starts at x = (200 - 100) / 2 = 50.
  forms::Rect at = form.box.imageRect();
  EXPECT_EQ(at.x, 50);
  EXPECT_EQ(at.y, 0);
  EXPECT_EQ(at.width, 100);
  EXPECT_EQ(at.height, 100);
  QImage shot = form.box.widget()->grab().toImage();
  ASSERT_EQ(shot.width(), 200);
  // With the image starting at 50, x = 70 is its column 20 in the red half and x = 130 its column
  // 80 in the blue half.
  EXPECT_EQ(shot.pixelColor(70, 50), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(130, 50), QColor(0, 0, 255));
  // Outside the image the box shows its background, not the image.
  EXPECT_NE(shot.pixelColor(10, 50), QColor(255, 0, 0));
  EXPECT_NE(shot.pixelColor(190, 50), QColor(0, 0, 255));
  form.close();
}

TEST_F(PictureBoxTest, DrawsTheImagesOwnPixelsAndHoldsThemUntilReplaced) {
  PictureForm form;
  form.box.setSizeMode(forms::PictureSizeMode::Normal);
  cv::Mat first = halves();
  form.box.setImage(first);
  EXPECT_EQ(form.box.image().data, first.data);  // no copy
  // The two references are the test's own header and the one in the box.
  EXPECT_EQ(first.u->refcount, 2);
  // A change in place shows at the next redraw.
  first(cv::Rect(0, 0, 50, 100)).setTo(cv::Scalar(0, 255, 0, 255));
  form.showModeless();
  form.box.refresh();
  EXPECT_EQ(form.box.widget()->grab().toImage().pixelColor(20, 20), QColor(0, 255, 0));
  // The caller may drop its image; the box keeps the pixels until the next one is on.
  cv::UMatData* held = first.u;
  // The box's reference keeps the block behind held alive; without it the next line would read
  // freed memory.
  first.release();
  EXPECT_EQ(held->refcount, 1);
  cv::Mat second = halves();
  form.box.setImage(second);
  EXPECT_EQ(form.box.image().data, second.data);
  form.box.setImage(second);  // the same image again keeps its pixels
  EXPECT_EQ(second.u->refcount, 2);
  // An empty image clears the box, which gives up its reference to second and reports a rectangle
  // of no width.
  form.box.setImage(cv::Mat());
  EXPECT_EQ(second.u->refcount, 1);
  EXPECT_TRUE(form.box.imageRect().width == 0);
  form.close();
}

TEST_F(PictureBoxTest, RefusesImagesThatAreNotBgra) {
  PictureForm form;
  cv::Mat shown = halves();
  form.box.setImage(shown);
  // The first two types have the wrong channel count, the last two have four channels of the wrong
  // depth. A refusal must also leave the earlier image in place.
  for (int type : {CV_8UC3, CV_8UC1, CV_16UC4, CV_32FC4}) {
    EXPECT_THROW(form.box.setImage(cv::Mat(10, 10, type)), std::invalid_argument) << type;
    EXPECT_EQ(form.box.image().data, shown.data);
  }
}

TEST_F(PictureBoxTest, ReportsTheMouseAsFormsEvents) {
  PictureForm form;
  std::vector<std::string> log;
  auto note = [&log](const char* what) {
    return [&log, what](const forms::MouseEventArgs& a) {
      log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(a.button)) + " " +
                    std::to_string(a.x) + "," + std::to_string(a.y) + " " +
                    std::to_string(a.clicks));
    };
  };
  form.box.MouseDown = note("down");
  form.box.MouseUp = note("up");
  form.box.MouseDoubleClick = note("double");
  form.box.Click = [&log] { log.push_back("click"); };
  form.box.DoubleClick = [&log] { log.push_back("doubleclick"); };
  // The handler is attached before the form is shown, yet the expected log has one resize at its
  // end, so showing the form must not report one.
  form.box.Resize = [&log] { log.push_back("resize"); };
  form.showModeless();
  QApplication::processEvents();
  QWidget* w = form.box.widget();
  // Press and release use different points to prove that each event carries its own position.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(30, 40));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(31, 41));
  // The right button is logged as 2 and gives down and up without a click.
  QTest::mousePress(w, Qt::RightButton, {}, QPoint(5, 6));
  QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(5, 6));
  QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(7, 8));
  form.box.setBounds({0, 0, 150, 80});
  // QTest's double click is the double-click event alone.
  std::vector<std::string> want = {"down 1 30,40 1", "up 1 31,41 1", "click",
                                   "down 2 5,6 1",   "up 2 5,6 1",   "double 1 7,8 2",
                                   "doubleclick",    "resize"};
  EXPECT_EQ(log, want);
  form.close();
}

TEST_F(PictureBoxTest, DockFillFollowsTheForm) {
  PictureForm form;
  form.box.dockFill();
  form.showModeless();
  // Neither the box's first size nor the form's designed 300 x 200 matches 320 x 240, so only
  // following the resize can pass.
  form.dialog()->resize(320, 240);
  QApplication::processEvents();
  forms::Rect at = form.box.bounds();
  EXPECT_EQ(at.width, 320);
  EXPECT_EQ(at.height, 240);
  form.close();
}

}  // namespace
}  // namespace velk::test
