// A scripted decode stage linked into the linear tests in place of the reader's own, so the
// interface's result rules can be checked with results present.
#pragma once

#include <cstdint>

#include "codes/linear/linear_context.h"

namespace velk::codes::testing {

struct LinearStageScript {
  int32_t results = 0;        // results stored per decode (up to the clamped limit)
  int32_t reportedValue = 1;  // symbology value each result reports (id | modifier << 8)
  int32_t calls = 0;
  LinearSettings seen{};  // settings of the last decode
};

extern LinearStageScript linearStage;

}  // namespace velk::codes::testing
