// Camera property calls dispatched by camera kind. USB cameras have no part in them: their
// controls go through the capture object.
#include <atomic>

#include "camera/coaxpress/coaxpress.h"
#include "camera/gige/gige.h"
#include "camera/property_driver.h"

namespace velk::camera {

namespace {

// The entries are matched to the fields of PropertyDriver by position. All seven signatures
// differ, so two swapped functions would not compile.
const PropertyDriver kGigEDriver{GetGigECameraSettingString,   SetGigECameraSettingString,
                                 GetGigECameraSettingDouble,   SetGigECameraSettingDouble,
                                 GetGigECameraSettingLongLong, SetGigECameraSettingLongLong,
                                 GetGigECaneraSettingMinMaxInc};

// The null entry is the integer setter, and SetCameraSettingLongLong must keep its guards as long
// as it is there.
const PropertyDriver kCoaXPressDriver{GetCXPCameraSettingString,   SetCXPCameraSettingString,
                                      GetCXPCameraSettingDouble,   SetCXPCameraSettingDouble,
                                      GetCXPCameraSettingLongLong, nullptr,
                                      GetCXPCaneraSettingMinMaxInc};

// Only the pointer is atomic, not the table behind it. A call loads it once and keeps using that
// table, so a table that was replaced must outlive the calls already running on it.
std::atomic<const PropertyDriver*> gigeDriver{&kGigEDriver};
std::atomic<const PropertyDriver*> coaxpressDriver{&kCoaXPressDriver};

}  // namespace

const PropertyDriver* propertyDriver(int32_t cameraType) {
  switch (static_cast<CameraType>(cameraType)) {
    case CameraType::GigE:
      return gigeDriver.load();
    case CameraType::CoaXPress:
      return coaxpressDriver.load();
    case CameraType::USB:
      break;
  }
  // Reached by USB and by any number that is no known kind, since the switch has no default. The
  // calls below turn this null into their own neutral answers.
  return nullptr;
}

const PropertyDriver* setPropertyDriver(CameraType type, const PropertyDriver* driver) {
  // The exchange returns the previous table in the same atomic step, so handing that result back
  // later restores the earlier state. A null argument selects the built-in table, which keeps the
  // stored pointer from ever being null.
  if (type == CameraType::GigE) return gigeDriver.exchange(driver ? driver : &kGigEDriver);
  if (type == CameraType::CoaXPress)
    return coaxpressDriver.exchange(driver ? driver : &kCoaXPressDriver);
  return nullptr;
}

}  // namespace velk::camera

using velk::camera::propertyDriver;

namespace {

CameraProperty code(int32_t property) { return static_cast<CameraProperty>(property); }

}  // namespace

// A kind without a driver gives an empty text.
std::string GetCameraSettingString(int32_t cameraType, int32_t cameraIndex, int32_t property) {
  const auto* driver = propertyDriver(cameraType);
  return driver ? driver->getString(cameraIndex, code(property)) : std::string();
}

int32_t SetCameraSettingString(int32_t cameraType, int32_t cameraIndex, int32_t property,
                               std::string value) {
  const auto* driver = propertyDriver(cameraType);
  // Without a driver the answer is 0, the same as for a successful write, so a caller cannot tell
  // from it that nothing was written.
  return driver ? driver->setString(cameraIndex, code(property), std::move(value)) : 0;
}

double GetCameraSettingDouble(int32_t cameraType, int32_t cameraIndex, int32_t property) {
  const auto* driver = propertyDriver(cameraType);
  // The only number getter with a non-zero answer for a kind without a driver: -2.0, where the
  // integer getter gives 0.
  return driver ? driver->getDouble(cameraIndex, code(property)) : -2.0;
}

int32_t SetCameraSettingDouble(int32_t cameraType, int32_t cameraIndex, int32_t property,
                               double value) {
  const auto* driver = propertyDriver(cameraType);
  return driver ? driver->setDouble(cameraIndex, code(property), value) : 0;
}

int64_t GetCameraSettingLongLong(int32_t cameraType, int32_t cameraIndex, int32_t property) {
  const auto* driver = propertyDriver(cameraType);
  return driver ? driver->getLongLong(cameraIndex, code(property)) : 0;
}

int32_t SetCameraSettingLongLong(int32_t cameraType, int32_t cameraIndex, int32_t property,
                                 int64_t value) {
  // CoaXPress cameras have no integer setter: refused without reaching the driver.
  if (cameraType == static_cast<int32_t>(CameraType::CoaXPress)) return -1;
  const auto* driver = propertyDriver(cameraType);
  // The second test covers a GigE table put in place without an integer setter; the answer is then
  // 0, not -1.
  return driver && driver->setLongLong ? driver->setLongLong(cameraIndex, code(property), value)
                                       : 0;
}

int32_t GetCaneraSettingMinMaxInc(int32_t cameraType, int32_t cameraIndex, int32_t property,
                                  double& minimum, double& maximum, double& increment) {
  const auto* driver = propertyDriver(cameraType);
  // Without a driver the three output values are left untouched, so the caller should set them
  // beforehand.
  return driver ? driver->minMaxInc(cameraIndex, code(property), minimum, maximum, increment) : 0;
}
