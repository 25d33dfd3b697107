// Measuring shared by the DataBar kinds: reading direction, characters from pair sums, the
// combinatorial character value, voting, the quality figure and the decimal arithmetic.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/gs1/databar_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

// Pair sum p of a character w pixels wide with m modules as whole modules 2..9, or -1.
int32_t pairModules(float p, float w, int32_t m) {
  // Both sides are scaled by w to avoid a division. With w = 52 and m = 26, a pair of 7 pixels is
  // 3.5 modules; 182 is not below 3.5 * 52, so it counts as 4.
  const float x = p * static_cast<float>(m);
  if (x < 1.5f * w || x >= 9.5f * w) return -1;
  for (int32_t k = 2; k <= 9; ++k)
    if (x < (static_cast<float>(k) + 0.5f) * w) return k;
  return -1;
}

// Binomial coefficient n over r. Arguments out of range give 0, which RSS_WidthsValue relies on
// when no arrangement is left.
int64_t combinations(int32_t n, int32_t r) {
  if (r < 0 || n < r) return 0;
  int64_t value = 1;
  r = std::min(r, n - r);
  // Multiplying before dividing keeps each step exact, as the running value is itself a binomial
  // coefficient: 6 over 2 goes 5, then 5 * 6 / 2 = 15.
  for (int32_t i = 1; i <= r; ++i) value = value * (n - r + i) / i;
  return value;
}

// Includes the element at last.
float sumOf(const float* e, int32_t first, int32_t last) {
  float s = 0.0f;
  for (int32_t i = first; i <= last; ++i) s += e[i];
  return s;
}

}  // namespace

// Restores the widths, looks for a finder near either end, and reverses the row when it reads the
// other way. Returns 0 for kept, 1 for reversed and -1 for no finder, in which case the order
// stays that of the backup.
int32_t RSS_FinderDirection(TL_Decoder* decoder) {
  TL_Decoder& d = *decoder;
  const int32_t n = std::clamp(d.widthCount, 0, kLinearMaxWidths);
  std::memcpy(d.widths, d.widthsBackup, sizeof(float) * n);
  d.reversed = 0;
  const float* e = d.widths;
  int32_t direction = -1;
  // The first match decides. The last two tests mirror the first two from the far end, so the
  // third is the second seen backwards and gives the opposite direction. Fifteen elements keep
  // e[14] and e[n - 15] in bounds.
  if (n >= 15 && RSS_PairFits(e[10] + e[11], sumOf(e, 10, 13))) {
    direction = 0;
  } else if (n >= 15 && RSS_PairFits(e[11] + e[12], sumOf(e, 11, 14))) {
    direction = 1;
  } else if (n >= 15 && RSS_PairFits(e[n - 13] + e[n - 12], sumOf(e, n - 15, n - 12))) {
    direction = 0;
  } else if (n >= 15 && RSS_PairFits(e[n - 12] + e[n - 11], sumOf(e, n - 14, n - 11))) {
    direction = 1;
  }
  if (direction == 1) {
    std::reverse(d.widths, d.widths + n);
    d.reversed = 1;
  }
  return direction;
}

// Measures an eight-element character and returns its pixels per module, or -1. When backwards is
// set, start is the highest index and reading runs down: start 21 takes elements 21 to 14.
float RSS_MeasureCharacter(TL_Decoder* decoder, int32_t* out, int32_t modules, int32_t start,
                           int32_t slot, bool backwards) {
  TL_Decoder& d = *decoder;
  const int32_t first = backwards ? start - 7 : start;
  if (first < 0 || first + 8 > d.widthCount || modules < 8) return -1.0f;
  float e[8];
  for (int32_t i = 0; i < 8; ++i) e[i] = d.widths[backwards ? start - i : start + i];
  int32_t pairs[6];
  float w = 0.0f;
  if (!RSS_PairModules(&d, e, 8, modules, slot, pairs, &w)) return -1.0f;
  // The pair sums fix the elements up to one shift between the two parities; it is chosen so
  // that the parity which always holds a one-module element (even for the 16-module outer
  // characters, odd for the 15-module inner and the 17-module characters) has 1 as its least.
  out[0] = modules == 17 ? 8 : 1;
  int32_t total = out[0];
  for (int32_t i = 1; i < 7; ++i) {
    out[i] = pairs[i - 1] - out[i - 1];
    total += out[i];
  }
  out[7] = modules - total;
  const int32_t narrowParity = modules == 16 ? 1 : 0;
  int32_t least = out[narrowParity];
  for (int32_t i = narrowParity; i < 8; i += 2) least = std::min(least, out[i]);
  // The shift may go either way. If a 15-module character really starts with 3, assuming 1 puts
  // its one-module elements at -1; the shift of -2 brings them to 1 and the first to 3. Four
  // elements in each parity keep the total unchanged.
  const int32_t shift = least - 1;
  for (int32_t i = 0; i < 8; ++i) out[i] += ((i & 1) == narrowParity) ? -shift : shift;
  for (int32_t i = 0; i < 8; ++i)
    if (out[i] < 1) return -1.0f;
  return w / static_cast<float>(modules);
}

