// The steps of the correction chain on small images with known content.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "frame/correction_chain.h"
#include "support/fake_usb_capture.h"

namespace {

using namespace velk::frame;

// Each correction step runs alone on a small synthetic image, and its result is compared with
// pixels worked out by hand or with OpenCV's own output. The steps change the cv::Mat they are
// given, so a test clones its source before a call whenever the source is needed again. Once the
// separate undistort, rotate and mirror steps are pinned down, they serve as the reference for
// undistortOriented, which does all three in one go. The last tests cover the size, crop and
// placeholder rules of the image handed out for display.
TEST(PixelFormat, ColourKeptOrDropped) {
  cv::Mat grey(4, 5, CV_8UC1, cv::Scalar(90));
  cv::Mat colour(4, 5, CV_8UC3, cv::Scalar(10, 100, 200));

  cv::Mat a = grey.clone();
  convertPixelFormat(a, "BGR8");
  EXPECT_EQ(a.type(), CV_8UC3);
  EXPECT_EQ(a.at<cv::Vec3b>(0, 0), cv::Vec3b(90, 90, 90));

  cv::Mat b = colour.clone();
  convertPixelFormat(b, "BGR8");
  EXPECT_EQ(b.at<cv::Vec3b>(1, 1), cv::Vec3b(10, 100, 200));

  cv::Mat c = colour.clone();
  convertPixelFormat(c, "Mono8");
  ASSERT_EQ(c.type(), CV_8UC3);
  const cv::Vec3b px = c.at<cv::Vec3b>(2, 2);
  EXPECT_EQ(px[0], px[1]);
  EXPECT_EQ(px[1], px[2]);
  // The weighted sum is 1.14 + 58.7 + 59.8 = 119.64. The tolerance of 1 leaves room for rounding
  // to a byte.
  EXPECT_NEAR(px[0], 0.114 * 10 + 0.587 * 100 + 0.299 * 200, 1.0);

  // A Bayer format name on a one-channel image must also end in three channels; only the type is
  // checked here.
  cv::Mat d = grey.clone();
  convertPixelFormat(d, "BayerRG8");
  EXPECT_EQ(d.type(), CV_8UC3);
}

TEST(Channel, OnePlaneAsGreyOrAllKept) {
  const cv::Mat colour(3, 3, CV_8UC3, cv::Scalar(10, 100, 200));
  // Channels 0 to 2 copy that plane into all three. The values -1 and 3 lie outside the range and
  // must leave the colours as they were.
  const struct {
    int channel;
    cv::Vec3b expected;
  } cases[] = {{0, {10, 10, 10}}, {1, {100, 100, 100}}, {2, {200, 200, 200}},
               {-1, {10, 100, 200}}, {3, {10, 100, 200}}};
  for (const auto& c : cases) {
    cv::Mat image = colour.clone();
    keepChannel(image, c.channel);
    EXPECT_EQ(image.at<cv::Vec3b>(1, 1), c.expected) << c.channel;
  }
}

TEST(Inversion, EveryByteMirrored) {
  // The three values cover both ends of the byte range and one step inside it: v becomes 255 - v.
  cv::Mat image(2, 2, CV_8UC3, cv::Scalar(0, 1, 255));
  invert(image);
  EXPECT_EQ(image.at<cv::Vec3b>(1, 0), cv::Vec3b(255, 254, 0));
}

// Where the original pixel (x, y) of a w x h image lands, worked out by hand: the quarter
// turns are clockwise and the mirror flags are in camera terms (ReverseX mirrors the image
// columns of the camera, whichever way they point after the turn).
cv::Point expectedPosition(int x, int y, int w, int h, int turns, bool rx, bool ry) {
  // The mirrors act on camera coordinates before the turn. The code under test turns first and
  // mirrors afterwards, so mirror() needs the number of turns to choose the right axis.
  if (rx) x = w - 1 - x;
  if (ry) y = h - 1 - y;
  switch (turns) {
    // With w = 7 and h = 4, pixel (0, 0) lands at (3, 0), the top-right corner of the 4 wide
    // image, and (6, 0) lands at (3, 6).
    case 1: return {h - 1 - y, x};
    case 2: return {w - 1 - x, h - 1 - y};
    case 3: return {y, w - 1 - x};
    // Turns outside 1 to 3 count as no turn; they are not wrapped, so -1 is not the same as 3.
    default: return {x, y};
  }
}

TEST(Orientation, EveryTurnWithEveryMirror) {
  // Unequal sides make a swapped width and height show up.
  const int w = 7, h = 4;
  for (int turns = -1; turns <= 4; ++turns)
    for (int flags = 0; flags < 4; ++flags) {
      // Bit 0 is the X mirror and bit 1 the Y mirror, so flags 0 to 3 give the four combinations.
      const bool rx = flags & 1, ry = flags & 2;
      cv::Mat image = velk::test::coordinateImage(w, h);
      rotateQuarterTurns(image, turns);
      mirror(image, turns, rx, ry);
      const bool sideways = turns == 1 || turns == 3;
      // This must stop the test on failure, because the reads below would otherwise fall outside
      // the image.
      ASSERT_EQ(image.cols, sideways ? h : w);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const cv::Point p = expectedPosition(x, y, w, h, turns, rx, ry);
          // Each source pixel carries its own coordinates as (x, y, 7), so the colour found at p
          // tells where that pixel came from.
          ASSERT_EQ(image.at<cv::Vec3b>(p), cv::Vec3b(x, y, 7))
              << "turns " << turns << " rx " << rx << " ry " << ry << " at " << x << "," << y;
        }
    }
}

