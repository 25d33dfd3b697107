// The GigE driver's state and the camera list.
#include <cstdio>
#include <exception>

#include "camera/gige/gige.h"
#include "core/core.h"

using velk::platform::ScopedLock;
namespace genicam = velk::platform::genicam;

velk::platform::CriticalSection gigeDriverLock;
std::shared_ptr<genicam::Camera> MyCameraList[kGigECameraSlots];
std::vector<std::string> InterfaceIPAdress;
std::vector<std::string> InterfaceSubnetMask;
std::vector<int64_t> iInteripAdress;
std::vector<int64_t> iInterfaceSubnetMask;
std::vector<int64_t> iInterfaceSubnet;
std::shared_ptr<genicam::StreamSource> pStreamSource;
std::shared_ptr<genicam::Frame> pFrame;
std::shared_ptr<genicam::EventSubscribe> g_pEventSubscribe;

namespace {

// Every slot is emptied even when a release fails; the first failure is passed on after.
void resetList() {
  std::exception_ptr failure;
  for (auto& slot : MyCameraList) {
    std::shared_ptr<genicam::Camera> camera = std::move(slot);
    slot.reset();
    if (!camera) continue;
    try {
      camera->release();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  InterfaceIPAdress.clear();
  InterfaceSubnetMask.clear();
  iInteripAdress.clear();
  iInterfaceSubnetMask.clear();
  iInterfaceSubnet.clear();
  if (failure) std::rethrow_exception(failure);
}

struct InterfaceTexts {
  std::string address;
  std::string mask;
};

// The host interface that reaches the camera, "" when it has none.
InterfaceTexts interfaceOf(genicam::Camera& camera) {
  InterfaceTexts texts;
  // The view is created as the library expects before the interface; the list needs only the
  // interface. Both go back when this returns.
  std::shared_ptr<genicam::GigECamera> view = camera.createGigECamera();
  if (std::shared_ptr<genicam::GigEInterface> iface = camera.createGigEInterface()) {
    texts.address = iface->getIpAddress();
    texts.mask = iface->getSubnetMask();
  }
  return texts;
}

// Lists the camera in the next slot; the five network lists stay parallel to the list.
void appendCamera(int32_t slot, const std::shared_ptr<genicam::Camera>& camera) {
  InterfaceTexts texts = interfaceOf(*camera);
  const int64_t a = IP_string_to_uint(texts.address);
  const int64_t m = IP_string_to_uint(texts.mask);
  MyCameraList[slot] = camera;
  InterfaceIPAdress.push_back(texts.address);
  InterfaceSubnetMask.push_back(texts.mask);
  iInteripAdress.push_back(a);
  iInterfaceSubnetMask.push_back(m);
  iInterfaceSubnet.push_back(a & m);
}

int32_t loadList() {
  try {
    resetList();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    cameraSetting.camerasTotal = -1;
    return -1;
  } catch (...) {
    std::printf("Mars: LoadListCam 0\n");
    cameraSetting.camerasTotal = -1;
    return -1;
  }

  try {
    std::shared_ptr<genicam::System> system = genicam::getSystemInstance();
    if (!system) {
      std::printf("Mars: LoadListCam 1\n");
      return -1;
    }
    std::vector<std::shared_ptr<genicam::Camera>> found;
    if (system->discovery(found) != 0) {
      std::printf("Mars: LoadListCam 2\n");
      return -1;
    }
    int32_t listed = 0;
    for (const auto& camera : found) {
      if (listed == kGigECameraSlots) break;
      if (!camera || camera->getType() != genicam::InterfaceType::GigE) continue;
      appendCamera(listed++, camera);
    }
    std::printf("Detected GigE systems:  %d\n", listed);
    return listed;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return -1;
  } catch (...) {
    std::printf("Mars: LoadListCam 3\n");
    return -1;
  }
}

}  // namespace

int32_t LoadListGigECam() {
  try {
    ScopedLock hold(gigeDriverLock);
    return loadList();
  } catch (...) {
    velk::core::printException(std::current_exception());
    return -1;
  }
}
