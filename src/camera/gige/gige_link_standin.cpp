// Link events of the open GigE camera. The reconnection is a single attempt that answers 0
// until the reconnection logic lands.
#include <cstdio>

#include "camera/gige/gige.h"

void onDeviceLinkNotify2(const velk::platform::genicam::ConnectArg* arg) {
  if (!arg) return;
  if (arg->event == velk::platform::genicam::kLinkOffline) {
    std::printf("*******  camera is offline  *******\n");
    std::printf("Try to reconnect\n");
    ReconnectGigECamera();
  } else if (arg->event == velk::platform::genicam::kLinkOnline) {
    std::printf("*******  camera is online  *******\n");
  }
}

int32_t ReconnectGigECamera() { return 0; }
