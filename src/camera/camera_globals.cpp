// Globals of the current camera kept in its settings file.
#include "camera/camera.h"

std::atomic<int32_t> varColor{-1};
std::string PixelFormatCam = "BGR8";
std::atomic<int32_t> USBCameraAPI{1400};
std::vector<std::string> ResolutionCam;
std::string LensID;
std::string CurrentCameraNameUSB;
