// Stage 2 of the composite search: each row read from a scan votes its codewords into the grid
// cell of its row and column.
#include <algorithm>

#include "codes/gs1/composite_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

// The layout of the chosen size: 4, 3, 2 or 1 columns, and CC-A's three columns without a
// left RAP.
int32_t chosenLayout(const TRSS_State& s) {
  switch (s.columns) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return s.variant >= kCCFirstVariantA ? 4 : 1;
    case 4:
      return 0;
    default:
      return -1;
  }
}

int32_t rowOf(int32_t rap, int32_t start) { return (rap - start + 52) % 52; }

// The cluster index 0..2 the codewords of a row carry.
int32_t rowCluster(const int32_t* t, int32_t row) { return (t[kCCLeftStart] - 1 + row) % 3; }

int32_t corrected(const int32_t* t, int32_t row, int32_t cluster) {
  return row + (cluster / 3 - rowCluster(t, row) + 4) % 3 - 1;
}

void vote(TRSS_State& s, int32_t row, int32_t column, int32_t value) {
  if (row < 0 || row >= s.rows || row >= 53 || column < 0 || column >= s.columns) return;
  int32_t* cell = s.grid[row][column];
  if (cell[0] < 0 || cell[1] <= 0) {
    cell[0] = value, cell[1] = 1;
  } else if (cell[0] == value) {
    ++cell[1];
  } else if (cell[1] > 1) {
    --cell[1];
  } else {
    cell[0] = value;
  }
}

// The row of codeword column c from the nearest RAP the layout read, or -1.
int32_t codewordRow(const TRSS_State& s, const TCC_Layout& l, int32_t c) {
  const int32_t* t = CC_VariantTable[s.variant];
  const int32_t cluster = l.valueCluster[c];
  const int32_t leftRow = l.left > 0 ? rowOf(l.left, t[kCCLeftStart]) : -1;
  const int32_t rightRow = l.right > 0 ? rowOf(l.right, t[kCCRightStart]) : -1;
  if (s.columns == 1 && leftRow >= 0 && rightRow >= 0) {
    const int32_t gap = std::abs(rightRow - leftRow);
    if (gap == 1 || gap == 2) {
      if (cluster / 3 == rowCluster(t, leftRow)) return leftRow;
      if (cluster / 3 == rowCluster(t, rightRow)) return rightRow;
      if (gap == 2) return (leftRow + rightRow) / 2;
    }
    return corrected(t, leftRow, cluster);
  }
  const int32_t centreRow =
      l.centre > 0 && t[kCCCentreStart] > 0 ? rowOf(l.centre, t[kCCCentreStart]) : -1;
  int32_t order[3];
  if (c == 0) {
    order[0] = leftRow, order[1] = centreRow, order[2] = rightRow;
  } else if (c == s.columns - 1) {
    order[0] = rightRow, order[1] = centreRow, order[2] = leftRow;
  } else {
    order[0] = centreRow;
    order[1] = 2 * c < s.columns ? leftRow : rightRow;
    order[2] = 2 * c < s.columns ? rightRow : leftRow;
  }
  for (int32_t row : order)
    if (row >= 0) return corrected(t, row, cluster);
  return -1;
}

bool inRange(int32_t rap, int32_t start, int32_t rows) {
  return rap < 0 || (start > 0 && rowOf(rap, start) < rows);
}

// Votes a parsed row of the chosen layout; false when its RAPs do not belong to the size.
bool storeRow(TL_Decoder* d, const TCC_Layout& l, float* quality) {
  TRSS_State& s = d->rssState;
  const int32_t* t = CC_VariantTable[s.variant];
  if (l.left < 0 && l.centre < 0 && l.right < 0) return false;
  if (!inRange(l.left, t[kCCLeftStart], s.rows) || !inRange(l.centre, t[kCCCentreStart], s.rows) ||
      !inRange(l.right, t[kCCRightStart], s.rows))
    return false;
  bool stored = false;
  float q = 2.0f;
  for (int32_t c = 0; c < s.columns; ++c) {
    if (l.value[c] < 0) continue;
    const int32_t row = codewordRow(s, l, c);
    if (row < 0 || row >= s.rows) continue;
    vote(s, row, c, l.value[c]);
    stored = true;
  }
  if (!stored) return false;
  for (float f : l.quality)
    if (f >= 0.0f) q = std::min(q, f);
  *quality = q > 1.0f ? 1.0f : q;
  d->readFirstElement = l.first;
  d->readElementCount = l.last - l.first + 1;
  return true;
}

}  // namespace

bool CC_FindRowAddressLeft(TL_Decoder* decoder, int32_t start, float* quality) {
  const TRSS_State& s = decoder->rssState;
  const int32_t k = chosenLayout(s);
  if (k < 0 || s.variant < 0 || start < 0) return false;
  CC_ClearLayouts(CC_Rows);
  CC_ParseLeft(decoder, start);
  const TCC_Layout& l = CC_Rows.layout[k];
  return l.first >= 0 && storeRow(decoder, l, quality);
}

bool CC_FindRowAddressRight(TL_Decoder* decoder, int32_t lastIndex, float* quality) {
  const TRSS_State& s = decoder->rssState;
  const int32_t k = chosenLayout(s);
  if (k < 0 || s.variant < 0) return false;
  CC_ClearLayouts(CC_Rows);
  CC_ParseRight(decoder, lastIndex, true);
  const TCC_Layout& l = CC_Rows.layout[k];
  return l.right > 0 && storeRow(decoder, l, quality);
}

}  // namespace velk::codes
