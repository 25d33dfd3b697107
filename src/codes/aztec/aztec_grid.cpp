// The module grid: refined module centres along the reference grid of full-range symbols.
// Until it is built every cell stays unset and modules are sampled through the symbol's map.
#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

void AZ_BuildGrid(TAZ_DecOpt& instance) {
  for (auto& row : instance.work->grid)
    for (AZ_Point& cell : row) cell = AZ_Point{kAztecUnset, kAztecUnset};
}

}  // namespace velk::codes
