// CoaXPress camera properties other than the texts, until they are mapped onto the camera's
// features: every access to a camera fails, so each call gives the driver's failure answer;
// the codes that never reach a camera answer as they always do.
#include "camera/coaxpress/coaxpress.h"

namespace {

bool oneOf(CameraProperty code, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes)
    if (static_cast<int32_t>(code) == c) return true;
  return false;
}

}  // namespace

int32_t SetCXPCameraSettingString(int32_t, CameraProperty, std::string) { return -1; }

double GetCXPCameraSettingDouble(int32_t, CameraProperty code) {
  return oneOf(code, {0, 1, 2, 3, 4, 5, 9, 26, 27, 28, 29}) ? -1.0 : 0.0;
}

int32_t SetCXPCameraSettingDouble(int32_t, CameraProperty code, double value) {
  if (code == CameraProperty::FrameRateOut) {
    cameraSetting.FrameRateOut = value;
    return 0;
  }
  if (code == CameraProperty::TypeSmoth || code == CameraProperty::PixelFormat) return -2;
  return oneOf(code, {0, 1, 2, 3, 4, 5, 9}) ? -1 : 0;
}

int64_t GetCXPCameraSettingLongLong(int32_t, CameraProperty code) {
  return static_cast<int32_t>(code) == 20 ? 15 : -1;
}

int32_t GetCXPCaneraSettingMinMaxInc(int32_t, CameraProperty code, double&, double&, double&) {
  return oneOf(code, {0, 2, 3, 4, 5, 9}) ? -1 : 0;
}

// Nothing of the settings record is written to the camera yet.
int32_t ApplySettingsCXPCam(int32_t) { return 0; }
