// The coin exports in both generations (frames scripted, host pixels, the turn of a coin, bad
// arguments) and the rotated circular template.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "circle_fixture.h"
#include "search/circle/older_coin.h"

namespace velk::test {
namespace {

// Checks the four coin exports and the remaking of a turned coin template against synthetic images
// whose disc position, radius and turn are known. useSearchAll picks the older functions or the
// class-based search, and the same exports are run both ways. In the class-based mode a search
// export leaves its object in the global SearchOld and the angle exports only read from it, so a
// search has to come first. The older angle exports work from the pixels, TemplImg and the x, y
// and r passed in.
constexpr int kRadius = 200;
const cv::Point2f kCentre(600.4f, 500.3f);

cv::Mat bgr(const cv::Mat& grey) {
  cv::Mat out;
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
  return out;
}

class CoinExportsTest : public CircleTest {
 protected:
  void SetUp() override {
    CircleTest::SetUp();
    empty = midGreyNoise({1280, 1024}, 41);
    coin = empty.clone();
    drawDisc(coin, kCentre, kRadius, 220);
    face = coinFace(kRadius, 43);
  }
  // Frames are handed out in a circle: with three images the fourth call gets the first again. The
  // list must not be empty, or the modulo divides by zero. Each call gets a clone, so a search
  // that writes into its frame cannot alter the next round. The lambda holds this and must not be
  // called once the fixture is gone.
  void serve(std::vector<cv::Mat> frames) {
    served = 0;
    setCircleFrameSource([this, frames] { return frames[served++ % frames.size()].clone(); });
  }
  cv::Mat turnedCoin(double clockwise) const {
    cv::Mat scene = midGreyNoise({1280, 1024}, 44);
    placeCoin(scene, face, kCentre, clockwise);
    return scene;
  }
  static void useTemplate(const cv::Mat& templ) {
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = templ;
  }

  cv::Mat empty, coin, face;
  size_t served = 0;
};

TEST_F(CoinExportsTest, OlderFrameSearchKeepsTheFramesWithACoin) {
  CoinSettings.CoinAlgorithm = 3;
  CoinSettings.CoinSmooth = 2;
  serve({bgr(empty), bgr(coin), cv::Mat()});
  float x = -1, y = -1, r = -1;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(SearchCoinFrame(&x, &y, &r));
  printed = testing::internal::GetCapturedStdout();
  // With these settings the older search takes three frames, although one holds no coin and one is
  // an empty Mat. Misses are left out of the mean: counted as zeros they would pull x from about
  // 600 down to about 200.
  EXPECT_EQ(served, 3u);
  EXPECT_EQ(printed.rfind("Coin algorithm 3, smooth 2\n", 0), 0u) << printed;
  EXPECT_NE(printed.find("CounterLine :: Found coin info: "), std::string::npos);
  EXPECT_NE(printed.find("CounterLine ::  Coin not found!\n"), std::string::npos);
  EXPECT_NEAR(x, kCentre.x, 1.5);
  EXPECT_NEAR(y, kCentre.y, 1.5);
  EXPECT_NEAR(r, kRadius, 2);

  // Coins in two frames: their mean.
  cv::Mat moved = empty.clone();
  // The second coin lies at (610.4, 506.3) with radius 204. With the first at (600.4, 500.3) and
  // radius 200 the mean is (605.4, 503.3) and 202, so neither coin alone would pass the check on
  // x.
  drawDisc(moved, kCentre + cv::Point2f(10, 6), kRadius + 4, 220);
  serve({bgr(coin), bgr(empty), bgr(moved)});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(SearchCoinFrame(&x, &y, &r));
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(x, kCentre.x + 5, 1.5);
  EXPECT_NEAR(y, kCentre.y + 3, 1.5);
  EXPECT_NEAR(r, kRadius + 2, 2);

  // None: false, outputs kept.
  serve({bgr(empty)});
  x = y = r = -1;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SearchCoinFrame(&x, &y, &r));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(x, -1);
  EXPECT_EQ(r, -1);
}

TEST_F(CoinExportsTest, ClassPathReplacesTheOneShotObject) {
  useSearchAll = true;
  CoinSettings.CoinSearchAngle = true;
  useTemplate(face);
  // Starting from an object of another type lets the cast below prove that the export put its own
  // SearchCircle into SearchOld.
  SearchOld = buildSearchObject();  // a template search
  serve({bgr(turnedCoin(37.3))});
  float x = -1, y = -1, r = -1, angle = -1, quality = -1;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(SearchCoinFrame(&x, &y, &r));
  printed = testing::internal::GetCapturedStdout();
  // One search of one frame, with its printed summary.
  EXPECT_EQ(served, 1u);
  EXPECT_NE(printed.find("Found objects: 1"), std::string::npos);
  const auto circle = std::dynamic_pointer_cast<SearchCircle>(SearchOld);
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->sizeOfArray, 1u);
  EXPECT_EQ(x, static_cast<float>(circle->Data[0].X));
  EXPECT_EQ(r, static_cast<float>(circle->Data[0].R));
  EXPECT_NEAR(x, kCentre.x, 1.5);
  EXPECT_NEAR(r, kRadius, 2);

