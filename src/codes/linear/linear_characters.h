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
