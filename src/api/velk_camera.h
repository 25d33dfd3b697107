// Camera exports: the camera list and choice, the current camera's lifecycle, its settings
// and the small camera calls.
#pragma once

#include <string>

#include "api/velk_api.h"
#include "api/velk_records.h"

// Rebuilds the camera lists and reconnects the camera named in "LastCamera.yml" (or lets
// the user choose one).
VELK_API ReturnCode ReloadListCam(bool Opendialog, bool OpenIfAnyCamExist);
VELK_API ReturnCode StartCam();
VELK_API ReturnCode StopCam();
VELK_API ReturnCode ExitCam();
// 1: was a camera open at this call or one of the four before; 2: is it streaming.
VELK_API bool isCamera(int32_t selector);
// Switches the USB scanner device mode on or off.
VELK_API ReturnCode ScanCamera(bool open);
// Resets the camera, calibration and perspective defaults.
VELK_API void Camera();

// Reopens the current camera and applies its settings file; the fast form writes only what
// differs (GigE).
VELK_API ReturnCode ApplyCamSettings();
VELK_API ReturnCode ApplyCamSettingsFast();

VELK_API CamSeting* GetSettings();
VELK_API void SetSettings(CamSeting settings);
VELK_API void SetChannel(int32_t channel);
VELK_API int32_t GetChannel();
VELK_API int32_t GetCurrentFPS();
// The host hands in its own string, as the host side is C++.
VELK_API void CurrentCameraName(std::string& name);
VELK_API ReturnCode Add_lens_name(const char* name);
VELK_API void Get_lens_name(std::string& name);
VELK_API ReturnCode Setting();
// Opens a live view window of the corrected frames (only while a camera is open), whether one
// is open, and the native id of the last one opened.
VELK_API void ShowStream();
VELK_API bool IsStreamShowOpened();
VELK_API int32_t GiveMeHandleShowStream();
VELK_API void CameraCoordinates();
VELK_API ReturnCode SoftTrigger();
