// The class-based contour search: positions, angles, the template tests, the 180-degree check,
// drawing and the stream worker.
#include <future>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "contour_fixture.h"
#include "search/older_results.h"

namespace {

using namespace velk::test;

// Draws known shapes into synthetic scenes, runs the class-based contour search on them and
// compares position, angle and order of the records with the placement. A search object is built
// from the global template and settings, so a test sets those first; later setting changes are
// handed to an existing object through UpdateConfig, while the millimetre scale is read at the
// time of use. Results go into Data and sizeOfArray. ShowSearch searches in a background worker
// that needs resultsLock to publish, so the stream tests wait for idle workers before they read.
struct PlacedCase {
  const char* name;
  cv::Point2f centre;
  double turn;
  double mmPerPx;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlacedCase; without it a failing case would be shown as raw bytes.
void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.name; }

class RectanglePlaced : public ContourTest, public ::testing::WithParamInterface<PlacedCase> {};

TEST_P(RectanglePlaced, CentreAndTurn) {
  const PlacedCase& c = GetParam();
  // Must come before the scene, because sceneWith takes its pixel scale from it. At 0.5 mm per
  // pixel the 180 x 250 rectangle is drawn 360 x 500 pixels.
  calibration.Correlation_mm_px = c.mmPerPx;
  cv::Mat scene = sceneWith(rectangleShape(), c.centre, c.turn);
  // Distractors clear of the object: discs, a square, the rectangle at 0.3x and 2x.
  const bool left = c.centre.x > 640;
  const float x = left ? 170.f : 1110.f;
  drawDistractor(scene, 0, {x, 120}, 0, pxPerMm() * 0.8);
  drawDistractor(scene, 1, {x, 330}, 0, pxPerMm() * 0.8);
  drawDistractor(scene, 2, {x, 520}, 20, pxPerMm() * 0.8);
  drawDistractor(scene, 3, {x, 700}, 10);
  auto search = classSearch();
  search->Search(scene);
  ASSERT_EQ(search->sizeOfArray, 1u);
  EXPECT_NEAR(search->Data[0].X, c.centre.x, 0.5);
  EXPECT_NEAR(search->Data[0].Y, c.centre.y, 0.5);
  // A rectangle looks the same after half a turn, so the angle is expected folded into (-90, 90]:
  // 89.5 stays, 120 becomes -60 and 170 becomes -10.
  EXPECT_NEAR(search->Data[0].Angle, foldedTurn(c.turn), 0.3);
  EXPECT_EQ(search->Data[0].R, 0.0);
  EXPECT_EQ(search->Data[0].Quality, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Turns, RectanglePlaced,
                         ::testing::Values(PlacedCase{"Upright", {640, 512}, 0, 1},
                                           PlacedCase{"Ccw30", {500, 400}, 30, 1},
                                           PlacedCase{"Cw45", {700, 520}, -45, 1},
                                           PlacedCase{"Ccw75", {650, 500}, 75, 1},
                                           PlacedCase{"Ccw89", {600, 500}, 89.5, 1},
                                           PlacedCase{"Ccw120", {640, 520}, 120, 1},
                                           PlacedCase{"Ccw170", {620, 480}, 170, 1},
                                           PlacedCase{"HalfMm30", {640, 512}, 30, 0.5},
                                           PlacedCase{"HalfMmCw60", {600, 500}, -60, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContourTest, LargestPerimeterFirstAndOffsets) {
  // Drawn while one pixel is one millimetre and searched only after the scale is back to 1 further
  // down. The smaller shape is drawn first and lies to the left, so neither drawing order nor a
  // left-to-right order explains the results.
  cv::Mat scene = sceneWith(rectangleShape(), {300, 500}, 10);
  fillPolygon(scene, placedPolygon(rectangleShape(), {880, 500}, -20, 1, 1.3), 200);
  contourSetting.ContourOffsetX_mm = 10;
  contourSetting.ContourOffsetY_mm = -20;
  calibration.Correlation_mm_px = 0.5;  // the offsets become 20 and -40 pixels
  cv::Mat halfScale = darkNoise({1280, 1024}, 7);
  // The 2 is pixels per millimetre, 1 / 0.5. The 10 mm and -20 mm offsets move the result from
  // (400, 500) to (420, 460).
  fillPolygon(halfScale, placedPolygon(rectangleShape(), {400, 500}, 10, 2), 200);
  auto offset = classSearch();
  offset->Search(halfScale);
  ASSERT_EQ(offset->sizeOfArray, 1u);
  EXPECT_NEAR(offset->Data[0].X, 420, 0.5);
  EXPECT_NEAR(offset->Data[0].Y, 460, 0.5);

  calibration.Correlation_mm_px = 1;
  contourSetting.ContourOffsetX_mm = contourSetting.ContourOffsetY_mm = 0;
  auto search = classSearch();
  search->Search(scene);
  ASSERT_EQ(search->sizeOfArray, 2u);
  EXPECT_NEAR(search->Data[0].X, 880, 0.5);
  EXPECT_NEAR(search->Data[0].Angle, -20, 0.3);
  EXPECT_NEAR(search->Data[1].X, 300, 0.5);
  EXPECT_NEAR(search->Data[1].Angle, 10, 0.3);
}

// 0 and 100: centre of mass; 1 and 101: centre of the minimum-area rectangle.
TEST_F(ContourTest, PositionMethodsOnAnL) {
  setTemplate(lShape());
  // The edge contour rounds the L's inner corner: its distance is about 0.02.
  contourSetting.ContourMatchError = 0.05;
  const std::vector<cv::Point2f> placed = placedPolygon(lShape(), {600, 500}, 25);
  const cv::Moments m = cv::moments(placed);
  const cv::Point2f mass(static_cast<float>(m.m10 / m.m00), static_cast<float>(m.m01 / m.m00));
  const cv::Point2f box = cv::minAreaRect(placed).center;
  // Guards the test itself: if the two centres lay closer together than the tolerance of 0.5, the
  // methods could not be told apart.
  ASSERT_GT(cv::norm(mass - box), 10);
  cv::Mat scene = sceneWith(lShape(), {600, 500}, 25);
  for (int algorithm : {0, 1, 100, 101}) {
    SCOPED_TRACE(algorithm);
    contourSetting.ContourAlgorithm = algorithm;
    auto search = classSearch();
    EXPECT_EQ(search->GetAlgorithmID(), algorithm);
    search->Search(scene);
    ASSERT_EQ(search->sizeOfArray, 1u);
    const cv::Point2f want = algorithm % 10 == 0 ? mass : box;
    EXPECT_NEAR(search->Data[0].X, want.x, 0.5);
    EXPECT_NEAR(search->Data[0].Y, want.y, 0.5);
  }
}

TEST_F(ContourTest, NothingFromDistractorsBlankOrNoise) {
  cv::Mat distractors = darkNoise({1280, 1024}, 9);
  for (int kind = 0; kind < 5; ++kind)
    drawDistractor(distractors, kind, {200.f + 220.f * kind, kind == 4 ? 600.f : 300.f}, 15);
  cv::Mat noise(1024, 1280, CV_8UC1);
  cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
  // Different ways to find nothing: contours of the wrong shape, no edges at all in the two flat
  // images, and very many edges in the noise. A new object per image keeps one result from
  // standing in for the next.
  for (const cv::Mat& image : {distractors, cv::Mat(1024, 1280, CV_8UC1, cv::Scalar(0)),
                               cv::Mat(1024, 1280, CV_8UC1, cv::Scalar(255)), noise}) {
    auto search = classSearch();
    search->Search(image);
    EXPECT_EQ(search->sizeOfArray, 0u);
  }
}

TEST_F(ContourTest, EmptyTemplateMatchesNothing) {
  setTemplate({});
  auto search = classSearch();
  search->Search(sceneWith(rectangleShape(), {640, 512}, 0));
  EXPECT_EQ(search->sizeOfArray, 0u);
  // Contours were found, so the empty result comes from the comparison with the empty template and
  // not from missing edges.
  EXPECT_FALSE(search->AllContours.empty());
}

// The template rectangle as an integer contour: its perimeter is exactly 860 pixels.
ContourPoints templateRectangle(int h = 250) { return {{0, 0}, {0, h}, {180, h}, {180, 0}}; }

TEST_F(ContourTest, PerimeterWindowExcludesBothBounds) {
  auto search = classSearch();
  struct Bound {
    double mmPerPx;
    bool passes;
  };
  for (const Bound& b :
       {Bound{0.4, false}, Bound{0.4001, true}, Bound{1.5999, true}, Bound{1.6, false}}) {
    // The contour has the template's own shape, so only the perimeter can refuse it. Its 860
    // pixels become 344 mm at 0.4 and 1376 mm at 1.6, the two limits that are themselves refused.
    // The scale is changed after the object was built and still takes effect.
    calibration.Correlation_mm_px = b.mmPerPx;
    EXPECT_EQ(search->compareContoursWithTemplate(templateRectangle(), 0.01), b.passes)
        << b.mmPerPx;
  }
}

TEST_F(ContourTest, MatchErrorOfZeroOrBelowMeans0001) {
  // A rectangle a little taller than the template: its distance lies between 0.001 and 0.01.
  int h = 250;
  double d = 0;
  // Grows the rectangle until its distance passes 0.001. The ++h runs once more after the hit, so
  // the height that gave d is h - 1.
  for (; h < 300 && d <= 0.001; ++h)
    d = cv::matchShapes(templateRectangle(h), rectangleShape(), cv::CONTOURS_MATCH_I3, 0);
  ASSERT_GT(d, 0.001);
  ASSERT_LT(d, 0.01);
  const ContourPoints taller = templateRectangle(h - 1);
  auto search = classSearch();
  EXPECT_TRUE(search->compareContoursWithTemplate(taller, 0.01));
  EXPECT_FALSE(search->compareContoursWithTemplate(taller, 0));
  EXPECT_FALSE(search->compareContoursWithTemplate(taller, -1));
  EXPECT_TRUE(search->compareContoursWithTemplate(templateRectangle(), 0));
  EXPECT_FALSE(search->compareContoursWithTemplate({}, 0.01));
}

// The rectangle with a dark dot near one end, as object and as the search template image.
class ExtraAngle : public ContourTest {
 protected:
  void SetUp() override {
    ContourTest::SetUp();
    // With a 40 pixel margin: its turned window is larger than the object.
    cv::Mat templ(330, 260, CV_8UC1, cv::Scalar(25));
    // The image is the 180 x 250 rectangle plus 40 on each side, centre (130, 165). The dot at
    // (130, 90) is therefore 75 above the centre, the same distance dotted() uses.
    templ(cv::Rect(40, 40, 180, 250)).setTo(200);
    cv::circle(templ, {130, 90}, 25, cv::Scalar(20), -1, cv::LINE_AA);
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = templ;
  }
  static cv::Mat dotted(cv::Point2f centre, double turn) {
    cv::Mat scene = sceneWith(rectangleShape(), centre, turn);
    // The dot's centre: 75 units above the rectangle's centre before the turn.
    const double r = turn * CV_PI / 180;
    // Follows the counter-clockwise turn with rows counting downward. Without a turn the dot is at
    // (x, y - 75); at 150 degrees from (640, 512) it is near (602.5, 577), below the centre.
    cv::Point2f at(static_cast<float>(centre.x - 75 * std::sin(r)),
                   static_cast<float>(centre.y - 75 * std::cos(r)));
    cv::circle(scene, at, 25, cv::Scalar(20), -1, cv::LINE_AA);
    return scene;
  }
  static double angleFound(const cv::Mat& scene) {
    auto search = classSearch();
    search->Search(scene);
    EXPECT_EQ(search->sizeOfArray, 1u);
    // ASSERT cannot be used in a function that returns a value, so after a failed count 1e9 is
    // returned: it fails the caller's angle check without reading a missing Data[0].
    return search->sizeOfArray ? search->Data[0].Angle : 1e9;
  }
};

// The rectangle alone fits equally well after half a turn, so 150 is first reported as -30; only
// the dot tells the two apart. In the last case the template turned by 30 degrees is about 390
// wide, 195 either side of a centre at column 160, while the object itself reaches only about 140
// and is still found.
TEST_F(ExtraAngle, TurnsOnlyWhereTheTemplateFitsBetterTurned) {
  const cv::Mat turned = dotted({640, 512}, 150);
  const cv::Mat upright = dotted({640, 512}, 30);
  EXPECT_NEAR(angleFound(turned), -30, 0.3);
  contourSetting.ExtraAngle180 = true;
  EXPECT_NEAR(angleFound(turned), 150, 0.3);
  EXPECT_NEAR(angleFound(upright), 30, 0.3);
  // Near the border the turned template's window leaves the image: the angle stays.
  EXPECT_NEAR(angleFound(dotted({160, 512}, 150)), -30, 0.3);
}

TEST_F(ContourTest, DrawsResultsAndConvertsGreyFrames) {
  auto search = classSearch();
  search->Search(sceneWith(rectangleShape(), {640, 512}, 0));
  ASSERT_EQ(search->sizeOfArray, 1u);
  const cv::Point centre(static_cast<int>(search->Data[0].X), static_cast<int>(search->Data[0].Y));

  // While a search swaps its results the stream draws what it copied before: nothing yet.
  cv::Mat held(1024, 1280, CV_8UC1, cv::Scalar(0));
  {
    // Two promises fix the order: Draw starts only once the other thread has the lock, and the
    // lock is released only after Draw has returned. If Draw waited for the lock, the test would
    // hang here. A second thread holds it so that Draw meets a lock its own thread does not own.
    std::promise<void> locked, release;
    std::thread holder([&] {
      velk::platform::ScopedLock lock(search->resultsLock);
      locked.set_value();
      release.get_future().wait();
    });
    locked.get_future().wait();
    EXPECT_EQ(search->Draw(held), 0);
    release.set_value();
    holder.join();
  }
  ASSERT_EQ(held.type(), CV_8UC3);
  EXPECT_EQ(cv::countNonZero(held.reshape(1)), 0);

  cv::Mat frame(1024, 1280, CV_8UC1, cv::Scalar(0));
  EXPECT_EQ(search->Draw(frame), 0);
  ASSERT_EQ(frame.type(), CV_8UC3);
  EXPECT_EQ(frame.at<cv::Vec3b>(centre), cv::Vec3b(0, 0, 150));
  EXPECT_EQ(frame.at<cv::Vec3b>(centre + cv::Point(50, 50)), cv::Vec3b(0, 50, 0));  // tint
  // The direction mark points up for an upright object: phi = -90 degrees.
  EXPECT_EQ(frame.at<cv::Vec3b>(centre + cv::Point(0, -8)), cv::Vec3b(0, 0, 150));
  // The sides of the minimum-area rectangle, in green.
  int green = 0;
  for (int x = 0; x < frame.cols; ++x)
    if (frame.at<cv::Vec3b>(centre.y, x) == cv::Vec3b(0, 255, 0)) ++green;
  EXPECT_EQ(green, 2);
  // Held again: the copies of the last call are drawn again.
  cv::Mat again(1024, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
  {
    velk::platform::ScopedLock lock(search->resultsLock);
    std::async(std::launch::async, [&] { search->Draw(again); }).wait();
  }
  EXPECT_EQ(again.at<cv::Vec3b>(centre), cv::Vec3b(0, 0, 150));
}

TEST_F(ContourTest, BackgroundViewShowsAllContoursInYellow) {
  auto search = classSearch();
  cv::Mat scene = sceneWith(rectangleShape(), {640, 512}, 0);
  drawDistractor(scene, 0, {200, 200}, 0);
  search->Search(scene);
  search->showBackground = true;
  cv::Mat frame = scene.clone();
  cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
  search->Draw(frame);
  // The disc's outline crosses its row through the centre at columns 130 and 270.
  int yellow = 0;
  for (int x = 120; x < 280; ++x)
    if (frame.at<cv::Vec3b>(200, x) == cv::Vec3b(0, 255, 255)) ++yellow;
  EXPECT_GE(yellow, 2);
  search->showBackground = false;
  // Refilled from the scene, since the drawing above wrote into frame. The disc keeps its grey of
  // 200 because it is no result and gets no tint.
  cv::cvtColor(scene, frame, cv::COLOR_GRAY2BGR);
  search->Draw(frame);
  EXPECT_EQ(frame.at<cv::Vec3b>(200, 200), cv::Vec3b(200, 200, 200));
  for (int x = 120; x < 280; ++x) EXPECT_NE(frame.at<cv::Vec3b>(200, x), cv::Vec3b(0, 255, 255));
}

TEST_F(ContourTest, HandOverThroughTheHostCalls) {
  useSearchAll = true;
  SearchAlgType = searchAlg::Contour;
  cv::Mat scene = sceneWith(rectangleShape(), {500, 400}, 30);
  fillPolygon(scene, placedPolygon(rectangleShape(), {1000, 600}, -10, 1, 1.2), 200);
  ASSERT_EQ(TakeMatAndSearch(scene.data, scene.cols, scene.rows), ReturnCode::Ok);
  ASSERT_EQ(FoundObjectsValue(), 2);
  _MYSEARCHDATA out[3] = {};
  // Two objects are found but the buffer has three entries; this mark shows a write beyond the
  // count.
  out[2].X = -7;
  ASSERT_EQ(SearchArrayOfStructsC(out), ReturnCode::Ok);
  EXPECT_NEAR(out[0].X, 1000, 0.5);
  EXPECT_NEAR(out[0].Angle, -10, 0.3);
  EXPECT_NEAR(out[1].X, 500, 0.5);
  EXPECT_NEAR(out[1].Y, 400, 0.5);
  EXPECT_NEAR(out[1].Angle, 30, 0.3);
  EXPECT_EQ(out[2].X, -7);

  // A blank image: no records, and the host's buffer is not touched.
  cv::Mat blank(1024, 1280, CV_8UC1, cv::Scalar(0));
  ASSERT_EQ(TakeMatAndSearch(blank.data, blank.cols, blank.rows), ReturnCode::Ok);
  EXPECT_EQ(FoundObjectsValue(), 0);
  // A kernel shape OpenCV refuses fails that search only.
  contourSetting.ContourKernelType = 7;
  EXPECT_EQ(TakeMatAndSearch(scene.data, scene.cols, scene.rows), ReturnCode::Error);
  contourSetting.ContourKernelType = 0;
  ASSERT_EQ(TakeMatAndSearch(scene.data, scene.cols, scene.rows), ReturnCode::Ok);
  EXPECT_EQ(FoundObjectsValue(), 2);
}

TEST_F(ContourTest, OldStyleRecordsAndPrintedResults) {
  auto search = classSearch();
  search->Search(sceneWith(rectangleShape(), {640, 512}, 20));
  search->makeOldStyle();
  const _MYSEARCHDATA* records = search->oldStyleData;
  EXPECT_NEAR(records[0].X, 640, 0.5);
  EXPECT_NEAR(records[0].Angle, 20, 0.3);
  search->Search(cv::Mat(100, 100, CV_8UC1, cv::Scalar(0)));
  search->makeOldStyle();
  EXPECT_EQ(search->oldStyleData, records);  // kept as it was
  testing::internal::CaptureStdout();
  search->printInfo();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Found objects: 0 \n\n\n");
}

// One worker at a time: while it runs (held at its publication) further frames only draw.
TEST_F(ContourTest, OneStreamWorkerAtATime) {
  auto search = classSearch();
  cv::Mat first = sceneWith(rectangleShape(), {500, 400}, 30);
  cv::Mat second = sceneWith(rectangleShape(), {800, 600}, -30);
  cv::Mat frame;
  {
    // The worker needs this lock to publish, so it is still running, and isSearching still true,
    // when the second frame arrives, however fast the search is. The lock must be gone before the
    // wait for idle workers, or that wait would time out.
    velk::platform::ScopedLock lock(search->resultsLock);
    cv::cvtColor(first, frame, cv::COLOR_GRAY2BGR);
    search->ShowSearch(frame);
    EXPECT_TRUE(search->isSearching);
    cv::cvtColor(second, frame, cv::COLOR_GRAY2BGR);
    search->ShowSearch(frame);
    EXPECT_TRUE(search->isSearching);
  }
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(20)));
  EXPECT_FALSE(search->isSearching);
  ASSERT_EQ(search->sizeOfArray, 1u);
  EXPECT_NEAR(search->Data[0].X, 500, 0.5);
}

TEST_F(ContourTest, ThrowingWorkerKeepsResults) {
  auto search = classSearch();
  search->Search(sceneWith(rectangleShape(), {500, 400}, 30));
  ASSERT_EQ(search->sizeOfArray, 1u);
  contourSetting.ContourKernelType = 7;
  search->UpdateConfig();
  cv::Mat frame = sceneWith(rectangleShape(), {800, 600}, 0);
  testing::internal::CaptureStdout();
  search->ShowSearch(frame);
  // The wait comes before the capture ends, so output of the worker is caught too. A throw must
  // still clear isSearching, or no later frame would start a worker.
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(20)));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(search->isSearching);
  ASSERT_EQ(search->sizeOfArray, 1u);
  EXPECT_NEAR(search->Data[0].X, 500, 0.5);
  // The next frame starts a new worker.
  contourSetting.ContourKernelType = 0;
  search->UpdateConfig();
  search->ShowSearch(frame);
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(20)));
  ASSERT_EQ(search->sizeOfArray, 1u);
  EXPECT_NEAR(search->Data[0].X, 800, 0.5);
}

}  // namespace
