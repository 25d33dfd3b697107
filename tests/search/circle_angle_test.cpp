// The rotation angle of circular objects: the class detection after a circle search, its
// settings, odd templates and the coin at the border, the messages, and the older function.
#include <cmath>
#include <fstream>

#include "circle_fixture.h"

namespace velk::test {
namespace {

// A synthetic coin face is pasted, turned by a known number of degrees, into a noise scene, and
// the tests compare the measured angle with that turn. Some go through the whole circle search
// with searchOnce; others call detect, which hands a known centre and radius straight to the angle
// stage. Both build the search object on the spot and it copies CoinSettings then, so a test sets
// its options first. Results are read from the reference arguments, the printed text and the log
// files in the test's own folder. The last tests call the free functions directly.
constexpr int kRadius = 200;
// With radius 200 the coin spans columns 400.4 to 800.4 and rows 300.3 to 700.3, wholly inside the
// 1280 x 1024 scene.
const cv::Point2f kCentre(600.4f, 500.3f);

class CircleAngleTest : public CircleTest {
 protected:
  // The base SetUp goes first because it moves the process into the test's folder. The angle flag
  // makes the full search run the angle stage too, so searchOnce can report an angle.
  void SetUp() override {
    CircleTest::SetUp();
    face = coinFace(kRadius, 21);
    CoinSettings.CoinSearchAngle = true;
  }
  cv::Mat coinScene(double clockwise, cv::Point2f centre = kCentre) const {
    cv::Mat scene = midGreyNoise({1280, 1024}, 22);
    placeCoin(scene, face, centre, clockwise);
    return scene;
  }
  // The class detection alone, from the given centre and radius.
  bool detect(const cv::Mat& scene, const cv::Mat& templ, double& x, double& y, double& angle,
              double& quality, double r = kRadius) {
    auto search = circleSearch(templ);
    testing::internal::CaptureStdout();
    // x, y, angle and quality are passed on by reference, so a test sees what was written or left
    // alone. r is detect's own copy, so a change to it would not reach the test.
    const bool done = search->CircleAngleMatchTemplate(scene, x, y, r, angle, quality);
    printed = testing::internal::GetCapturedStdout();
    return done;
  }
  cv::Mat face;
};

// The coarse stage's whole degrees are only near enough for the fine sweep (-0.5..+0.45) with
// the middle stage between them. The turns are rotated about (columns / 2, rows / 2), half a
// pixel off the disc centre of an odd-sized template: at 180 degrees that costs a few tenths.
TEST_F(CircleAngleTest, ClockwiseTurns) {
  // For a turn of 37.3, a coarse result of 38 would let the fine sweep reach only 37.5 to 38.45
  // and miss it; from 37 it covers 36.5 to 37.45.
  CoinSettings.CoinCheckMiddle = 1;
  struct Case {
    double turn, tolerance;
  } cases[] = {{0, 0.15}, {37.3, 0.15}, {180, 0.35}, {271.6, 0.15}};
  for (const Case& c : cases) {
    const double turn = c.turn;
    SCOPED_TRACE(turn);
    const _COINSEARCHDATA r = searchOnce(coinScene(turn), face);
    EXPECT_NEAR(r.X, kCentre.x, 1.5);
    EXPECT_NEAR(r.Angle, turn, c.tolerance);
    EXPECT_GT(r.Quality, 98);
    EXPECT_NE(printed.find("CPU Final Angle: "), std::string::npos);
    EXPECT_NE(printed.find(" Angle = "), std::string::npos);
    // Agrees with the quality check above: the message is empty only above 98.
    EXPECT_EQ(printed.find("WARNING"), std::string::npos);
  }
  std::ifstream fine("FinalAngle.txt");
  std::string line;
  int lines = 0;
  while (std::getline(fine, line)) ++lines;
  // Steps of 0.05 from -0.5 to +0.45 make 20 lines. Four searches have run by now, so 20 and not
  // 80 also shows that each run starts the file anew.
  EXPECT_EQ(lines, 20);
  EXPECT_TRUE(exists("MidAngle.txt"));
}

TEST_F(CircleAngleTest, CheckMiddleMovesTheCentre) {
  const cv::Mat scene = coinScene(37.3);
  CoinSettings.CoinCheckMiddle = 1;
  double x = kCentre.x + 3, y = kCentre.y, angle = 0, quality = 0;
  ASSERT_TRUE(detect(scene, face, x, y, angle, quality));
  EXPECT_NEAR(x, kCentre.x, 1);
  EXPECT_NEAR(y, kCentre.y, 1);
  EXPECT_NEAR(angle, 37.3, 0.15);
  std::ifstream mid("MidAngle.txt");
  std::string first;
  std::getline(mid, first);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(first.rfind("(dX, dY)  (", 0), 0u) << first;

  CoinSettings.CoinCheckMiddle = 0;
  x = kCentre.x + 3, y = kCentre.y - 2;
  ASSERT_TRUE(detect(scene, face, x, y, angle, quality));
  // With the middle stage off the centre must come back exactly as passed, hence EXPECT_EQ,
  // although it is 3 and 2 pixels off. The angle must still be right from there.
  EXPECT_EQ(x, kCentre.x + 3);
  EXPECT_EQ(y, kCentre.y - 2);
  EXPECT_NEAR(angle, 37.3, 0.15);
}

TEST_F(CircleAngleTest, InvertAngleNegatesWhatIsWritten) {
  CoinSettings.CoinInvertAngle = true;
  double x = kCentre.x, y = kCentre.y, angle = 0, quality = 0;
  ASSERT_TRUE(detect(coinScene(37.3), face, x, y, angle, quality));
  EXPECT_NEAR(angle, -37.3, 0.15);
  // Only the value handed back changes sign; the printed angle stays positive.
  EXPECT_NE(printed.find("CPU Final Angle: 37."), std::string::npos) << printed;
}

TEST_F(CircleAngleTest, UseGpuSkipsTheFullSizeStage) {
  CoinSettings.CoinUseGPU = true;
  double x = kCentre.x, y = kCentre.y, angle = 0, quality = 0;
  ASSERT_TRUE(detect(coinScene(37.3), face, x, y, angle, quality));
  EXPECT_FALSE(exists("FinalAngle.txt"));
  EXPECT_EQ(angle, std::round(angle));
  // The result is a whole degree, so for 37.3 this tolerance accepts 37 and 38.
  EXPECT_NEAR(angle, 37.3, 1.01);
  EXPECT_NE(printed.find("GPU Final Angle : "), std::string::npos) << printed;
}

TEST_F(CircleAngleTest, TemplateNarrowerThanTheCoin) {
  // The coin is 400 pixels across and the cut only 340, so the match has to work on the inner part
  // of the coin, without its outer 30 pixels.
  const cv::Mat centreCut = face(cv::Rect(31, 31, 340, 340)).clone();
  double x = kCentre.x, y = kCentre.y, angle = 0, quality = 0;
  ASSERT_TRUE(detect(coinScene(25), centreCut, x, y, angle, quality));
  EXPECT_NEAR(angle, 25, 0.15);
  EXPECT_GT(quality, 98);
}

TEST_F(CircleAngleTest, RingTemplate) {
  CoinSettings.CoinCutCenterRadius = 80;
  CoinSettings.CoinCheckMiddle = 1;
  double x = kCentre.x, y = kCentre.y, angle = 0, quality = 0;
  ASSERT_TRUE(detect(coinScene(271.6), face, x, y, angle, quality));
  EXPECT_NEAR(angle, 271.6, 0.15);
}

TEST_F(CircleAngleTest, CoinCutByTheBorder) {
  // Centre column 120.4 less radius 200 is -79.6, so about 80 columns of the coin are missing. The
  // checks are loose and no angle value is expected, only that the angle stage ran and printed.
  const cv::Mat scene = coinScene(37.3, {120.4f, 500.3f});
  const _COINSEARCHDATA r = searchOnce(scene, face);
  EXPECT_NEAR(r.Y, 500.3, 3);
  EXPECT_GT(r.R, 150);
  EXPECT_NE(printed.find("Final Angle"), std::string::npos);

  // A square wholly outside the image: no detection, nothing written.
  double x = -500, y = 500, angle = 11, quality = 12;
  // Radius 200 about x = -500 covers columns -700 to -300. The start values 11 and 12 would show
  // any write.
  EXPECT_FALSE(detect(scene, face, x, y, angle, quality));
  EXPECT_EQ(angle, 11);
  EXPECT_EQ(quality, 12);
}

TEST_F(CircleAngleTest, NoTemplateLeavesTheOutputs) {
  double x = 1, y = 2, angle = 3, quality = 4;
  EXPECT_FALSE(detect(coinScene(0), cv::Mat(), x, y, angle, quality));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(angle, 3);
  EXPECT_EQ(quality, 4);
  EXPECT_TRUE(printed.empty());
  // The search itself keeps Angle 0 and Quality 100.
  const _COINSEARCHDATA r = searchOnce(coinScene(0));
  EXPECT_EQ(r.Angle, 0);
  EXPECT_EQ(r.Quality, 100);
}

// Both limits belong to the worse class: 98 already warns and 95 is already an error. The flag
// adds two line breaks, and its error text also has a space before the first one; whole strings
// are compared, so that space counts.
TEST_F(CircleAngleTest, QualityMessages) {
  struct Case {
    double quality;
    const char* message;
  } cases[] = {{98.01, ""},
               {98, "   WARNING - low Precision. Check angle!\n"},
               {95.01, "   WARNING - low Precision. Check angle!\n"},
               {95, "   ERROR - Coin search succes < 95 %\n"},
               {0, "   ERROR - Coin search succes < 95 %\n"}};
  for (const Case& c : cases) EXPECT_EQ(angleQualityMessage(c.quality, false), c.message);
  EXPECT_EQ(angleQualityMessage(99, true), "\n\n");
  EXPECT_EQ(angleQualityMessage(96, true), "   WARNING - low Precision. Check angle!\n\n\n");
  EXPECT_EQ(angleQualityMessage(95, true), "   ERROR - Coin search succes < 95 % \n\n\n");
}

TEST_F(CircleAngleTest, TemplatePreparation) {
  struct Case {
    cv::Size size;
    // Goes in by reference and comes back limited to the template's width: 500 on a 400-wide
    // template returns 400, while 340 stays 340.
    double diameter;
    int cut;
    int side;
    bool centreKept;
  } cases[] = {
      {{400, 400}, 500, 0, 400, true},    // wider than the template: the whole template
      {{400, 400}, 340, 0, 340, true},    // narrower: the centred square
      {{400, 400}, 400, 0, 400, true},    // equal: whole
      {{400, 400}, 400, 80, 400, false},  // a ring
      {{400, 400}, 400, 400, 400, true},  // a cut as wide as the diameter cuts nothing
      {{400, 300}, 340, 0, 340, true},    // non-square: per axis
      {{400, 400}, 0.5, 0, 0, false},     // too small a diameter: nothing to match
  };
  const cv::Mat templ(400, 400, CV_8UC1, cv::Scalar(50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diameter);
    cv::Mat t = cv::Mat(c.size, CV_8UC1, cv::Scalar(50)), mask;
    double d = c.diameter;
    prepareTemplateMatching(t, d, mask, c.cut);
    EXPECT_EQ(t.cols, c.side);
    EXPECT_EQ(t.rows, c.side);
    // An empty result has no pixels to read, so the at() calls below must not be reached.
    if (c.side == 0) continue;
    EXPECT_EQ(mask.size(), t.size());
    EXPECT_EQ(d, std::min<double>(c.diameter, c.size.width));
    // The corner lies outside the disc and is blanked. The centre keeps its 50 unless a ring was
    // cut, and the mask is set just inside the left rim in both cases.
    EXPECT_EQ(t.at<uchar>(0, 0), 0);
    EXPECT_EQ(t.at<uchar>(c.side / 2, c.side / 2) == 50, c.centreKept);
    EXPECT_EQ(mask.at<uchar>(c.side / 2, 2), 255);
  }
}

TEST_F(CircleAngleTest, StagesOnMismatchedOrTinyImages) {
  double angle = 5, quality = 5;
  int dx = 1, dy = 1;
  // One pixel of difference in size is enough for a stage to give up and write zeros over the
  // start values.
  const cv::Mat a(40, 40, CV_8UC1, cv::Scalar(9)), b(41, 41, CV_8UC1, cv::Scalar(9));
  SearchAngleFast(a, b, angle, quality);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(quality, 0);
  angle = quality = 5;
  SearchAngleCoordinate(a, b, dx, dy, angle, quality);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(dx, 0);
  const cv::Mat tiny(4, 4, CV_8UC1, cv::Scalar(9));
  angle = quality = 5;
  SearchAngleFast(tiny, tiny, angle, quality);
  EXPECT_EQ(quality, 0);
  SearchAngleCoordinate(tiny, tiny, dx, dy, angle, quality);
  EXPECT_EQ(quality, 0);
  SearchAngleBig(tiny, tiny, dx, dy, angle, quality);
  EXPECT_EQ(quality, 0);
}

TEST_F(CircleAngleTest, OlderFunctionUsesTheProcessTemplate) {
  float x = kCentre.x + 3, y = kCentre.y;
  double angle = 7, quality = 8;
  testing::internal::CaptureStdout();
  // There is no process template yet, so the call fails and angle keeps its 7.
  EXPECT_FALSE(CoinAngleDetect(coinScene(0), x, y, kRadius, angle, quality));
  EXPECT_EQ(angle, 7);
  {
    // TemplImg is shared between threads and guarded by this lock; the block releases it before
    // the detection runs.
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = face;
  }
  CoinSettings.CoinCheckMiddle = 1;
  CoinSettings.CoinInvertAngle = true;
  CoinSettings.CoinUseGPU = true;  // not the older function's concern
  EXPECT_TRUE(CoinAngleDetect(coinScene(37.3), x, y, kRadius, angle, quality));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(angle, -37.3, 0.15);
  EXPECT_NEAR(x, kCentre.x, 1);
  for (const char* text : {"Search Angle:\n", "Fast Angle: ", "Mid Angle: ", "Delta X = ",
                           "Final Angle: 37.", "Final X: "})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  // The file shows that the full-size stage ran although CoinUseGPU is set.
  EXPECT_TRUE(exists("FinalAngle.txt"));
}

}  // namespace
}  // namespace velk::test
