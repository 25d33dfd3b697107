// The line guide: where its line ends on each side, its thresholds and the setters' tables.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support/fake_usb_capture.h"
#include "search/search.h"

namespace {

using velk::test::partImage;

const cv::Vec3b kWhite(255, 255, 255);

class LineGuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LineBlack = 150;
    LineWhite = 450;
    isLineSettingsShow = false;
  }
  void TearDown() override { SetUp(); }
};

// The white run along a row or column that starts at the scanned side; -1 when there is none.
int lineEnd(const cv::Mat& image, int side) {
  const int rows = image.rows, cols = image.cols;
  int end = -1;
  auto white = [&](int x, int y) { return image.at<cv::Vec3b>(y, x) == kWhite; };
  switch (side) {
    case 0:
      for (int x = 0; x < cols && white(x, rows / 2); ++x) end = x;
      break;
    case 1:
      for (int y = rows - 1; y >= 0 && white(cols / 2, y); --y) end = y;
      break;
    case 2:
      for (int x = cols - 1; x >= 0 && white(x, rows / 2); --x) end = x;
      break;
    case 3:
      for (int y = 0; y < rows && white(cols / 2, y); ++y) end = y;
      break;
  }
  return end;
}

TEST_F(LineGuideTest, EachSideEndsAtTheFirstEdgeMetFromIt) {
  // A bright part over columns 30..69 and rows 20..59 of a 100 x 80 frame.
  const cv::Rect part(30, 20, 40, 40);
  const struct {
    int side;
    int edge;  // the part's border seen from that side
  } cases[] = {{0, 30}, {1, 59}, {2, 69}, {3, 20}};
  for (const auto& c : cases) {
    cv::Mat image = partImage(100, 80, part);
    LineSearch(image, c.side);
    // The line is 3 pixels thick, so its cap reaches one pixel past the end point.
    EXPECT_NEAR(lineEnd(image, c.side), c.edge, 2) << "side " << c.side;
    // Nothing is drawn beyond the end: the far side of the part keeps its value.
    const cv::Point farSide[] = {{75, 40}, {50, 10}, {20, 40}, {50, 70}};
    EXPECT_NE(image.at<cv::Vec3b>(farSide[c.side]), kWhite) << "side " << c.side;
  }
}

TEST_F(LineGuideTest, ALineWithoutEdgeOrSideIsAPointAtItsStart) {
  cv::Mat flat(80, 100, CV_8UC3, cv::Scalar::all(200));
  LineSearch(flat, 0);
  EXPECT_EQ(flat.at<cv::Vec3b>(40, 0), kWhite);
  EXPECT_NE(flat.at<cv::Vec3b>(40, 4), kWhite);

  // A negative side scans nothing: the point (0, 0), even with an edge in the frame.
  cv::Mat scene = partImage(100, 80, cv::Rect(30, 20, 40, 40));
  LineSearch(scene, -1);
  EXPECT_EQ(scene.at<cv::Vec3b>(0, 0), kWhite);
  EXPECT_NE(scene.at<cv::Vec3b>(40, 0), kWhite);
  cv::Mat white = scene.reshape(1) == 255;
  white(cv::Rect(0, 0, 3 * 3, 3)).setTo(0);  // the dot's 3 x 3 corner, 3 channels a pixel
  EXPECT_EQ(cv::countNonZero(white), 0);
}

TEST_F(LineGuideTest, FramesSmallerThanTheScanOffsetsStayInside) {
  // The side scan lines lie 5 pixels off the centre, outside these frames; only the centre
  // line is scanned.
  for (cv::Size size : {cv::Size(1, 1), cv::Size(6, 4), cv::Size(3, 9), cv::Size(12, 8)}) {
    for (int side = 0; side < 4; ++side) {
      cv::Mat image = partImage(
          size.width, size.height,
          cv::Rect(size.width / 2, size.height / 2, (size.width + 1) / 2, (size.height + 1) / 2));
      LineSearch(image, side);
      EXPECT_EQ(image.size(), size);
    }
  }
  cv::Mat grey(4, 6, CV_8UC1, cv::Scalar(200));
  LineSearch(grey, 2);
  EXPECT_EQ(grey.type(), CV_8UC1);
}

TEST_F(LineGuideTest, ThresholdsShapeTheImageTheSettingsViewShows) {
  // Pixels of 100, 150, 151, 200 and 201 along the bottom row, away from the drawn point.
  const int values[] = {100, 150, 151, 200, 201};
  const struct {
    int black, white;
    int expected[5];
  } cases[] = {
      {0, 200, {100, 150, 151, 200, 255}},   // no zeroing; above 200 turns white
      {150, 450, {0, 0, 151, 200, 201}},     // not above 150 becomes 0; no white cut
      {150, 200, {0, 0, 151, 200, 255}},     // both
      {-3, 255, {100, 150, 151, 200, 201}},  // both off
      {200, 150, {0, 0, 0, 0, 255}},         // the cut applies to what the zeroing left
  };
  isLineSettingsShow = true;
  for (const auto& c : cases) {
    cv::Mat image(10, 20, CV_8UC3, cv::Scalar::all(50));
    for (int i = 0; i < 5; ++i) image.at<cv::Vec3b>(9, 10 + i) = cv::Vec3b::all(values[i]);
    LineBlack = c.black;
    LineWhite = c.white;
    LineSearch(image, -1);
    ASSERT_EQ(image.type(), CV_8UC1);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(image.at<uchar>(9, 10 + i), c.expected[i])
          << "black " << c.black << " white " << c.white << " value " << values[i];
  }
}

TEST_F(LineGuideTest, SettersKeepTheRemainderWithTheDividendsSign) {
  const struct {
    ReturnCode (*set)(int32_t);
    std::atomic<int32_t>* value;
    int32_t given, stored;
  } cases[] = {
      {blackLineInStream, &LineBlack, 300, 44},  {blackLineInStream, &LineBlack, -300, -44},
      {whiteLineInStream, &LineWhite, 255, 255}, {whiteLineInStream, &LineWhite, 450, 194},
      {rotateLineInStream, &SideLine, 5, 1},     {rotateLineInStream, &SideLine, -1, -1},
      {rotateLineInStream, &SideLine, 3, 3},     {rotateLineInStream, &SideLine, -6, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.set(c.given), ReturnCode::Ok);
    EXPECT_EQ(c.value->load(), c.stored) << c.given;
  }
  rotateLineInStream(0);

  EXPECT_EQ(ShowLineInStream(true), ReturnCode::Ok);
  EXPECT_TRUE(isLineSearch);
  EXPECT_EQ(ShowLineInStream(false), ReturnCode::Ok);
  EXPECT_FALSE(isLineSearch);
  EXPECT_EQ(ShowLineSettingsInStream(true), ReturnCode::Ok);
  EXPECT_TRUE(isLineSettingsShow);
}

}  // namespace
