// The run stage of the PDF417 reader: pre-filter, image store, pass plan and candidate loop of
// one run. One file implements it; replacing that file replaces the reader's decoding and
// nothing else.
#pragma once

#include "codes/pdf417/pdf417_context.h"

namespace velk::codes {

// Work areas of the stage for images up to side x side (may throw std::bad_alloc).
Pdf417Work* createPdf417Work(int32_t side);
void destroyPdf417Work(Pdf417Work* work);

// Runs decoder.settings on an image of at least 6 rows and 53 columns: sets the break reason,
// fills decoder.runResults up to runCapacity (runCount), and leaves the best failed candidate
// in decoder.bestFailure. The caller's pixels are read only: the pre-filter works on the
// stage's own image store.
void runPdf417Image(TPDF417_Decoder& decoder, int32_t rows, int32_t cols,
                    const uint8_t* const* rowPointers);

}  // namespace velk::codes
