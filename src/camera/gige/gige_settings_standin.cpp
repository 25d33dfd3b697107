// Settings application of GigE cameras until it lands: nothing is written.
#include "camera/gige/gige.h"

int32_t ApplySettingsGigECam(int32_t) { return 0; }
int32_t ApplySettingsGigECamLight(int32_t) { return -1; }
