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
// The four-state code with Reed-Solomon over GF(64): 17 on a read, else -1.
int32_t FourStateRS_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk, int32_t strength);

}  // namespace velk::codes
