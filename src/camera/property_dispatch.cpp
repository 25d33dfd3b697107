// Camera property calls dispatched by camera kind.
#include "camera/camera.h"

std::string GetCameraSettingString(int32_t, int32_t, int32_t) { return {}; }
int32_t SetCameraSettingString(int32_t, int32_t, int32_t, std::string) { return 0; }
double GetCameraSettingDouble(int32_t, int32_t, int32_t) { return -2.0; }
int32_t SetCameraSettingDouble(int32_t, int32_t, int32_t, double) { return 0; }
int64_t GetCameraSettingLongLong(int32_t, int32_t, int32_t) { return 0; }
int32_t SetCameraSettingLongLong(int32_t, int32_t, int32_t, int64_t) { return 0; }
int32_t GetCaneraSettingMinMaxInc(int32_t, int32_t, int32_t, double&, double&, double&) {
  return 0;
}
