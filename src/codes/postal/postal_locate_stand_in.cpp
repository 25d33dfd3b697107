// Stand-ins for the postal locators: they set what each sets at entry and find no bars. Alone in
// their file so that scripted locators can take their place.
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

int32_t nothingFound(int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
                     int32_t* barPitch) {
  *row1 = *col1 = *row2 = *col2 = 0;
  *barPitch = 0;
  return 0;
}

}  // namespace

int32_t POSTNET_Locate(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*,
                       int32_t*, int32_t*, int32_t* barPitch) {
  *barPitch = 0;
  return 0;
}

int32_t IMB_Locate(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t* row1, int32_t* col1,
                   int32_t* row2, int32_t* col2, int32_t* barPitch) {
  return nothingFound(row1, col1, row2, col2, barPitch);
}

int32_t FourStateRS_Locate(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t* row1,
                           int32_t* col1, int32_t* row2, int32_t* col2, int32_t* barPitch) {
  return nothingFound(row1, col1, row2, col2, barPitch);
}

}  // namespace velk::codes
