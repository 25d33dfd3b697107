// Stand-in for the Intelligent Mail locator: it sets what it sets at entry and finds no bars.
// Alone in its file so that a scripted locator can take its place.
#include "codes/postal/postal.h"

namespace velk::codes {

int32_t IMB_Locate(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t* row1, int32_t* col1,
                   int32_t* row2, int32_t* col2, int32_t* barPitch) {
  *row1 = *col1 = *row2 = *col2 = 0;
  *barPitch = 0;
  return 0;
}

}  // namespace velk::codes
