/*
 * Stands in for the decode step by recording its input and returning the outcome set in a shared
 * script. A test sets the script's result before the call and reads the call count and the copied
 * pixels after it. The count and the result stay in the script until a test resets them.
 */
#include "fake_aztec_stage.h"

#include "codes/aztec/aztec_stage.h"

namespace velk::codes {

namespace testing {
AztecStageScript aztecStage;
}

struct AztecWork {};

AztecWork* createAztecWork(int32_t, int32_t) { return new AztecWork(); }
void destroyAztecWork(AztecWork* work) { delete work; }

int32_t runAztecDecode(TAZ_DecOpt& instance) {
  auto& script = testing::aztecStage;
  ++script.calls;
  const AztecPlane& image = instance.image;
  script.seenRows = image.usedRows;
  script.seenCols = image.usedCols;
  script.seen.clear();
  // Rows are copied through their own pointers and only up to usedCols, so padding beyond the used
  // width stays out of the record.
  for (int32_t r = 0; r < image.usedRows; ++r)
    script.seen.insert(script.seen.end(), image.rows[r], image.rows[r] + image.usedCols);
  // Scribble on the reader's own copy, as binarisation would.
  for (int32_t r = 0; r < image.usedRows; ++r) image.rows[r][0] = 0;
  if (script.result != 1) {
    // A result of 0 is returned as 0 but recorded as error -1; a result such as -3 appears
    // unchanged in both places.
    instance.info.error = script.result == 0 ? -1 : script.result;
    return script.result;
  }
  instance.resultText = "AZTEC";
  // The result points into the instance's own string, so it holds only until resultText is
  // changed.
  instance.result.text = instance.resultText.data();
  instance.result.length = 5;
  instance.result.corners[0] = 3.5f;
  instance.info = TAZ_ImageInfo{1, 0};
  return 1;
}

}  // namespace velk::codes
