// The composite search on one scan's widths: stage 1 votes for the component's size, stage 2
// fills its codeword grid; and the choice of the size from the votes.
#include <algorithm>
#include <cstring>

#include "codes/gs1/composite_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

// The compare leaves out first, last and flags, so a row found at another position in the widths
// still counts as the same.
bool sameLayout(const TCC_Layout& a, const TCC_Layout& b) {
  return a.elements == b.elements && a.left == b.left && a.centre == b.centre &&
         a.right == b.right && std::equal(a.value, a.value + 4, b.value) &&
         std::equal(a.valueCluster, a.valueCluster + 4, b.valueCluster);
}

// Tests the layouts, flags the variants they support, and votes unless the scan repeats the
// previous one: 1 when votes were cast, else 0.
int32_t voteLayouts(TL_Decoder* d) {
  TCC_RowCandidates& rows = CC_Rows;
  bool any = false;
  int32_t widest = -1;
  for (int32_t k = 0; k < kCCLayouts; ++k) {
    TCC_Layout& l = rows.layout[k];
    if (l.first < 0) continue;
    // The widest span is picked before the match test, so a layout that supports no variant can
    // still set the read span. On a tie the earlier layout stays.
    if (widest < 0 || l.last - l.first > rows.layout[widest].last - rows.layout[widest].first)
      widest = k;
    if (!CC_MatchLayout(l, kCCLayoutColumns[k])) continue;
    for (int32_t v = 0; v < kCCVariants; ++v)
      if (l.flags[v]) rows.variantFlags[v] = any = true;
  }
  if (widest >= 0) {
    d->readFirstElement = rows.layout[widest].first;
    // Both ends are inclusive: first 3 and last 20 give 18 elements.
    d->readElementCount = rows.layout[widest].last - rows.layout[widest].first + 1;
  }
  bool repeated = rows.havePrevious;
  for (int32_t k = 0; k < kCCLayouts && repeated; ++k)
    repeated = sameLayout(rows.layout[k], rows.previous[k]);
  // One differing layout is enough to vote again. The read span and the variant flags are already
  // set at this point, so a repeat loses only its votes.
  if (repeated) return 0;
  // Stored even when no variant is supported, so the next scan is compared with this one and not
  // with the last that voted.
  std::copy(rows.layout, rows.layout + kCCLayouts, rows.previous);
  rows.havePrevious = true;
  if (!any) return 0;
  // A variant gains one vote a call, however many layouts flagged it.
  for (int32_t v = 0; v < kCCVariants; ++v)
    if (rows.variantFlags[v]) ++d->rssState.variantScore[v];
  return 1;
}

void reverseWidths(TL_Decoder* d) {
  L_ReverseWidths(d->widths, 0, d->widthCount - 1);
  d->reversed ^= 1;
}

}  // namespace

void CC_ResetRowState() { CC_ClearLayouts(CC_Rows); }

// The stages call this before each of their searches; otherwise a first scan equal to the last one
// of the search before would cast no vote.
void CC_ForgetPreviousRows() { CC_Rows.havePrevious = false; }

int32_t CC_ReadRows(TL_Decoder* decoder) {
  CC_ResetRowState();
  if (decoder->widthCount < 15 || CC_SpanWidth(decoder, 0, 14) < 25.0f) return -1;
  CC_ParseLeft(decoder, 0);
  bool started = false;
  for (const TCC_Layout& l : CC_Rows.layout) started = started || l.first >= 0;
  if (!started) return -2;
  return voteLayouts(decoder);
}

// Adds to the layouts CC_ReadRows left, which are not cleared here, so it has to run after it on
// the same widths.
int32_t CC_ReadRowEnd(TL_Decoder* decoder, int32_t lastIndex) {
  if (decoder->widthCount < 15 || lastIndex < 14 || lastIndex >= decoder->widthCount) return -1;
  CC_ParseRight(decoder, lastIndex, false);
  return voteLayouts(decoder);
}

int32_t CC_SearchComponent(TL_Decoder* decoder, float* quality) {
  TL_Decoder& d = *decoder;
  TRSS_State& s = d.rssState;
  *quality = -1.0f;
  if (s.ccStage == 1) {
    if (d.widthCount < 15) return -1;
    int32_t r = CC_ReadRows(decoder);
    if (r >= 0) {
      // Rows read as scanned pull the sum down, by 2 with votes and 1 without; rows read only
      // after reversal push it up by the same. Two voting rows as scanned and one reversed give -2
      // - 2 + 2 = -2.
      s.orientation += -1 - r;
    } else {
      reverseWidths(decoder);
      r = CC_ReadRows(decoder);
      if (r < 0) return -1;
      s.orientation += r + 1;
    }
    ++s.rowsUsed;
    if (r == 1) return kCompositeRowUsed;
    CC_ReadRowEnd(decoder, d.widthCount - 1);
    return kCompositeRowEndUsed;
  }
  if (s.ccStage != 2) return -1;
  CC_ResetRowState();
  // A sum of 0 leaves the direction undecided, and a negative variant means no size was chosen.
  if (d.widthCount <= 14 || s.orientation == 0 || s.variant < 0) return -1;
  if (s.orientation > 0) reverseWidths(decoder);
  float left = -1.0f, right = -1.0f;
  int32_t first = -1, count = 0;
  const bool fromLeft = CC_FindRowAddressLeft(decoder, 0, &left);
  // Saved now because the search from the right writes the same two fields.
  if (fromLeft) first = d.readFirstElement, count = d.readElementCount;
  const bool fromRight = CC_FindRowAddressRight(decoder, d.widthCount - 1, &right);
  if (!fromLeft && !fromRight) return -1;
  if (fromLeft) {
    // The left read spans the row from its start; the right one only adds its end.
    const int32_t end = fromRight ? std::max(first + count, d.readFirstElement + d.readElementCount)
                                  : first + count;
    d.readFirstElement = first;
    d.readElementCount = end - first;
  }
  *quality = fromLeft && fromRight ? std::min(left, right) : fromLeft ? left : right;
  ++s.rowsUsed;
  return kCompositeRowUsed;
}

int32_t CC_ChooseVariant(TL_Decoder* decoder) {
  TRSS_State& s = decoder->rssState;
  int32_t best = -1;
  // The strict comparison gives a tie to the lower index, and a variant without votes is never
  // chosen.
  for (int32_t v = 0; v < kCCVariants; ++v)
    if (s.variantScore[v] > 0 && (best < 0 || s.variantScore[v] > s.variantScore[best])) best = v;
  s.variant = best;
  if (best >= 0) {
    s.columns = CC_VariantTable[best][kCCColumns];
    s.rows = CC_VariantTable[best][kCCRows];
  }
  return best;
}

}  // namespace velk::codes
