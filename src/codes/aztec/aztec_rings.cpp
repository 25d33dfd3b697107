// Bull's-eye rings, symbol kind, the two maps and the orientation of a candidate. Until they
// are built a candidate gives no symbol kind.
#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

void AZ_CastRays(TAZ_DecOpt&, const AZ_Candidate&) {}

void AZ_FindCornerPeaks(TAZ_DecOpt&) {}

void AZ_FindCornerRegions(TAZ_DecOpt&) {}

bool AZ_FitRing(TAZ_DecOpt&, int32_t) { return false; }

bool AZ_IsSquare(TAZ_DecOpt&, int32_t) { return false; }

void AZ_ChooseSymbol(TAZ_DecOpt& instance, const AZ_Candidate&) {
  instance.work->compactFound = false;
  instance.work->fullFound = false;
}

}  // namespace velk::codes
