// What the width-coded symbologies share: where a start character may stand, the pattern
// table lookup, and the walk over the characters that follow a start.
#pragma once

#include <cstdint>

#include "codes/linear/linear_context.h"

namespace velk::codes {

// The last width a start character may stand at: option7 surplus widths, or any number.
inline int32_t lastStartPosition(int32_t option7, int32_t count, int32_t minWidths) {
  return option7 >= 0 && option7 <= count - minWidths ? option7 : count - minWidths;
}

// Element classes of a read's statistics, as indices of classSum and classCount.
enum WidthClass : int32_t { kWideBars, kWideSpaces, kNarrowBars, kNarrowSpaces };

inline void clearClassStatistics(TL_Decoder& d) {
  for (int32_t c = 0; c < 4; ++c) d.classSum[c] = 0.0f, d.classCount[c] = 0;
}

inline bool allClassesOccurred(const TL_Decoder& d) {
  for (int32_t c = 0; c < 4; ++c)
    if (d.classCount[c] == 0) return false;
  return true;
}

inline float classMean(const TL_Decoder& d, int32_t c) {
  return d.classSum[c] / float(d.classCount[c]);
}

// A decodability term; a zero margin to the class mean counts 0.
inline float ratioOrZero(float num, float den) { return den == 0.0f ? 0.0f : num / den; }

// True when n widths of one class are nearly equal: n times their sum of squares is at most
// limit times the square of their sum.
inline bool evenWidths(const float* w, int32_t n, float limit) {
  if (n == 0) return true;
  double sum = 0, squares = 0;
  for (int32_t i = 0; i < n; ++i) sum += w[i], squares += double(w[i]) * w[i];
  return n * squares <= limit * sum * sum;
}

inline constexpr int32_t kWideNarrowMaxElements = 9;

// Measures a character of `elements` (at most 9) elements at widths[at], bar first: wide above
// thresholdFactor times their sum, the first element the most significant bit (the least with
// the direction flag). Records the width sum, threshold, largest narrow and smallest wide
// element in m. Answers the pattern, or -1 when a class of the character is uneven; else adds
// its elements to the class statistics.
int32_t L_MeasureWideNarrow(TL_Decoder& d, int32_t at, int32_t elements, float thresholdFactor,
                            TL_CharMeasure& m);

// The smallest margin of the first `chars` measured characters between their threshold and
// their elements, against the margin of the read's mean narrow and wide elements.
float L_WideNarrowDecodability(const TL_Decoder& d, int32_t chars);

// Puts a read's text in the decoder; false when it does not fit a result (a cut text would be
// another symbol's).
inline bool setReadText(TL_Decoder& d, const char* text, int32_t n) {
  if (n > kLinearTextSize) return false;
  for (int32_t k = 0; k < n; ++k) d.text[k] = text[k];
  d.text[n] = 0;
  d.textLength = n;
  return true;
}

// Value of a pattern in a table of n patterns, -1 when it is none of them.
inline int32_t patternValue(const uint16_t* table, int32_t n, int32_t pattern) {
  for (int32_t v = 0; v < n; ++v)
    if (table[v] == pattern) return v;
  return -1;
}

// Measures the characters every `step` widths after the start at `start` (whose measure is
// charMeasures[0]) until the stop pattern. measure(at, m) answers the pattern at width at, or
// -1. A character of a width sum more than 1.5 times its neighbour's, or whose pattern is not
// in the table, ends the read. Answers the number of characters with start and stop and sets
// stopAt, or -1.
template <class Measure>
int32_t readCharacters(TL_Decoder& d, int32_t start, int32_t step, int32_t elements, int32_t count,
                       int32_t stopPattern, const uint16_t* table, int32_t tableSize,
                       Measure measure, int32_t* stopAt) {
  int32_t chars = 1;
  for (int32_t at = start + step; at + elements <= count && chars < kLinearMaxChars; at += step) {
    TL_CharMeasure& m = d.charMeasures[chars];
    const int32_t pattern = measure(at, m);
    const float previous = d.charMeasures[chars - 1].widthSum;
    if (pattern < 0 || m.widthSum > 1.5f * previous || previous > 1.5f * m.widthSum) return -1;
    ++chars;
    if (pattern == stopPattern) {
      *stopAt = at;
      return chars;
    }
    m.value = patternValue(table, tableSize, pattern);
    if (m.value < 0) return -1;
  }
  return -1;
}

}  // namespace velk::codes
