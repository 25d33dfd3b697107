// Internals of the per-camera settings file shared by its reader and writer.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

namespace velk::core {

// The correction matrices and their switches, replaced together under All_Pello so that a
// frame pass never sees a new matrix with an old switch or a half-assigned Mat header.
struct CorrectionUpdate {
  bool homographEnable = false;
  bool distEnable = false;
  std::optional<cv::Mat> homograph;
  std::optional<cv::Mat> cameraMatrix;
  std::optional<cv::Mat> distCoeffs;
  std::optional<cv::Mat> undistortMap1;
  std::optional<cv::Mat> undistortMap2;
};
void applyCorrectionUpdate(const CorrectionUpdate& update);

// Called with each key before the writer writes it. Tests throw from it to fail a group
// at a chosen key; empty in the library.
using SettingsKeyHook = std::function<void(const char* key)>;
SettingsKeyHook setSettingsKeyHook(SettingsKeyHook hook);
void runSettingsKeyHook(const char* key);

}  // namespace velk::core
