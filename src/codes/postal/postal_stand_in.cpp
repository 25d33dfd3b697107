// Stand-ins for the postal decoders: they set what their decoding sets first and read nothing.
#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

int32_t POSTNET_Decode(TL_Decoder*, float* quality, uint8_t* checkOk) {
  *quality = -1.0f;
  *checkOk = 1;
  return -1;
}

int32_t IMB_Decode(TL_Decoder*, float* quality, uint8_t* checkOk, int32_t) {
  *quality = -1.0f;
  *checkOk = 1;
  return -1;
}

// The four-state decoder sets its outputs only once the bar counts are accepted.
int32_t FourStateRS_Decode(TL_Decoder*, float*, uint8_t*, int32_t) { return -1; }

}  // namespace velk::codes
