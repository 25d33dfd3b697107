// Stand-in decode stage: finds no symbol until the linear decoders are built.
#include <cstdint>

#include "codes/linear/linear_stage.h"

namespace velk::codes {

struct LinearWork {
  int32_t intelligentMailParam = 1;
};

LinearWork* createLinearWork() { return new LinearWork(); }

void destroyLinearWork(LinearWork* work) { delete work; }

int32_t runLinearDecodeStage(TL_Decoder& decoder) {
  decoder.resultCount = 0;
  return 0;
}

}  // namespace velk::codes