  const float keptX = x;
  EXPECT_TRUE(SearchCoinAngle(&x, &y, &r, &angle, &quality));
  EXPECT_NEAR(angle, 37.3, 0.15);
  EXPECT_EQ(angle, static_cast<float>(circle->Data[0].Angle));
  EXPECT_GT(quality, 95);
  EXPECT_EQ(x, keptX);

  // Nothing found: false, outputs kept, and still a new object.
  serve({bgr(empty)});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SearchCoinFrame(&x, &y, &r));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(x, keptX);
  // circle still owns the previous object, so its address cannot be reused and unequal pointers
  // really mean a new object.
  EXPECT_NE(SearchOld, circle);
  EXPECT_FALSE(SearchCoinAngle(&x, &y, &r, &angle, &quality));

  // After a template search the angle export has nothing to read.
  SearchOld = buildSearchObject();
  angle = quality = 5;
  EXPECT_FALSE(SearchCoinAngle(&x, &y, &r, &angle, &quality));
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(quality, 0);
  // A coin in the passed pixels does not help: in this mode the export starts no search of its
  // own.
  EXPECT_FALSE(
      SearchCoinAngleMyFrame(coin.data, coin.cols, coin.rows, &x, &y, &r, &angle, &quality));
}

TEST_F(CoinExportsTest, HostPixelsInBothGenerations) {
  CoinSettings.CoinSmooth = 1;
  for (const bool classBased : {false, true}) {
    SCOPED_TRACE(classBased);
    useSearchAll = classBased;
    // A fresh copy for each generation, since the older search writes into the host's pixels and
    // would hand the next round a smoothed image.
    cv::Mat host = coin.clone();
    float x = -1, y = -1, r = -1;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SearchCoinMyFrame(host.data, host.cols, host.rows, &x, &y, &r));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(x, kCentre.x, 1.5);
    EXPECT_NEAR(y, kCentre.y, 1.5);
    EXPECT_NEAR(r, kRadius, 2);
    // The older search smooths the host's own pixels; the class search leaves them.
    cv::Mat smoothed = coin.clone();
    SmoothImage(smoothed, 1);
    EXPECT_EQ(cv::norm(host, classBased ? coin : smoothed, cv::NORM_INF), 0);
    EXPECT_EQ(printed.find("Hough :: Found coin info: ") != std::string::npos, !classBased);
    if (classBased) {
      EXPECT_TRUE(std::dynamic_pointer_cast<SearchCircle>(SearchOld));
    }

    // Nothing found: the older search answers zeros, the class search keeps the outputs.
    host = empty.clone();
    x = y = r = -1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SearchCoinMyFrame(host.data, host.cols, host.rows, &x, &y, &r));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(x, classBased ? -1 : 0);
    EXPECT_EQ(r, classBased ? -1 : 0);
  }
}

TEST_F(CoinExportsTest, TurnOfACoinInBothGenerations) {
  useTemplate(face);
  CoinSettings.CoinCheckMiddle = 1;
  const cv::Mat scene = turnedCoin(25);
  float x = 0, y = 0, r = 0, angle = 0, quality = 0;

  // Older: the frame export and the host-pixel export, from the coin's centre and radius.
  serve({bgr(scene)});
  // For the older exports x, y and r are inputs. The start point is one pixel off in both axes,
  // and the angle must still come out within 0.15 degrees.
  x = kCentre.x + 1, y = kCentre.y - 1, r = kRadius;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(SearchCoinAngle(&x, &y, &r, &angle, &quality));
  printed = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(angle, 25, 0.15);
  EXPECT_GT(quality, 95);
  EXPECT_NEAR(x, kCentre.x, 1);
  EXPECT_NE(printed.find("Final Angle: "), std::string::npos);
  cv::Mat host = scene.clone();
  x = kCentre.x, y = kCentre.y, angle = quality = 0;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(
      SearchCoinAngleMyFrame(host.data, host.cols, host.rows, &x, &y, &r, &angle, &quality));
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(angle, 25, 0.15);

  // Class-based: the search records the turn, the angle export hands it out.
  useSearchAll = true;
  CoinSettings.CoinSearchAngle = true;
  host = scene.clone();
  testing::internal::CaptureStdout();
  // ASSERT, because without this search there is no record for the angle export to read.
  ASSERT_TRUE(SearchCoinMyFrame(host.data, host.cols, host.rows, &x, &y, &r));
  testing::internal::GetCapturedStdout();
  angle = quality = 0;
  EXPECT_TRUE(
      SearchCoinAngleMyFrame(host.data, host.cols, host.rows, &x, &y, &r, &angle, &quality));
  EXPECT_NEAR(angle, 25, 0.15);
  EXPECT_GT(quality, 95);
  // The turn is the last search's: the host's pixels are not read.
  angle = quality = 0;
  // Null pixels are accepted only after a search: in NullAndZeroSizeArguments, where SearchOld has
  // been reset, such a call answers false.
  EXPECT_TRUE(SearchCoinAngleMyFrame(nullptr, 0, 0, &x, &y, &r, &angle, &quality));
  EXPECT_NEAR(angle, 25, 0.15);

  // Older without a template: nothing ran, zeros.
  useSearchAll = false;
  useTemplate(cv::Mat());
  angle = quality = 5;
  EXPECT_FALSE(
      SearchCoinAngleMyFrame(host.data, host.cols, host.rows, &x, &y, &r, &angle, &quality));
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(quality, 0);
}

