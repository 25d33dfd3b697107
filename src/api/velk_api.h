// Export markers and the result codes shared by every export family.
#pragma once

#include <cstdint>

// Every exported declaration starts its line with VELK_API (C linkage) or VELK_API_CPP
// (C++ linkage, Frame only): the build derives the library's export map from these lines.
#define VELK_API extern "C" __attribute__((visibility("default")))
#define VELK_API_CPP __attribute__((visibility("default")))

// Integer result of most exports. 9 to 12 and 19 are never produced.
enum class ReturnCode : int32_t {
  Ok = 0,
  Error = 1,
  CameraListError = 2,
  NoCameraFound = 3,
  CameraNotConnected = 4,
  CameraAccessDenied = 5,
  CameraAlreadyStarted = 6,
  StopFailed = 7,
  CameraNotStarted = 8,
  ExitFailed = 13,
  NullArgument = 14,
  LastCameraNotFound = 15,
  CameraChosenByUser = 16,
  ChoiceCancelled = 17,
  CodeEngineNotLoaded = 18,
  NoContours = 20,
  ContourNotFound = 21,
  SeveralContoursFound = 22,
};

// Kind of the current camera.
enum class CameraType : int32_t {
  USB = 0,
  GigE = 1,
  CoaXPress = 2,
};
