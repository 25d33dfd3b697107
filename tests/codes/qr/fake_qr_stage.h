// A scripted search stage linked into the QR tests in place of the reader's own, so the
// interface's result rules can be checked with results present.
#pragma once

#include <cstdint>

#include "codes/qr/qr_context.h"

namespace velk::codes::testing {

struct QrStageScript {
  int32_t results = 0;  // symbols "decoded" per run, texts "]Q1T0", "]Q1T1", ...
  int32_t calls = 0;
  int32_t rows = 0, cols = 0, mirrorFirst = -1, mirrorLast = -1;
  TQR_OptMode options{};
};

extern QrStageScript qrStage;

}  // namespace velk::codes::testing
