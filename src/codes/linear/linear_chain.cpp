// The order in which the dispatcher tries the symbologies of the mask.
#include "codes/linear/linear_dispatch.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

int32_t decodePostnet(TL_Decoder* d, int32_t, float* quality, uint8_t* checkOk) {
  return POSTNET_Decode(d, quality, checkOk);
}

int32_t decodeIntelligentMail(TL_Decoder* d, int32_t strength, float* quality, uint8_t* checkOk) {
  return IMB_Decode(d, quality, checkOk, strength);
}

int32_t decodeFourState(TL_Decoder* d, int32_t strength, float* quality, uint8_t* checkOk) {
  return FourStateRS_Decode(d, quality, checkOk, strength);
}

}  // namespace

const LinearChainSlot kLinearChain[] = {
    {0x200, L_DecodeCode128},          // Code 128
    {0x400, L_DecodeCode39},           // Code 39
    {0x800, L_DecodeCodabar},          // Codabar
    {0x1000, L_DecodeInterleaved25},   // Interleaved 2 of 5
    {0x4000, L_DecodeEan8},            // EAN-8
    {0x1000000, L_DecodeCode93},       // Code 93
    {0x400000, L_DecodeEan13AddOn},    // EAN-13 with add-on
    {0x2000, L_DecodeEan13},           // EAN-13 / UPC-A
    {0x800000, L_DecodeUpcEAddOn},     // UPC-E with add-on
    {0x8000, L_DecodeUpcE},            // UPC-E
    {0x10000, decodePostnet},          // POSTNET
    {0x20000, decodeIntelligentMail},  // Intelligent Mail
    {0x2000000, decodeFourState},      // four-state code
    {0x40000, L_DecodePharmacode},     // Pharmacode
    {kLinearDataBarSet, L_DecodeDataBarStage},
};

const int32_t kLinearChainLength = sizeof kLinearChain / sizeof kLinearChain[0];

}  // namespace velk::codes
