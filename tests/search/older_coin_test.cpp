// The older coin finders and their wrappers: discs at two sizes, nothing on blank and noise,
// the Hough level, the dispatch, the find rule, the printed lines and the debug images.
#include "search/circle/older_coin.h"

#include <opencv2/imgcodecs.hpp>

#include "circle_fixture.h"

namespace velk::test {
namespace {

struct DiscCase {
  cv::Size size;
  cv::Point2f centre;
  float radius;
};

cv::Mat discScene(const DiscCase& c, uint64_t seed = 7) {
  cv::Mat scene = midGreyNoise(c.size, seed);
  drawDisc(scene, c.centre, c.radius, 220);
  return scene;
}

const DiscCase kSmall{{1280, 1024}, {600.4f, 500.3f}, 200};
const DiscCase kLarge{{5000, 4000}, {2400.6f, 1900.3f}, 400};

// The wrapper of each algorithm code with its found and not-found lines.
struct Wrapper {
  int algorithm;
  bool (*search)(cv::Mat&, double&, double&, double&, const SearchCoinSettings&);
  const char* found;
  const char* radiusLabel;
  const char* notFound;
};
const Wrapper kWrappers[] = {
    {0, CoinSearch, "Hough :: Found coin info: X = ", "   R = ", "Hough :: Coin not found!\n"},
    {1, CoinSearchC, "Counter :: Found coin info: X = ", " R = ", "Counter ::  Coin not found!\n"},
    {2, CoinSearchLine,
     "HoughLine :: Found coin info: X = ", "   R = ", "HoughLine :: Coin not found!\n"},
    {3, CoinSearchCLine,
     "CounterLine :: Found coin info: X = ", " R = ", "CounterLine ::  Coin not found!\n"},
};

class OlderCoinTest : public CircleTest {
 protected:
  // A wrapper's result, its outputs and what it printed.
  bool run(const Wrapper& w, cv::Mat image, double& x, double& y, double& r) {
    testing::internal::CaptureStdout();
    const bool found = w.search(image, x, y, r, CoinSettings);
    printed = testing::internal::GetCapturedStdout();
    return found;
  }
};

class OlderFinding : public OlderCoinTest,
                     public ::testing::WithParamInterface<std::tuple<int, DiscCase>> {};

TEST_P(OlderFinding, FindsCentreAndRadius) {
  const auto [algorithm, c] = GetParam();
  const Wrapper& w = kWrappers[algorithm];
  double x = -1, y = -1, r = -1;
  ASSERT_TRUE(run(w, discScene(c), x, y, r)) << printed;
  EXPECT_NEAR(x, c.centre.x, 1.5);
  EXPECT_NEAR(y, c.centre.y, 1.5);
  EXPECT_NEAR(r, c.radius, 2);
  EXPECT_EQ(printed.rfind(w.found, 0), 0u) << printed;
  EXPECT_NE(printed.find(w.radiusLabel), std::string::npos);
  EXPECT_EQ(printed.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Scenes, OlderFinding,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3),
                                            ::testing::Values(kSmall, kLarge)));

TEST_F(OlderCoinTest, NothingOnBlankAndNoise) {
  const cv::Mat blank(1024, 1280, CV_8UC1, cv::Scalar(128));
  const cv::Mat noise = midGreyNoise({1280, 1024}, 8);
  for (const Wrapper& w : kWrappers)
    for (const cv::Mat& scene : {blank, noise}) {
      SCOPED_TRACE(w.algorithm);
      double x = 5, y = 5, r = 5;
      EXPECT_FALSE(run(w, scene, x, y, r));
      EXPECT_EQ(x, 0);
      EXPECT_EQ(y, 0);
      EXPECT_EQ(r, 0);
      EXPECT_NE(printed.find(w.notFound), std::string::npos) << printed;
      // A pass without a circle says so.
      if (w.algorithm == 0 || w.algorithm == 2) {
        EXPECT_NE(printed.find("Miss\n\n"), std::string::npos);
      }
    }
}

// Without the edge step the image goes to the Hough search, whose own edge level is then 150:
// a disc of 20 grey levels on flat ground gives gradients below it, one of 90 above it.
TEST_F(OlderCoinTest, CannyZeroSearchesWithHoughLevel150) {
  CoinSettings.CoinCannyTreashhold = 0;
  for (const auto& [contrast, found] : {std::pair{20, false}, std::pair{90, true}}) {
    SCOPED_TRACE(contrast);
    cv::Mat scene(1024, 1280, CV_8UC1, cv::Scalar(100));
    drawDisc(scene, kSmall.centre, kSmall.radius, 100 + contrast);
    const FoundCircle c = SearchCircleHough(scene);
    EXPECT_EQ(c[2] >= 1, found);
    // On the grey image, not its drawn contour, the centre is only near.
    if (found) {
      EXPECT_NEAR(c[0], kSmall.centre.x, 3);
    }
  }
}

TEST_F(OlderCoinTest, UnknownAlgorithmSearchesWithHough) {
  CoinSettings.CoinAlgorithm = 7;
  cv::Mat scene = discScene(kSmall);
  double x = 0, y = 0, r = 0;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(olderCoinSearch(scene, x, y, r));
  printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("Hough :: Found coin info: ", 0), 0u) << printed;
  EXPECT_NEAR(x, kSmall.centre.x, 1.5);
  EXPECT_TRUE(exists("Hough.jpg"));
  EXPECT_FALSE(exists("HoughLine.jpg"));
}

