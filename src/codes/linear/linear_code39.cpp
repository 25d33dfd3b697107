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

enum Class { WideBar, WideSpace, NarrowBar, NarrowSpace };

// True when the elements of one class have nearly equal widths: n * sum of squares against
// the square of the sum.
bool uniform(const float* w, int32_t n, float limit) {
  if (n == 0) return true;
  double sum = 0, squares = 0;
  for (int32_t i = 0; i < n; ++i) sum += w[i], squares += double(w[i]) * w[i];
  return n * squares <= limit * sum * sum;
}

// Measures the character at widths[at]; its pattern, or -1 when its elements are uneven.
int32_t measure(TL_Decoder& d, int32_t at, TL_CharMeasure& m) {
  const float* w = d.widths + at;
  float p = 0;
  for (int32_t i = 0; i < 9; ++i) p += w[i];
  const float threshold = 0.125f * p;
  int32_t pattern = 0;
  float byClass[4][9];
  int32_t inClass[4] = {};
  m = TL_CharMeasure{};
  m.widthSum = p;
  m.threshold = threshold;
  m.smallestWide = p;
  for (int32_t i = 0; i < 9; ++i) {
    const bool wide = w[i] > threshold;
    if (wide) pattern |= 1 << (d.reversed ? i : 8 - i);
    if (wide)
      m.smallestWide = std::min(m.smallestWide, w[i]);
    else
      m.largestNarrow = std::max(m.largestNarrow, w[i]);
    const int32_t c = (wide ? WideBar : NarrowBar) + (i % 2);
    byClass[c][inClass[c]++] = w[i];
  }
  for (int32_t c : {WideBar, WideSpace})
    if (!uniform(byClass[c], inClass[c], 1.02f)) return -1;
  for (int32_t c : {NarrowBar, NarrowSpace})
    if (!uniform(byClass[c], inClass[c], 1.2f)) return -1;
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t k = 0; k < inClass[c]; ++k) d.classSum[c] += byClass[c][k], ++d.classCount[c];
  return pattern;
}

float ratio(float num, float den) { return den == 0.0f ? 0.0f : num / den; }

// The smallest margin of any character between its threshold and its elements, against the
// margin of the symbol's mean narrow and wide elements.
float decodability(const TL_Decoder& d, int32_t chars) {
  const auto mean = [&](int32_t c) { return d.classSum[c] / float(d.classCount[c]); };
  const float narrow = 0.5f * (mean(NarrowBar) + mean(NarrowSpace));
  const float wide = 0.5f * (mean(WideBar) + mean(WideSpace));
  float v = 10000.0f;
  for (int32_t k = 0; k < chars; ++k) {
    const TL_CharMeasure& m = d.charMeasures[k];
    const float t = m.threshold;
    v = std::min(
        v, std::min(ratio(t - m.largestNarrow, t - narrow), ratio(m.smallestWide - t, wide - t)));
  }
  return std::min(v, 10000.0f);
}

}  // namespace

int32_t L_DecodeCode39(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t count = d.widthCount;
  if (count < kMinWidths) return -1;
  if (d.option7 == 0 && count % 10 != 9) return -1;
  const int32_t lastStart = lastStartPosition(d.option7, count, kMinWidths);
  int32_t start = -1;
  for (int32_t at = 0; at <= lastStart && start < 0; ++at) {
    std::fill(d.classSum, d.classSum + 4, 0.0f);
    std::fill(d.classCount, d.classCount + 4, 0);
    d.reversed = 0;
    const int32_t pattern = measure(d, at, d.charMeasures[0]);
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
      [&](int32_t at, TL_CharMeasure& m) { return measure(d, at, m); }, &stopAt);
  if (chars < 0) return -1;
  const int32_t end = stopAt + 9;
  if (end < count - lastStart || chars < 3) return -1;
  if (d.gradeOn) {
    for (int32_t c = 0; c < 4; ++c)
      if (d.classCount[c] == 0) return -1;
    *quality = decodability(d, chars);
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
  L_WriteFullAscii(&d, text, data, true);
  d.readFirstElement = start;
  d.readElementCount = end - start;
  d.charCount = chars;
  return static_cast<int32_t>(LinearSymbology::Code39);
}

}  // namespace velk::codes
