// The search stage of the QR reader: the image preparation and the whole-image search of one
// run. One file implements it; replacing that file replaces the reader's decoding and nothing
// else.
#pragma once

#include "codes/qr/qr_context.h"

namespace velk::codes {

// Work areas of the stage, allocated once with the context (may throw std::bad_alloc).
QrWork* createQrWork();
void destroyQrWork(QrWork* work);

// Runs the search on decoder.rowPointers (rows x cols clamped, scan region and mirror range
// set, decoder.options the running instance's), storing results, texts and the run status in
// the decoder. The caller's pixels are read only: preparation and the inverted pass work on a
// copy in the work areas.
void runQrSearch(TQR_Decoder& decoder);

}  // namespace velk::codes
