// The circle finders: the four algorithms on discs and rings, the zoom passes and radius
// window, the image steps, the three-frame search, drawing and the stream worker.
#include <thread>

#include "circle_fixture.h"

namespace velk::test {
namespace {

// Discs and rings of known place and size are drawn into synthetic scenes, and the finders' centre
// and radius are compared with them. SceneCase describes one such scene for the parameterised
// test; the other tests build their own. searchOnce creates a search object that copies
// CoinSettings at that moment, so options are set before it. Helpers such as the zoom, the radius
// window and the line corrector are checked by tables without a search. The last tests add
// threads: drawing while the results are locked, and the background worker that ShowSearch starts.
struct SceneCase {
  cv::Size size;
  cv::Point2f centre;
  float radius;
  bool ring;
};

// Each algorithm meets each scene: 4 x 4 = 16 tests.
class CircleFinding : public CircleTest,
                      public ::testing::WithParamInterface<std::tuple<int, SceneCase>> {};

TEST_P(CircleFinding, FindsCentreAndRadius) {
  const auto [algorithm, c] = GetParam();
  // The ring's hole has radius 260 * 0.6 = 156, so a finder that settles on the inner edge fails
  // the check on R.
  cv::Mat scene = midGreyNoise(c.size, 7);
  if (c.ring)
    drawRing(scene, c.centre, c.radius, c.radius * 0.6, 220);
  else
    drawDisc(scene, c.centre, c.radius, 220);
  CoinSettings.CoinAlgorithm = algorithm;
  const _COINSEARCHDATA r = searchOnce(scene);
  EXPECT_NEAR(r.X, c.centre.x, 1.5);
  EXPECT_NEAR(r.Y, c.centre.y, 1.5);
  EXPECT_NEAR(r.R, c.radius, 2);
  // Without a template no angle is measured, and the record keeps its defaults of 0 and 100.
  EXPECT_EQ(r.Angle, 0);
  EXPECT_EQ(r.Quality, 100);
}

// The first three scenes are searched at full size; 5000 x 4000 starts at zoom 7, so the reduced
// passes and the scaling back are covered too.
INSTANTIATE_TEST_SUITE_P(
    Scenes, CircleFinding,
    ::testing::Combine(::testing::Values(0, 1, 2, 3),
                       ::testing::Values(SceneCase{{640, 480}, {300.4f, 230.7f}, 120, false},
                                         SceneCase{{1280, 1024}, {600.4f, 500.3f}, 200, false},
                                         SceneCase{{1280, 1024}, {700.5f, 480.25f}, 260, true},
                                         SceneCase{{5000, 4000}, {2400.6f, 1900.3f}, 900, false})));

TEST_F(CircleTest, NothingOnBlankNoiseOrSquare) {
  const cv::Mat blank(1024, 1280, CV_8UC1, cv::Scalar(128));
  const cv::Mat noise = midGreyNoise({1280, 1024}, 3);
  cv::Mat square = midGreyNoise({1280, 1024}, 4);
  cv::rectangle(square, cv::Rect(400, 300, 400, 400), cv::Scalar(220), cv::FILLED);
  for (int algorithm : {0, 1, 2, 3}) {
    SCOPED_TRACE(algorithm);
    CoinSettings.CoinAlgorithm = algorithm;
    EXPECT_EQ(searchOnce(blank).R, 0);
    EXPECT_EQ(searchOnce(noise).R, 0);
    // The enclosing-circle finders enclose whatever outline is largest; a square is theirs.
    if (algorithm == 0 || algorithm == 2) {
      EXPECT_EQ(searchOnce(square).R, 0);
    }
  }
}

TEST_F(CircleTest, BadImagesFindNothing) {
  // 59 rows allow a radius of at most 29 while the smallest accepted is 30, so the window is
  // empty. The disc of radius 25 fits into the image and must still not be reported.
  cv::Mat low = midGreyNoise({640, 59}, 5);
  drawDisc(low, {320, 29}, 25, 220);
  for (int algorithm : {0, 1, 2, 3}) {
    CoinSettings.CoinAlgorithm = algorithm;
    EXPECT_EQ(searchOnce(cv::Mat()).R, 0);
    EXPECT_EQ(searchOnce(low).R, 0) << algorithm;
  }
}

// The values fit the pixel count divided by 2,600,000, rounded down and at least 1: 5000 x 4000 is
// 20,000,000 pixels, 7.69, so 7. The 100000 x 100000 case has more pixels than 32 bits can count,
// so the product needs a wider type.
TEST_F(CircleTest, ZoomTable) {
  struct Case {
    int columns, rows, zoom;
  } cases[] = {{640, 480, 1},          {1280, 1024, 1}, {2599, 2000, 1},
               {2600, 2000, 2},        {3900, 2000, 3}, {5000, 4000, 7},
               {100000, 100000, 3846}, {1300000, 1, 1}, {1300001, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(circleStartZoom(c.columns, c.rows), c.zoom) << c.columns;
}

// The window is the expected radius plus and minus 30, kept between 30 and half the rows; -1 means
// no expectation. For 40 the lower end 10 becomes 30, and for 500 the upper end 530 becomes 512.
// With 59 rows the minimum exceeds the maximum and nothing can match.
TEST_F(CircleTest, RadiusWindowTable) {
  struct Case {
    double expected;
    int rows, minimum, maximum;
  } cases[] = {{-1, 1024, 30, 512},   {100, 1024, 70, 130}, {40, 1024, 30, 70},
               {500, 1024, 470, 512}, {-1, 59, 30, 29},     {60, 480, 30, 90}};
  for (const Case& c : cases) {
    const RadiusWindow w = circleRadiusWindow(c.expected, c.rows);
    EXPECT_EQ(w.minimum, c.minimum) << c.expected;
    EXPECT_EQ(w.maximum, c.maximum) << c.expected;
  }
}

TEST_F(CircleTest, ExpectedRadiusNarrowsTheWindow) {
  cv::Mat scene = midGreyNoise({1280, 1024}, 8);
  drawDisc(scene, {400, 400}, 250, 220);
  drawDisc(scene, {1000.4f, 600.3f}, 100, 220);
  // The window becomes 70 to 130, which shuts out the larger disc of radius 250.
  CoinSettings.CoinExpectedRadius = 100;
  const _COINSEARCHDATA r = searchOnce(scene);
  EXPECT_NEAR(r.X, 1000, 1.5);
  EXPECT_NEAR(r.R, 100, 2);
}

TEST_F(CircleTest, ZoomPassesInDebugFileNames) {
  cv::Mat scene = midGreyNoise({5000, 4000}, 9);
  drawDisc(scene, {3000, 1500}, 700, 220);
  ASSERT_GT(searchOnce(scene).R, 0);
  // Each pass divides the zoom by 4: 7, then 1.75. The next would be 0.4375, so the last pass runs
  // at full size, 1.
  for (const char* zoom : {"7.000000", "1.750000", "1.000000"}) {
    EXPECT_TRUE(exists(std::string("Prepared_Image_zoom_") + zoom + ".jpg")) << zoom;
    EXPECT_TRUE(exists(std::string("Found_Image_zoom_") + zoom + ".jpg")) << zoom;
  }
  EXPECT_EQ(cv::imread("Prepared_Image_zoom_7.000000.jpg").cols, 5000 / 7);
  EXPECT_TRUE(exists("CircleSearch.jpg"));
}

TEST_F(CircleTest, UnknownAlgorithmFindsNothingAndStillWritesItsImage) {
  cv::Mat scene = midGreyNoise({640, 480}, 10);
  drawDisc(scene, {320.4f, 240.3f}, 100, 220);
  // The finders are numbered 0 to 3, so 4 selects none of them.
  CoinSettings.CoinAlgorithm = 4;
  auto search = circleSearch();
  EXPECT_EQ(searchOnce(*search, scene).R, 0);
  EXPECT_EQ(search->sizeOfArray, 0u);
  EXPECT_EQ(cv::imread("CircleSearch.jpg").size(), scene.size());
  // The spelling is part of the printed text and must match letter for letter.
  EXPECT_NE(printed.find("Found objects: 0 - algorithm Uncknown\n"), std::string::npos) << printed;
}

TEST_F(CircleTest, CannyZeroStillFindsTheCoin) {
  // Without the edge step every grey step votes: on noise the Hough search takes minutes.
  cv::Mat scene(1024, 1280, CV_8UC1, cv::Scalar(128));
  drawDisc(scene, {600.4f, 500.3f}, 200, 220);
  CoinSettings.CoinCannyTreashhold = 0;
  const _COINSEARCHDATA r = searchOnce(scene);
  EXPECT_NEAR(r.X, 600, 1.5);
  EXPECT_NEAR(r.Y, 500, 1.5);
  EXPECT_NEAR(r.R, 200, 2);
}

TEST_F(CircleTest, LineCorrectorTable) {
  cv::Mat edges = cv::Mat::zeros(100, 120, CV_8UC1);
  edges.at<uchar>(40, 10) = 255;
  edges.at<uchar>(40, 90) = 255;
  edges.at<uchar>(5, 60) = 255;
  edges.at<uchar>(85, 60) = 255;
  edges.at<uchar>(70, 0) = 255;  // column 0 only: x stays
  edges.at<uchar>(70, 119) = 255;
  // Row 40 has edges at columns 10 and 90, so x becomes 50; column 60 has them at rows 5 and 85,
  // so y becomes 45. Both scans use the point as passed in: column 50 and row 45 are empty, so
  // starting from an already corrected value would leave the other one unmoved.
  struct Case {
    float x, y, wantX, wantY;
  } cases[] = {
      {60, 40, 50, 45},        // both scans hit
      {30, 20, 30, 20},        // empty row and column: nothing moves
      {60, 70, 60, 45},        // the row's first hit is column 0
      {60.9f, 40.9f, 50, 45},  // truncated to row 40, column 60
      {500, -3, 500, -3},      // outside the image
  };
  for (const Case& c : cases) {
    float x = c.x, y = c.y;
    LineCorrector(edges, x, y);
    EXPECT_FLOAT_EQ(x, c.wantX) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(y, c.wantY) << c.x << "," << c.y;
  }
}

TEST_F(CircleTest, FailingPreparationStepPrintsItsNumber) {
  cv::Mat twoChannels(64, 64, CV_8UC2, cv::Scalar(10, 20));
  testing::internal::CaptureStdout();
  // The failure is printed with the number of the step and not thrown; an exception leaving this
  // call would fail the test.
  PreparingImage(twoChannels);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error PreparingImage 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error PreparingImage 1"), std::string::npos) << out;
}

TEST_F(CircleTest, PreparationLevels) {
  cv::Mat image(10, 10, CV_8UC1, cv::Scalar(100));
  image(cv::Rect(0, 0, 5, 10)).setTo(200);
  CoinSettings.CoinTozeroTreashhold = 150;
  PreparingImage(image);
  EXPECT_EQ(image.at<uchar>(5, 8), 0);
  EXPECT_EQ(image.at<uchar>(5, 1), 200);
  image.setTo(100);
  // Back to 0, or the 150 from the first half would zero the pixels of 100 and hide the effect of
  // the cut.
  CoinSettings.CoinTozeroTreashhold = 0;
  CoinSettings.CoinTruncTreashhold = 90;
  CoinSettings.CoinInvertImage = true;
  PreparingImage(image);
  // The expected 0 rules out a plain inversion, which would turn the cut value 90 into 255 - 90 =
  // 165.
  EXPECT_EQ(image.at<uchar>(5, 5), 0);
}

TEST_F(CircleTest, ThreeFrameSearchAveragesTheFinds) {
  // clone copies the pixels, and all three copies exist before any disc is drawn, so blank stays
  // without one.
  cv::Mat a = midGreyNoise({1280, 1024}, 12), b = a.clone(), blank = a.clone();
  drawDisc(a, {600.3f, 500.4f}, 200, 220);
  drawDisc(b, {610.6f, 510.2f}, 204, 220);
  std::vector<cv::Mat> frames = {a, blank, b};
  size_t next = 0;
  // The source refers to this test's local variables, so it must not be called once the body has
  // ended; TearDown replaces it.
  setCircleFrameSource([&] { return frames[next++ % frames.size()]; });
  auto search = circleSearch();
  testing::internal::CaptureStdout();
  search->Search();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(next, 3u);
  ASSERT_EQ(search->sizeOfArray, 1u);
  // Only frames with a find count: (600.3 + 610.6) / 2 = 605.45. Counting the blank frame as zero
  // would give about 404.
  EXPECT_NEAR(search->Data[0].X, 605, 1.5);
  EXPECT_NEAR(search->Data[0].Y, 505, 1.5);
  EXPECT_NEAR(search->Data[0].R, 202, 2);
  EXPECT_EQ(search->Data[0].Quality, 100);
  EXPECT_NE(out.find("\nProcessing time: "), std::string::npos);
  EXPECT_EQ(out.find("Found objects"), std::string::npos);

  frames = {blank};
  search->Search();
  // A search without finds clears the record left by the one before.
  EXPECT_EQ(search->sizeOfArray, 0u);
}

TEST_F(CircleTest, MakeOldStyleWithoutAngleDetection) {
  cv::Mat scene = midGreyNoise({640, 480}, 13);
  drawDisc(scene, {320.4f, 240.3f}, 100, 220);
  auto search = circleSearch();
  search->makeOldStyle();  // nothing found yet: nothing changes
  ASSERT_GT(searchOnce(*search, scene).R, 0);
  search->makeOldStyle();
  EXPECT_NEAR(search->oldStyleData[0].X, 320, 1.5);
  EXPECT_NEAR(search->oldStyleData[0].Y, 240, 1.5);
  EXPECT_EQ(search->oldStyleData[0].Angle, 0);
  EXPECT_EQ(search->oldStyleData[0].Quality, 100);
  EXPECT_NE(printed.find("Found objects: 1 - algorithm Hough\nObj0 X = "), std::string::npos)
      << printed;
}

TEST_F(CircleTest, SettingsCopiesAndUpdateConfig) {
  CoinSettings.CoinAlgorithm = 3;
  auto search = circleSearch();
  CoinSettings.CoinAlgorithm = 1;
  // The object still has the 3 it copied when it was made; the global change reaches it only
  // through UpdateConfig, which fetches the template as well.
  EXPECT_EQ(search->GetAlgorithmID(), 3);
  {
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = cv::Mat(8, 8, CV_8UC1, cv::Scalar(7));
  }
  search->UpdateConfig();
  EXPECT_EQ(search->GetAlgorithmID(), 1);
  EXPECT_EQ(search->Template.at<uchar>(0, 0), 7);
  search->useGPU(true);
  EXPECT_TRUE(search->settings.CoinUseGPU);
  // useGPU changes the object's own copy, not the process-wide settings.
  EXPECT_FALSE(CoinSettings.CoinUseGPU);
}

TEST_F(CircleTest, DrawCopiesOnlyWhenTheLockIsFree) {
  cv::Mat scene = midGreyNoise({640, 480}, 14);
  drawDisc(scene, {320.4f, 240.3f}, 100, 220);
  auto search = circleSearch();
  ASSERT_GT(searchOnce(*search, scene).R, 0);
  const _COINSEARCHDATA r = search->Data[0];

  // Held by another thread: the drawing copy (still empty) is drawn and Draw does not wait.
  std::atomic<bool> held{false}, release{false};
  // The lock must belong to another thread, and the loop below waits for held so that Draw surely
  // meets a taken lock.
  std::thread holder([&] {
    velk::platform::ScopedLock lock(search->resultsLock);
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  cv::Mat frame = cv::Mat::zeros(480, 640, CV_8UC3);
  EXPECT_EQ(search->Draw(frame), 0);
  // countNonZero accepts one channel only, so the colour image is viewed as a single-channel one.
  EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 0);
  // Has to come before join, since the holder spins until it sees this flag.
  release = true;
  holder.join();

  EXPECT_EQ(search->Draw(frame), 0);
  // The rightmost point of the circle, in whole pixels. It must be red in BGR order, while the
  // centre stays black because only the outline is drawn.
  const cv::Point onCircle(static_cast<int>(r.X) + static_cast<int>(r.R), static_cast<int>(r.Y));
  EXPECT_EQ(frame.at<cv::Vec3b>(onCircle), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(frame.at<cv::Vec3b>(static_cast<int>(r.Y), static_cast<int>(r.X)), cv::Vec3b(0, 0, 0));
}

TEST_F(CircleTest, OneStreamWorkerAtATime) {
  cv::Mat scene = midGreyNoise({2600, 2000}, 15);
  drawDisc(scene, {1200.4f, 1000.3f}, 500, 220);
  cv::Mat frame;
  cv::cvtColor(scene, frame, cv::COLOR_GRAY2BGR);
  auto search = circleSearch();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) {
    cv::Mat shown = frame.clone();
    EXPECT_EQ(search->ShowSearch(shown), 0);
  }
  // The worker runs on its own thread, so its output and results may be read only once it is idle.
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(60)));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(search->isSearching);
  size_t runs = 0;
  for (size_t at = out.find("Found objects"); at != std::string::npos;
       at = out.find("Found objects", at + 1))
    ++runs;
  // Of five frames only the first starts a search; the others arrive while it is running and must
  // not start one. This relies on the search outlasting the loop.
  EXPECT_EQ(runs, 1u) << out;
  ASSERT_EQ(search->sizeOfArray, 1u);
  EXPECT_NEAR(search->Data[0].X, 1200, 1.5);

  // The next frame after it starts the next worker; a worker that throws (no Canny on 16 bits)
  // clears the flag and leaves the results.
  testing::internal::CaptureStdout();
  cv::Mat wide(2000, 2600, CV_16UC1, cv::Scalar(1000));
  search->ShowSearch(wide);
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(60)));
  testing::internal::GetCapturedStdout();
  // Were the flag left set after an exception, no later frame could start a worker.
  EXPECT_FALSE(search->isSearching);
  ASSERT_EQ(search->sizeOfArray, 1u);
  EXPECT_NEAR(search->Data[0].X, 1200, 1.5);
}

}  // namespace
}  // namespace velk::test