TEST(Undistortion, MatchesOpenCvWithTheOptimalMatrix) {
  const cv::Size size(320, 240);
  cv::Mat K = (cv::Mat_<double>(3, 3) << 300, 0, 160, 0, 300, 120, 0, 0, 1);
  cv::Mat D = (cv::Mat_<double>(5, 1) << -0.25, 0.08, 0.001, -0.001, 0);
  // Alpha 1.0 keeps all source pixels in view, which leaves a black border where the output has no
  // source.
  cv::Mat newK = cv::getOptimalNewCameraMatrix(K, D, size, 1.0, size);
  cv::Mat map1, map2;
  cv::initUndistortRectifyMap(K, D, cv::Mat(), newK, size, CV_16SC2, map1, map2);

  cv::Mat scene(size, CV_8UC3);
  cv::randu(scene, 0, 255);
  // Smoothing the noise keeps neighbouring pixels close, so small differences in the sampling
  // position change the values only a little.
  cv::GaussianBlur(scene, scene, cv::Size(9, 9), 3);
  cv::Mat ours = scene.clone();
  undistort(ours, map1, map2);
  cv::Mat reference;
  cv::undistort(scene, reference, K, D, newK);
  cv::Mat diff;
  cv::absdiff(ours, reference, diff);
  // Fixed-point maps against floating-point undistortion, away from the black border.
  cv::Rect inner(20, 20, size.width - 40, size.height - 40);
  EXPECT_LT(cv::mean(diff(inner))[0], 1.5);

  // Empty maps mean that there is nothing to undo: the image must stay equal to the last byte.
  cv::Mat untouched = scene.clone();
  undistort(untouched, cv::Mat(), cv::Mat());
  EXPECT_EQ(cv::norm(untouched, scene, cv::NORM_INF), 0);
}

// Distortion maps of a size that spans several strips and ends in a short one, in both map
// forms the remap takes.
struct Maps {
  // With CV_16SC2, map1 holds whole coordinates and map2 the interpolation index; with CV_32FC1
  // they hold x and y.
  cv::Mat map1, map2;
};

Maps distortionMaps(cv::Size size, int type) {
  // The optical centre lies off the middle, at (45.45, 41.25) for 101 x 75, so a turn or mirror
  // applied to the wrong side cannot cancel out by symmetry.
  cv::Mat K = (cv::Mat_<double>(3, 3) << size.width, 0, size.width * 0.45, 0, size.width,
               size.height * 0.55, 0, 0, 1);
  cv::Mat D = (cv::Mat_<double>(5, 1) << -0.3, 0.09, 0.002, -0.001, 0);
  cv::Mat newK = cv::getOptimalNewCameraMatrix(K, D, size, 1.0, size);
  Maps m;
  cv::initUndistortRectifyMap(K, D, cv::Mat(), newK, size, type, m.map1, m.map2);
  return m;
}

