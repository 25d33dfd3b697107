// A scripted decode stage linked into the Aztec tests in place of the reader's own, so the
// interface's result rules can be checked with a result present.
#pragma once

#include <cstdint>
#include <vector>

#include "codes/aztec/aztec_context.h"

namespace velk::codes::testing {

struct AztecStageScript {
  int32_t result = -1;  // 1: a symbol "AZTEC" is read; any other value is a failure
  int32_t calls = 0;
  std::vector<uint8_t> seen;  // the image plane the stage was given, row by row
  int32_t seenRows = 0, seenCols = 0;
};

extern AztecStageScript aztecStage;

}  // namespace velk::codes::testing
