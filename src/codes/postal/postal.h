// The postal bar-code decoders as the linear reader's width dispatcher calls them: each reads
// the bar heights traced for the current line of the linear context.
#pragma once

#include <cstdint>

namespace velk::codes {

struct TL_Decoder;

// POSTNET: 8 on a read, else -1.
int32_t POSTNET_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
// USPS Intelligent Mail: 9 on a read, else -1; strength is the line's edge strength.
int32_t IMB_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk, int32_t strength);
// The four-state code with Reed-Solomon over GF(64): 17 on a read, else -1. Leaves the
// symbol's bar count in decoder->barCount.
int32_t FourStateRS_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk, int32_t strength);

// Locators: each looks for its symbol in the code regions of columns firstCol..lastCol, rows
// firstRow..lastRow and answers the number of bars found, with the ends of a line along the
// symbol's row of bars and the bar pitch in pixels. They may overwrite the first region record
// with their own line.
// POSTNET sets barPitch to 0 at entry and leaves the four points unchanged when nothing is found.
int32_t POSTNET_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                       int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
                       int32_t* barPitch);
// Intelligent Mail sets all five outputs to 0 at entry; 65 bars for a complete symbol.
int32_t IMB_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                   int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
                   int32_t* barPitch);
// The four-state code sets all five outputs to 0 at entry.
int32_t FourStateRS_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                           int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2,
                           int32_t* col2, int32_t* barPitch);

}  // namespace velk::codes