TEST_F(OlderCoinTest, RadiusBelowOneIsNoFind) {
  const struct {
    float r;
    const char* line;
  } cases[] = {{0, nullptr}, {0.5f, nullptr}, {0.999f, nullptr}, {1, "1"}, {37.5f, "37.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    const bool found = c.line != nullptr;
    double x = -1, y = -1, r = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(reportCoin(CoinAlgorithmType::MinEnclosing, FoundCircle(12.5f, 7.25f, c.r), x, y, r),
              found);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(x, found ? 12.5 : 0);
    EXPECT_EQ(y, found ? 7.25 : 0);
    EXPECT_EQ(r, found ? c.r : 0);
    EXPECT_EQ(printed, found ? std::string("Counter :: Found coin info: X = 12.5 Y = 7.25 R = ") +
                                   c.line + "\n"
                             : "Counter ::  Coin not found!\n");
  }
}

// The zoom passes of a large image each write their cut, then the last pass its centre.
TEST_F(OlderCoinTest, DebugImagesOfEachFinder) {
  const cv::Mat large = discScene(kLarge);
  SearchCircleHough(large);
  for (const char* zoom : {"7.000000", "1.750000", "1.000000"})
    EXPECT_TRUE(exists(std::string("HCircle") + zoom + ".jpg")) << zoom;
  EXPECT_EQ(cv::imread("HCircle7.000000.jpg").cols, 5000 / 7);
  // The last cut is the square around the coin: 2 (400 + 17) at zoom 1.
  EXPECT_NEAR(cv::imread("HCircle1.000000.jpg").cols, 834, 2);
  EXPECT_EQ(cv::imread("Hough.jpg").size(), large.size());
  EXPECT_EQ(cv::imread("Hough.jpg").channels(), 3);

  const cv::Mat small = discScene(kSmall);
  const struct {
    FoundCircle (*finder)(cv::Mat, const SearchCoinSettings&);
    const char* file;
  } finders[] = {{SearchCircleLine, "HoughLine.jpg"},
                 {SearchCircleCounter, "Canny.jpg"},
                 {SearchCircleCounterLine, "CannyLine.jpg"}};
  for (const auto& f : finders) {
    SCOPED_TRACE(f.file);
    EXPECT_FALSE(exists(f.file));
    f.finder(small, CoinSettings);
    const cv::Mat shown = cv::imread(f.file);
    EXPECT_EQ(shown.size(), small.size());
    // The centre dot is drawn in colour on the grey view.
    const cv::Vec3b at = shown.at<cv::Vec3b>(500, 600);
    EXPECT_FALSE(at[0] == at[1] && at[1] == at[2]) << at;
  }
}

// The finders work on copies: the caller's image stays as it was.
TEST_F(OlderCoinTest, FindersLeaveTheirInputAlone) {
  const cv::Mat scene = discScene(kSmall);
  const cv::Mat before = scene.clone();
  SearchCircleLine(scene);
  SearchCircleCounterLine(scene);
  EXPECT_EQ(cv::norm(scene, before, cv::NORM_INF), 0);
}

}  // namespace
}  // namespace velk::test
