// Codabar: seven elements a character, read in either direction from its start/stop letters,
// which stay in the text; optionally a Luhn check digit before the stop letter.
#include <algorithm>

#include "codes/linear/linear_characters.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

constexpr char kChars[] = "0123456789-$:/.+ABCDABCD";
constexpr int32_t kEntries = 24;
// Wide flags of the seven elements, first element the most significant bit: the 16 data
// characters, the letters A to D, and the letters as they measure read backward.
constexpr uint16_t kPatterns[kEntries] = {0x03, 0x06, 0x09, 0x60, 0x12, 0x42,
                                          0x21, 0x24, 0x30, 0x48,              // 0-9
                                          0x0C, 0x18, 0x45, 0x51, 0x54, 0x15,  // - $ : / . +
                                          0x1A, 0x29, 0x0B, 0x0E,              // A B C D
                                          0x2C, 0x4A, 0x68, 0x38};             // A B C D backward
constexpr int32_t kFirstLetter = 16;
constexpr int32_t kFirstBackwardLetter = 20;
constexpr int32_t kMinWidths = 23;
constexpr int32_t kElements = 7;
constexpr float kThreshold = 0.166f;

int32_t measure(TL_Decoder& d, int32_t at, TL_CharMeasure& m) {
  const int32_t pattern = L_MeasureWideNarrow(d, at, kElements, kThreshold, m);
  return pattern < 0 ? -1 : patternValue(kPatterns, kEntries, pattern);
}

// Luhn sum over the data characters from right to left, every second one doubled.
bool luhnHolds(const char* data, int32_t n) {
  int32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) {
    const char c = data[n - 1 - k];
    if (c < '0' || c > '9') return false;
    int32_t v = c - '0';
    if (k % 2 == 1) v = 2 * v > 9 ? 2 * v - 9 : 2 * v;
    sum += v;
  }
  return sum % 10 == 0;
}

}  // namespace

int32_t L_DecodeCodabar(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t count = d.widthCount;
  if (count < kMinWidths) return -1;
  if (d.option7 == 0 && count % 8 != 7) return -1;
  const int32_t lastStart = lastStartPosition(d.option7, count, kMinWidths);
  int32_t start = -1;
  char letters[kLinearMaxChars];
  for (int32_t at = 0; at <= lastStart && start < 0; ++at) {
    clearClassStatistics(d);
    d.reversed = 0;
    const int32_t entry = measure(d, at, d.charMeasures[0]);
    if (entry >= kFirstLetter) {
      start = at;
      letters[0] = kChars[entry];
      d.reversed = entry >= kFirstBackwardLetter ? 1 : 0;
    }
  }
  if (start < 0) return -1;

  // Characters every eight widths: seven elements and the gap.
  int32_t chars = 1, stopAt = -1;
  for (int32_t at = start + 8; stopAt < 0; at += 8) {
    if (at + kElements > count || chars >= kLinearMaxChars) return -1;
    TL_CharMeasure& m = d.charMeasures[chars];
    const int32_t entry = measure(d, at, m);
    const float previous = d.charMeasures[chars - 1].widthSum;
    if (entry < 0 || entry >= kFirstBackwardLetter) return -1;
    if (m.widthSum > 1.5f * previous || previous > 1.5f * m.widthSum) return -1;
    m.value = entry;
    letters[chars++] = kChars[entry];
    if (entry >= kFirstLetter) stopAt = at;
  }
  const int32_t end = stopAt + kElements;
  if (end < count - lastStart || chars < 3) return -1;
  if (d.option7 < 0 && chars <= 4 && (start != 0 || end != count)) return -1;
  if (d.gradeOn) {
    if (!allClassesOccurred(d)) return -1;
    *quality = L_WideNarrowDecodability(d, chars);
  }

  if (d.reversed) std::reverse(letters, letters + chars);
  if (d.flagCodabar) *checkOk = luhnHolds(letters + 1, chars - 2) ? 1 : 0;
  if (!setReadText(d, letters, chars)) return -1;
  d.readFirstElement = start;
  d.readElementCount = end - start;
  d.charCount = chars;
  return static_cast<int32_t>(LinearSymbology::Codabar);
}

}  // namespace velk::codes
