// The driver side of the camera property calls: one table of calls per camera kind that
// has properties. Tests put a recording table in place of a driver.
#pragma once

#include <cstdint>
#include <string>

#include "camera/camera.h"

namespace velk::camera {

struct PropertyDriver {
  std::string (*getString)(int32_t index, CameraProperty code);
  int32_t (*setString)(int32_t index, CameraProperty code, std::string value);
  double (*getDouble)(int32_t index, CameraProperty code);
  int32_t (*setDouble)(int32_t index, CameraProperty code, double value);
  int64_t (*getLongLong)(int32_t index, CameraProperty code);
  // Null when the kind has no integer setter; the dispatch never calls it then.
  int32_t (*setLongLong)(int32_t index, CameraProperty code, int64_t value);
  int32_t (*minMaxInc)(int32_t index, CameraProperty code, double& minimum, double& maximum,
                       double& increment);
};

// The driver behind a camera kind; null for kinds without properties (USB and unknown).
const PropertyDriver* propertyDriver(int32_t cameraType);
// Replaces the driver of GigE or CoaXPress (null restores the real one); returns the one
// that was in place.
const PropertyDriver* setPropertyDriver(CameraType type, const PropertyDriver* driver);

}  // namespace velk::camera
