// Stand-in for the composite component stages: the component is never read, so a linked
// symbol keeps its linear text.
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

bool CC_ReadComponentStages(TL_Decoder* decoder, TL_Region*, float) {
  decoder->rssState.ccStage = 0;
  return false;
}

}  // namespace velk::codes
