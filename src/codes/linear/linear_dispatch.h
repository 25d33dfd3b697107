// The width dispatcher and the symbology decoders it chains, as the linear reader's paths, the
// DataBar region driver and the postal path call them.
#pragma once

#include <cstdint>

#include "codes/linear/linear_context.h"

namespace velk::codes {

// Turns the selected edges of the current line into widths, cuts out the part between quiet
// zones and tries every symbology of the mask on it, adding weaker edges while nothing reads.
// lineRecord[0] is the strength above which an edge inside a quiet zone spoils it; lineLength
// is the line's length in pixels. Answers the read's symbology id with its modifier in bits 8
// to 11, 32 or 33 from the composite step, -1 for nothing, -2 in sweep mode for a read that adds
// nothing to the extent box; other DataBar values pass through.
int32_t L_DecodeWidths(TL_Decoder* decoder, const int32_t* lineRecord, int32_t lineLength,
                       float* quality, uint8_t* quietZoneOk, uint8_t* checkOk);

// Swaps widths[first..last] end for end in place.
void L_ReverseWidths(float* widths, int32_t first, int32_t last);

// The path a decode takes after its set-up; its value is what L_Decode returns.
int32_t L_ChooseDecodePath(TL_Decoder* decoder);

// ---- The chain ------------------------------------------------------------------------------

// One symbology decoder on decoder->widths: a positive value on a read (id | modifier << 8),
// else -1. On a read it leaves the text, readFirstElement, readElementCount and reversed.
// lineStrength is lineRecord[0] of the dispatcher's call.
using LinearSlotDecoder = int32_t (*)(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                                      uint8_t* checkOk);

struct LinearChainSlot {
  uint32_t maskBits;  // tried when the symbology mask holds any of these bits
  LinearSlotDecoder decode;
};

// The fixed order the dispatcher tries the symbologies in.
extern const LinearChainSlot kLinearChain[];
extern const int32_t kLinearChainLength;

// The decoders of the chain.
int32_t L_DecodeCode39(TL_Decoder* decoder, int32_t lineStrength, float* quality, uint8_t* checkOk);
int32_t L_DecodeCode93(TL_Decoder* decoder, int32_t lineStrength, float* quality, uint8_t* checkOk);
int32_t L_DecodeCode128(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                        uint8_t* checkOk);
int32_t L_DecodeEan8(TL_Decoder* decoder, int32_t lineStrength, float* quality, uint8_t* checkOk);
int32_t L_DecodeEan13(TL_Decoder* decoder, int32_t lineStrength, float* quality, uint8_t* checkOk);
// UPC-E forward, then backward; only a read whose check digit holds counts.
int32_t L_DecodeUpcE(TL_Decoder* decoder, int32_t lineStrength, float* quality, uint8_t* checkOk);
// EAN-13 and UPC-E with a 2- or 5-digit add-on filling the whole width array.
int32_t L_DecodeEan13AddOn(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                           uint8_t* checkOk);
int32_t L_DecodeUpcEAddOn(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                          uint8_t* checkOk);

int32_t L_DecodeCodabar(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                        uint8_t* checkOk);
int32_t L_DecodeInterleaved25(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                              uint8_t* checkOk);
int32_t L_DecodePharmacode(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                           uint8_t* checkOk);
// The DataBar stage: the composite step while a component is pending, else the DataBar
// decoders of the mask on a copy of the widths.
int32_t L_DecodeDataBarStage(TL_Decoder* decoder, int32_t lineStrength, float* quality,
                             uint8_t* checkOk);

// Composite outcomes of the DataBar stage.
inline constexpr int32_t kCompositeRowUsed = 32;
inline constexpr int32_t kCompositeRowEndUsed = 33;

}  // namespace velk::codes
