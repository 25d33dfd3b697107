// The GigE camera driver as the rest of the library calls it.
#pragma once

#include <cstdint>
#include <string>

#include "camera/camera.h"

// Properties
//
// One property of the listed GigE camera at index. Setters and the range query answer 0 on
// success; numeric results and answers are -3 (no such feature), -2 (not available) or -1
// (not readable or writable, access failed); the string getter answers a one-byte string
// 0xFD, 0xFE or 0xFF for these. A code a call does not handle answers 0 (or "").
std::string GetGigECameraSettingString(int32_t index, CameraProperty code);
int32_t SetGigECameraSettingString(int32_t index, CameraProperty code, std::string value);
double GetGigECameraSettingDouble(int32_t index, CameraProperty code);
int32_t SetGigECameraSettingDouble(int32_t index, CameraProperty code, double value);
int64_t GetGigECameraSettingLongLong(int32_t index, CameraProperty code);
int32_t SetGigECameraSettingLongLong(int32_t index, CameraProperty code, int64_t value);
// Writes only the outputs the feature supplies (the increment for width and height only).
int32_t GetGigECaneraSettingMinMaxInc(int32_t index, CameraProperty code, double& minimum,
                                      double& maximum, double& increment);
// End of properties