bool RSS_PairModules(TL_Decoder* decoder, const float* e, int32_t count, int32_t modules,
                     int32_t slot, int32_t* pairs, float* w) {
  *w = sumOf(e, 0, count - 1);
  // Written as a negation so that a NaN width is refused too.
  if (!(*w > 0.0f)) return false;
  const int32_t n = count - 2;
  for (int32_t i = 0; i < n; ++i) {
    pairs[i] = pairModules(e[i] + e[i + 1], *w, modules);
    if (pairs[i] < 0) return false;
  }
  // Measures are stored after all pairs have passed, so a failed character leaves the slot's
  // earlier measures in place. A slot out of range skips the storing but still returns the pairs.
  if (slot >= 0 && slot < kRSSMeasureSlots && n <= kRSSCharacterPairs) {
    TRSS_Measures& m = decoder->rssState.measures;
    for (int32_t i = 0; i < n; ++i) m.characterPairs[slot][i] = e[i] + e[i + 1];
    m.characterPairCount[slot] = n;
    m.characterWidths[slot] = *w;
    m.characterModules[slot] = modules;
  }
  return true;
}

// The digits must be normalized to 0..9 first, and those above index 12 are not written. The text
// buffer needs 17 characters with the terminator.
void RSS_WriteGtinText(TL_Decoder* decoder, const int32_t* value, int32_t flag) {
  char* t = decoder->text;
  t[0] = '0', t[1] = '1';
  for (int32_t i = 0; i < 13; ++i) t[2 + i] = static_cast<char>('0' + value[12 - i]);
  t[15] = RSS_GtinCheckDigit(t + 2, 13);
  t[16] = 0;
  decoder->textLength = 16;
  decoder->rssState.linkageFlag = flag;
}

// Ranks a width pattern by counting the patterns that come before it. For each element it adds,
// for every narrower width, the ways to fill the rest. Example: 2 1 1 with noNarrow set follows 1
// 1 2 and 1 2 1, so its value is 2.
int32_t RSS_WidthsValue(const int32_t* widths, int32_t elements, int32_t maxWidth, bool noNarrow) {
  int32_t n = 0;
  for (int32_t i = 0; i < elements; ++i) n += widths[i];
  int64_t value = 0;
  uint32_t narrowMask = 0;
  for (int32_t bar = 0; bar < elements - 1; ++bar) {
    int32_t elementWidth = 1;
    // A bit is set while its element is one module wide; the loop step clears it as the width
    // grows. A zero mask means no narrow element so far.
    narrowMask |= 1u << bar;
    for (; elementWidth < widths[bar]; ++elementWidth, narrowMask &= ~(1u << bar)) {
      int64_t sub = combinations(n - elementWidth - 1, elements - bar - 2);
      // Takes out the completions in which each remaining element is at least 2 wide, as such a
      // pattern would have no one-module element at all.
      if (!noNarrow && narrowMask == 0 &&
          n - elementWidth - (elements - bar - 1) >= elements - bar - 1)
        sub -= combinations(n - elementWidth - (elements - bar), elements - bar - 2);
      // Takes out completions with an element wider than maxWidth, counted for one position and
      // multiplied by the number of positions. When one element remains it must take all the rest,
      // so there is a single completion to drop.
      if (elements - bar - 1 > 1) {
        int64_t less = 0;
        for (int32_t widest = n - elementWidth - (elements - bar - 2); widest > maxWidth; --widest)
          less += combinations(n - elementWidth - widest - 1, elements - bar - 3);
        sub -= less * (elements - 1 - bar);
      } else if (n - elementWidth > maxWidth) {
        --sub;
      }
      value += sub;
    }
    n -= elementWidth;
  }
  return static_cast<int32_t>(value);
}

