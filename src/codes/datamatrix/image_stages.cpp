// Stand-ins for the second-pass normalisation and the half-resolution dot image.
#include "codes/datamatrix/image_stages.h"

namespace velk::codes::datamatrix {

int32_t DM_NormaliseLocal(TDM_Decoder*) { return 0; }
int32_t DM_PrepareDots(TDM_Decoder*) { return 0; }

}  // namespace velk::codes::datamatrix
