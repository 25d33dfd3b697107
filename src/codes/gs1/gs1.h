// GS1 DataBar, GS1 Composite and the PDF417 codeword layer as the linear reader sees them: the
// DataBar and composite state every linear context holds, and the entries its width dispatcher
// calls on the widths of one scan.
#pragma once

#include <cstdint>

namespace velk::codes {

struct TL_Decoder;

// ---- DataBar and composite state ------------------------------------------------------------

// One per linear context, zeroed with it.
struct TRSS_State {
  int32_t ccStage;      // composite component: 0 none, 1 size votes, 2 grid filling
  int32_t orientation;  // composite rows: negative read as they are, positive read reversed
};

// ---- DataBar decoders on the current widths -------------------------------------------------
// The Line entries read one scan-line symbol; the Region entries measure one scan for the
// region driver. Each answers its symbology id (11, 12, 13) on a read, else -1; the text then
// stands in the context's text buffer with the read's element range and direction.

int32_t RSS_DecodeOmniLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
int32_t RSS_DecodeOmniRegion(TL_Decoder* decoder, float* quality);
int32_t RSS_DecodeLimitedLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
int32_t RSS_DecodeLimitedRegion(TL_Decoder* decoder, float* quality);
int32_t RSS_DecodeExpandedLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
int32_t RSS_DecodeExpandedRegion(TL_Decoder* decoder, float* quality);

// ---- Composite component ----------------------------------------------------------------------

// One scan's widths for the composite component while ccStage is not 0: 32 a row was used,
// 33 a row was used from its right end, -1 nothing.
int32_t CC_SearchComponent(TL_Decoder* decoder, float* quality);

}  // namespace velk::codes
