// The decode stage of the linear reader: everything a decode does after the options were
// clamped and the summary reset. One file implements it; replacing that file replaces the
// reader's decoding and nothing else.
#pragma once

#include <cstdint>

#include "codes/linear/linear_context.h"

namespace velk::codes {

// Work areas of the stage, allocated once with the context (may throw std::bad_alloc).
LinearWork* createLinearWork();
void destroyLinearWork(LinearWork* work);

// Runs on the image in decoder.rowPointers with decoder.settings; stores results in
// decoder.results / resultCount and the status in decoder.summary. The caller's pixels are
// read only: a stage that inverts or filters works on a copy in its work areas.
// Returns the value of the path choice, 0 when nothing was stored.
int32_t runLinearDecodeStage(TL_Decoder& decoder);

}  // namespace velk::codes
