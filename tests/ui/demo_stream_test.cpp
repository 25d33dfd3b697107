// velk-demo --dialog Dorvan::CameraApi_ShowStream --shot: the live view pictures the virtual
// camera's frame, and the flag follows the window.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "demo_fixture.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

TEST(DemoDialog, LiveViewPicturesTheVirtualCameraFrame) {
  TempFolder folder;
  const std::string shot = folder.file("stream.png");
  CommandOutput out = pictureDialog("Dorvan::CameraApi_ShowStream", shot, folder.file("data"));
  EXPECT_EQ(out.exitCode, 0) << out.text;
  size_t open = out.text.find("IsStreamShowOpened()         -> 1\n");
  size_t pictured = out.text.find("dialog CameraApi_ShowStream pictured in");
  size_t closed = out.text.find("IsStreamShowOpened()         -> 0\n");
  ASSERT_NE(open, std::string::npos) << out.text;
  ASSERT_NE(pictured, std::string::npos) << out.text;
  ASSERT_NE(closed, std::string::npos) << out.text;
  EXPECT_LT(open, pictured);
  EXPECT_LT(pictured, closed);
  // The 640 x 480 frame zoomed into 1032 x 829: 1032 x 774 from row 27, dark grey with the
  // camera's name in orange across its middle.
  cv::Mat picture = cv::imread(shot);
  ASSERT_FALSE(picture.empty());
  ASSERT_EQ(picture.cols, 1032);
  ASSERT_EQ(picture.rows, 829);
  EXPECT_EQ(picture.at<cv::Vec3b>(100, 100), cv::Vec3b(40, 40, 40));
  EXPECT_EQ(picture.at<cv::Vec3b>(800, 100), cv::Vec3b(40, 40, 40));
  EXPECT_NE(picture.at<cv::Vec3b>(10, 100), cv::Vec3b(40, 40, 40));
  cv::Mat band = picture(cv::Rect(250, 370, 500, 60));
  cv::Mat orange;
  cv::inRange(band, cv::Scalar(0, 150, 200), cv::Scalar(60, 230, 255), orange);
  EXPECT_GT(cv::countNonZero(orange), 500);
}

}  // namespace
}  // namespace velk::test
