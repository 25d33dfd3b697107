// The DataBar stage at the end of the chain: while a composite component is pending, the scan
// goes to the composite search; otherwise the DataBar decoders of the mask, in order.
#include <cstring>

#include "codes/gs1/gs1.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

constexpr uint32_t kOmniBit = 0x80000;
constexpr uint32_t kLimitedBit = 0x100000;
constexpr uint32_t kExpandedBit = 0x200000;

bool goesOn(int32_t r) { return r == -1; }

}  // namespace

int32_t L_DecodeDataBarStage(TL_Decoder* d, int32_t, float* quality, uint8_t* checkOk) {
  std::memcpy(d->widthsBackup, d->widths, sizeof(float) * d->widthCount);
  if (d->rssState.ccStage != 0) return CC_SearchComponent(d, quality);
  const uint32_t mask = d->symbologyMask;
  const bool region = d->regionMode > 0;
  int32_t r = -1;
  if (mask & (kOmniBit | kLimitedBit)) {
    r = region ? RSS_DecodeOmniRegion(d, quality) : RSS_DecodeOmniLine(d, quality, checkOk);
    // Omnidirectional is tried for Limited too, but counts only when asked for.
    if (r == static_cast<int32_t>(LinearSymbology::DataBarOmni) && mask == kLimitedBit) r = -1;
    if (!goesOn(r)) return r;
  }
  if (mask & kLimitedBit) {
    r = region ? RSS_DecodeLimitedRegion(d, quality) : RSS_DecodeLimitedLine(d, quality, checkOk);
    if (!goesOn(r)) return r;
  }
  if (mask & kExpandedBit)
    r = region ? RSS_DecodeExpandedRegion(d, quality) : RSS_DecodeExpandedLine(d, quality, checkOk);
  return r;
}

}  // namespace velk::codes
