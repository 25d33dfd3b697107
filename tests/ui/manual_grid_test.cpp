// The manual-grid distortion dialog offscreen on a still frame of the pipeline: the regular
// grid, counts, corners, arrows, the mouse, apply on a GigE view, reset, the stored grid.
#include <QApplication>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <opencv2/calib3d.hpp>

#include "calibration_fixture.h"
#include "frame/frame.h"
#include "support/board_views.h"
#include "ui/calibration/distortion_set.h"

namespace velk::test {
namespace {

using calib::CameraAPI_DistorsionSet_Manual;
using calib::ManualPoints;

// Runs the dialog on a frame placed by hand. The dialog works on process-wide state (the frame,
// the counts, ManualPoints, the lens correction), so the fixture sets what a test starts from and
// clears the frame and the correction afterwards.
class ManualGridTest : public CalibrationDialogTest {
 protected:
  void SetUp() override {
    CalibrationDialogTest::SetUp();
    // No pass runs: the dialog's picture is the frame put here.
    cameraSetting.BufferSize = 0;
    ::calibration.Nunber_X = ::calibration.Nunber_Y = 9;
    // On this 1280 x 1024 frame the regular 9 x 9 grid starts at (10, 10) with steps of 140 and
    // 108, the numbers the tests below count on.
    setFrame(cv::Mat(1024, 1280, CV_8UC3, cv::Scalar::all(90)));
  }
  void TearDown() override {
    // The grab thread must be idle before the frame is emptied and the correction withdrawn.
    EXPECT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
    setFrame(cv::Mat());
    // Publishes empty maps with the correction disabled, so a model applied by one test does not
    // bend the pictures of the next.
    velk::core::publishLensCorrection(cv::Mat(), cv::Mat(), cv::Mat(), cv::Mat(), false);
    Manual_Dist_set = false;
    CalibrationDialogTest::TearDown();
  }
  static void setFrame(const cv::Mat& image) {
    // The frame is shared, so it is replaced under its lock. The clone gives it pixels of its own,
    // independent of the caller's image.
    velk::platform::ScopedLock hold(Protect_frame);
    frame = image.clone();
  }
  // A dialog as on the process's first opening when `firstLoad`, else with the grid kept.
  static std::unique_ptr<CameraAPI_DistorsionSet_Manual> open(bool firstLoad = false) {
    // The flags must be set before showModeless(): by the time open() returns, the load that
    // depends on them has run.
    auto d = std::make_unique<CameraAPI_DistorsionSet_Manual>();
    d->loadManualPoints = firstLoad;
    d->DeckExist = false;
    d->showModeless();
    return d;
  }
  static QWidget* picture(CameraAPI_DistorsionSet_Manual& d) { return d.view.picture.widget(); }
  // Where an image point shows in the fitted picture.
  static QPoint shown(CameraAPI_DistorsionSet_Manual& d, cv::Point2f p) {
    const double bw = picture(d)->width(), bh = picture(d)->height();
    const double fw = d.ImageDist.cols, fh = d.ImageDist.rows;
    // An image wider in shape than the box fills its width and is centred vertically. A 1280 x
    // 1024 image in a 1000 x 900 box gets k = 0.78125, a height of 800 and a band of 50 above.
    if (fw / fh > bw / bh) {
      const double k = bw / fw;
      return QPoint(int(std::lround(p.x * k)), int(std::lround(p.y * k + (bh - fh * k) / 2)));
    }
    // Otherwise the height is filled and the margins lie left and right.
    const double k = bh / fh;
    return QPoint(int(std::lround(p.x * k + (bw - fw * k) / 2)), int(std::lround(p.y * k)));
  }
  // Writes the layout the dialog reads: one matrix under the key "Manual Points", with y as the
  // row and x as the column.
  static void writeStored(const cv::Mat& grid) {
    cv::FileStorage out(PathToSaveFiles + "ManualPoints.yml", cv::FileStorage::WRITE);
    out << "Manual Points" << grid;
  }
  // Largest distance of points from the straight line through them.
  static double bend(const std::vector<cv::Point2f>& points) {
    // fitLine returns a unit direction in line[0], line[1] and a point on the line in line[2],
    // line[3].
    cv::Vec4f line;
    cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
    // The cross product of a point's offset with a unit direction is its perpendicular distance.
    // For the line y = 5 with direction (1, 0), the point (3, 7) gives |3 * 0 - 2 * 1| = 2.
    double worst = 0;
    for (const cv::Point2f& p : points)
      worst =
          std::max(worst, double(std::abs((p.x - line[2]) * line[1] - (p.y - line[3]) * line[0])));
    return worst;
  }
};

TEST_F(ManualGridTest, LoadingBuildsTheRegularGridAndCountsRebuildIt) {
  ::calibration.Nunber_X = 2;  // refused by the box (3..30)
  ::calibration.Nunber_Y = 9;
  auto d = open();
  EXPECT_TRUE(d->DFormReady);
  EXPECT_TRUE(d->timer1.enabled());
  EXPECT_TRUE(Manual_Dist_set);
  // The refused 2 leaves the box at 9, and that 9 is written back over the stored count.
  EXPECT_EQ(d->x_counter, 9);
  EXPECT_EQ(::calibration.Nunber_X, 9);
  EXPECT_EQ(d->ImageDist.size(), cv::Size(1280, 1024));
  EXPECT_EQ(d->ImageDist.type(), CV_8UC4);
  EXPECT_EQ(ManualPoints[0][0], cv::Point2f(10, 10));
  // The last point is 10 + 8 * 140 = 1130 across and 10 + 8 * 108 = 874 down.
  EXPECT_EQ(ManualPoints[8][8], cv::Point2f(1130, 874));
  EXPECT_FALSE(d->label8.visible());

  // Moved off its place so that the rebuild below can be seen to put it back.
  ManualPoints[1][1] = {500, 500};
  // A new count rebuilds the whole grid, so points moved by hand are lost. Twelve columns give an
  // x step of 101; the y step stays 108.
  d->numericUpDown2.setValue(12);
  EXPECT_EQ(d->x_counter, 12);
  EXPECT_EQ(::calibration.Nunber_X, 12);
  EXPECT_EQ(ManualPoints[1][1], cv::Point2f(10 + 101, 118));
  EXPECT_EQ(ManualPoints[11][8], cv::Point2f(10 + 11 * 101, 874));
  // Ticked by hand, so the drawing does not depend on time passing.
  d->timer1.Tick();
  EXPECT_EQ(d->BackImg.size(), d->ImageDist.size());
  // The red cross of a point, the yellow one of the active point [0][0].
  EXPECT_EQ(d->BackImg.at<cv::Vec4b>(874, 10 + 101 + 12), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(d->BackImg.at<cv::Vec4b>(10, 20), cv::Vec4b(0, 255, 255, 255));
  d->close();
  EXPECT_FALSE(Manual_Dist_set);
}

TEST_F(ManualGridTest, CornersArrowsAndTheMouse) {
  auto d = open();
  ManualPoints[0][0] = {0, 0};
  ManualPoints[8][0] = {80, 0};
  ManualPoints[0][8] = {0, 160};
  ManualPoints[8][8] = {80, 160};
  // Fills the grid from the four corners set above: [2][0] is 2/8 of the way to 80, so 20, and
  // [0][6] is 6/8 of 160, so 120.
  d->L.performClick();
  EXPECT_EQ(ManualPoints[2][0], cv::Point2f(20, 0));
  EXPECT_EQ(ManualPoints[0][6], cv::Point2f(0, 120));
  EXPECT_EQ(ManualPoints[4][4], cv::Point2f(40, 80));

  // Of two points near the press the one with the larger x index wins, then the larger y.
  d->CreateDeck();
  // The press at (401, 401) is about 1.4 from this point and 2.2 from [3][3], yet [3][3] is taken:
  // the index decides, not the distance.
  ManualPoints[2][3] = {400, 400};
  ManualPoints[3][3] = {403, 402};
  QTest::mousePress(picture(*d), Qt::LeftButton, {}, shown(*d, {401, 401}));
  EXPECT_EQ(d->ActivePointX, 3);
  EXPECT_EQ(d->ActivePointY, 3);
  EXPECT_TRUE(d->PointChosened);
  QTest::mouseMove(picture(*d), shown(*d, {600, 500}));
  // Built by hand to state that the left button is held during the move, which the plain mouseMove
  // call does not name. Only a move with a point chosen and the button down is a drag.
  QMouseEvent drag(QEvent::MouseMove, shown(*d, {600, 500}), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(picture(*d), &drag);
  // Mouse positions are whole widget pixels, so the image position comes back only as finely as
  // the picture's scale allows.
  EXPECT_NEAR(ManualPoints[3][3].x, 600, 2);
  EXPECT_NEAR(ManualPoints[3][3].y, 500, 2);
  QTest::mouseRelease(picture(*d), Qt::LeftButton, {}, shown(*d, {600, 500}));
  EXPECT_FALSE(d->PointChosened);

  // Same x index and one pixel away: a press exactly on [3][3] now takes [3][4], because the
  // larger y index wins.
  ManualPoints[3][4] = {ManualPoints[3][3].x + 1, ManualPoints[3][3].y + 1};
  QTest::mousePress(picture(*d), Qt::LeftButton, {}, shown(*d, ManualPoints[3][3]));
  EXPECT_EQ(d->ActivePointX, 3);
  EXPECT_EQ(d->ActivePointY, 4);
  QTest::mouseRelease(picture(*d), Qt::LeftButton, {}, shown(*d, ManualPoints[3][3]));

  const cv::Point2f before = ManualPoints[3][4];
  // Together the two presses move the active point one pixel right and one up.
  d->button9.performClick();
  d->button7.performClick();
  EXPECT_EQ(ManualPoints[3][4], before + cv::Point2f(1, -1));
  // At the image's origin the two arrows leave the point where it is, so coordinates do not go
  // below 0.
  ManualPoints[3][4] = {0, 0};
  d->button6.performClick();
  d->button9.performClick();
  EXPECT_EQ(ManualPoints[3][4], cv::Point2f(0, 0));
}

TEST_F(ManualGridTest, ApplyOnAGigEViewUndistortsTheGridStraightAndStoresIt) {
  LensModel lens;
  // About 1632.65 pixels. The published model is checked against the same value below.
  lens.fx = lens.fy = 8.0 / 0.0049;
  // In OpenCV's order k1, k2, p1, p2, k3; a negative k1 gives barrel distortion, so straight rows
  // of the board appear curved in the view.
  lens.dist = {-0.25, 0.08, 0, 0, 0};
  const BoardPose pose = seededPoses(lens, {9, 6}, 1, 7)[0];
  const BoardView view = renderBoardView(lens, {9, 6}, pose);
  setFrame(view.image);
  ::calibration.Nunber_X = 9;
  ::calibration.Nunber_Y = 6;
  auto d = open();
  // The corners are listed row by row while ManualPoints is indexed [x][y], so [7][4] takes corner
  // 9 * 4 + 7 = 43.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) ManualPoints[x][y] = view.corners[9 * y + x];
  cameraSetting.cameraType = CameraType::GigE;
  d->button2.performClick();

  const auto model = velk::calibration::lensCorrection();
  // An ASSERT, since the checks below read the matrices and maps of this model.
  ASSERT_TRUE(model.enabled);
  EXPECT_EQ(model.map1.size(), cv::Size(1280, 1024));
  // Matching the focal length to 1e-6 and the image centre exactly is closer than fitting corners
  // would come: these values are taken as given.
  EXPECT_NEAR(model.cameraMatrix.at<double>(0, 0), 8.0 / 0.0049, 1e-6);
  EXPECT_EQ(model.cameraMatrix.at<double>(0, 2), 640);
  EXPECT_EQ(model.cameraMatrix.at<double>(1, 2), 512);
  EXPECT_FALSE(d->timer1.enabled());
  EXPECT_TRUE(d->label9.visible());
  // The shown error is cut, not rounded, to four decimals: 0.12345 would show as 0.1234.
  EXPECT_EQ(d->label9.text(),
            calib::cultureNumber(std::floor(::calibration.Error * 10000) / 10000, true));
  // The reprojected grid lists point [x][y] at 9 y + x.
  ASSERT_EQ(calibrationPerspective.ProjectedPoints.size(), 54u);
  EXPECT_LT(cv::norm(calibrationPerspective.ProjectedPoints[9 * 4 + 7] - ManualPoints[7][4]), 0.5);

  std::vector<cv::Point2f> straight;
  // Passing the camera matrix again as the last argument brings the points back to pixels instead
  // of normalised coordinates, so the limit of 0.5 below is in pixels.
  cv::undistortPoints(view.corners, straight, model.cameraMatrix, model.distCoeffs, cv::noArray(),
                      model.cameraMatrix);
  for (int y = 0; y < 6; ++y)
    EXPECT_LT(bend({straight.begin() + 9 * y, straight.begin() + 9 * y + 9}), 0.5) << "row " << y;
  // A column's points are nine apart in the list, so they are gathered first; a row is one
  // contiguous range.
  for (int x = 0; x < 9; ++x) {
    std::vector<cv::Point2f> column;
    for (int y = 0; y < 6; ++y) column.push_back(straight[9 * y + x]);
    EXPECT_LT(bend(column), 0.5) << "column " << x;
  }

  cv::FileStorage stored(PathToSaveFiles + "ManualPoints.yml", cv::FileStorage::READ);
  cv::Mat grid;
  stored["Manual Points"] >> grid;
  // cv::Size is columns by rows, while at(4, 7) below is row 4, column 7, that is
  // ManualPoints[7][4].
  ASSERT_EQ(grid.size(), cv::Size(9, 6));
  EXPECT_EQ(grid.type(), CV_32FC2);
  EXPECT_EQ(grid.at<cv::Vec2f>(4, 7), cv::Vec2f(ManualPoints[7][4].x, ManualPoints[7][4].y));

  // Takes the correction back: the live timer runs again and the error label is hidden.
  d->button1.performClick();
  EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
  EXPECT_TRUE(d->timer1.enabled());
  EXPECT_FALSE(d->label9.visible());
  EXPECT_EQ(ManualPoints[7][4], view.corners[9 * 4 + 7]);  // reset keeps the grid
  d->close();

  // A new process reads the stored grid on its first opening.
  for (auto& column : ManualPoints)
    for (auto& p : column) p = {};
  // The array was blanked just above, so these values can come only from the file that applying
  // wrote.
  auto again = open(true);
  EXPECT_EQ(ManualPoints[7][4], view.corners[9 * 4 + 7]);
  EXPECT_EQ(ManualPoints[8][5], view.corners[9 * 5 + 8]);
}

// This OpenCV fits even a collinear grid (with a large error); what it refuses is a grid on no
// picture at all.
TEST_F(ManualGridTest, AThrowingCalibrationChangesNothing) {
  auto d = open();
  // Released after the load, which fills it, so the dialog is otherwise in its usual state when
  // the calibration throws.
  d->ImageDist.release();
  ::calibration.Error = 0.25;
  testing::internal::CaptureStdout();
  d->button2.performClick();
  const std::string out = testing::internal::GetCapturedStdout();
  // This is the text of OpenCV's own exception, passed on to the output.
  EXPECT_NE(out.find("image width and height must be positive"), std::string::npos) << out;
  EXPECT_NE(out.find("false \n"), std::string::npos) << out;
  EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
  EXPECT_TRUE(velk::calibration::lensCorrection().map1.empty());
  // The value set before the click must survive. 0.25 is exact in binary, so plain equality holds.
  EXPECT_EQ(::calibration.Error, 0.25);
  EXPECT_TRUE(d->timer1.enabled());
  EXPECT_FALSE(d->label9.visible());
}

// Points dragged onto the wrong marks: OpenCV fits a model many pixels off, which is refused.
TEST_F(ManualGridTest, AGridThatFitsNoLensIsRefused) {
  auto d = open();
  // Scatters the points over the places of the regular grid: [1][0] goes to column 5, row 1, at
  // (710, 118). Neighbours on the board are no longer neighbours in the image.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      ManualPoints[x][y] = {10.0f + 140.0f * ((x * 5 + y * 2) % 9),
                            10.0f + 108.0f * ((y * 7 + x) % 9)};
  ::calibration.Error = 0.25;
  testing::internal::CaptureStdout();
  d->button2.performClick();
  const std::string out = testing::internal::GetCapturedStdout();
  // Here the fit itself succeeds, and its error leads to the refusal. As after an exception,
  // neither the live model nor the stored error may change.
  EXPECT_NE(out.find("Calibration refused: reprojection error"), std::string::npos) << out;
  EXPECT_NE(out.find("false \n"), std::string::npos) << out;
  EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
  EXPECT_TRUE(velk::calibration::lensCorrection().map1.empty());
  EXPECT_EQ(::calibration.Error, 0.25);
  EXPECT_TRUE(d->timer1.enabled());
  EXPECT_FALSE(d->label9.visible());
}

TEST_F(ManualGridTest, StoredGrids) {
  struct Case {
    const char* what;
    cv::Size size;  // columns, rows
  };
  for (const Case c : {Case{"larger than the array", {35, 33}}, Case{"smaller", {4, 3}}}) {
    SCOPED_TRACE(c.what);
    // cv::Mat takes rows first, hence height before width.
    cv::Mat grid(c.size.height, c.size.width, CV_32FC2);
    // Each value encodes its own indices as (3x, 2y + 1), so swapped axes would show: [2][2] is
    // (6, 5) and [29][29] is (87, 59).
    for (int y = 0; y < grid.rows; ++y)
      for (int x = 0; x < grid.cols; ++x) grid.at<cv::Vec2f>(y, x) = cv::Vec2f(3 * x, 2 * y + 1);
    writeStored(grid);
    auto d = open(true);
    EXPECT_EQ(ManualPoints[2][2], cv::Point2f(6, 5));
    // The array holds 30 x 30 points, so the rows and columns beyond that are dropped and [29][29]
    // is the last one read.
    if (c.size.width > 30) {
      EXPECT_EQ(ManualPoints[29][29], cv::Point2f(87, 59));
    } else {
      // Points the stored grid lacks take the regular grid's.
      EXPECT_EQ(ManualPoints[3][2], cv::Point2f(9, 5));
      // Outside the stored 4 x 3 points, so it has the regular place (710, 550).
      EXPECT_EQ(ManualPoints[5][5], cv::Point2f(10 + 5 * 140, 10 + 5 * 108));
    }
  }
  // Well-formed YAML with a string where the matrix belongs. The temporary stream closes at the
  // end of the statement, so the file is complete before the dialog opens.
  std::ofstream(PathToSaveFiles + "ManualPoints.yml") << "%YAML:1.0\nManual Points: twelve\n";
  testing::internal::CaptureStdout();
  auto d = open(true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ManualPoints.yml ignored"), std::string::npos) << out;
  // With the file ignored, the regular grid stands in for it.
  EXPECT_EQ(ManualPoints[8][8], cv::Point2f(1130, 874));
}

TEST_F(ManualGridTest, NumbersInTheCultureOfTheForm) {
  // 0.12345 * 10000 is 1234.5, floored to 1234. The flag chooses the decimal sign: a point when
  // true, a comma when false.
  EXPECT_EQ(calib::cultureNumber(std::floor(0.12345 * 10000) / 10000, true), "0.1234");
  EXPECT_EQ(calib::cultureNumber(std::floor(0.12345 * 10000) / 10000, false), "0,1234");
  // No group separator appears for thousands, and below, 0.2 rounded to three decimals shows no
  // trailing zeros.
  EXPECT_EQ(calib::cultureNumber(1234.5, true), "1234.5");
  EXPECT_EQ(calib::cultureNumber(std::round(0.2 * 1000) / 1000, false), "0,2");
}

}  // namespace
}  // namespace velk::test
