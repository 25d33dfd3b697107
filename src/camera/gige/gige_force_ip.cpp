// A temporary address for a listed GigE camera, through its GigE view.
#include "camera/gige/gige_feature_access.h"

using namespace velk::camera::gige;

int32_t ForceIP(int32_t index) {
  return driverCall(-1, [&] {
    std::shared_ptr<genicam::Camera> camera = listedCamera(index);
    if (!camera) return -1;
    std::shared_ptr<genicam::GigECamera> view = camera->createGigECamera();
    if (!view) return -1;
    return view->forceIpAddress(newForcedIpAdress, newForcedSubnetMask, newForcedGatewey);
  });
}