// Keeps a running majority value per slot. Agreement raises the count and disagreement lowers it,
// and a value down to a count of 1 is replaced by the next different one. After A, A, B, B the
// slot holds B with count 1.
void RSS_VoteCharacters(TRSS_VoteBuffer* votes, int32_t firstSlot, int32_t count,
                        const int32_t* values, const int32_t* widths, int32_t elementsPerCharacter,
                        const float* moduleWidths) {
  const int32_t elements = std::clamp(elementsPerCharacter, 0, 14);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t s = firstSlot + i;
    if (s < 0 || s >= kRSSVoteSlots) continue;
    TRSS_VoteSlot& slot = votes->slots[s];
    bool store = false;
    if (slot.count == 0) {
      slot.count = 1;
      store = true;
    } else if (slot.value == values[i]) {
      ++slot.count;
      store = true;
      // Confirmation needs the same value from a different scan line than the one that first
      // stored it.
      if (slot.line != votes->line) slot.confirmed = 1;
    } else if (slot.count == 1) {
      store = true;
    } else {
      --slot.count;
    }
    if (!store) continue;
    // A count of 1 here means the value is new to the slot, so marks earned by the previous value
    // must go.
    if (slot.count == 1) slot.line = votes->line, slot.confirmed = 0, slot.wholeRow = 0;
    slot.value = values[i];
    std::memcpy(slot.widths, widths + i * elements, sizeof(int32_t) * elements);
    slot.moduleWidth = moduleWidths ? moduleWidths[i] : 0.0f;
  }
}

namespace {

// Distance in half modules of v modules to its nearest threshold k + 0.5, k = 1..14.
float thresholdDistance(float v) {
  // A value of 3.0 gives 1, 3.5 gives 0, and 3.2 gives 2 * 0.3 = 0.6.
  const float k = std::clamp(std::floor(v), 1.0f, 14.0f);
  float best = std::fabs(v - (k + 0.5f));
  if (k > 1.0f) best = std::min(best, std::fabs(v - (k - 0.5f)));
  return 2.0f * best;
}

}  // namespace

// Returns the distance of the worst pair sum from a rounding threshold, so one doubtful pair sets
// the figure. An unmeasured finder or character, with a width of zero, gives 0; with nothing to
// look at the result is 10000.
float RSS_QualityFigure(const TRSS_Measures& m, int32_t finders, const int32_t* characterSlots,
                        int32_t characters) {
  float figure = 10000.0f;
  for (int32_t f = 0; f < std::min(finders, kRSSMeasureFinders); ++f) {
    const float span = m.finderSpans[f];
    if (!(span > 0.0f)) return 0.0f;
    for (int32_t i = 0; i < 2; ++i)
      figure = std::min(figure, thresholdDistance(m.finderPairs[f][i] * 14.0f / span));
  }
  for (int32_t c = 0; c < characters; ++c) {
    const int32_t s = characterSlots[c];
    if (s < 0 || s >= kRSSMeasureSlots) continue;
    const float w = m.characterWidths[s];
    if (!(w > 0.0f)) return 0.0f;
    const float modules = static_cast<float>(m.characterModules[s]);
    const int32_t pairs = std::clamp(m.characterPairCount[s], 0, kRSSCharacterPairs);
    for (int32_t i = 0; i < pairs; ++i)
      figure = std::min(figure, thresholdDistance(m.characterPairs[s][i] * modules / w));
  }
  return figure;
}

// Carries from the least significant digit upwards. The correction rounds the carry down for
// negative digits, so -3 becomes 7 with a carry of -1. The last digit keeps whatever reaches it.
void RSS_DecimalNormalize(int32_t* digits) {
  for (int32_t i = 0; i < kRSSDecimalDigits - 1; ++i) {
    int32_t carry = digits[i] / 10;
    if (digits[i] % 10 < 0) --carry;
    digits[i] -= carry * 10;
    digits[i + 1] += carry;
  }
}

// Long multiplication, built in a separate array so that out may be the same array as digits.
// Products beyond the place of 10^18 are dropped.
void RSS_DecimalMulConst(int32_t* out, const int32_t* digits, const int32_t* constant) {
  int32_t sum[kRSSDecimalDigits] = {};
  for (int32_t i = 0; i < kRSSDecimalDigits; ++i) {
    if (digits[i] == 0) continue;
    for (int32_t j = 0; j < kRSSDecimalDigits && i + j <= 18; ++j)
      sum[i + j] += digits[i] * constant[j];
  }
  std::memcpy(out, sum, sizeof sum);
  RSS_DecimalNormalize(out);
}

char RSS_GtinCheckDigit(const char* digits, int32_t count) {
  int32_t sum = 0;
  // Weights alternate 3, 1 from the first digit. For 0000002013576 the sum is 52 and the check
  // digit 8; the outer modulo turns a 10 into 0.
  for (int32_t i = 0; i < count; ++i) sum += (digits[i] - '0') * ((i & 1) == 0 ? 3 : 1);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace velk::codes