TEST(Undistortion, OrientedRemapGivesTheStepsPixelForPixel) {
  const cv::Size size(101, 75);
  for (int mapType : {CV_16SC2, CV_32FC1})
    for (int channels : {1, 3}) {
      const Maps m = distortionMaps(size, mapType);
      cv::Mat scene(size, CV_8UC(channels));
      // The noise stays unblurred, since the two routes must agree exactly and not just closely.
      cv::randu(scene, 0, 255);
      for (int turns = -1; turns <= 4; ++turns)
        for (int flags = 0; flags < 4; ++flags) {
          const bool rx = flags & 1, ry = flags & 2;
          cv::Mat steps = scene.clone();
          // The separate steps build the reference in the order undistort, turn, mirror.
          undistort(steps, m.map1, m.map2);
          rotateQuarterTurns(steps, turns);
          mirror(steps, turns, rx, ry);
          cv::Mat fused(3, 3, CV_8UC(channels));  // a buffer of another size is replaced
          undistortOriented(scene, fused, m.map1, m.map2, turns, rx, ry);
          ASSERT_EQ(fused.size(), steps.size());
          EXPECT_EQ(cv::norm(fused, steps, cv::NORM_INF), 0)
              << "map " << mapType << " channels " << channels << " turns " << turns << " rx " << rx
              << " ry " << ry;
        }
    }
}

// Pixels of other sizes than the camera's one and three bytes take the general copy.
TEST(Undistortion, OrientedRemapOfOtherPixelSizes) {
  const cv::Size size(70, 45);
  const Maps m = distortionMaps(size, CV_16SC2);
  // These pixels take 2, 4 and 6 bytes.
  for (int type : {CV_16UC1, CV_8UC4, CV_16UC3}) {
    cv::Mat scene(size, type);
    // Values above 255 in the 16-bit types would expose a copy that keeps only one byte of each
    // channel.
    cv::randu(scene, 0, 60000);
    for (int turns : {1, 2, 3}) {
      cv::Mat steps = scene.clone();
      undistort(steps, m.map1, m.map2);
      rotateQuarterTurns(steps, turns);
      mirror(steps, turns, true, false);
      cv::Mat fused;
      undistortOriented(scene, fused, m.map1, m.map2, turns, true, false);
      ASSERT_EQ(fused.size(), steps.size());
      EXPECT_EQ(cv::norm(fused, steps, cv::NORM_INF), 0) << "type " << type << " turns " << turns;
    }
  }
}

TEST(Undistortion, OrientedRemapRefusesMapsThatDoNotPair) {
  const Maps m = distortionMaps({40, 30}, CV_16SC2);
  // The constructor takes rows first, so 30, 40 matches the 40 x 30 size of the maps.
  cv::Mat scene(30, 40, CV_8UC3, cv::Scalar::all(9)), out;
  // The cropped map2 is 20 x 30 against 40 x 30 for map1, and the mismatch must end in an
  // exception.
  EXPECT_THROW(
      undistortOriented(scene, out, m.map1, m.map2(cv::Rect(0, 0, 20, 30)), 1, false, false),
      cv::Exception);
}

TEST(PixelFormat, KeptGreyIsTheGreyOfTheConversion) {
  cv::Mat colour(4, 5, CV_8UC3);
  cv::randu(colour, 0, 255);
  const cv::Mat grey(4, 5, CV_8UC1, cv::Scalar(90));
  // Grey is kept for one-channel 8-bit input under both formats and for colour input under Mono8.
  // The 16-bit image is not kept, even under Mono8.
  const struct {
    cv::Mat image;
    const char* format;
    bool keptGrey;
  } cases[] = {{grey, "BGR8", true},
               {colour, "BGR8", false},
               {grey, "Mono8", true},
               {colour, "Mono8", true},
               {cv::Mat(4, 5, CV_16UC1, cv::Scalar(900)), "Mono8", false}};
  for (const auto& c : cases) {
    cv::Mat full = c.image.clone(), kept = c.image.clone();
    convertPixelFormat(full, c.format);
    ASSERT_EQ(convertPixelFormatKeepGrey(kept, c.format), c.keptGrey) << c.format;
    if (c.keptGrey) {
      ASSERT_EQ(kept.type(), CV_8UC1);
      // Spreading the kept plane over three channels makes it comparable with the full conversion.
      // When no grey was kept, the two images must match as they are.
      cv::cvtColor(kept, kept, cv::COLOR_GRAY2BGR);
    }
    EXPECT_EQ(cv::norm(full, kept, cv::NORM_INF), 0) << c.format;
  }
}

