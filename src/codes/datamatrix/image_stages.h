// The image stages of a run: preparation, binarisation, the symbol scan, the second pass and
// the half-resolution dot pass.
#pragma once

#include <cstdint>

#include "codes/datamatrix/context.h"

namespace velk::codes::datamatrix {

// Run set-up, size check and private copy: 0, or -1 when the image is refused.
int32_t DM_PrepareImage(TDM_Decoder* decoder, int32_t rows, int32_t cols,
                        const uint8_t* const* rowPointers);
// Tile levels and the first binarisation: always 0.
int32_t DM_TileLevels(TDM_Decoder* decoder);
int32_t DM_TileBinarise(TDM_Decoder* decoder);
// The finder over the working image: symbols stored, 0 for none, -1 for an image too small.
int32_t DM_ScanCells(TDM_Decoder* decoder, int32_t pass);
// Second-pass local normalisation: always 0.
int32_t DM_NormaliseLocal(TDM_Decoder* decoder);
// Dot image of the half-resolution pass, built in the instance's own buffer: 0, or non-zero
// for a failed stage.
int32_t DM_PrepareDots(TDM_Decoder* decoder);

}  // namespace velk::codes::datamatrix
