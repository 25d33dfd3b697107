// Run-time binding of the CoaXPress grabber library and the grabber lifecycle.
//
// The library is looked for at the absolute path in VELK_CXP_LIBRARY. Until the grabber
// and camera lists are built on top of it, a start that loads and initialises the library
// opens no grabber.
#include <cstdlib>
#include <cstring>

#include "camera/coaxpress/coaxpress.h"
#include "core/core.h"

namespace {

constexpr uint32_t kStatusOk = 0x3000;

// Start parameters handed to the library: version 2, two zero fields and one zero byte.
#pragma pack(push, 1)
struct KYFGLibInitParameters {
  uint32_t version;
  uint32_t reserved1;
  uint32_t reserved2;
  uint8_t reserved3;
};
#pragma pack(pop)
static_assert(sizeof(KYFGLibInitParameters) == 13);

using InitializeFn = uint32_t (*)(KYFGLibInitParameters*);

velk::platform::DynamicLibrary& grabberLibrary() {
  static velk::platform::DynamicLibrary library;
  return library;
}

CriticalSection cs_FrameTemp;

void disableCoaXPress() { CXP_Camera_enabled = false; }

}  // namespace

int32_t InitFrameGrabber() {
  cs_FrameTemp.create();
  auto& library = grabberLibrary();
  if (!library.isOpen()) {
    const char* path = std::getenv("VELK_CXP_LIBRARY");
    if (!path || !*path || !library.open(path)) {
      disableCoaXPress();
      return -1;
    }
    library.keepLoaded();
  }
  auto initialize = reinterpret_cast<InitializeFn>(library.symbol("KYFGLib_Initialize"));
  KYFGLibInitParameters params{};
  params.version = 2;
  if (!initialize || initialize(&params) != kStatusOk) {
    std::printf("Library initialization failed \n ");
    disableCoaXPress();
    return -1;
  }
  return 0;
}

int32_t DeInitFrameGrabber() {
  cs_FrameTemp.destroy();
  return 0;
}
