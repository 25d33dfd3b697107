// The exported records: start values and the perspective record's copy.
#include <gtest/gtest.h>

#include "core/core.h"

namespace {

// Pins the start values of the global records, the byte position of two camera fields, what a
// contour reset keeps, and the depth of a perspective copy. The start-value tests read the globals
// directly, so they hold only while nothing earlier in the process has changed them. The offset
// test writes to the same camera record and therefore restores it.
TEST(Records, LoadedLibraryCorrectsNothing) {
  EXPECT_FALSE(calibration.Dist_enable);
  EXPECT_TRUE(calibration.UndistortMap1.empty());
  EXPECT_FALSE(calibrationPerspective.Homograph_enable);
  EXPECT_TRUE(calibrationPerspective.Homograph.empty());
  EXPECT_EQ(calibrationPerspective.visible_area_width_mm, -1);
  EXPECT_EQ(cv::norm(calibration.CameraMatrix, cv::Mat::eye(3, 3, CV_64F)), 0);
  EXPECT_EQ(calibration.DistCoeffs.rows, 8);
  EXPECT_EQ(calibration.FocusPx, 1632);
}

TEST(Records, CameraRecordStartValues) {
  EXPECT_EQ(cameraSetting.cameraType, CameraType::USB);
  EXPECT_EQ(cameraSetting.WidthFrame, 1280);
  EXPECT_EQ(cameraSetting.HeightFrame, 1024);
  EXPECT_TRUE(cameraSetting.USBAutoExposure);
  EXPECT_EQ(cameraSetting.TypeSmoth, 1);
  EXPECT_EQ(cameraSetting.Exposition, 20000);
  EXPECT_EQ(cameraSetting.BufferSize, 4);
  EXPECT_EQ(cameraSetting.AutoExpositionTarget, 50);
  EXPECT_DOUBLE_EQ(cameraSetting.reserved2, 1.0 / 2400);
  EXPECT_EQ(cameraSetting.USBfocusposition, 100);
}

TEST(Records, HostSeesFieldsWhereItReadsThem) {
  // The host writes through raw offsets of its own build of these records.
  auto* raw = reinterpret_cast<unsigned char*>(&cameraSetting);
  *reinterpret_cast<int32_t*>(raw + 232) = 9;
  // A field added, removed or resized ahead of BufferSize moves it away from byte 232 and breaks
  // this.
  EXPECT_EQ(cameraSetting.BufferSize, 9);
  *reinterpret_cast<double*>(raw + 88) = 123.5;
  EXPECT_EQ(cameraSetting.Exposition, 123.5);
  // The record is global, so later tests need the start values back.
  cameraSetting.BufferSize = 4;
  cameraSetting.Exposition = 20000;
}

TEST(Records, ContourResetLeavesTheUnkeyedSmoothing) {
  SearchContourSetting c;
  EXPECT_EQ(c.ContourSmooth, 0);
  c.ContourSmooth = 7;
  c.ContourCannyTreashhold = 3;
  c.resetSettings();
  EXPECT_EQ(c.ContourSmooth, 7);
  // The start value is 155, not the 150 that the file reader puts in place of a bad threshold.
  EXPECT_EQ(c.ContourCannyTreashhold, 155);
}

TEST(Records, PerspectiveCopyIsDeep) {
  PerspectiveParam a;
  a.Homograph_enable = true;
  a.Homograph = cv::Mat::eye(3, 3, CV_64F);
  a.PreviewHomograph = cv::Mat::eye(3, 3, CV_64F) * 2;
  a.PointC = {3, 4};
  a.LineSlope[33] = 7;
  a.ImageGrid[33][1] = {5, 6};
  a.GridSize = 9;
  a.ProjectedPoints = {{1.f, 2.f}};
  a.spare2 = 11;

  PerspectiveParam b;
  b = a;
  EXPECT_TRUE(b.Homograph_enable);
  EXPECT_EQ(b.PointC, cv::Point2d(3, 4));
  EXPECT_EQ(b.LineSlope[33], 7);
  EXPECT_EQ(b.ImageGrid[33][1], cv::Point2d(5, 6));
  EXPECT_EQ(b.GridSize, 9);
  EXPECT_EQ(b.ProjectedPoints.size(), 1u);
  EXPECT_EQ(b.spare2, 11);
  ASSERT_FALSE(b.Homograph.empty());
  // Plain cv::Mat assignment shares the pixels, so equal content alone would not show a real copy.
  EXPECT_NE(b.Homograph.data, a.Homograph.data);
  b.Homograph.at<double>(0, 2) = 50;
  b.PreviewHomograph.at<double>(1, 1) = 0;
  EXPECT_EQ(a.Homograph.at<double>(0, 2), 0);
  EXPECT_EQ(a.PreviewHomograph.at<double>(1, 1), 2);

  // The copy constructor is a separate path from assignment and needs its own check.
  PerspectiveParam c(a);
  EXPECT_NE(c.Homograph.data, a.Homograph.data);
  EXPECT_EQ(c.ImageGrid[33][1], cv::Point2d(5, 6));
}

}  // namespace
