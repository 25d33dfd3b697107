// The older coin overlay in the frame pass and the coin frame export on frames the pass made,
// with a scripted USB camera serving frames with and without a coin.
#include <opencv2/imgproc.hpp>

#include "circle_fixture.h"
#include "frame/frame.h"
#include "support/fake_usb_capture.h"
#include "search/circle/older_coin.h"
#include "search/contour/older_contour.h"

namespace velk::test {
namespace {

const cv::Point2f kCentre(300.4f, 230.7f);
constexpr float kRadius = 120;
const cv::Vec3b kGreen(0, 255, 0);

class CoinOverlayTest : public CircleTest {
 protected:
  void SetUp() override {
    CircleTest::SetUp();
    camera = &installScriptedCamera();
    cameraSetting.rotateCam = 0;
    cameraSetting.ReverseX = cameraSetting.ReverseY = cameraSetting.InvertFrame = false;
    cameraSetting.BufferSize = 0;  // FrameC starts no passes behind the test's back
    calibration.CalibrationActive = false;
    calibration.Dist_enable = false;
    calibrationPerspective.Homograph_enable = false;
    varColor = -1;
    cv::Mat grey = midGreyNoise({640, 480}, 61);
    cv::cvtColor(grey, empty, cv::COLOR_GRAY2BGR);
    drawDisc(grey, kCentre, kRadius, 220);
    cv::cvtColor(grey, coin, cv::COLOR_GRAY2BGR);
  }
  void TearDown() override {
    ShowCoin = false;
    ShowContour = false;
    EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
    cameraSetting.streaming = false;
    isCoinSearchNow = false;
    {
      velk::platform::ScopedLock lock(CS_CoinsData);
      CoinCenter = {0, 0};
      CoinRadius = 0;
    }
    {
      velk::platform::ScopedLock lock(CS_ContoursData);
      ContoursForDraw.clear();
    }
    CircleTest::TearDown();
  }
  // One pass, then its workers finish. The pass holds the coin and contour publication, so the
  // workers it starts publish only after it has drawn: otherwise a fast worker could be drawn on
  // its own frame, and the contour worker of that frame would see the coin's circle.
  void pass() {
    testing::internal::CaptureStdout();
    {
      velk::platform::ScopedLock coins(CS_CoinsData);
      velk::platform::ScopedLock contours(CS_ContoursData);
      Frame();
    }
    ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
    printed = testing::internal::GetCapturedStdout();
  }
  static cv::Mat drawn() {
    velk::platform::ScopedLock hold(Protect_frame);
    return frame.clone();
  }
  static std::pair<cv::Point2d, double> published() {
    velk::platform::ScopedLock lock(CS_CoinsData);
    return {CoinCenter, CoinRadius};
  }

