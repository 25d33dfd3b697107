// The hand-off of a filled composite grid: codewords in symbol order, erasures, Reed-Solomon
// correction, the codeword layer and the compressed data appended to the linear text.
#include <algorithm>
#include <cstring>

#include "codes/gs1/composite_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

int32_t CC_CollectCodewords(int32_t* codewords, const int32_t grid[53][4][2], int32_t variant) {
  if (codewords == nullptr || variant < 0 || variant >= kCCVariants) return -1;
  const int32_t* t = CC_VariantTable[variant];
  const int32_t columns = t[kCCColumns], rows = t[kCCRows], total = t[kCCTotal];
  std::fill(codewords, codewords + total + 1, -2);
  int32_t missing = 0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t value = grid[r][c][1] > 0 ? grid[r][c][0] : -1;
      if (value >= 0) {
        codewords[r * columns + c] = value;
      } else {
        ++missing;
      }
    }
  return missing;
}

int32_t CC_DecodeComponent(TL_Decoder* decoder) {
  TL_Decoder& d = *decoder;
  TRSS_State& s = d.rssState;
  if (s.variant < 0 || s.variant >= kCCVariants) return -1;
  const int32_t* t = CC_VariantTable[s.variant];
  const int32_t total = t[kCCTotal], ec = t[kCCEcCount], data = t[kCCDataCount];
  int32_t codewords[kCCGridRows * kCCGridColumns + 1];
  CC_CollectCodewords(codewords, s.grid, s.variant);
  s.erasureCount = 0;
  for (int32_t i = 0; i < total; ++i) {
    if (codewords[i] >= 0) continue;
    s.erasures[s.erasureCount++] = total - 1 - i;
    codewords[i] = 0;
  }
  if (s.erasureCount >= ec) {
    s.corrections = s.erasureCount;
    return -1;
  }
  std::reverse(codewords, codewords + total);
  int32_t status = 0;
  const int32_t corrected =
      PDF417_RSDecode(&s.rsWork, data, ec, codewords, s.erasures, s.erasureCount, &status);
  if (corrected < 0) return -1;
  std::reverse(codewords, codewords + total);
  s.corrections = corrected;
  s.ecCount = ec;

  TPDF417_CodewordData& record = d.componentData;
  std::memset(&record, 0, sizeof record);
  record.bitMode = s.variant >= kCCFirstVariantA ? 1 : 0;
  std::copy(codewords, codewords + data, record.codewords);
  if (!PDF417_DecodeCodewords(&record, data)) return -1;

  // The element string must fit the text with its separator, or the linear text stays alone.
  char text[kLinearTextSize + 1];
  int32_t length = std::clamp(d.textLength, 0, kLinearTextSize);
  std::memcpy(text, d.text, length);
  if (length + 1 > kLinearTextSize) return -1;
  text[length++] = '|';
  if (!CC_DecodeCompressedData(&record, text, length, static_cast<int32_t>(sizeof text))) return -1;
  // The padding may leave a separator after the last element.
  if (length > 0 && text[length - 1] == 0x0F) --length;
  std::memcpy(d.text, text, length);
  d.text[length] = 0;
  d.textLength = length;
  return 32;
}

}  // namespace velk::codes
