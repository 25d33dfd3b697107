// The perspective wizard offscreen: loading, the three pages to the live homography, the
// mouse in both aspects, zoom, pan, arrows, highlight, colours, reset, close and the openers.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <opencv2/calib3d.hpp>

#include "api/velk_calibration.h"
#include "calibration_fixture.h"
#include "frame/frame.h"

namespace velk::test {
namespace {

using calib::CameraAPI_PerspectiveSet;

// Drives the wizard as a user does, by named buttons and mouse events on the picture. Its state is
// largely global (TempParam, calib::Perspective, calib::ImageHomo) and outlives a wizard, so the
// tests read results there and can go on reading after it has closed.
class WizardTest : public CalibrationDialogTest {
 protected:
  std::unique_ptr<CameraAPI_PerspectiveSet> open() {
    auto w = std::make_unique<CameraAPI_PerspectiveSet>();
    w->showModeless();
    // Lets the events posted by the showing run, so the picture has its size before shown()
    // measures it.
    QApplication::processEvents();
    return w;
  }
  static QWidget* picture(CameraAPI_PerspectiveSet& w) { return w.view.picture.widget(); }
  // Where a frame point shows in the picture, fitted in zoom mode (the inverse of the press
  // mapping, worked out here from the box's size).
  static QPoint shown(CameraAPI_PerspectiveSet& w, cv::Point2d p) {
    // Valid while the picture is fitted to the box; after a wheel zoom the view's own toImage()
    // has to be used.
    const double bw = picture(w)->width(), bh = picture(w)->height();
    const double fw = calib::Perspective.cols, fh = calib::Perspective.rows;
    // In an 820 x 700 box a 1280 x 1024 frame gets k = 0.640625 and is 656 high, leaving 22 above:
    // the frame's centre (640, 512) shows at (410, 350).
    if (fw / fh > bw / bh) {
      const double k = bw / fw;
      return QPoint(int(std::lround(p.x * k)), int(std::lround(p.y * k + (bh - fh * k) / 2)));
    }
    // A 600 x 1000 frame in the same box gets k = 0.7 and is 420 wide, leaving 200 on each side.
    const double k = bh / fh;
    return QPoint(int(std::lround(p.x * k + (bw - fw * k) / 2)), int(std::lround(p.y * k)));
  }
  // The button makes corner c the active one, and the click then moves it to p. c runs from 1 to 4
  // for A to D.
  void pick(CameraAPI_PerspectiveSet& w, int c, cv::Point2d p) {
    const char* letters[4] = {"button29", "button5", "button10", "button15"};
    press(w, letters[c - 1]);
    QTest::mouseClick(picture(w), Qt::LeftButton, {}, shown(w, p));
  }
  static cv::Point2d corner(const PerspectiveParam& p, int c) {
    // The points are in the order A, B, C, D, so c must be 1 to 4; the lookup does not check it.
    const cv::Point2d* all[4] = {&p.PointA, &p.PointB, &p.PointC, &p.PointD};
    return *all[c - 1];
  }
  // perspectiveTransform also divides by the third homogeneous coordinate, so the result is a
  // plain pixel position.
  static cv::Point2d warp(const cv::Mat& h, cv::Point2d p) {
    std::vector<cv::Point2d> in{p}, out;
    cv::perspectiveTransform(in, out, h);
    return out[0];
  }
  // The top byte, alpha, is masked off on both sides, so only red, green and blue are compared.
  static bool anyPixel(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
  }
};

TEST_F(WizardTest, LoadingPutsCornersInTheFrameAndDerivesTheSizes) {
  // The stored 7 is not taken over: the load ends with a grid size of 5, at index 1 of the box.
  calibrationPerspective.GridSize = 7;
  calibrationPerspective.square_width_mm = 110;
  calibrationPerspective.oversize_width_mm = 5;
  auto w = open();
  EXPECT_TRUE(w->PFormReady);
  // The corners start 45 in from the frame's sides: 1280 - 45 is 1235 and 1024 - 45 is 979.
  EXPECT_EQ(TempParam.PointA, cv::Point2d(45, 45));
  EXPECT_EQ(TempParam.PointB, cv::Point2d(1235, 45));
  EXPECT_EQ(TempParam.PointC, cv::Point2d(45, 979));
  EXPECT_EQ(TempParam.PointD, cv::Point2d(1235, 979));
  EXPECT_EQ(TempParam.GridSize, 5);
  EXPECT_EQ(w->comboBox1.selectedIndex(), 1);
  // The visible width is 110 + 2 * 5 = 120, spread over the frame's height of 1024, so a margin of
  // 5 is about 42.7 pixels.
  EXPECT_NEAR(TempParam.over_size_x, 5.0 * 1024 / 120, 1e-9);
  EXPECT_EQ(TempParam.visible_area_width_mm, 120);
  EXPECT_EQ(calib::ImageHomo.type(), CV_8UC4);
  EXPECT_EQ(calib::ImageHomo.size(), cv::Size(1280, 1024));
  // The fit takes the smaller ratio, here 820 / 1280 = 0.640625, so the whole frame fits the box.
  EXPECT_NEAR(w->indexSize, std::min(820.0 / 1280, 700.0 / 1024), 1e-9);
  EXPECT_EQ(camera->reads, 2);  // taken twice
  EXPECT_TRUE(std::filesystem::exists("TempData.yml"));
}

TEST_F(WizardTest, BoxesRefuseStoredSizesTheyCannotTake) {
  // Both stored sizes lie outside their boxes, which stay at 110 and 0.
  calibrationPerspective.square_width_mm = 5000;
  calibrationPerspective.oversize_width_mm = 70;
  auto w = open();
  EXPECT_EQ(w->numericUpDown2.value(), 110);
  EXPECT_EQ(w->numericUpDown1.value(), 0);
  // Derived from the box's 0, not from the stored 70.
  EXPECT_EQ(TempParam.over_size_x, 0);
  // The box throws on a value above its range, so a stored 70 must not reach it unchecked.
  EXPECT_THROW(w->numericUpDown1.setValue(51), std::out_of_range);
}

TEST_F(WizardTest, EnglishTextsAndNoCyrillic) {
  auto w = open();
  EXPECT_EQ(w->dialog()->windowTitle().toStdString(), "Perspective setup");
  EXPECT_EQ(w->button16.text(), "Next");
  // findChildren goes through all levels. Widgets that are neither button nor label leave the text
  // empty, and the loop over its characters does nothing.
  for (QWidget* c : w->dialog()->findChildren<QWidget*>()) {
    QString text;
    if (auto* b = qobject_cast<QPushButton*>(c)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
    for (QChar ch : text)
      EXPECT_FALSE(ch.unicode() >= 0x400 && ch.unicode() <= 0x4FF)
          << c->objectName().toStdString() << ": " << text.toStdString();
  }
  // Two presses lead to the third page, where the same button becomes the finishing one.
  press(*w, "button16");
  press(*w, "button16");
  EXPECT_EQ(w->button16.text(), "Finish");
}

// The whole run: corners picked with the mouse, grid, preview, finish.
TEST_F(WizardTest, FinishSetsTheLiveHomographyOntoTheIdealSquare) {
  auto w = open();
  for (int c = 1; c <= 4; ++c) pick(*w, c, kQuad[c - 1]);
  for (int c = 1; c <= 4; ++c) {
    // One widget pixel covers 1 / 0.640625, about 1.56 frame pixels, hence the tolerance of 1.6.
    EXPECT_NEAR(corner(TempParam, c).x, kQuad[c - 1].x, 1.6);
    EXPECT_NEAR(corner(TempParam, c).y, kQuad[c - 1].y, 1.6);
  }
  press(*w, "button16");
  EXPECT_EQ(w->label2.text(), "2/3");
  EXPECT_TRUE(w->comboBox1.visible());
  press(*w, "button16");
  // The square's size is already written to the calibration on the way to the preview, before the
  // wizard finishes.
  EXPECT_EQ(::calibration.SquareLenght, 110);
  // The preview: the square upright in the middle, white outside the warped frame.
  const cv::Mat& preview = calib::ImageHomo;
  // at() takes row, then column. The square spans columns 128 to 1152, so columns 150 and 1130 are
  // just inside it, close to two opposite corners.
  EXPECT_EQ(preview.at<cv::Vec4b>(600, 700)[0], 40);
  EXPECT_EQ(preview.at<cv::Vec4b>(20, 150)[0], 40);
  EXPECT_EQ(preview.at<cv::Vec4b>(1000, 1130)[0], 40);
  // Columns 100 and 1180 lie outside the square, in the bright surroundings on either side.
  EXPECT_GT(preview.at<cv::Vec4b>(512, 100)[0], 150);
  EXPECT_GT(preview.at<cv::Vec4b>(512, 1180)[0], 150);
  // On the third page the button finishes: it makes the result live, saves the settings and closes
  // the wizard.
  press(*w, "button16");
  EXPECT_FALSE(w->isOpen());

  ASSERT_TRUE(calibrationPerspective.Homograph_enable);
  ASSERT_FALSE(calibrationPerspective.Homograph.empty());
  // The square is as high as the frame, 1024, and centred: (1280 - 1024) / 2 = 128 on the left and
  // 128 + 1024 = 1152 on the right. The lower corners are one pixel further left, on the last row,
  // 1023.
  const cv::Point2d ideal[4] = {{128, 0}, {1152, 0}, {127, 1023}, {1151, 1023}};
  for (int c = 1; c <= 4; ++c) {
    // The live corners go through the live homography, so both must come from the same run.
    cv::Point2d mapped = warp(calibrationPerspective.Homograph, corner(calibrationPerspective, c));
    EXPECT_NEAR(mapped.x, ideal[c - 1].x, 1.0) << c;
    EXPECT_NEAR(mapped.y, ideal[c - 1].y, 1.0) << c;
  }
  // The scale divides the square's 110 by its 1023 pixel steps, from row 0 to row 1023, which is
  // about 0.1075.
  EXPECT_NEAR(::calibration.Correlation_mm_px, 110.0 / 1023, 1e-12);
  EXPECT_EQ(HomoSize(true), 110);
  EXPECT_TRUE(std::filesystem::exists(data.file(settingsFile())));
  cv::FileStorage temp("TempData.yml", cv::FileStorage::READ);
  ASSERT_TRUE(temp.isOpened());
  EXPECT_EQ(double(temp["Ax"]), calibrationPerspective.PointA.x);
  // The load wrote the live corners of then: none.
  EXPECT_EQ(double(temp["dAx"]), calibrationPerspective.PointA.x);
  cv::Mat stored;
  temp["Homograph"] >> stored;
  // A norm of exactly 0 asks that the doubles come back from the text file unchanged.
  EXPECT_EQ(cv::norm(stored, calibrationPerspective.Homograph), 0);
}

TEST_F(WizardTest, TempDataAgainstAPreparedPreviousFile) {
  calibrationPerspective.PointA = {100, 200};
  {
    // The braces end the stream's life, so the file is flushed and closed before the wizard reads
    // it.
    std::ofstream previous("TempData.yml");
    previous << "%YAML:1.0\n---\nAx: 10.\nAy: 20.5\n";
  }
  auto w = open();
  w->close();
  cv::FileStorage temp("TempData.yml", cv::FileStorage::READ);
  EXPECT_EQ(double(temp["Ax"]), 100);
  // 100 - 10 = 90, and 200 - 20.5 = 179.5 below. A second write on closing would have compared 100
  // with 100 and left 0, so this also shows that the plain close does not write the file.
  EXPECT_EQ(double(temp["dAx"]), 90);
  EXPECT_EQ(double(temp["dAy"]), 179.5);
  EXPECT_EQ(double(temp["dBx"]), 0);
  EXPECT_FALSE(temp["CameraMatrix"].empty());
  EXPECT_FALSE(temp["DistCoeffs"].empty());
  // Closes the file before it is overwritten below.
  temp.release();
  // A malformed previous file counts as none.
  {
    std::ofstream previous("TempData.yml");
    previous << "%YAML:1.0\n---\nAx: [1, 2\n  : {\n";
  }
  calib::writeTempData();
  cv::FileStorage again("TempData.yml", cv::FileStorage::READ);
  ASSERT_TRUE(again.isOpened());
  // Nothing could be read from the broken file, so the previous value counts as 0 and the
  // difference is the full 100.
  EXPECT_EQ(double(again["dAx"]), 100);
}

TEST_F(WizardTest, PlainCloseAppliesTheOrientationSavesNothingKeepsTheScale) {
  ::calibration.Correlation_mm_px = 0.25;
  auto w = open();
  // Orientation is changed inside the wizard here; the checks after close() show that it reaches
  // the camera settings even without finishing.
  press(*w, "button20");  // +90
  press(*w, "button22");  // mirror X
  press(*w, "button16");
  press(*w, "button16");  // the preview fits a homography of its own
  // The preview fits a homography for display, but the live scale must keep its value until the
  // wizard is finished.
  EXPECT_EQ(::calibration.Correlation_mm_px, 0.25);
  w->close();
  EXPECT_EQ(cameraSetting.rotateCam, 1);
  EXPECT_TRUE(cameraSetting.ReverseX);
  EXPECT_FALSE(cameraSetting.ReverseY);
  // Closing early leaves the live warp off and writes no settings file, unlike the finishing
  // press.
  EXPECT_FALSE(calibrationPerspective.Homograph_enable);
  EXPECT_FALSE(std::filesystem::exists(data.file(settingsFile())));
  EXPECT_FALSE(w->PFormReady);
}

TEST_F(WizardTest, PressesMapToTheFrameInBothAspects) {
  // The first frame is wider in shape than the box and leaves bands above and below; the second is
  // narrower and leaves them at the sides. Together they take both branches of shown().
  for (cv::Size size : {cv::Size(1280, 1024), cv::Size(600, 1000)}) {
    cameraSetting.WidthFrame = size.width;
    cameraSetting.HeightFrame = size.height;
    camera->images = {squareScene(size.width, size.height, kQuad)};
    auto w = open();
    const cv::Point2d target(size.width * 0.3, size.height * 0.7);
    // No corner button is pressed first: A is the active corner when the wizard opens.
    QTest::mouseClick(picture(*w), Qt::LeftButton, {}, shown(*w, target));
    // One widget pixel in frame pixels: about 1.56 for the first frame and 1.43 for the second.
    const double tolerance = 1.0 / w->indexSize;
    EXPECT_NEAR(TempParam.PointA.x, target.x, tolerance) << size;
    EXPECT_NEAR(TempParam.PointA.y, target.y, tolerance) << size;
    // A right press only records its point.
    QTest::mousePress(picture(*w), Qt::RightButton, {}, shown(*w, {100, 200}));
    QTest::mouseRelease(picture(*w), Qt::RightButton, {}, shown(*w, {100, 200}));
    EXPECT_NEAR(w->XRight, 100, tolerance + 1);
    EXPECT_NEAR(w->YRight, 200, tolerance + 1);
    // The left click's corner must still be in place after the right press.
    EXPECT_NEAR(TempParam.PointA.x, target.x, tolerance);
    // Page 3 takes no corners.
    press(*w, "button16");
    press(*w, "button16");
    // Compared exactly, since a click on the preview page must not move the corner at all.
    const cv::Point2d before = TempParam.PointA;
    QTest::mouseClick(picture(*w), Qt::LeftButton, {}, shown(*w, {10, 10}));
    EXPECT_EQ(TempParam.PointA, before);
    w->close();
  }
}

// Sends one wheel event straight to the widget, so its effect can be read as soon as this returns.
// `at` is in the target's own coordinates, and a delta of 120 is one notch.
void wheelAt(QWidget* target, QPoint at, int delta) {
  QWheelEvent e(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

TEST_F(WizardTest, WheelZoomsWithinItsLimitsKeepingThePointUnderTheMouse) {
  auto w = open();
  // The panel stays in place while the picture, its child, grows and moves behind it.
  QWidget* panel = picture(*w)->parentWidget();
  const QPoint mouse(400, 300);
  const double start = w->indexSize;
  wheelAt(picture(*w), mouse, 120);
  // One notch adds 0.05 to the zoom, from 0.640625 to 0.690625.
  EXPECT_NEAR(w->indexSize, start + 0.05, 1e-12);
  // The first notch ends the fitted mode. The picture then has the size of the zoomed image, with
  // fractions cut: 1024 x 0.690625 gives 707.
  EXPECT_FALSE(w->view.docked());
  EXPECT_EQ(picture(*w)->size(), QSize(int(1280 * w->indexSize), int(1024 * w->indexSize)));
  // From here the picture is image x zoom: the image point under a panel point stays.
  QPoint inPanel(400, 300);
  auto imageUnder = [&] {
    // Mapped anew on each call, because the picture moves under the fixed panel point when the
    // zoom changes.
    QPoint p = picture(*w)->mapFrom(panel, inPanel);
    return w->view.toImage(p.x(), p.y());
  };
  cv::Point2d before = imageUnder();
  wheelAt(picture(*w), picture(*w)->mapFrom(panel, inPanel), 120);
  cv::Point2d after = imageUnder();
  // Picture and bars move in whole pixels, so the point under the mouse can shift slightly.
  EXPECT_NEAR(after.x, before.x, 2.0);
  EXPECT_NEAR(after.y, before.y, 2.0);
  // About 66 notches would reach the limit from here; the rest must leave the zoom at exactly 4.
  for (int i = 0; i < 100; ++i) wheelAt(picture(*w), picture(*w)->mapFrom(panel, inPanel), 120);
  EXPECT_EQ(w->indexSize, 4.0);
  EXPECT_TRUE(w->view.hScrollBar.visible());
  // The bar's range is the part of the picture that does not fit: its width of 5120 less the
  // panel's.
  EXPECT_EQ(w->view.hScrollBar.maximum(), int(1280 * 4.0) - panel->width());
  for (int i = 0; i < 100; ++i) wheelAt(picture(*w), QPoint(10, 10), -120);
  EXPECT_NEAR(w->indexSize, 0.15, 1e-12);
  // Smaller than the panel: centred, no bars.
  EXPECT_FALSE(w->view.hScrollBar.visible());
  EXPECT_FALSE(w->view.vScrollBar.enabled());
  EXPECT_EQ(picture(*w)->x(), (panel->width() - picture(*w)->width()) / 2);
}

TEST_F(WizardTest, RightDragPansTheScrollBars) {
  auto w = open();
  // Twenty notches raise the zoom by 1 to 1.640625, making the picture 2100 wide, so there is
  // something to scroll.
  for (int i = 0; i < 20; ++i) wheelAt(picture(*w), QPoint(400, 350), 120);
  ASSERT_TRUE(w->view.hScrollBar.visible());
  // The Qt bar behind the view's hScrollBar; the two must hold the same value.
  auto* h = w->dialog()->findChild<QScrollBar*>("hScrollBar1");
  const int x0 = w->view.hScrollBar.value(), y0 = w->view.vScrollBar.value();
  ASSERT_EQ(h->value(), x0);
  EXPECT_EQ(picture(*w)->x(), -x0);
  // The events go to the picture, so the panel point is turned into the picture's coordinates,
  // which include the part scrolled out on the left.
  const QPoint from = picture(*w)->mapFrom(picture(*w)->parentWidget(), QPoint(400, 350));
  QTest::mousePress(picture(*w), Qt::RightButton, {}, from);
  // Built by hand so that the right button counts as held during the move.
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(60, 40)), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
  QApplication::sendEvent(picture(*w), &move);
  // The drag in image pixels: 60 / 1.640625 is about 36.6. Dragging to the right takes the bar
  // back by that much, which shows more of the left side.
  const double dx = w->view.toImage(from.x() + 60, 0).x - w->XRight;
  EXPECT_NEAR(w->view.hScrollBar.value(), x0 - dx, 1.0);
  EXPECT_LT(w->view.vScrollBar.value(), y0);
  // The picture's left edge is the negative of the bar's value, whether a drag or the user moves
  // the bar.
  EXPECT_EQ(picture(*w)->x(), -w->view.hScrollBar.value());
  // The user's bar moves the picture too.
  h->setValue(h->minimum());
  EXPECT_EQ(picture(*w)->x(), 0);
}

TEST_F(WizardTest, ArrowsMoveHalfAPixelWithinTheFrame) {
  // A stored corner inside the frame is taken over as it stands, here two half-pixel steps from
  // the edge.
  calibrationPerspective.PointA = {1, 1};
  auto w = open();
  press(*w, "button28");  // up
  EXPECT_EQ(TempParam.PointA.y, 0.5);
  press(*w, "button28");
  // The third press has nowhere to go: 1, 0.5, 0, and then 0 again.
  press(*w, "button28");
  EXPECT_EQ(TempParam.PointA.y, 0);
  press(*w, "button25");  // left
  press(*w, "button25");
  press(*w, "button25");
  EXPECT_EQ(TempParam.PointA.x, 0);
  // Each corner has arrow buttons of its own: choosing D shows its set and hides that of A.
  press(*w, "button15");  // D
  EXPECT_TRUE(w->button14.visible());
  EXPECT_FALSE(w->button28.visible());
  // Half a step below the upper limits. These are the frame's size, 1280 and 1024, not the last
  // pixel's index.
  TempParam.PointD = {1279.5, 1023.5};
  press(*w, "button12");  // right
  press(*w, "button12");
  press(*w, "button13");  // down
  press(*w, "button13");
  EXPECT_EQ(TempParam.PointD, cv::Point2d(1280, 1024));
}

TEST_F(WizardTest, HighlightShrinksForTenTicks) {
  auto w = open();
  press(*w, "button5");
  EXPECT_EQ(TempParam.ActivePoint, 2);
  EXPECT_EQ(w->PointDrawRadius, 30u);
  EXPECT_TRUE(w->NewPointChoosedDraws.enabled());
  EXPECT_EQ(w->NewPointChoosedDraws.interval(), 50);
  int ticks = 0;
  // No events are pumped in the loop, so the ticks counted are those made here. The bound of 20
  // ends the loop even if the timer stays enabled.
  while (w->NewPointChoosedDraws.enabled() && ticks < 20) {
    w->NewPointChoosedDraws.Tick();
    ++ticks;
  }
  // The radius goes from 30 to 0 in ten ticks, about half a second at 50 ms, and the timer then
  // switches itself off.
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(w->PointDrawRadius, 0u);
}

TEST_F(WizardTest, ColoursOfEachPage) {
  calibrationPerspective.oversize_width_mm = 5;
  cameraSetting.crossMark = true;
  auto w = open();
  press(*w, "button29");
  w->NewPointChoosedDraws.Tick();  // its first tick draws the circle at 30
  // A reference to the global image rather than a cv::Mat copy, so it follows each redraw even
  // when the image is replaced.
  const cv::Mat& shownImage = calib::ImageHomo;
  auto pixel = [&](cv::Point p) { return shownImage.at<cv::Vec4b>(p); };
  // The cross-hair runs through the middle column, 1280 / 2 = 640. The colours here are BGRA.
  EXPECT_EQ(pixel({640, 100}), cv::Vec4b(0, 255, 0, 255));     // cross-hair
  EXPECT_EQ(pixel({45, 45}), cv::Vec4b(0, 0, 255, 255));       // active corner
  // Five pixels below corner B at (1235, 45), on the arm of its mark.
  EXPECT_EQ(pixel({1235, 50}), cv::Vec4b(0, 255, 0, 255));     // another corner
  EXPECT_EQ(pixel({45 + 30, 45}), cv::Vec4b(0, 0, 255, 255));  // its circle
  press(*w, "button16");
  // The grid's middle line along the second index, halfway down.
  const cv::Point2d mid = (TempParam.ImageGrid[2][1] + TempParam.ImageGrid[2][2]) / 2;
  EXPECT_EQ(pixel({int(mid.x), int(mid.y)}), cv::Vec4b(0, 0, 255, 255));
  press(*w, "button16");
  // The blue square's sides on the preview, at columns 128 and 128 + 1023 = 1151.
  const int side = 1023, left = (1280 - 1024) / 2;
  EXPECT_EQ(pixel({left, 500}), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(pixel({left + side, 500}), cv::Vec4b(255, 0, 0, 255));
  // What the box shows is that image: one grab has the blue margin square.
  QImage grabbed = picture(*w)->grab().toImage();
  // The grab is in RGB, so the blue written as BGR (255, 0, 0) is qRgb(0, 0, 255) here. One
  // matching pixel is enough, since the picture is scaled.
  EXPECT_TRUE(anyPixel(grabbed, qRgb(0, 0, 255)));
  EXPECT_TRUE(anyPixel(grabbed, qRgb(255, 0, 0)));
}

TEST_F(WizardTest, TurnsWrapAndResetKeepsCornersAndTheYMirror) {
  auto w = open();
  // The turn counts quarter turns from 0 to 3, so one step back from 0 wraps to 3.
  press(*w, "button19");  // -90 from 0
  EXPECT_EQ(HomorotateCam, 3);
  // An odd number of quarter turns swaps the frame's width and height.
  EXPECT_EQ(calib::Perspective.size(), cv::Size(1024, 1280));
  press(*w, "button20");
  press(*w, "button20");  // +90 back past 3
  EXPECT_EQ(HomorotateCam, 1);
  // Set directly, so that the next press tests the step from 3 to 0 alone.
  HomorotateCam = 3;
  press(*w, "button20");
  EXPECT_EQ(HomorotateCam, 0);
  press(*w, "button21");  // mirror Y
  press(*w, "button22");  // mirror X
  press(*w, "button16");
  press(*w, "button16");
  press(*w, "button16");  // finished: a live warp
  ASSERT_TRUE(calibrationPerspective.Homograph_enable);
  auto again = open();
  // The copy has corner points of its own, so the reset below cannot change what it is compared
  // with.
  const PerspectiveParam picked = TempParam;
  // Goes to the second page first, so that the reset can be seen to return to the first.
  press(*again, "button16");
  press(*again, "button17");
  EXPECT_EQ(again->label2.text(), "1/3");
  EXPECT_EQ(again->button16.text(), "Next");
  EXPECT_FALSE(again->comboBox1.visible());
  EXPECT_EQ(TempParam.PointA, picked.PointA);
  EXPECT_EQ(TempParam.PointD, picked.PointD);
  // The reset clears the turn, the X mirror and the live warp, and saves the settings, but leaves
  // the corners and the Y mirror alone.
  EXPECT_EQ(cameraSetting.rotateCam, 0);
  EXPECT_FALSE(cameraSetting.ReverseX);
  EXPECT_TRUE(cameraSetting.ReverseY);
  EXPECT_FALSE(calibrationPerspective.Homograph_enable);
  // After the reset both working homographies are the identity, so nothing is warped.
  EXPECT_LT(cv::norm(TempParam.Homograph, cv::Mat::eye(3, 3, CV_64F)), 1e-9);
  EXPECT_LT(cv::norm(TempParam.PreviewHomograph, cv::Mat::eye(3, 3, CV_64F)), 1e-9);
  EXPECT_TRUE(std::filesystem::exists(data.file(settingsFile())));
}

TEST_F(WizardTest, OpenersNeedAStreamingCameraAndADisplay) {
  cameraSetting.streaming = false;
  PerspectiveSet();
  PerspectiveSetF(10, 10);
  EXPECT_EQ(forms::openFormCount(), 0);
  // Still the value from before the calls: without a stream, the margins passed in are not stored
  // either.
  EXPECT_EQ(calibrationPerspective.over_size_x, -1);
  cameraSetting.streaming = true;
  PerspectiveSet();
  // The opener without arguments sets the margin to 45, and unlike PerspectiveSetF below it
  // returns while the wizard is still open.
  EXPECT_EQ(calibrationPerspective.over_size_x, 45);
  EXPECT_EQ(forms::openFormCount(), 1);
  QWidget* shownWizard = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->isVisible() && t->objectName() == "Dorvan::CameraAPI_PerspectiveSet") shownWizard = t;
  ASSERT_NE(shownWizard, nullptr);
  shownWizard->close();
  QApplication::processEvents();
  // Modal: the call returns when the wizard closes; margins below 0 become 0.
  ModalDriver driver;
  // Must be registered before the call, which does not return until the handler has closed the
  // wizard.
  driver.on("Dorvan::CameraAPI_PerspectiveSet", [](QWidget* w) { w->close(); });
  PerspectiveSetF(-3, 12);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(calibrationPerspective.over_size_x, 0);
  EXPECT_EQ(calibrationPerspective.over_size_y, 12);
  // Without a dialog layer the headless line says what did not open.
  ui::setDialogService(&ui::headlessDialogService());
  testing::internal::CaptureStdout();
  PerspectiveSet();
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "No dialog is available on this host: Dorvan::CameraAPI_PerspectiveSet"),
            std::string::npos);
}

}  // namespace
}  // namespace velk::test