TEST_F(CoinExportsTest, NullAndZeroSizeArguments) {
  unsigned char pixel[16] = {};
  float v[5];
  for (const bool classBased : {false, true}) {
    SCOPED_TRACE(classBased);
    useSearchAll = classBased;
    // A null output: false, nothing written.
    std::fill(v, v + 5, 3.f);
    // No frame has been scripted in this test, and the four calls leave out a different output
    // each: a single null pointer is enough to refuse the call.
    EXPECT_FALSE(SearchCoinFrame(nullptr, &v[1], &v[2]));
    EXPECT_FALSE(SearchCoinMyFrame(pixel, 4, 4, &v[0], &v[1], nullptr));
    EXPECT_FALSE(SearchCoinAngle(&v[0], &v[1], &v[2], &v[3], nullptr));
    EXPECT_FALSE(SearchCoinAngleMyFrame(pixel, 4, 4, &v[0], nullptr, &v[2], &v[3], &v[4]));
    for (float f : v) EXPECT_EQ(f, 3.f);
    // No pixels or no size: false; the angle exports answer 0, 0 (the class-based one: no
    // search has run).
    SearchOld.reset();
    const struct {
      unsigned char* data;
      int32_t w, h;
    } images[] = {{nullptr, 4, 4}, {pixel, 0, 4}, {pixel, 4, 0}, {pixel, -4, 4}};
    for (const auto& i : images) {
      // Refilled for each image because the angle export below sets v[3] and v[4] to zero even
      // when it refuses, while the search export leaves its outputs alone.
      std::fill(v, v + 5, 3.f);
      EXPECT_FALSE(SearchCoinMyFrame(i.data, i.w, i.h, &v[0], &v[1], &v[2]));
      EXPECT_EQ(v[0], 3.f);
      EXPECT_FALSE(SearchCoinAngleMyFrame(i.data, i.w, i.h, &v[0], &v[1], &v[2], &v[3], &v[4]));
      EXPECT_EQ(v[3], 0);
      EXPECT_EQ(v[4], 0);
    }
  }
  // A tiny image is searched and gives nothing.
  useSearchAll = false;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SearchCoinMyFrame(pixel, 4, 4, &v[0], &v[1], &v[2]));
  testing::internal::GetCapturedStdout();
}

// The rotated circular template.
class RotatedTemplateTest : public CircleTest {
 protected:
  void SetUp() override {
    CircleTest::SetUp();
    source = midGreyNoise({640, 480}, 51);
    cv::Mat face = coinFace(100, 52);  // 202 x 202, disc centre (101, 101)
    // Only pixels above 0 are copied, so the noise stays visible around the disc and the white
    // corners tested later must come from the code under test.
    face.copyTo(source(cv::Rect(200, 100, face.cols, face.rows)), face > 0);
    CoinTemplateValue::ImageFromCam = source.clone();
    // The face was pasted at (200, 100) and its disc centre is (101, 101) inside it, hence (301,
    // 201) in the source.
    CoinTemplateValue::CircleCenter = {301, 201};
    CoinTemplateValue::CircleRadius = 100;
    CoinTemplateValue::UpdateTemplate = true;
    CoinTemplateValue::addAngleChanged = true;
    BackImg = cv::Mat(50, 50, CV_8UC1, cv::Scalar(9));
  }
  // These are statics and globals that outlive the fixture, so anything left set would leak into
  // the next test.
  void TearDown() override {
    CoinTemplateValue::ImageFromCam = cv::Mat(100, 100, CV_8UC1, cv::Scalar(255));
    CoinTemplateValue::UpdateTemplate = CoinTemplateValue::addAngleChanged = false;
    BackImg.release();
    ForceImage.release();
    ForceImageTemplate = false;
    CircleTest::TearDown();
  }
  std::string make() {
    testing::internal::CaptureStdout();
    MakeTemplatewithAngle();
    return testing::internal::GetCapturedStdout();
  }
  bool saved() const {
    return exists(dir.file("Template.jpg")) || exists(dir.file("Template.yml"));
  }