  ScriptedCamera* camera = nullptr;
  cv::Mat empty, coin;
};

TEST_F(CoinOverlayTest, WorkerPublishesAndLaterFramesDrawTheCoin) {
  ShowCoin = true;
  camera->images = {empty, coin};
  pass();  // no coin: nothing published, nothing drawn
  EXPECT_EQ(published().second, 0);
  EXPECT_NE(printed.find("Hough :: Coin not found!\n"), std::string::npos) << printed;
  pass();  // the coin frame: drawn with nothing yet, its worker publishes
  EXPECT_EQ(cv::norm(drawn(), coin, cv::NORM_INF), 0);
  const auto [centre, radius] = published();
  EXPECT_NEAR(centre.x, kCentre.x, 1.5);
  EXPECT_NEAR(centre.y, kCentre.y, 1.5);
  EXPECT_NEAR(radius, kRadius, 2);
  pass();
  const cv::Mat out = drawn();
  const int x = cvRound(centre.x), y = cvRound(centre.y), r = static_cast<int>(radius);
  // The circle, three pixels wide, and the cross of one pixel, five either side.
  for (int d : {-1, 0, 1}) EXPECT_EQ(out.at<cv::Vec3b>(y, x + r + d), kGreen) << d;
  EXPECT_NE(out.at<cv::Vec3b>(y, x + r + 3), kGreen);
  for (int d : {-5, -2, 2, 5}) {
    EXPECT_EQ(out.at<cv::Vec3b>(static_cast<int>(centre.y), static_cast<int>(centre.x) + d), kGreen)
        << d;
    EXPECT_EQ(out.at<cv::Vec3b>(static_cast<int>(centre.y) + d, static_cast<int>(centre.x)), kGreen)
        << d;
  }
  EXPECT_NE(out.at<cv::Vec3b>(static_cast<int>(centre.y) + 2, static_cast<int>(centre.x) + 2),
            kGreen);
  EXPECT_NE(out.at<cv::Vec3b>(static_cast<int>(centre.y), static_cast<int>(centre.x) + 7), kGreen);
}

TEST_F(CoinOverlayTest, CoinsAreDrawnBeforeContours) {
  ShowCoin = true;
  ShowContour = true;
  camera->images = {coin};
  pass();
  pass();
  const auto [centre, radius] = published();
  ASSERT_GT(radius, 0);
  // The disc's outline is no template contour: yellow over the green circle on its rim.
  const cv::Mat out = drawn();
  EXPECT_EQ(out.at<cv::Vec3b>(cvRound(centre.y), cvRound(centre.x + radius)),
            cv::Vec3b(0, 255, 255));
  // The cross inside the disc is the coin's.
  EXPECT_EQ(out.at<cv::Vec3b>(static_cast<int>(centre.y), static_cast<int>(centre.x) + 4), kGreen);
}

TEST_F(CoinOverlayTest, OneWorkerAtATimeAndAFailingWorkerClearsItsFlag) {
  {
    velk::platform::ScopedLock lock(CS_CoinsData);
    CoinCenter = {100, 100};
    CoinRadius = 20;
  }
  // A running worker: the frame is only drawn.
  isCoinSearchNow = true;
  CoinSearchImageTemp = cv::Mat(2, 2, CV_8UC1, cv::Scalar(3));
  cv::Mat image = coin.clone();
  Search_and_draw_coins(image);
  EXPECT_EQ(CoinSearchImageTemp.size(), cv::Size(2, 2));
  EXPECT_EQ(image.at<cv::Vec3b>(100, 120), kGreen);

  // A worker whose search throws leaves the last coin and lets the next one start.
  isCoinSearchNow = false;
  CoinSettings.CoinHoughAccumulator = 0;
  testing::internal::CaptureStdout();
  Search_and_draw_coins(image);
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(isCoinSearchNow);
  EXPECT_EQ(CoinSearchImageTemp.size(), coin.size());
  EXPECT_EQ(published().second, 20);
}

// The worker searches with the settings of the frame that started it.
TEST_F(CoinOverlayTest, WorkerKeepsTheSettingsOfItsFrame) {
  CoinSettings.CoinAlgorithm = 1;
  cv::Mat image = coin.clone();
  testing::internal::CaptureStdout();
  Search_and_draw_coins(image);
  CoinSettings.CoinAlgorithm = 0;
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
  printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Counter :: Found coin info: "), std::string::npos) << printed;
}

TEST_F(CoinOverlayTest, FrameExportOnFramesOfThePass) {
  for (const bool classBased : {false, true}) {
    SCOPED_TRACE(classBased);
    useSearchAll = classBased;
    camera->images = {coin};
    pass();
    float x = -1, y = -1, r = -1;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SearchCoinFrame(&x, &y, &r));
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(x, kCentre.x, 1.5);
    EXPECT_NEAR(y, kCentre.y, 1.5);
    EXPECT_NEAR(r, kRadius, 2);
    camera->images = {empty};
    pass();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SearchCoinFrame(&x, &y, &r));
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(x, kCentre.x, 1.5);
  }
}

}  // namespace
}  // namespace velk::test
