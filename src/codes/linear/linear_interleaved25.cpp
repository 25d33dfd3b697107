// Interleaved 2 of 5: digit pairs in ten interleaved elements, the first digit in the bars and
// the second in the spaces, wide and narrow told apart against the pair's widest element of
// each colour. Read forward, then on the widths reversed in place.
#include <algorithm>
#include <cmath>

#include "codes/linear/linear_characters.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

// Wide flags of the five elements of a digit, first element the most significant bit.
constexpr uint16_t kDigits[10] = {0x06, 0x11, 0x09, 0x18, 0x05, 0x14, 0x0C, 0x03, 0x12, 0x0A};
constexpr int32_t kMinWidths = 17;
constexpr float kGuardFactor = 7.0f / 64.0f;

// The widest bar and the widest space of the ten elements at `from` (a bar).
struct PairWidest {
  float bar = 0, space = 0;
};

PairWidest widestOf(const float* w, int32_t from) {
  PairWidest p;
  for (int32_t i = 0; i < 10; i += 2) {
    p.bar = std::max(p.bar, w[from + i]);
    p.space = std::max(p.space, w[from + i + 1]);
  }
  return p;
}

// Whole part of ratio + 0.3: 0 for a narrow element, 1 for a wide one.
int32_t rounded(float width, float widest) {
  return widest > 0.0f ? static_cast<int32_t>(std::floor(width / widest + 0.3f)) : 0;
}

// The elements of one class within a pair.
struct ClassSums {
  float values[5];
  int32_t n = 0;
  double sum = 0, squares = 0;
  void add(float w) {
    values[n++] = w;
    sum += w;
    squares += double(w) * w;
  }
};

// Reads the digit pair at widths[at] into digits[0..1]; false when a digit is not in the table
// or a class of the pair is uneven.
bool readPair(TL_Decoder& d, int32_t at, TL_CharMeasure& m, int32_t* digits) {
  const float* w = d.widths;
  const PairWidest widest = widestOf(w, at);
  ClassSums pair[4];
  int32_t bars = 0, spaces = 0;
  m = TL_CharMeasure{};
  for (int32_t i = 0; i < 10; ++i) {
    const float width = w[at + i];
    const bool isSpace = i % 2 == 1;
    const bool wide = rounded(width, isSpace ? widest.space : widest.bar) == 1;
    int32_t& flags = isSpace ? spaces : bars;
    flags = flags << 1 | (wide ? 1 : 0);
    const int32_t c = (wide ? kWideBars : kNarrowBars) + (isSpace ? 1 : 0);
    pair[c].add(width);
    m.widthSum += width;
    if (wide)
      m.smallestWide = m.smallestWide == 0.0f ? width : std::min(m.smallestWide, width);
    else
      m.largestNarrow = std::max(m.largestNarrow, width);
  }
  digits[0] = patternValue(kDigits, 10, bars);
  digits[1] = patternValue(kDigits, 10, spaces);
  if (digits[0] < 0 || digits[1] < 0) return false;
  for (int32_t c : {kWideBars, kWideSpaces})
    if (!evenWidths(pair[c].values, pair[c].n, 1.02f)) return false;
  for (int32_t c : {kNarrowBars, kNarrowSpaces}) {
    const ClassSums& s = pair[c];
    if (s.n * s.squares > (0.2 * s.n + 1.01 * s.sum) * s.sum) return false;
  }
  m.threshold = kGuardFactor * m.widthSum;
  for (int32_t c = 0; c < 4; ++c) d.classSum[c] += float(pair[c].sum), d.classCount[c] += pair[c].n;
  return true;
}

int32_t readOnce(TL_Decoder& d, float* quality, uint8_t* checkOk) {
  *quality = -1.0f;
  *checkOk = 1;
  clearClassStatistics(d);
  const int32_t count = d.widthCount;
  const float* w = d.widths;
  const int32_t lastStart =
      d.option7 < 0 ? count - kMinWidths : std::min(count - kMinWidths, d.option7);

  int32_t start = -1;
  for (int32_t p = 0; p <= lastStart && start < 0; ++p) {
    const PairWidest widest = widestOf(w, p + 4);
    if (rounded(w[p], widest.bar) == 0 && rounded(w[p + 1], widest.space) == 0 &&
        rounded(w[p + 2], widest.bar) == 0 && rounded(w[p + 3], widest.space) == 0)
      start = p;
  }
  if (start < 0) return -1;

  int32_t stop = -1;
  const int32_t lowest = std::max(count - lastStart - 1, start + 16);
  for (int32_t e = count - 1; e >= lowest && stop < 0; --e) {
    if ((e - start - 6) % 10 != 0) continue;
    const PairWidest widest = widestOf(w, e - 12);
    if (rounded(w[e], widest.bar) != 1 && rounded(w[e - 1], widest.space) != 1 &&
        rounded(w[e - 2], widest.bar) != 0)
      stop = e;
  }
  if (stop < 0) return -1;
  const int32_t end = stop + 1;
  if ((end - start - 7) % 10 != 0) return -1;

  int32_t digits[2 * kLinearMaxChars];
  int32_t pairs = 0;
  for (int32_t at = start + 4; at + 10 <= stop - 2; at += 10, ++pairs)
    if (pairs >= kLinearMaxChars || !readPair(d, at, d.charMeasures[pairs], digits + 2 * pairs))
      return -1;
  const int32_t n = 2 * pairs;
  if (d.option7 < 0 && n < 3 && (start != 0 || end != count)) return -1;

  if (d.gradeOn) {
    if (!allClassesOccurred(d)) return -1;
    // The evenness of the wide elements is the last pair's, which its pair test has passed:
    // seen at a slant the module shrinks along the symbol, and the wide elements of its two
    // ends need not agree.
    // Each pair's margins around its 7/64 threshold, as for the wide/narrow codes.
    *quality = std::min(L_WideNarrowDecodability(d, pairs), 1000.0f);
  }

  int32_t sum = 0;
  for (int32_t k = 0; k + 1 < n; ++k) sum += digits[k] * (k % 2 == 0 ? 3 : 1);
  if ((10 - sum % 10) % 10 != digits[n - 1]) *checkOk = 0;

  char text[2 * kLinearMaxChars];
  for (int32_t k = 0; k < n; ++k) text[k] = static_cast<char>('0' + digits[k]);
  if (!setReadText(d, text, n)) return -1;
  d.readFirstElement = start;
  d.readElementCount = end - start;
  d.charCount = pairs;
  return static_cast<int32_t>(LinearSymbology::Interleaved2of5);
}

}  // namespace

int32_t L_DecodeInterleaved25(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t count = d.widthCount;
  if (count < kMinWidths) return -1;
  if (d.option7 == 0 && (count - 7) % 10 != 0) return -1;
  d.reversed = 0;
  const int32_t forward = readOnce(d, quality, checkOk);
  if (forward != -1) return forward;
  L_ReverseWidths(d.widths, 0, count - 1);
  d.reversed = 1;
  const int32_t backward = readOnce(d, quality, checkOk);
  L_ReverseWidths(d.widths, 0, count - 1);
  // The symbol's range as the restored widths hold it.
  if (backward > 0) d.readFirstElement = count - d.readFirstElement - d.readElementCount;
  return backward;
}

}  // namespace velk::codes
