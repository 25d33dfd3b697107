// Per-decode set-up of the linear reader.
#pragma once

#include "codes/linear/linear_context.h"

namespace velk::codes {

// Chooses mask and single id from options.symbology; the value FourStateRS69 rewrites the
// instance's own options to FourStateRS with option18 69.
void selectLinearSymbology(TL_OptMode& options, LinearSettings& settings);
// Clamps the options into settings, the region of interest against a rows x cols image.
void clampLinearOptions(const TL_OptMode& options, int32_t rows, int32_t cols,
                        LinearSettings& settings);

}  // namespace velk::codes
