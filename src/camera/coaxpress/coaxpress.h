// The CoaXPress frame-grabber driver as the rest of the library calls it.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

#include "api/velk_api.h"
#include "camera/camera.h"

// Loads the grabber library and opens the frame grabbers. -1 (and the CoaXPress kind
// switched off) when the library cannot be loaded or started; otherwise the number of
// grabbers opened.
int32_t InitFrameGrabber();
// Switches the grabbers' camera power off and closes them; -1 when a close failed.
int32_t DeInitFrameGrabber();

// Camera list and acquisition

// Number of listed CoaXPress cameras.
int32_t LoadListCXPCam();
// 0, or -6 when the camera cannot be opened.
int32_t OpenCXPCamera(int32_t index);
// 0, or -1 when the grabber refuses the close.
int32_t CloseCXPCamera(int32_t index);
// Ok, or CameraAlreadyStarted when a stream already runs.
ReturnCode StartCXPCamera(int32_t index);
ReturnCode StopCXPCamera(int32_t index);
ReturnCode ExitCXPCamera(int32_t index);
// Writes the camera record's frame size, exposure, gain and frame rate to the opened camera,
// a line on standard output per step; the answer is that of the frame-rate write (-1 when that
// step did not reach it).
int32_t ApplySettingsCXPCam(int32_t index);
// 0 with image a new 8-bit BGR frame of WidthFrame x HeightFrame; -1 (image untouched) when
// no frame of that size was published.
int32_t GrabCXPFrame(cv::Mat& image);

// Properties
//
// One property of the CoaXPress camera at index in the camera list. There is no integer
// setter: the camera manager refuses that request itself. Setters answer 0, -1 (refused, an
// exception, or no such camera) or -2 (not supported); the double getter answers -1.0 for a
// failure and for the white balance, 0.0 for codes without a feature.

std::string GetCXPCameraSettingString(int32_t index, CameraProperty code);
int32_t SetCXPCameraSettingString(int32_t index, CameraProperty code, std::string value);
double GetCXPCameraSettingDouble(int32_t index, CameraProperty code);
int32_t SetCXPCameraSettingDouble(int32_t index, CameraProperty code, double value);
int64_t GetCXPCameraSettingLongLong(int32_t index, CameraProperty code);
int32_t GetCXPCaneraSettingMinMaxInc(int32_t index, CameraProperty code, double& minimum,
                                     double& maximum, double& increment);
// End of properties
