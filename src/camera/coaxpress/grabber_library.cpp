// Run-time binding of the CoaXPress grabber library and the grabbers' lifecycle.
//
// The library is loaded from the absolute path in VELK_CXP_LIBRARY, never through the search
// path, and stays loaded for the process.
#include <cstdio>
#include <cstdlib>

#include "camera/coaxpress/cxp_driver.h"
#include "core/core.h"

using velk::coaxpress::call;
using velk::coaxpress::ok;
using E = grabber::Entry;

// Binds the grabber library at run time and takes its frame grabbers from discovery to closing.
// InitFrameGrabber runs Lib before its first library call, then initialises the library, scans for
// devices, lists the usable ones in InterfaceCXP and opens them, storing their handles by device
// number. DeInitFrameGrabber walks the same list to close them. The flag grabbersOpen links the
// two: while it is set, a further start returns the size of the present list and touches no
// hardware.
velk::platform::CriticalSection cs_FrameTemp;

const char* const DLL_FUNCTION_NAMES[grabber::kEntryPointCount] = {
#define VELK_GRABBER_ENTRY_NAME(index, name, result, arguments) #name,
    VELK_GRABBER_ENTRY_POINTS(VELK_GRABBER_ENTRY_NAME)
#undef VELK_GRABBER_ENTRY_NAME
};

// A null entry is one not resolved yet; Lib fills index i from DLL_FUNCTION_NAMES[i], so both
// arrays must keep the same order.
std::array<std::atomic<void*>, grabber::kEntryPointCount> functions{};
grabber::_KYFGLib_InitParameters kyInit{};
std::vector<interfaceCXPInfo> InterfaceCXP;
// Indexed by device number, not by position in InterfaceCXP: when devices 0 and 2 are kept, the
// list has two entries but their handles sit in slots 0 and 2.
uint32_t handle[kGrabberSlots] = {grabber::kNoHandle, grabber::kNoHandle, grabber::kNoHandle,
                                  grabber::kNoHandle};

namespace {

const char* const kQueuedBuffersFeature = "FW_Dma_Capable_QueuedBuffers_Imp";

velk::platform::DynamicLibrary& CXPDLL() {
  static velk::platform::DynamicLibrary library;
  return library;
}

// Set while the grabbers of the last start are open; PathToSave starts the grabbers again
// without a stop in between.
bool grabbersOpen = false;

bool queryDeviceInfo(int32_t device, grabber::_KY_DEVICE_INFO& info) {
  info = {};
  info.version = 4;
  return ok(call<E::KY_DeviceInfo>(device, &info));
}

// Opens and configures one listed device; false (with its line) when it is dropped.
bool openGrabber(const interfaceCXPInfo& entry) {
  std::printf(" - %s ID: %d", entry.name.c_str(), entry.id);
  // The device number indexes handle below, so it is checked before anything is stored.
  if (entry.id < 0 || entry.id >= kGrabberSlots) {
    std::printf(" - No grabber slot for this device number \n");
    return false;
  }
  grabber::_KY_DEVICE_INFO info;
  if (!queryDeviceInfo(entry.id, info)) {
    std::printf(" - DeviceInfo Error \n");
    return false;
  }
  if ((info.deviceFlags & 1) == 0) {
    std::printf(" - isFrameGrabber Error \n");
    return false;
  }
  grabber::GrabberHandle h = call<E::KYFG_Open>(entry.id);
  // Stored before the check, so a failed open leaves the slot marked as empty.
  handle[entry.id] = h;
  if (h == grabber::kNoHandle) {
    std::printf(" - Connect Error \n");
    return false;
  }
  call<E::KYFG_SetGrabberValueEnum>(h, "PoCXP0", int64_t{1});
  call<E::KYFG_SetGrabberValueEnum>(h, "PoCXP1", int64_t{1});
  call<E::KYFG_SetGrabberValueInt>(h, "CameraDiscoveryDelay",
                                   static_cast<int64_t>(CXP_Camera_start_delay.load()));
  call<E::KYFG_SetGrabberValueFloat>(h, "DeviceLinkCommandTimeout", 10000.0);
  std::printf(" - Ok\n");
  if (call<E::KYFG_GetGrabberValueInt>(h, kQueuedBuffersFeature) != 1)
    std::printf("grabber does not support queued buffers\n");
  return true;
}

}  // namespace

