/*
 * Each decode copies the incoming settings into the shared script, fills result slots with
 * numbered made-up results and sets the summary status to 0, or to 2 when none was stored. A test
 * sets the script before decoding and reads its call count and settings afterwards.
 */
#include "fake_linear_stage.h"

#include <cstdio>
#include <cstring>

#include "codes/linear/linear_stage.h"

namespace velk::codes {

namespace testing {
LinearStageScript linearStage;
}

struct LinearWork {};

LinearWork* createLinearWork() { return new LinearWork(); }
void destroyLinearWork(LinearWork* work) { delete work; }

int32_t runLinearDecodeStage(TL_Decoder& decoder) {
  auto& script = testing::linearStage;
  ++script.calls;
  script.seen = decoder;  // the settings the context starts with
  int32_t stored = 0;
  for (; stored < script.results && stored < decoder.maxResults; ++stored) {
    LinearResult& r = decoder.resultSlots[stored];
    r = LinearResult{};
    r.length = std::snprintf(r.text(), kLinearTextSize, "R%d", stored);
    r.text()[r.length] = 'Z';  // left unterminated: the hand-over terminates it
    L_ResultSymbologyId(r, script.reportedValue);
    // Each slot has its own range, such as 100 to 107 for slot 1.
    for (int k = 0; k < 8; ++k) r.corners[k] = 100 * stored + k;
    r.scanIndex = 2;
    r.scanRecord[2].length = 3;
    std::memcpy(r.scanRecord[2].text, "abc", 3);
  }
  decoder.resultCount = stored;
  decoder.summary.status = stored > 0 ? 0 : 2;
  return stored;
}

}  // namespace velk::codes
