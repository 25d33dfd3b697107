// Globals of the current camera kept in its settings file.
#include "camera/camera.h"

// Fixed texts that no device reports as its name: nothing was chosen yet.
std::string ChoosenCamera = "No camera chosen...";
std::string ChoosenInterface = "No interface chosen...";
bool UpdateLastCam = false;
int32_t ReloadAnswer = 0;
int32_t CheckConnect[5] = {0, 0, 0, 0, 0};
std::vector<std::string> CameraNameUSB;
std::vector<int32_t> CameraIdUSB;
bool SettingUSB_Exposit = false;
bool SettingUSB_AutoExposit = false;
bool SettingUSB_Gain = false;
bool SettingUSB_AutoFocus = false;
bool SettingUSB_Focus = false;