int32_t Lib() {
  auto& library = CXPDLL();
  if (!library.isOpen()) {
    const char* path = std::getenv("VELK_CXP_LIBRARY");
    if (!path || !library.open(path)) {
      std::printf("CXP library missed\n");
      return 1;
    }
    library.keepLoaded();
  }
  // A repeated call skips what is already resolved: if index 5 was missing, 0 to 4 are kept and
  // the search resumes at 5.
  for (int i = 0; i < grabber::kEntryPointCount; ++i) {
    if (functions[i].load()) continue;
    void* address = library.symbol(DLL_FUNCTION_NAMES[i]);
    if (!address) {
      std::printf("CXP library Error %s\n", DLL_FUNCTION_NAMES[i]);
      return 1;
    }
    functions[i] = address;
  }
  return 0;
}

int32_t InitFrameGrabber() {
  if (grabbersOpen) return static_cast<int32_t>(InterfaceCXP.size());
  cs_FrameTemp.create();
  if (Lib() != 0) {
    CXP_Camera_enabled = false;
    return -1;
  }
  kyInit = {};
  kyInit.version = 2;
  if (!ok(call<E::KYFGLib_Initialize>(&kyInit))) {
    CXP_Camera_enabled = false;
    std::printf("Library initialization failed \n ");
    return -1;
  }
  for (uint32_t& h : handle) h = grabber::kNoHandle;
  // New grabber handles make every camera handle of an earlier list stale.
  UpdateListCXPCam = true;

  int32_t count = 0;
  call<E::KY_DeviceScan>(&count);
  if (count <= 0) return 0;

  InterfaceCXP.clear();
  for (int32_t d = 0; d < count; ++d) {
    grabber::_KY_DEVICE_INFO info;
    if (queryDeviceInfo(d, info) && info.notListed == 0)
      InterfaceCXP.push_back({grabber::recordText(info, info.displayName), d});
  }

  std::printf("Init Frame Grabbers: \n");
  // Erasing moves the next entry to position i, so i advances only after a successful open;
  // otherwise the device behind a dropped one would be skipped.
  for (size_t i = 0; i < InterfaceCXP.size();) {
    if (openGrabber(InterfaceCXP[i]))
      ++i;
    else
      InterfaceCXP.erase(InterfaceCXP.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // With no grabber opened the flag stays false and the wait is skipped, so the next call scans
  // again.
  if (!InterfaceCXP.empty()) {
    grabbersOpen = true;
    velk::platform::sleepMs(kDiscoveryWaitMs);
  }
  return static_cast<int32_t>(InterfaceCXP.size());
}

int32_t DeInitFrameGrabber() {
  int32_t result = 0;
  for (const interfaceCXPInfo& entry : InterfaceCXP) {
    if (entry.id < 0 || entry.id >= kGrabberSlots) continue;
    const grabber::GrabberHandle h = handle[entry.id];
    if (h == grabber::kNoHandle) continue;
    // The settings made at opening are put back to 0 while the handle is still open.
    call<E::KYFG_SetGrabberValueEnum>(h, "PoCXP0", int64_t{0});
    call<E::KYFG_SetGrabberValueEnum>(h, "PoCXP1", int64_t{0});
    // A failed close makes the answer -1, but the remaining grabbers are still closed.
    if (!ok(call<E::KYFG_Close>(h))) {
      std::printf("wasn't able to close grabber\n");
      result = -1;
    }
  }
  grabbersOpen = false;
  try {
    cs_FrameTemp.destroy();
  } catch (...) {
  }
  return result;
}

namespace velk::coaxpress {

// Forgets grabbers and cameras without calling the library, so nothing is closed here; the
// resolved entry points stay in place.
void resetDriverState() {
  grabbersOpen = false;
  InterfaceCXP.clear();
  for (uint32_t& h : handle) h = grabber::kNoHandle;
  for (auto& row : camHandleArray)
    for (uint32_t& c : row) c = grabber::kNoHandle;
  CXP_Camera.clear();
  UpdateListCXPCam = true;
}

}  // namespace velk::coaxpress
