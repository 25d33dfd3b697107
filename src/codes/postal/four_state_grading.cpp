// The four-state decoder's grading measurements, written into the room the postal detail
// block keeps for them.
#include "codes/linear/linear_context.h"
#include "codes/postal/four_state_work.h"

namespace velk::codes {

void FourStateRS_GradeSymbol(TL_Decoder*, const FourStateWork&, int32_t) {}

}  // namespace velk::codes
