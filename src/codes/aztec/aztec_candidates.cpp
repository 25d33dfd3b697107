// Block binarisation, cleaning, ring depth and bull's-eye candidates. Until they are built the
// image gives no candidate.
#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

int32_t AZ_BlockThreshold(const TAZ_DecOpt&, int32_t, int32_t) { return 128; }

void AZ_Binarise(TAZ_DecOpt&) {}

void AZ_CleanTernary(TAZ_DecOpt&) {}

void AZ_RingDepth(TAZ_DecOpt& instance) { instance.work->maxDepth = 0; }

void AZ_FillRegion(TAZ_DecOpt&, int32_t, int32_t) {}

int32_t AZ_CollectCandidates(TAZ_DecOpt& instance) {
  instance.work->candidateCount = 0;
  return 0;
}

}  // namespace velk::codes
