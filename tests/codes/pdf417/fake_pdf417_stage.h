// A scripted run stage linked into the PDF417 tests in place of the reader's own, so the
// interface's summary and result rules can be checked with results present.
#pragma once

#include <cstdint>

#include "codes/pdf417/pdf417_context.h"

namespace velk::codes::testing {

struct Pdf417StageScript {
  int32_t results = 0;  // symbols "read" per run, texts "P0", "P1", ...
  int32_t breakReason = 0;
  int32_t failureCode = -1;  // rejectCode of the best failed candidate
  int32_t calls = 0;
  int32_t rows = 0, cols = 0;
  Pdf417Settings seen{};
};

extern Pdf417StageScript pdf417Stage;

}  // namespace velk::codes::testing
