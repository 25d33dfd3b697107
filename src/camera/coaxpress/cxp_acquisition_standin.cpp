// Until the CoaXPress camera driver lands: no CoaXPress camera is ever listed or reached.
#include "camera/coaxpress/coaxpress.h"

int32_t LoadListCXPCam() { return 0; }
int32_t OpenCXPCamera(int32_t) { return -6; }
int32_t CloseCXPCamera(int32_t) { return -1; }
ReturnCode StartCXPCamera(int32_t) { return ReturnCode::CameraNotConnected; }
ReturnCode StopCXPCamera(int32_t) { return ReturnCode::Ok; }
ReturnCode ExitCXPCamera(int32_t) { return ReturnCode::Ok; }
int32_t ApplySettingsCXPCam(int32_t) { return 0; }
int32_t GrabCXPFrame(cv::Mat&) { return -1; }
