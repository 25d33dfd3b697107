// Stand-in for the Intelligent Mail decoder: it sets what its decoding sets first and reads
// nothing.
#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

int32_t IMB_Decode(TL_Decoder*, float* quality, uint8_t* checkOk, int32_t) {
  *quality = -1.0f;
  *checkOk = 1;
  return -1;
}

}  // namespace velk::codes
