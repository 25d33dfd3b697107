// GigE numeric properties and setters until they reach the feature nodes: each call answers
// as the driver does for an empty slot. The codes that never reach a camera answer as they
// always do.
#include "camera/gige/gige.h"

namespace {

constexpr int32_t kNoCamera = -3;

bool oneOf(CameraProperty code, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes)
    if (static_cast<int32_t>(code) == c) return true;
  return false;
}

}  // namespace

int32_t SetGigECameraSettingString(int32_t, CameraProperty code, std::string) {
  return oneOf(code, {1, 8, 21, 29}) ? kNoCamera : 0;
}

double GetGigECameraSettingDouble(int32_t, CameraProperty code) {
  return oneOf(code, {0, 1, 2, 3, 4, 5, 9, 26, 27, 28, 29}) ? kNoCamera : 0.0;
}

int32_t SetGigECameraSettingDouble(int32_t, CameraProperty code, double value) {
  if (code == CameraProperty::FrameRateOut) {
    cameraSetting.FrameRateOut = value;
    return 0;
  }
  if (code == CameraProperty::TypeSmoth) return -2;
  return oneOf(code, {0, 2, 3, 4, 5, 9, 26, 27, 28, 29, 43, 44, 45, 46, 47}) ? kNoCamera : 0;
}

int64_t GetGigECameraSettingLongLong(int32_t, CameraProperty code) {
  if (static_cast<int32_t>(code) == 20) return 15;
  return oneOf(code, {3, 4, 22, 23, 26, 33, 34, 35, 36, 37}) ? kNoCamera : 0;
}

int32_t SetGigECameraSettingLongLong(int32_t, CameraProperty code, int64_t) {
  // 38 to 41 only note values for a forced IP and answer 0 without a camera.
  return oneOf(code, {34, 35, 36, 37}) ? kNoCamera : 0;
}

int32_t GetGigECaneraSettingMinMaxInc(int32_t, CameraProperty code, double&, double&, double&) {
  return oneOf(code, {0, 2, 3, 4, 5, 9, 26, 27, 28}) ? kNoCamera : 0;
}
