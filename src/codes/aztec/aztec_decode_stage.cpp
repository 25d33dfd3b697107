// The decode stage the reader's calls run: its work areas and one run. Nothing else lives here,
// so a test can link a scripted stage in its place.
#include <new>

#include "codes/aztec/aztec_stage.h"
#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

AztecWork* createAztecWork(int32_t rows, int32_t cols) {
  auto* work = new AztecWork();
  try {
    AZ_BuildDecOpt(*work, rows, cols);
  } catch (...) {
    AZ_FreeDecOpt(*work);
    delete work;
    throw;
  }
  return work;
}

void destroyAztecWork(AztecWork* work) {
  if (!work) return;
  AZ_FreeDecOpt(*work);
  delete work;
}

int32_t runAztecDecode(TAZ_DecOpt& instance) {
  AZ_ResetRun(instance);
  return AZ_DecodeImage(instance);
}

}  // namespace velk::codes
