// Stand-ins for the DataBar Expanded pieces the region driver calls: no hypothesis is ever
// complete, so no Expanded region is accepted.
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

int32_t RSS_ExpandedCompleteLength(TL_Decoder*) { return -1; }

int32_t RSS_ExpandedData(TL_Decoder* decoder, const int32_t*, int32_t) {
  decoder->text[0] = '\0';
  decoder->textLength = 0;
  return 0;
}

int32_t RSS_ExpandedChecksum(const TRSS_VoteSlot*, int32_t) { return -1; }

}  // namespace velk::codes
