// Stand-ins for the DataBar decoders and the composite search: they set what every attempt sets
// first and read nothing, so the linear reader's chain runs through them unchanged.
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

int32_t lineAttempt(TL_Decoder* decoder, float* quality, uint8_t* checkOk) {
  *quality = -1.0f;
  *checkOk = 1;
  decoder->reversed = 0;
  return -1;
}

int32_t regionAttempt(TL_Decoder* decoder, float* quality) {
  *quality = -1.0f;
  decoder->reversed = 0;
  return -1;
}

}  // namespace

int32_t RSS_DecodeOmniLine(TL_Decoder* d, float* q, uint8_t* c) { return lineAttempt(d, q, c); }
int32_t RSS_DecodeLimitedLine(TL_Decoder* d, float* q, uint8_t* c) { return lineAttempt(d, q, c); }
int32_t RSS_DecodeOmniRegion(TL_Decoder* d, float* q) { return regionAttempt(d, q); }
int32_t RSS_DecodeLimitedRegion(TL_Decoder* d, float* q) { return regionAttempt(d, q); }

int32_t CC_SearchComponent(TL_Decoder*, float*) { return -1; }

}  // namespace velk::codes
