// The CoaXPress frame-grabber driver as the rest of the library calls it.
#pragma once

#include <cstdint>

// Loads the grabber library and opens the frame grabbers. -1 (and the CoaXPress kind
// switched off) when the library cannot be loaded or started; otherwise the number of
// grabbers opened.
int32_t InitFrameGrabber();
// Switches the grabbers' camera power off and closes them; -1 when a close failed.
int32_t DeInitFrameGrabber();

// Properties
//
// One property of the CoaXPress camera at index in the camera list. There is no integer
// setter: the camera manager refuses that request itself.
#include <string>

#include "camera/camera.h"

std::string GetCXPCameraSettingString(int32_t index, CameraProperty code);
int32_t SetCXPCameraSettingString(int32_t index, CameraProperty code, std::string value);
double GetCXPCameraSettingDouble(int32_t index, CameraProperty code);
int32_t SetCXPCameraSettingDouble(int32_t index, CameraProperty code, double value);
int64_t GetCXPCameraSettingLongLong(int32_t index, CameraProperty code);
int32_t GetCXPCaneraSettingMinMaxInc(int32_t index, CameraProperty code, double& minimum,
                                     double& maximum, double& increment);
// End of properties
