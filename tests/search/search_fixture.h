// A fresh data folder and the search state as the library loads it.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "search/search.h"
#include "support/temp_folder.h"

namespace velk::test {

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PathToSaveFiles = dir.path();
    useSearchAll = false;
    SearchAlgType = searchAlg::Templates;
    ShowSearch = false;
    ShowCoin = false;
    ShowContour = false;
    searchSetting = SearchParam();
    CoinSettings = SearchCoinSettings();
    {
      velk::platform::ScopedLock lock(Protect_TemplImg);
      TemplImg = cv::Mat();
    }
    InitAllCriticalSection();
  }
  void TearDown() override {
    velk::platform::setSleepHook({});
    DeleteAllCriticalSection();
  }

  // A grey image with some structure, so a JPEG round trip keeps its size.
  static cv::Mat pattern(int width, int height) {
    cv::Mat image(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.at<uchar>(y, x) = static_cast<uchar>((x * 7 + y * 3) % 256);
    return image;
  }

  TempFolder dir;
};

}  // namespace velk::test
