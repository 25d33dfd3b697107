// The decode stage of the Aztec reader: binarisation, bull's-eye search, geometry, mode
// message, data bits, error correction and characters of one run. One file implements it;
// replacing that file replaces the reader's decoding and nothing else.
#pragma once

#include "codes/aztec/aztec_context.h"

namespace velk::codes {

// Work areas of the stage for images up to rows x cols (may throw std::bad_alloc).
AztecWork* createAztecWork(int32_t rows, int32_t cols);
void destroyAztecWork(AztecWork* work);

// Decodes instance.image (already the reader's own copy, result reset: count 0, error -1);
// fills instance.result, resultText and info, and returns the run's value (1, 0, -1, -7, -8).
int32_t runAztecDecode(TAZ_DecOpt& instance);

}  // namespace velk::codes
