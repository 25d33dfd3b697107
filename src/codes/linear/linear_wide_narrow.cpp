// The wide/narrow character measurement Code 39 and Codabar share, and its decodability.
#include <algorithm>

#include "codes/linear/linear_characters.h"

namespace velk::codes {

// Sorts a character's elements into wide and narrow bars and spaces by a threshold taken from
// their total width, and returns the wide ones as a bit pattern, or -1 when a class is uneven.
// Accepted characters add to the class sums in the decoder, and L_WideNarrowDecodability later
// compares each character's measure with the means of those sums. The caller keeps elements within
// kWideNarrowMaxElements.
int32_t L_MeasureWideNarrow(TL_Decoder& d, int32_t at, int32_t elements, float thresholdFactor,
                            TL_CharMeasure& m) {
  const float* w = d.widths + at;
  float p = 0;
  for (int32_t i = 0; i < elements; ++i) p += w[i];
  const float threshold = thresholdFactor * p;
  int32_t pattern = 0;
  float byClass[4][kWideNarrowMaxElements];
  int32_t inClass[4] = {};
  m = TL_CharMeasure{};
  m.widthSum = p;
  m.threshold = threshold;
  m.smallestWide = p;
  for (int32_t i = 0; i < elements; ++i) {
    const bool wide = w[i] > threshold;
    // The first element is the highest bit, or the lowest in a reversed reading, so both
    // directions give the same pattern.
    if (wide) pattern |= 1 << (d.reversed ? i : elements - 1 - i);
    if (wide)
      m.smallestWide = std::min(m.smallestWide, w[i]);
    else
      m.largestNarrow = std::max(m.largestNarrow, w[i]);
    const int32_t c = (wide ? kWideBars : kNarrowBars) + (i % 2);
    byClass[c][inClass[c]++] = w[i];
  }
  for (int32_t c : {kWideBars, kWideSpaces})
    if (!evenWidths(byClass[c], inClass[c], 1.02f)) return -1;
  for (int32_t c : {kNarrowBars, kNarrowSpaces})
    if (!evenWidths(byClass[c], inClass[c], 1.2f)) return -1;
  // Summed only after both evenness tests, so a rejected character leaves the means untouched.
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t k = 0; k < inClass[c]; ++k) d.classSum[c] += byClass[c][k], ++d.classCount[c];
  return pattern;
}

float L_WideNarrowDecodability(const TL_Decoder& d, int32_t chars) {
  const float narrow = 0.5f * (classMean(d, kNarrowBars) + classMean(d, kNarrowSpaces));
  const float wide = 0.5f * (classMean(d, kWideBars) + classMean(d, kWideSpaces));
  float v = 10000.0f;
  for (int32_t k = 0; k < chars; ++k) {
    const TL_CharMeasure& m = d.charMeasures[k];
    const float t = m.threshold;
    // With threshold 2, means 1 and 3, largest narrow 1.2 and smallest wide 2.6, the ratios are
    // 0.8 and 0.6, and 0.6 counts.
    v = std::min(v, std::min(ratioOrZero(t - m.largestNarrow, t - narrow),
                             ratioOrZero(m.smallestWide - t, wide - t)));
  }
  return std::min(v, 10000.0f);
}

}  // namespace velk::codes
