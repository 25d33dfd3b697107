// Stand-in for the DataBar region driver: no region reads, nothing stored. Alone in its file so
// that a scripted driver can take its place.
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

int32_t RSS_DecodeRegion(TL_Decoder* decoder, TL_Region*, int32_t) {
  decoder->rssState.regionReady = 0;
  return -1;
}

bool RSS_StoreResult(TL_Decoder*, int32_t) { return false; }

}  // namespace velk::codes
