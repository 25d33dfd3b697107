// The real drivers behind the manager's driver interfaces.
#include "camera/camera_drivers.h"

#include <atomic>

#include "camera/coaxpress/coaxpress.h"
#include "camera/gige/gige.h"

namespace velk::camera {

namespace {

// Each call forwards to the GigE function for the camera index and passes its result back
// unchanged, so the manager can handle both kinds through one interface.
class GigEDriver : public KindDriver {
 public:
  int32_t loadList() override { return LoadListGigECam(); }
  int32_t open(int32_t i) override { return OpenGigECamera(i); }
  int32_t close(int32_t i) override { return CloseGigECamera(i); }
  ReturnCode start(int32_t i) override { return StartGigECamera(i); }
  ReturnCode stop(int32_t i) override { return StopGigECamera(i); }
  ReturnCode exit(int32_t i) override { return ExitGigECamera(i); }
  int32_t applySettings(int32_t i) override { return ApplySettingsGigECam(i); }
  int32_t applySettingsLight(int32_t i) override { return ApplySettingsGigECamLight(i); }
  int32_t softwareTrigger(int32_t i) override { return Software_trigger_execute(i); }
  // The shared property call takes plain integers, so the kind and the property are cast here; the
  // kind is what routes the call to GigE.
  std::string getString(int32_t i, CameraProperty p) override {
    return GetCameraSettingString(static_cast<int32_t>(CameraType::GigE), i,
                                  static_cast<int32_t>(p));
  }
};

class CoaXPressDriver : public KindDriver {
 public:
  int32_t loadList() override { return LoadListCXPCam(); }
  int32_t open(int32_t i) override { return OpenCXPCamera(i); }
  int32_t close(int32_t i) override { return CloseCXPCamera(i); }
  ReturnCode start(int32_t i) override { return StartCXPCamera(i); }
  ReturnCode stop(int32_t i) override { return StopCXPCamera(i); }
  ReturnCode exit(int32_t i) override { return ExitCXPCamera(i); }
  int32_t applySettings(int32_t i) override { return ApplySettingsCXPCam(i); }
  // CoaXPress has no light settings path and no software trigger.
  int32_t applySettingsLight(int32_t) override { return 1; }
  int32_t softwareTrigger(int32_t) override { return 0; }
  // This is the same property call as for GigE, and only the kind passed in differs.
  std::string getString(int32_t i, CameraProperty p) override {
    return GetCameraSettingString(static_cast<int32_t>(CameraType::CoaXPress), i,
                                  static_cast<int32_t>(p));
  }
};

// The real drivers are static objects, so the pointers handed out by kindDriver stay valid while
// the program runs.
GigEDriver gige;
CoaXPressDriver coaxpress;
// Null means that the real driver is in use. The pointer is atomic so that it can be swapped while
// other threads read it, but it does not own the driver: whoever installs one must keep it alive.
std::atomic<KindDriver*> gigeInstalled{nullptr};
std::atomic<KindDriver*> cxpInstalled{nullptr};

platform::usb::DeviceEnumerator directShow;
platform::usb::msmf::DeviceEnumerator mediaFoundation;
std::atomic<platform::usb::VideoDeviceEnumerator*> directShowInstalled{nullptr};
std::atomic<platform::usb::VideoDeviceEnumerator*> mediaFoundationInstalled{nullptr};

}  // namespace

// The pointer is loaded once into a local, so the null test and the returned value agree even if
// another thread swaps it in between. USB has no such driver and gets null.
KindDriver* kindDriver(CameraType type) {
  if (type == CameraType::GigE) {
    KindDriver* d = gigeInstalled.load();
    return d ? d : &gige;
  }
  if (type == CameraType::CoaXPress) {
    KindDriver* d = cxpInstalled.load();
    return d ? d : &coaxpress;
  }
  return nullptr;
}

KindDriver* setKindDriver(CameraType type, KindDriver* driver) {
  if (type == CameraType::GigE) {
    // A null previous value is reported as the real driver, so the caller can restore the earlier
    // state by passing the result back. Passing null also brings the real driver back.
    KindDriver* previous = gigeInstalled.exchange(driver);
    return previous ? previous : &gige;
  }
  if (type == CameraType::CoaXPress) {
    KindDriver* previous = cxpInstalled.exchange(driver);
    return previous ? previous : &coaxpress;
  }
  return nullptr;
}

platform::usb::VideoDeviceEnumerator& usbEnumerator(int32_t api) {
  // Any api value that is not DirectShow falls through to Media Foundation.
  if (platform::usb::isDirectShow(api)) {
    platform::usb::VideoDeviceEnumerator* e = directShowInstalled.load();
    return e ? *e : directShow;
  }
  platform::usb::VideoDeviceEnumerator* e = mediaFoundationInstalled.load();
  return e ? *e : mediaFoundation;
}

void setUsbEnumerators(platform::usb::VideoDeviceEnumerator* ds,
                       platform::usb::VideoDeviceEnumerator* mf) {
  // Null selects the real enumerator again. The two stores are separate, so a concurrent reader
  // may briefly find one replaced and the other not.
  directShowInstalled = ds;
  mediaFoundationInstalled = mf;
}

}  // namespace velk::camera
