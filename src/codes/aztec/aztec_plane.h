// Allocation of the reader's byte planes: once per instance, for the handle's largest image.
#pragma once

#include <cstdint>

#include "codes/aztec/aztec_context.h"

namespace velk::codes {

// rows x cols zeroed pixels with their row table; throws std::bad_alloc.
void allocatePlane(AztecPlane& plane, int32_t rows, int32_t cols);
void releasePlane(AztecPlane& plane);
// A run's rows x cols image (clamped to the plane): its rows laid one after the other from the
// plane's start, so a small image touches a few pages of a plane sized for the largest one.
void usePlane(AztecPlane& plane, int32_t rows, int32_t cols);

}  // namespace velk::codes
