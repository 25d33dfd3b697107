// Code 93: six elements of one to four modules a character, nine modules each, two check
// characters and full ASCII through four shift characters. Read in both directions: read
// backward, the widths are walked from the end, so the characters come in reading order.
#include <algorithm>
#include <cmath>

#include "codes/linear/linear_characters.h"
#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_full_ascii.h"

namespace velk::codes {

namespace {

constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr int32_t kValues = 47;
// Module strings, bar modules 1, first module the most significant bit.
constexpr uint16_t kPatterns[kValues] = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A,  // 0-9
    0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134,  // A-J
    0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6,  // K-T
    0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,                              // U-Z
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE,                       // - . sp $ / + %
    0x126, 0x1DA, 0x1D6, 0x132};  // the shifts ($) (%) (/) (+)
constexpr int32_t kStartStop = 350;
constexpr int32_t kFirstShift = 43;
constexpr char kShiftChars[] = "$%/+";
constexpr int32_t kMinWidths = 31;

// Widths in reading order.
struct Reading {
  const float* widths;
  int32_t count;
  bool backward;
  float operator[](int32_t i) const { return backward ? widths[count - 1 - i] : widths[i]; }
};

// Measures the character at reading position at; its module string, or -1 for an element
// wider than four modules.
int32_t measure(const Reading& w, int32_t at, TL_CharMeasure& m) {
  float e[6];
  float p = 0;
  for (int32_t i = 0; i < 6; ++i) p += e[i] = w[at + i];
  m = TL_CharMeasure{};
  m.widthSum = p;
  m.threshold = p / 6;
  int32_t pattern = 0;
  for (int32_t i = 0; i < 6; ++i) {
    int32_t modules;
    if (e[i] < p / 6)
      modules = 1;
    else if (e[i] < 5 * p / 18)
      modules = 2;
    else if (e[i] < 7 * p / 18)
      modules = 3;
    else if (e[i] < p / 2)
      modules = 4;
    else
      return -1;
    if (modules == 1) m.largestNarrow = std::max(m.largestNarrow, e[i]);
    const int32_t bit = i % 2 == 0 ? 1 : 0;
    for (int32_t k = 0; k < modules; ++k) pattern = pattern << 1 | bit;
  }
  // The four edge-to-similar-edge distances of the character.
  for (int32_t i = 0; i < 4; ++i) m.pairSums[i] = e[i] + e[i + 1];
  return pattern;
}

// The smallest distance of any edge-to-similar-edge measure to a decision boundary, in half
// modules.
float decodability(const TL_Decoder& d, int32_t chars) {
  float v = 10000.0f;
  for (int32_t k = 0; k < chars; ++k) {
    const TL_CharMeasure& m = d.charMeasures[k];
    const float module = m.widthSum / 9;
    for (int32_t i = 0; i < 4; ++i) {
      const float x = m.pairSums[i] / module;
      const float nearest = std::clamp(std::floor(x) + 0.5f, 1.5f, 5.5f);
      v = std::min(v, std::fabs(x - nearest) / 0.5f);
    }
  }
  return std::min(v, 10000.0f);
}

int32_t weightedSum(const int32_t* values, int32_t n, int32_t cycle) {
  int32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += values[k] * ((n - 1 - k) % cycle + 1);
  return sum % 47;
}

// One direction; the read's symbology id, or -1.
int32_t read(TL_Decoder& d, const Reading& w, int32_t lastStart, float* quality, uint8_t* checkOk) {
  int32_t start = -1;
  for (int32_t at = 0; at <= lastStart && start < 0; ++at)
    if (measure(w, at, d.charMeasures[0]) == kStartStop) start = at;
  if (start < 0) return -1;
  int32_t stopAt = -1;
  const int32_t chars = readCharacters(
      d, start, 6, 6, w.count, kStartStop, kPatterns, kValues,
      [&](int32_t at, TL_CharMeasure& m) { return measure(w, at, m); }, &stopAt);
  if (chars < 0) return -1;
  // The termination bar closes the symbol.
  const int32_t end = stopAt + 7;
  if (end > w.count || end < w.count - lastStart - 1 || chars < 5) return -1;
  if (d.gradeOn) *quality = decodability(d, chars);

  int32_t values[kLinearMaxChars];
  const int32_t checked = chars - 2;  // data, C and K
  for (int32_t k = 0; k < checked; ++k) values[k] = d.charMeasures[1 + k].value;
  const int32_t data = checked - 2;
  if (weightedSum(values, data, 20) != values[data] ||
      weightedSum(values, data + 1, 15) != values[data + 1])
    *checkOk = 0;

  FullAsciiChar text[kLinearMaxChars];
  for (int32_t k = 0; k < data; ++k) {
    const int32_t v = values[k];
    text[k] = v >= kFirstShift ? FullAsciiChar{kShiftChars[v - kFirstShift], true}
                               : FullAsciiChar{kChars[v], false};
  }
  if (!L_WriteFullAscii(&d, text, data, false)) return -1;
  d.reversed = w.backward ? 1 : 0;
  d.readFirstElement = w.backward ? w.count - end : start;
  d.readElementCount = end - start;
  d.charCount = chars;
  return static_cast<int32_t>(LinearSymbology::Code93);
}

}  // namespace

int32_t L_DecodeCode93(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t count = d.widthCount;
  if (count < kMinWidths) return -1;
  if (d.option7 == 0 && count % 6 != 1) return -1;
  const int32_t lastStart = lastStartPosition(d.option7, count, kMinWidths);
  for (bool backward : {false, true}) {
    *quality = -1.0f;
    *checkOk = 1;
    const int32_t r = read(d, Reading{d.widths, count, backward}, lastStart, quality, checkOk);
    if (r > 0) return r;
  }
  d.reversed = 0;
  return -1;
}

}  // namespace velk::codes
