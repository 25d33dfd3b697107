/*
 * Stands in for decoding by playing back the shared pdf417Stage: a test sets the script first,
 * each run notes the image size and settings there and fills the decoder's failure record and
 * results from it, and calls keeps counting until the test resets it.
 */
#include "fake_pdf417_stage.h"

#include <cstdio>

#include "codes/pdf417/pdf417_stage.h"

namespace velk::codes {

namespace testing {
Pdf417StageScript pdf417Stage;
}

struct Pdf417Work {};

Pdf417Work* createPdf417Work(int32_t) { return new Pdf417Work(); }
void destroyPdf417Work(Pdf417Work* work) { delete work; }

void runPdf417Image(TPDF417_Decoder& d, int32_t rows, int32_t cols, const uint8_t* const*) {
  auto& script = testing::pdf417Stage;
  ++script.calls;
  script.rows = rows;
  script.cols = cols;
  script.seen = d.settings;
  d.breakReason = script.breakReason;
  resetPdf417Record(d.bestFailure);
  d.bestFailure.info.rejectCode = script.failureCode;
  d.bestFailure.info.located = script.failureCode != -1;
  d.runCount = 0;
  // Capacity wins over the script: 5 results asked for with room for 3 store P0 to P2.
  for (int32_t i = 0; i < script.results && d.runCount < d.runCapacity; ++i) {
    Pdf417Result& r = d.runResults[d.runCount++];
    resetPdf417Record(r);
    r.info.rejectCode = 0;
    r.info.located = 1;
    r.info.length = std::snprintf(r.textBuffer, sizeof r.textBuffer, "P%d", i);
  }
}

}  // namespace velk::codes
