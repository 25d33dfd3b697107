// A loaded engine over scripted readers, with its own data folder.
#pragma once

#include <gtest/gtest.h>

#include "codes/codes.h"
#include "codes/driver.h"
#include "core/core.h"
#include "fake_readers.h"
#include "support/temp_folder.h"

namespace velk::test {

// Gives each test a freshly loaded engine whose readers answer from a script, so tests set what is
// found instead of drawing symbols.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PathToSaveFiles = data.path();
    installFakeReaders();
    ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
    // Drops the options logged by this load, so that a test sees just those of its own reloads.
    fakeScript().optionFirst.clear();
  }
  void TearDown() override {
    ShowCodes = false;
    // Workers must be idle before the instances they may use are freed.
    EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(10)));
    DisconnectDM();
  }
  // Only the given switches on.
  static void enableOnly(std::initializer_list<int> switches) {
    for (auto& on : OptCodeOn) on = false;
    for (int s : switches) OptCodeOn[s] = true;
  }
  static std::vector<velk::codes::FoundCode> search(int depth = 1) {
    return velk::codes::searchImage(cv::Mat(60, 80, CV_8UC1, cv::Scalar(128)), depth);
  }

  TempFolder data;
};

}  // namespace velk::test
