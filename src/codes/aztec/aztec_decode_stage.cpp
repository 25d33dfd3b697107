// Stand-in decode stage: finds no bull's eye until the Aztec reader is built.
#include "codes/aztec/aztec_stage.h"

namespace velk::codes {

struct AztecWork {};

AztecWork* createAztecWork(int32_t, int32_t) { return new AztecWork(); }

void destroyAztecWork(AztecWork* work) { delete work; }

int32_t runAztecDecode(TAZ_DecOpt&) { return -1; }

}  // namespace velk::codes
