// Start, stop, exit and reconnection of the current camera.
#include "camera/camera.h"

void ReconnectCam(bool) {}
