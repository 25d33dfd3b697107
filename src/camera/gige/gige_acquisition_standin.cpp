// Until the GigE driver lands: no GigE camera is ever listed or reached.
#include "camera/gige/gige.h"
#include "core/core.h"

// Gives fixed answers without any driver: listing finds zero cameras, opening, starting and
// grabbing fail, and closing a stream or applying the full settings answers 0.
int32_t LoadListGigECam() {
  std::printf("Detected GigE systems:  0\n");
  return 0;
}
int32_t OpenGigECamera(int32_t) {
  cameraSetting.opened = false;
  return -1;
}
int32_t CloseGigECamera(int32_t) { return -1; }
ReturnCode StartGigECamera(int32_t) { return ReturnCode::Error; }
// Answers Ok with nothing running, so a shutdown sees no error; both state flags are still
// cleared.
ReturnCode StopGigECamera(int32_t) {
  cameraSetting.opened = false;
  cameraSetting.streaming = false;
  return ReturnCode::Ok;
}
ReturnCode ExitGigECamera(int32_t index) { return StopGigECamera(index); }
int32_t OpenStream(int32_t) { return -1; }
int32_t CloseStream(int32_t) { return 0; }
int32_t GrabGigEFrame(cv::Mat&) { return -1; }
int32_t Software_trigger_execute(int32_t) { return -1; }
int32_t ApplySettingsGigECam(int32_t) { return 0; }
int32_t ApplySettingsGigECamLight(int32_t) { return -1; }
