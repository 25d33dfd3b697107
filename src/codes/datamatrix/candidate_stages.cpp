// Stand-ins for the per-candidate driver, the result filler and the deep scan: no candidate
// is decoded yet, and the deep scan finds nothing.
#include "codes/datamatrix/finder.h"

namespace velk::codes::datamatrix {

int32_t DM_ReadCandidate(TDM_Decoder* d) {
  d->candidate.sizeScore = 9999.0f;
  d->candidate.cornerCount = 0;
  return -1;
}

bool DM_FillResult(TDM_Decoder* d, int32_t index, int32_t, int32_t, int32_t) {
  if (!d->results || index < 0 || index >= d->options.maxSymbols) return false;
  DM_ClearResult(d->results[index]);
  return true;
}

int32_t DM_DeepScan(TDM_Decoder*, int32_t) { return 0; }

}  // namespace velk::codes::datamatrix
