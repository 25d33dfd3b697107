// Stand-in for the composite search: it reads nothing, so the linear reader's chain runs
// through it unchanged.
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

int32_t CC_SearchComponent(TL_Decoder*, float*) { return -1; }

}  // namespace velk::codes
