// Shared fixture of the settings-file tests: a fresh data folder, records at their start
// values, and helpers to write fixtures and inspect written files.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/property_driver.h"
#include "core/core.h"
#include "core/settings_file.h"
#include "support/temp_folder.h"

namespace settings_test {

using velk::test::TempFolder;

const CamSeting& defaultCamera();
void resetRecords();
// Every keyed field set away from its start value.
void setEverything();

// Top-level keys of a written file, in file order.
std::vector<std::string> topLevelKeys(const std::string& text);
// The line of a top-level key.
std::string lineOf(const std::string& text, const std::string& key);
// Every key of the file, in file order.
extern const std::vector<std::string> kFileKeys;

cv::Mat cameraMatrix(int width, int height);
cv::Mat distCoeffs();
// A matrix as the file holds it under key.
std::string matrixYaml(const char* key, const cv::Mat& m);
bool sameMatrix(const cv::Mat& a, const cv::Mat& b);

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaultCamera();
    resetRecords();
    PathToSaveFiles = dir.path();
    CurrentCameraNameUSB = "cam";
    LensID = "";
  }
  void TearDown() override {
    velk::core::setSettingsKeyHook({});
    velk::camera::setPropertyDriver(CameraType::GigE, nullptr);
    if (criticalsectionInit) DeleteAllCriticalSection();
  }

  std::string path() const { return dir.file("cam_setting.yml"); }
  // A settings file as OpenCV writes them, with the given keys.
  void writeFile(const std::string& body) const {
    dir.write("cam_setting.yml", "%YAML:1.0\n---\n" + body);
  }
  std::string load() {
    testing::internal::CaptureStdout();
    LoadParam(path());
    return testing::internal::GetCapturedStdout();
  }
  std::string save() {
    testing::internal::CaptureStdout();
    SaveParam(0);
    return testing::internal::GetCapturedStdout();
  }

  TempFolder dir;
};

}  // namespace settings_test
