// Stand-in path choice: no path is taken yet, so a decode stores nothing.
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

int32_t L_ChooseDecodePath(TL_Decoder*) { return 0; }

}  // namespace velk::codes