TEST(Perspective, TranslationLeavesWhiteBorder) {
  cv::Mat image(50, 60, CV_8UC3, cv::Scalar(20, 30, 40));
  // The matrix moves content 10 columns right and 5 rows down. Row 2 and column 5 therefore have
  // no source and turn white, while (25, 30) takes its value from row 20, column 20.
  cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 10, 0, 1, 5, 0, 0, 1);
  warpPerspective(image, shift);
  ASSERT_EQ(image.size(), cv::Size(60, 50));
  EXPECT_EQ(image.at<cv::Vec3b>(2, 30), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(image.at<cv::Vec3b>(25, 5), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(image.at<cv::Vec3b>(25, 30), cv::Vec3b(20, 30, 40));
}

TEST(Presentation, QualityResizeAndSquareCrop) {
  cv::Mat image = velk::test::coordinateImage(200, 100);
  cv::resize(image, image, cv::Size(1280, 1024), 0, 0, cv::INTER_NEAREST);
  // Quality counts in tenths: 1280 * 5 / 10 = 640 and 1024 * 5 / 10 = 512.
  EXPECT_EQ(presentFrame(image, 5, true, false).size(), cv::Size(640, 512));
  EXPECT_EQ(presentFrame(image, 10, true, false).size(), cv::Size(1280, 1024));
  // Quality 0 does not shrink the image, and with the third argument set the square crop is not
  // applied.
  EXPECT_EQ(presentFrame(image, 0, true, true).size(), cv::Size(1280, 1024));
  EXPECT_EQ(presentFrame(image, 10, false, false).size(), cv::Size(1280, 1024));

  // The square takes the shorter side, 1024, and is centred: it starts at column (1280 - 1024) / 2
  // = 128.
  const cv::Mat square = presentFrame(image, 10, false, true);
  ASSERT_EQ(square.size(), cv::Size(1024, 1024));
  EXPECT_EQ(cv::norm(square, image(cv::Rect(128, 0, 1024, 1024)), cv::NORM_INF), 0);

  cv::Mat tall(300, 100, CV_8UC3, cv::Scalar(1, 2, 3));
  tall.row(100).setTo(cv::Scalar(9, 9, 9));
  const cv::Mat top = presentFrame(tall, 10, false, true);
  ASSERT_EQ(top.size(), cv::Size(100, 100));
  EXPECT_EQ(top.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));  // starts at row (300 - 100) / 2
}

TEST(Presentation, PlaceholderIsBlackWithOptionalText) {
  const cv::Mat full = placeholderFrame(1280, 1024, true, false);
  EXPECT_EQ(full.size(), cv::Size(1280, 1024));
  EXPECT_EQ(full.type(), CV_8UC3);
  // countNonZero takes one channel only, so the three are laid out as one.
  EXPECT_EQ(cv::countNonZero(full.reshape(1)), 0);

  // The square placeholder takes the longer side, 1280, unlike the crop of a real frame, which
  // takes the shorter one.
  const cv::Mat square = placeholderFrame(1280, 1024, false, false);
  EXPECT_EQ(square.size(), cv::Size(1280, 1280));

  const cv::Mat text = placeholderFrame(640, 480, true, true);
  // White text around its baseline at (cols / 2 - 75, rows / 2 + 7), nothing elsewhere.
  cv::Mat grey;
  cv::cvtColor(text, grey, cv::COLOR_BGR2GRAY);
  // The box spans columns 240 to 409 and rows 222 to 253, around a baseline that starts at (245,
  // 247).
  const cv::Rect around(640 / 2 - 80, 480 / 2 + 7 - 25, 170, 32);
  EXPECT_GT(cv::countNonZero(grey(around)), 100);
  EXPECT_EQ(cv::countNonZero(grey) - cv::countNonZero(grey(around)), 0);
}

}  // namespace
