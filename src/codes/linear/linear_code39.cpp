// Code 39: nine elements a character, three of them wide, read from a start character in either
// direction, with the modulo-43 check and optional full ASCII.
#include <algorithm>
#include <cmath>

#include "codes/linear/linear_characters.h"
#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_full_ascii.h"

namespace velk::codes {

namespace {

constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr int32_t kCharCount = 43;
// Wide flags of the nine elements, first element the most significant bit.
constexpr uint16_t kPatterns[kCharCount] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,                              // U-Z
    0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A};                      // - . sp $ / + %
constexpr int32_t kStartStop = 148;
constexpr int32_t kStartStopBackward = 82;
constexpr int32_t kMinWidths = 29;

}  // namespace

int32_t L_DecodeCode39(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t count = d.widthCount;
  if (count < kMinWidths) return -1;
  if (d.option7 == 0 && count % 10 != 9) return -1;
  const int32_t lastStart = lastStartPosition(d.option7, count, kMinWidths);
  int32_t start = -1;
  for (int32_t at = 0; at <= lastStart && start < 0; ++at) {
    clearClassStatistics(d);
    d.reversed = 0;
    const int32_t pattern = L_MeasureWideNarrow(d, at, 9, 0.125f, d.charMeasures[0]);
    if (pattern == kStartStop || pattern == kStartStopBackward) {
      start = at;
      d.reversed = pattern == kStartStopBackward ? 1 : 0;
    }
  }
  if (start < 0) return -1;

  // Characters every ten widths: nine elements and the gap.
  int32_t stopAt = -1;
  const int32_t chars = readCharacters(
      d, start, 10, 9, count, kStartStop, kPatterns, kCharCount,
      [&](int32_t at, TL_CharMeasure& m) { return L_MeasureWideNarrow(d, at, 9, 0.125f, m); },
      &stopAt);
  if (chars < 0) return -1;
  const int32_t end = stopAt + 9;
  if (end < count - lastStart || chars < 3) return -1;
  if (d.gradeOn) {
    if (!allClassesOccurred(d)) return -1;
    *quality = L_WideNarrowDecodability(d, chars);
  }

  // Data characters in reading order.
  int32_t values[kLinearMaxChars];
  const int32_t data = chars - 2;
  for (int32_t k = 0; k < data; ++k) values[k] = d.charMeasures[1 + k].value;
  if (d.reversed) std::reverse(values, values + data);
  int32_t sum = 0;
  for (int32_t k = 0; k + 1 < data; ++k) sum += values[k];
  if (sum % 43 != values[data - 1]) *checkOk = 0;

  FullAsciiChar text[kLinearMaxChars];
  for (int32_t k = 0; k < data; ++k) {
    const char c = kChars[values[k]];
    text[k] = {c, d.option13 && (c == '$' || c == '%' || c == '/' || c == '+')};
  }
  if (!L_WriteFullAscii(&d, text, data, true)) return -1;
  d.readFirstElement = start;
  d.readElementCount = end - start;
  d.charCount = chars;
  return static_cast<int32_t>(LinearSymbology::Code39);
}

}  // namespace velk::codes
