// Circle search tests work in a folder of their own: the search writes its debug images and
// angle logs to the current directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "scenes.h"
#include "search/circle/search_circle.h"
#include "search_fixture.h"

namespace velk::test {

class CircleTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    setCircleFrameSource({});
    velk::platform::waitWorkersIdle(std::chrono::seconds(30));
    std::filesystem::current_path(cwd_);
    SearchTest::TearDown();
  }

  static std::shared_ptr<SearchCircle> circleSearch(cv::Mat templ = cv::Mat()) {
    return std::make_shared<SearchCircle>(templ, CoinSettings);
  }

  // The one record of a single-image search, or R = 0 for none; what it printed in printed.
  _COINSEARCHDATA searchOnce(SearchCircle& search, const cv::Mat& scene) {
    testing::internal::CaptureStdout();
    search.Search(scene);
    printed = testing::internal::GetCapturedStdout();
    if (search.sizeOfArray == 0) return {0, 0, 0, 0, 0};
    EXPECT_EQ(search.sizeOfArray, 1u);
    return search.Data[0];
  }
  _COINSEARCHDATA searchOnce(const cv::Mat& scene, cv::Mat templ = cv::Mat()) {
    return searchOnce(*circleSearch(templ), scene);
  }

  static bool exists(const std::string& name) { return std::filesystem::exists(name); }

  std::string printed;

 private:
  std::filesystem::path cwd_;
};

}  // namespace velk::test
