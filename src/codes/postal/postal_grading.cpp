// Grading measurements of postal symbols: the quiet zone outside each side and the dark blob
// of every bar against the size its class should have.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

bool Postal_QuietZoneRun(const TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t* steps) {
  *steps = 0;
  return false;
}

void Postal_GradeBarBlobs(TL_Decoder*, float, const uint8_t*, int32_t) {}

}  // namespace velk::codes