  cv::Mat source;
};

TEST_F(RotatedTemplateTest, NothingWithoutAChangedAngle) {
  // The two cases each miss one condition: first the changed flag with an angle of 0, then 30
  // degrees without the flag. UpdateTemplate stays true, so the pending cut is not lost.
  CoinSettings.CoinTemplateAngle = 0.0;
  EXPECT_EQ(make(), "");
  CoinTemplateValue::addAngleChanged = false;
  CoinSettings.CoinTemplateAngle = 30;
  EXPECT_EQ(make(), "");
  EXPECT_FALSE(saved());
  EXPECT_TRUE(CoinTemplateValue::UpdateTemplate);
  EXPECT_EQ(BackImg.cols, 50);
}

TEST_F(RotatedTemplateTest, TurnedCutIsSavedAndLoaded) {
  CoinSettings.CoinTemplateAngle = 30;
  searchSetting.QualityFrame = 7;
  ForceImage = cv::Mat(10, 10, CV_8UC1, cv::Scalar(1));
  ForceImageTemplate = true;
  make();
  EXPECT_FALSE(CoinTemplateValue::UpdateTemplate);
  // The canvas side is twice the radius of 100. Its corners lie about 141 from the centre, outside
  // the disc.
  ASSERT_EQ(BackImg.size(), cv::Size(200, 200));
  // White outside the disc.
  EXPECT_EQ(BackImg.at<uchar>(0, 0), 255);
  EXPECT_EQ(BackImg.at<uchar>(199, 199), 255);
  // The disc is the cut turned clockwise: it matches the face turned by +30, not by -30.
  const cv::Mat cut = source(cv::Rect(201, 101, 200, 200));
  // The reference cut starts at (201, 101), the centre less the radius. A positive angle in
  // getRotationMatrix2D turns counter-clockwise, so a clockwise turn by 30 is turned(-30).
  auto turned = [&](double angle) {
    cv::Mat m = cv::getRotationMatrix2D({100, 100}, angle, 1.0), out;
    cv::warpAffine(cut, out, m, cut.size());
    return out;
  };
  // Radius 80 instead of 100 keeps the rim, where the disc meets the white surround, out of the
  // sums.
  cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
  cv::circle(mask, {100, 100}, 80, cv::Scalar(255), cv::FILLED);
  EXPECT_LT(cv::norm(BackImg, turned(-30), cv::NORM_L1, mask),
            0.3 * cv::norm(BackImg, turned(30), cv::NORM_L1, mask));
  // Both files, the template reloaded from them, the host image let go.
  const cv::Mat file = cv::imread(dir.file("Template.jpg"), cv::IMREAD_GRAYSCALE);
  EXPECT_EQ(file.size(), cv::Size(200, 200));
  cv::FileStorage yml(dir.file("Template.yml"), cv::FileStorage::READ);
  EXPECT_EQ(static_cast<int>(yml["Quality"]), 7);
  EXPECT_EQ(templateHeader().size(), cv::Size(200, 200));
  EXPECT_FALSE(ForceImageTemplate);
  EXPECT_TRUE(ForceImage.empty());

  // Without a new cut the canvas is turned again.
  const cv::Mat before = BackImg.clone();
  CoinSettings.CoinTemplateAngle = 90;
  make();
  EXPECT_EQ(BackImg.size(), before.size());
  EXPECT_GT(cv::norm(BackImg, before, cv::NORM_INF), 0);
}

TEST_F(RotatedTemplateTest, SquareOutsideTheSourceChangesNothing) {
  CoinSettings.CoinTemplateAngle = 30;
  // The square would span columns 500 to 700 in a source 640 wide.
  CoinTemplateValue::CircleCenter = {600, 201};
  EXPECT_EQ(make(), "Error MC099! \n");
  EXPECT_TRUE(CoinTemplateValue::UpdateTemplate);
  EXPECT_EQ(BackImg.cols, 50);
  EXPECT_FALSE(saved());
  EXPECT_TRUE(templateHeader().empty());
}

TEST_F(RotatedTemplateTest, UnwritableDataFolderIsReported) {
  CoinSettings.CoinTemplateAngle = 30;
  // The test does not create this folder, so the files cannot be written. The turned canvas is
  // still left in BackImg.
  PathToSaveFiles = dir.file("missing/");
  EXPECT_NE(make().find("Error MC05A! \n"), std::string::npos);
  EXPECT_EQ(BackImg.size(), cv::Size(200, 200));
}

}  // namespace
}  // namespace velk::test
