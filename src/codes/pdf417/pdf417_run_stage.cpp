// Stand-in run stage: reads no symbol until the PDF417 reader is built.
#include "codes/pdf417/pdf417_stage.h"

namespace velk::codes {

struct Pdf417Work {};

Pdf417Work* createPdf417Work(int32_t) { return new Pdf417Work(); }

void destroyPdf417Work(Pdf417Work* work) { delete work; }

void runPdf417Image(TPDF417_Decoder& decoder, int32_t, int32_t, const uint8_t* const*) {
  decoder.breakReason = 0;
  resetPdf417Record(decoder.scratch);
  resetPdf417Record(decoder.bestFailure);
  decoder.runCount = 0;
}

}  // namespace velk::codes
