// The older generation's stream search: the worker it starts, what the worker publishes and
// what every frame draws.
#include <gtest/gtest.h>

#include <chrono>

#include "scenes.h"
#include "search/older_results.h"
#include "search/template/features_search.h"
#include "search/template/older_search.h"
#include "search_fixture.h"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

class OlderStreamTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    searchSetting.Match_method = 3;
    searchSetting.SearchCount = 5;
    searchSetting.SearchLevel = 97;
    publishFoundObjects(nullptr, 0);
  }
  void TearDown() override {
    EXPECT_TRUE(velk::platform::waitWorkersIdle(10s));
    SearchTest::TearDown();
  }

  // One frame pass of the stream search with the current settings.
  void pass(cv::Mat& frame, const cv::Mat& templ) {
    int method = searchSetting.Match_method;
    int level = searchSetting.SearchLevel;
    SearchForShow(frame, templ, method, level, searchSetting.FeaturesDetectType,
                  searchSetting.FeaturesDescType, searchSetting.FeaturesMatchType);
  }

  cv::Mat templ = texture({56, 48}, 11, 1.0);
};

TEST_F(OlderStreamTest, WorkerPublishesAndLaterFramesDrawTheResults) {
  ASSERT_EQ(TakeTemplate(templ.data, templ.cols, templ.rows), ReturnCode::Ok);
  cv::Mat grey = texture({520, 340}, 99, 1.0);
  paste(grey, templ, {440, 80}, 0);
  paste(grey, templ, {150, 200}, 9);
  cv::Mat frame;
  cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
  const cv::Mat untouched = frame.clone();

  cv::Mat first = frame.clone();
  pass(first, templateHeader());
  // Nothing was published yet: the first frame stays as it was.
  EXPECT_EQ(cv::norm(first, untouched, cv::NORM_INF), 0);
  ASSERT_TRUE(velk::platform::waitWorkersIdle(20s));
  EXPECT_FALSE(isSearchNow);
  ASSERT_EQ(FoundObjectsValue(), 2);
  _MYSEARCHDATA found[2];
  SearchArrayOfStructsC(found);
  const _MYSEARCHDATA& upright = found[0].Angle == 0 ? found[0] : found[1];
  const _MYSEARCHDATA& turned = found[0].Angle == 0 ? found[1] : found[0];
  EXPECT_NEAR(upright.X, 440, 1.5);
  EXPECT_NEAR(upright.Y, 80, 1.5);
  EXPECT_NEAR(turned.X, 150, 1.5);
  EXPECT_NEAR(turned.Y, 200, 1.5);
  EXPECT_NEAR(turned.Angle, 9, 1.0);

  cv::Mat next = frame.clone();
  pass(next, templateHeader());
  // The upright copy's outline, 3 px thick, is green under its tint; the cross arm beyond it
  // is yellow; far away the frame is untouched.
  const int top = static_cast<int>(upright.Y) - 24;
  for (int y : {top - 1, top, top + 1}) {
    const cv::Vec3b px = next.at<cv::Vec3b>(y, static_cast<int>(upright.X) - 10);
    EXPECT_EQ(px[0], 0) << y;
    EXPECT_EQ(px[1], 255) << y;
  }
  EXPECT_EQ(next.at<cv::Vec3b>(static_cast<int>(upright.Y), static_cast<int>(upright.X) + 40),
            cv::Vec3b(0, 255, 255));
  EXPECT_EQ(next.at<cv::Vec3b>(330, 10), untouched.at<cv::Vec3b>(330, 10));
}

TEST_F(OlderStreamTest, FailedSearchKeepsThePublishedResults) {
  const _MYSEARCHDATA kept[1] = {{12, 34, 5, 99}};
  publishFoundObjects(const_cast<_MYSEARCHDATA*>(kept), 1);
  searchSetting.Match_method = 1;
  // A template of another pixel type cannot be matched: the worker's search throws.
  cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(50, 60, 70));
  testing::internal::CaptureStdout();
  pass(frame, cv::Mat(20, 20, CV_32FC1, cv::Scalar(1)));
  ASSERT_TRUE(velk::platform::waitWorkersIdle(20s));
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(isSearchNow);
  ASSERT_EQ(FoundObjectsValue(), 1);
  _MYSEARCHDATA again[1];
  SearchArrayOfStructsC(again);
  EXPECT_EQ(again[0].X, 12);
  EXPECT_EQ(again[0].Quality, 99);
}

TEST_F(OlderStreamTest, FeatureModeDrawsThePublishedOutline) {
  searchSetting.FeaturesSearch = true;
  const _MYSEARCHDATA object[1] = {{100, 80, 0, 90}};
  {
    velk::platform::ScopedLock lock(Protect_SearchObject_Show);
    SearchFeaturesSquereShow = {{70, 60}, {130, 60}, {130, 100}, {70, 100}};
    publishFoundObjects(const_cast<_MYSEARCHDATA*>(object), 1);
  }
  // A worker that still runs: this frame only draws.
  isSearchNow = true;
  cv::Mat frame(160, 200, CV_8UC3, cv::Scalar::all(0));
  pass(frame, templ);
  isSearchNow = false;
  // The quadrilateral's 3 px edge (tinted on the inside), the green cross arm beyond it.
  EXPECT_EQ(frame.at<cv::Vec3b>(59, 100), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(frame.at<cv::Vec3b>(61, 100), cv::Vec3b(0, 255, 20));
  EXPECT_EQ(frame.at<cv::Vec3b>(80, 145), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(frame.at<cv::Vec3b>(70, 90), cv::Vec3b(0, 45, 20));
  EXPECT_EQ(frame.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 0));
}

}  // namespace
}  // namespace velk::test
