// What the composite-component files share: the size table, the row address patterns and the
// process-wide row candidates of the current scan.
#pragma once

#include <cstdint>

namespace velk::codes {

struct TL_Decoder;

// ---- Sizes ----------------------------------------------------------------------------------

inline constexpr int32_t kCCVariants = 51;
inline constexpr int32_t kCCFirstVariantA = 34;  // CC-A sizes from here; CC-B before
inline constexpr int32_t kCCGridRows = 53;
inline constexpr int32_t kCCGridColumns = 4;
inline constexpr int32_t kCCMaxErasures = kCCGridRows * kCCGridColumns;

// Entries of a size row.
enum CCVariantField : int32_t {
  kCCColumns,
  kCCRows,
  kCCTotal,
  kCCEcCount,
  kCCEcPercent,
  kCCDataCount,
  kCCLeftStart,
  kCCCentreStart,
  kCCRightStart,
  kCCOffset,
  kCCFields
};
extern const int32_t CC_VariantTable[kCCVariants][kCCFields];
// The RAP offsets a size may have (right = left + offset, centre = left + offset / 2, mod 52).
inline constexpr int32_t kCCOffsets[6] = {0, 8, 16, 32, 48, 64};

// ---- Row address patterns ---------------------------------------------------------------------

// Six element widths (bar first) of RAP number 1..52 of a family: 0 side (left and right
// RAPs), 1 centre.
extern const uint8_t CC_RapPatterns[2][52][6];

// ---- Row candidates of one scan -------------------------------------------------------------

inline constexpr int32_t kCCLayouts = 5;
// Element counts of the five layouts when complete: 4, 3, 2, 1 columns, and 3 columns seen
// without a left RAP.
inline constexpr int32_t kCCLayoutElements[kCCLayouts] = {51, 43, 29, 21, 37};
inline constexpr int32_t kCCLayoutColumns[kCCLayouts] = {4, 3, 2, 1, 3};

struct TCC_Layout {
  int32_t elements;                   // element count once the stop bar is reached, else 0
  int32_t left, centre, right;        // RAP numbers 1..52, -1 when not read
  int32_t cluster;                    // expected cluster ((left - 1) mod 3) * 3, -1 unknown
  int32_t value[4], valueCluster[4];  // codeword slots, -1 when not read
  float quality[7];                   // RAPs and codewords measured, -1.0 when not
  int32_t first, last;                // element range the layout covers on the scan
  int32_t offsetIndex;                // the RAP offset that held, -1 none
  int32_t matches;                    // variants flagged
  bool flags[kCCVariants];
};

struct TCC_RowCandidates {
  TCC_Layout layout[kCCLayouts];
  bool variantFlags[kCCVariants];
  TCC_Layout previous[kCCLayouts];  // the previous scan's layouts, for the repeat test
  bool havePrevious;
};
// One set for the process: the composite reading runs on one thread at a time.
extern TCC_RowCandidates CC_Rows;

// Clears the layouts' RAPs, codewords and qualities and the variant flags of one scan.
void CC_ClearLayouts(TCC_RowCandidates& rows);
// Parses the widths into the layouts: from the left (start = the first element) and, when
// fromRight, the row end at lastIndex. Used by both stages.
void CC_ParseLeft(TL_Decoder* decoder, int32_t start);
void CC_ParseRight(TL_Decoder* decoder, int32_t lastIndex, bool codewordPair);
// Completes a layout's RAPs from the offsets and flags the variants it supports; false when the
// RAPs fit no offset.
bool CC_MatchLayout(TCC_Layout& layout, int32_t columns);

// Pattern tests on the widths at element e.
bool CC_RapThenCodeword(const TL_Decoder* decoder, int32_t e);
bool CC_CodewordThenRap(const TL_Decoder* decoder, int32_t e);
bool CC_CodewordThenCodeword(const TL_Decoder* decoder, int32_t e);
bool CC_RapThenStop(const TL_Decoder* decoder, int32_t e);

// Small measures on the width array.
float CC_SpanWidth(const TL_Decoder* decoder, int32_t first, int32_t count);
int32_t CC_RapPairModules(TL_Decoder* decoder, int32_t rapStart, int32_t pair);
// The RAP of five pair sums (modules): its number 1..52 and family 0 side, 1 centre; false
// when no RAP has them.
bool CC_DecodeRap(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t* family,
                  int32_t* number);
// The RAP starting at element start; its number or -1, family out, quality lowered.
int32_t CC_ReadRap(TL_Decoder* decoder, int32_t start, int32_t* family, float* quality);
bool CC_DecodeCodeword(TL_Decoder* decoder, int32_t start, int32_t* cluster, int32_t* value);

}  // namespace velk::codes
