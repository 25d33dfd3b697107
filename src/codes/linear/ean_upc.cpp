// EAN-13 (and UPC-A), EAN-8 and UPC-E: digits by their edge-to-similar-edge sums with a
// fallback to the element widths, the parity of the digit sets giving the leading digit and the
// reading direction.
#include "codes/linear/ean_upc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

// The element modules of the 20 characters in this reader's reading order: a set-A entry is a
// set-A digit read from its right end (first element a bar), a set-B entry a set-B digit read
// from its right end, which is also a right-half digit read from its left end.
constexpr int8_t kDigitModules[20][4] = {
    {1, 1, 2, 3}, {1, 2, 2, 2}, {2, 2, 1, 2}, {1, 1, 4, 1}, {2, 3, 1, 1},  // set A 0-4
    {1, 3, 2, 1}, {4, 1, 1, 1}, {2, 1, 3, 1}, {3, 1, 2, 1}, {2, 1, 1, 3},  // set A 5-9
    {3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},  // set B 0-4
    {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2},  // set B 5-9
};

// Left-half parity by leading digit, first left digit the most significant bit, 1 = set B.
constexpr int32_t kLeadingParity[10] = {0, 11, 13, 14, 19, 25, 28, 21, 22, 26};
// The same read backward: the bits in the opposite order.
constexpr int32_t kLeadingParityReversed[10] = {0, 52, 44, 28, 50, 38, 14, 42, 26, 22};
// UPC-E number system 0 parity by check digit.
constexpr int32_t kUpcEParity[10] = {56, 52, 50, 49, 44, 38, 35, 42, 41, 37};

constexpr int32_t kEan13Widths = 59;
constexpr int32_t kEan8Widths = 43;
constexpr int32_t kUpcEWidths = 33;

int32_t entryOf(const int32_t* table, int32_t pattern) {
  for (int32_t k = 0; k < 10; ++k)
    if (table[k] == pattern) return k;
  return -1;
}

int32_t pairClass(float t) {
  if (t < 1.5f || t >= 5.5f) return -1;
  return static_cast<int32_t>(std::floor(t - 1.5f)) + 2;
}

int32_t moduleClass(float e) {
  if (e < 0.5f || e >= 4.5f) return -1;
  return e < 1.5f ? 1 : e < 2.5f ? 2 : e < 3.5f ? 3 : 4;
}

// Distance of x to the nearest of 1.5, 2.5, ... 5.5 modules, in half modules.
float pairMargin(float x) {
  const float nearest = std::clamp(std::floor(x) + 0.5f, 1.5f, 5.5f);
  return std::fabs(x - nearest) / 0.5f;
}

// Distance of a guard pair (2 modules) to the nearer bound, in half modules of its digit.
float guardMargin(float pair, float p) {
  const float m = p / 7;
  return std::min(std::fabs(pair - 1.5f * m), std::fabs(pair - 2.5f * m)) / (m / 2);
}

float digitMargin(const EanDigit& g) {
  float v = std::min(pairMargin(g.t1), pairMargin(g.t2));
  const int32_t n = g.value;
  if (n == 1 || n == 2 || n == 7 || n == 8)
    v = std::min(v, std::fabs(g.bars - (g.setB ? 3.0f : 4.0f)) / 0.5f * 13.0f / 15.0f);
  return v;
}

float widthSum(const float* w, int32_t at) { return w[at] + w[at + 1] + w[at + 2] + w[at + 3]; }

// Start positions: from the middle of the surplus downwards, then upwards. Answers the first s
// that f accepts, or -1.
template <class F>
int32_t firstStart(int32_t count, int32_t length, int32_t option7, F f) {
  const int32_t surplus = count - length;
  if (surplus < 0 || (option7 >= 0 && surplus > 2 * option7)) return -1;
  const auto allowed = [&](int32_t s) {
    return option7 < 0 || (s <= option7 && surplus - s <= option7);
  };
  const int32_t mid = surplus / 2;
  for (int32_t s = mid; s >= 0; --s)
    if (allowed(s) && f(s)) return s;
  for (int32_t s = mid + 1; s <= surplus; ++s)
    if (allowed(s) && f(s)) return s;
  return -1;
}

// Guards of EAN-13 or EAN-8 with `half` digits a half, symbol at width s.
bool guardsPass(const float* w, int32_t s, int32_t half) {
  const int32_t centre = s + 3 + 4 * half;
  const int32_t right = centre + 5 + 4 * half;
  const float first = widthSum(w, s + 3), lastLeft = widthSum(w, centre - 4);
  const float firstRight = widthSum(w, centre + 5), last = widthSum(w, right - 4);
  return eanTwoModules(w[s] + w[s + 1], first) && eanTwoModules(w[s + 1] + w[s + 2], first) &&
         eanTwoModules(w[centre] + w[centre + 1], lastLeft) &&
         eanTwoModules(w[centre + 1] + w[centre + 2], lastLeft) &&
         eanTwoModules(w[centre + 2] + w[centre + 3], firstRight) &&
         eanTwoModules(w[centre + 3] + w[centre + 4], firstRight) &&
         eanTwoModules(w[right] + w[right + 1], last) &&
         eanTwoModules(w[right + 1] + w[right + 2], last);
}

float guardsMargin(const float* w, int32_t s, int32_t half) {
  const int32_t centre = s + 3 + 4 * half;
  const int32_t right = centre + 5 + 4 * half;
  const float lastLeft = widthSum(w, centre - 4), firstRight = widthSum(w, centre + 5);
  float v = guardMargin(w[s + 1] + w[s + 2], widthSum(w, s + 3));
  v = std::min(v, guardMargin(w[centre] + w[centre + 1], lastLeft));
  v = std::min(v, guardMargin(w[centre + 1] + w[centre + 2], lastLeft));
  v = std::min(v, guardMargin(w[centre + 2] + w[centre + 3], firstRight));
  v = std::min(v, guardMargin(w[centre + 3] + w[centre + 4], firstRight));
  return std::min(v, guardMargin(w[right] + w[right + 1], widthSum(w, right - 4)));
}

// Modules every bar gained and every space lost (ink spread, blur with a dark-leaning light)
// as the guards of a symbol of `modules` modules measure it: their bars and spaces are one
// module each.
float guardGrowth(const float* w, int32_t s, int32_t length, int32_t modules,
                  std::initializer_list<int32_t> bars, std::initializer_list<int32_t> spaces) {
  float total = 0.0f, bar = 0.0f, space = 0.0f;
  for (int32_t i = 0; i < length; ++i) total += w[s + i];
  for (int32_t i : bars) bar += w[s + i];
  for (int32_t i : spaces) space += w[s + i];
  const float m = total / static_cast<float>(modules);
  if (!(m > 0.0f)) return 0.0f;
  const float growth = (bar / bars.size() - space / spaces.size()) / (2 * m);
  return std::clamp(growth, -0.5f, 0.5f);  // past half a module a one-module space is gone
}

// Decodes a digit by its edge-to-similar-edge sums with the fallback to its element widths, or,
// with widthsOnly, by the widths alone. The sums do not change with the symbol's growth, but
// its bar modules gain twice the growth: a 1 or 2 that they would tell from a 7 or 8 only one
// way with the growth and the other way without it is refused, not guessed.
bool readDigit(const float* widths, int32_t at, bool fromRightEnd, bool widthsOnly, float growth,
               EanDigit* digit) {
  float e[4];
  for (int32_t i = 0; i < 4; ++i) e[i] = fromRightEnd ? widths[at + 3 - i] : widths[at + i];
  const float p = e[0] + e[1] + e[2] + e[3];
  if (!(p > 0.0f)) return false;
  const float m = p / 7;
  EanDigit g{};
  g.p = p;
  g.t1 = (e[0] + e[1]) / m;
  g.t2 = (e[1] + e[2]) / m;
  g.bars = (e[0] + e[2]) / m;
  int32_t found = -1;
  const int32_t c1 = pairClass(g.t1), c2 = pairClass(g.t2);
  if (!widthsOnly && c1 > 0 && c2 > 0) {
    for (int32_t k = 0; k < 20 && found < 0; ++k) {
      const int8_t* t = kDigitModules[k];
      if (t[0] + t[1] == c1 && t[1] + t[2] == c2) found = k;
    }
    if (found >= 0 && found % 10 >= 1 && found % 10 <= 2) {
      // 1 and 7, 2 and 8 share their sums; the bar modules tell them apart.
      const auto seven = [&](float bars) { return found < 10 ? bars > 4.0f : bars <= 3.0f; };
      const bool raw = seven(g.bars);
      if (raw != seven(g.bars - 2 * growth)) return false;
      if (raw) found += 6;
    }
  }
  if (found < 0) {
    int32_t rounded[4];
    for (int32_t i = 0; i < 4; ++i)
      if ((rounded[i] = moduleClass(e[i] / m)) < 0) return false;
    for (int32_t k = 0; k < 20 && found < 0; ++k)
      if (std::equal(rounded, rounded + 4, kDigitModules[k],
                     [](int32_t a, int8_t b) { return a == b; }))
        found = k;
    if (found < 0) return false;
  }
  g.value = found % 10;
  g.setB = found >= 10;
  *digit = g;
  return true;
}

// Reads the two halves; the registers get one bit a digit, 1 for set B.
bool readHalves(const float* w, int32_t s, int32_t half, bool widthsOnly, EanDigit* digits,
                int32_t* left, int32_t* right) {
  const int32_t c = 3 + 4 * half, r = c + 5 + 4 * half, centre = s + c;
  const float growth = guardGrowth(w, s, r + 3, 14 * half + 11, {0, 2, c + 1, c + 3, r, r + 2},
                                   {1, c, c + 2, c + 4, r + 1});
  *left = *right = 0;
  for (int32_t k = 0; k < half; ++k) {
    if (!readDigit(w, s + 3 + 4 * k, true, widthsOnly, growth, &digits[k])) return false;
    *left = *left << 1 | (digits[k].setB ? 1 : 0);
  }
  for (int32_t k = 0; k < half; ++k) {
    if (!readDigit(w, centre + 5 + 4 * k, false, widthsOnly, growth, &digits[half + k]))
      return false;
    *right = *right << 1 | (digits[half + k].setB ? 1 : 0);
  }
  return true;
}

float digitsMargin(const EanDigit* digits, int32_t n) {
  float v = 10000.0f;
  for (int32_t k = 0; k < n; ++k) v = std::min(v, digitMargin(digits[k]));
  return v;
}

// Leaves the digits as the text and the symbol's place and direction.
void storeRead(TL_Decoder& d, const int32_t* values, int32_t n, int32_t s, int32_t length,
               bool backward) {
  for (int32_t k = 0; k < n; ++k) d.text[k] = static_cast<char>('0' + values[k]);
  d.text[n] = 0;
  d.textLength = n;
  d.reversed = backward ? 1 : 0;
  d.readFirstElement = s;
  d.readElementCount = length;
}

// Decodability of an EAN-13 or EAN-8 read: its guard pairs and its digits.
float halvesMargin(const float* w, int32_t s, int32_t half, const EanDigit* digits) {
  return std::min({guardsMargin(w, s, half), digitsMargin(digits, 2 * half), 10000.0f});
}

// Digits weighted 3, 1, 3, ... from the first when `fromThree`, else 1, 3, 1, ...
int32_t weightedSum(const int32_t* values, int32_t n, bool fromThree) {
  int32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += values[k] * ((k % 2 == 0) == fromThree ? 3 : 1);
  return sum;
}

// The digits of a symbol in text order, its direction and whether its check digit holds.
struct EanReading {
  EanDigit digits[12];
  int32_t values[13];
  bool backward;
  bool checkHolds;
};

bool ean8Values(int32_t left, int32_t right, EanReading* r) {
  r->backward = left == 15 && right == 0;
  if (!r->backward && !(left == 0 && right == 15)) return false;
  for (int32_t k = 0; k < 8; ++k) r->values[k] = r->digits[r->backward ? 7 - k : k].value;
  r->checkHolds = (10 - weightedSum(r->values, 7, true) % 10) % 10 == r->values[7];
  return true;
}

bool readEan8Values(const float* w, int32_t s, bool widthsOnly, EanReading* r) {
  int32_t left, right;
  return readHalves(w, s, 4, widthsOnly, r->digits, &left, &right) && ean8Values(left, right, r);
}

bool ean13Values(int32_t left, int32_t right, EanReading* r) {
  r->backward = left == 63;
  int32_t lead;
  if (r->backward) {
    lead = entryOf(kLeadingParityReversed, right);
  } else {
    lead = right == 63 ? entryOf(kLeadingParity, left) : -1;
  }
  if (lead < 0) return false;
  r->values[0] = lead;
  for (int32_t k = 0; k < 12; ++k) r->values[1 + k] = r->digits[r->backward ? 11 - k : k].value;
  r->checkHolds = (10 - weightedSum(r->values, 12, false) % 10) % 10 == r->values[12];
  return true;
}

bool readEan13Values(const float* w, int32_t s, bool widthsOnly, EanReading* r) {
  int32_t left, right;
  return readHalves(w, s, 6, widthsOnly, r->digits, &left, &right) && ean13Values(left, right, r);
}

// A reading whose sums name one or two digits of the wrong set (the halves' parity broken):
// under blur the sums of a narrow element between wide ones move with their neighbours, so a
// 9 of set B can measure as a 2 of set A. The blur and bar growth that predict the other
// digits' measured widths are fitted; the broken digits then become the characters of their
// required sets whose predicted widths match the measured ones, only when the fit is close,
// that choice clearly the best of all choices, and the check digit holds.
constexpr float kModelFit = 0.15f;     // rms of the fitted digits' widths, modules
constexpr float kModelMatch = 0.20f;   // rms of the chosen character's widths
constexpr float kModelMargin = 0.15f;  // the next best character's rms at least this much more

struct ModelLine {
  const float* measured;  // widths in modules
  int32_t n;
  int8_t modules[kEan13Widths];
};

// Mean squared difference of the predicted and measured widths over the elements in use, or -1
// when the blur merges elements.
float modelError(const ModelLine& line, float sigma, float growth, const uint8_t* use) {
  float predicted[kEan13Widths];
  if (!eanPredictWidths(line.modules, line.n, sigma, growth, predicted)) return -1.0f;
  float sum = 0.0f;
  int32_t count = 0;
  for (int32_t i = 0; i < line.n; ++i)
    if (use[i]) {
      const float e = predicted[i] - line.measured[i];
      sum += e * e;
      ++count;
    }
  return count > 0 ? sum / static_cast<float>(count) : -1.0f;
}

// Array position of element i (reading order) of the digit at width at of the symbol.
int32_t elementAt(int32_t at, bool fromRightEnd, int32_t i) {
  return fromRightEnd ? at + 3 - i : at + i;
}

void setDigitModules(ModelLine& line, int32_t at, bool fromRightEnd, int32_t character) {
  for (int32_t i = 0; i < 4; ++i)
    line.modules[elementAt(at, fromRightEnd, i)] = kDigitModules[character][i];
}

bool fitBlurModel(const float* w, int32_t s, int32_t half, EanReading* r);

// The fit depends on the symbol's widths alone, and the sweep's further attempts on one line
// (the next segment, the reversed request) often measure the same widths again: the last
// line's outcome is kept.
bool readByBlurModel(const float* w, int32_t s, int32_t half, EanReading* r) {
  struct Last {
    int32_t half = 0;
    float widths[kEan13Widths];
    bool found;
    EanReading reading;
  };
  thread_local Last last;
  const int32_t length = half == 6 ? kEan13Widths : kEan8Widths;
  if (last.half == half && std::equal(w + s, w + s + length, last.widths)) {
    *r = last.reading;
    return last.found;
  }
  last.half = 0;
  const bool found = fitBlurModel(w, s, half, r);
  last.found = found;
  last.reading = *r;
  std::copy(w + s, w + s + length, last.widths);
  last.half = half;
  return found;
}

bool fitBlurModel(const float* w, int32_t s, int32_t half, EanReading* r) {
  EanDigit* digits = r->digits;
  int32_t left, right;
  if (!readHalves(w, s, half, false, digits, &left, &right)) return false;
  const bool ean13 = half == 6;
  const int32_t all = (1 << half) - 1, length = ean13 ? kEan13Widths : kEan8Widths;
  // The sets the digits must have, forward and backward (EAN-13's half that gives the leading
  // digit keeps its pattern); the direction that breaks fewer digits, when one does.
  int32_t need[2][2] = {{-1, -1}, {-1, -1}};
  if (!ean13 || entryOf(kLeadingParity, left) >= 0) need[0][0] = ean13 ? left : 0, need[0][1] = all;
  if (!ean13 || entryOf(kLeadingParityReversed, right) >= 0)
    need[1][0] = all, need[1][1] = ean13 ? right : 0;
  int32_t broken[2] = {99, 99};
  for (int32_t h = 0; h < 2; ++h)
    if (need[h][0] >= 0)
      broken[h] = std::popcount(static_cast<uint32_t>(left ^ need[h][0])) +
                  std::popcount(static_cast<uint32_t>(right ^ need[h][1]));
  if (broken[0] == broken[1]) return false;
  const int32_t h = broken[0] < broken[1] ? 0 : 1;
  if (broken[h] < 1 || broken[h] > 2) return false;

  float measured[kEan13Widths];
  float span = 0.0f;  // first bar's start to last bar's start: all modules but one
  for (int32_t i = 0; i + 1 < length; ++i) span += w[s + i];
  const float m = span / static_cast<float>(ean13 ? 94 : 66);
  if (!(m > 0.0f)) return false;
  for (int32_t i = 0; i < length; ++i) measured[i] = w[s + i] / m;
  ModelLine line{measured, length, {}};
  std::fill(line.modules, line.modules + length, int8_t{1});  // the guards
  const int32_t centre = 3 + 4 * half;
  const auto digitAt = [&](int32_t k) {
    return k < half ? 3 + 4 * k : centre + 5 + 4 * (k - half);
  };
  uint8_t use[kEan13Widths];
  std::fill(use, use + length, uint8_t{1});
  int32_t brokenDigits[2], nb = 0;
  for (int32_t k = 0; k < 2 * half; ++k) {
    const int32_t bit = k < half ? half - 1 - k : 2 * half - 1 - k;
    const bool needB = ((k < half ? need[h][0] : need[h][1]) >> bit & 1) != 0;
    setDigitModules(line, digitAt(k), k < half, digits[k].value + (digits[k].setB ? 10 : 0));
    if (digits[k].setB == needB) continue;
    brokenDigits[nb++] = k;
    for (int32_t i = digitAt(k) - 1; i <= digitAt(k) + 4; ++i) use[i] = 0;
  }
  // The blur and growth of the line from the other digits: a coarse grid, then its neighbours.
  float bestSigma = 0.0f, bestGrowth = 0.0f, bestError = -1.0f;
  const auto tryFit = [&](float sigma, float growth) {
    const float e = modelError(line, sigma, growth, use);
    if (e >= 0.0f && (bestError < 0.0f || e < bestError))
      bestError = e, bestSigma = sigma, bestGrowth = growth;
  };
  for (int32_t a = 3; a <= 11; ++a)
    for (int32_t g = -5; g <= 5; ++g) tryFit(0.1f * a, 0.1f * g);
  if (bestError < 0.0f) return false;
  const float s0 = bestSigma, g0 = bestGrowth;
  for (float ds : {-0.05f, 0.0f, 0.05f})
    for (float dg : {-0.05f, 0.0f, 0.05f})
      if (ds != 0.0f || dg != 0.0f) tryFit(s0 + ds, g0 + dg);
  if (std::sqrt(bestError) > kModelFit) return false;
  // Every digit read by its sums must match its own prediction too.
  for (int32_t k = 0; k < 2 * half; ++k) {
    if (std::find(brokenDigits, brokenDigits + nb, k) != brokenDigits + nb) continue;
    uint8_t one[kEan13Widths] = {};
    for (int32_t i = digitAt(k); i < digitAt(k) + 4; ++i) one[i] = use[i];
    const float e = modelError(line, bestSigma, bestGrowth, one);
    if (e >= 0.0f && std::sqrt(e) > kModelMatch) return false;
  }

  // Every choice of the broken digits' characters together (two neighbours' widths depend on
  // each other), scored on their elements and the one beside each.
  std::fill(use, use + length, uint8_t{0});
  for (int32_t b = 0; b < nb; ++b)
    for (int32_t i = digitAt(brokenDigits[b]) - 1; i <= digitAt(brokenDigits[b]) + 4; ++i)
      use[i] = 1;
  const auto place = [&](int32_t choice) {
    for (int32_t b = 0; b < nb; ++b, choice /= 10) {
      const int32_t k = brokenDigits[b];
      setDigitModules(line, digitAt(k), k < half, choice % 10 + (digits[k].setB ? 0 : 10));
    }
  };
  float first = -1.0f, second = -1.0f;
  int32_t chosen = -1;
  for (int32_t choice = 0; choice < (nb == 1 ? 10 : 100); ++choice) {
    place(choice);
    const float e = modelError(line, bestSigma, bestGrowth, use);
    if (e < 0.0f) continue;
    const float rms = std::sqrt(e);
    if (first < 0.0f || rms < first) {
      second = first, first = rms, chosen = choice;
    } else if (second < 0.0f || rms < second) {
      second = rms;
    }
  }
  if (chosen < 0 || first > kModelMatch || (second >= 0.0f && second - first < kModelMargin))
    return false;
  for (int32_t b = 0, choice = chosen; b < nb; ++b, choice /= 10) {
    EanDigit& g = digits[brokenDigits[b]];
    g.value = choice % 10;
    g.setB = !g.setB;
  }
  left = right = 0;
  for (int32_t k = 0; k < half; ++k) left = left << 1 | (digits[k].setB ? 1 : 0);
  for (int32_t k = half; k < 2 * half; ++k) right = right << 1 | (digits[k].setB ? 1 : 0);
  return (ean13 ? ean13Values(left, right, r) : ean8Values(left, right, r)) && r->checkHolds;
}

// Reads the digits by their edge-to-similar-edge sums; when that gives no symbol with a holding
// check digit, by their element widths alone, kept only with a holding check digit. At a module
// of one or two pixels an edge can sit a third of a module off, enough for a sum to name
// another digit that the widths still round to correctly.
template <class Read>
bool readWithWidthsAfter(Read read, EanReading* r) {
  const bool found = read(false, r);
  if (found && r->checkHolds) return true;
  EanReading byWidths;
  if (read(true, &byWidths) && byWidths.checkHolds) {
    *r = byWidths;
    return true;
  }
  return found;
}

int32_t readEan8At(TL_Decoder& d, int32_t s, float* quality, uint8_t* checkOk) {
  EanReading r;
  if (!readWithWidthsAfter(
          [&](bool widthsOnly, EanReading* out) {
            return readEan8Values(d.widths, s, widthsOnly, out);
          },
          &r) &&
      !readByBlurModel(d.widths, s, 4, &r))
    return -1;
  if (!r.checkHolds) *checkOk = 0;
  if (d.gradeOn) *quality = halvesMargin(d.widths, s, 4, r.digits);
  storeRead(d, r.values, 8, s, kEan8Widths, r.backward);
  return static_cast<int32_t>(LinearSymbology::EAN8);
}

// Guards of UPC-E at width s: the left guard against the first digit, the six-element right
// guard against the last; read backward, the mirrored positions.
bool upcEGuardsPass(const float* w, int32_t s, bool backward) {
  if (!backward) {
    const float first = widthSum(w, s + 3), last = widthSum(w, s + 23);
    if (!eanTwoModules(w[s] + w[s + 1], first) || !eanTwoModules(w[s + 1] + w[s + 2], first))
      return false;
    for (int32_t i = s + 27; i < s + 32; ++i)
      if (!eanTwoModules(w[i] + w[i + 1], last)) return false;
    return true;
  }
  const float first = widthSum(w, s + 26), last = widthSum(w, s + 6);
  if (!eanTwoModules(w[s + 32] + w[s + 31], first) || !eanTwoModules(w[s + 31] + w[s + 30], first))
    return false;
  for (int32_t i = s; i < s + 5; ++i)
    if (!eanTwoModules(w[i] + w[i + 1], last)) return false;
  return true;
}

float upcEGuardsMargin(const float* w, int32_t s, bool backward) {
  if (!backward) {
    const float last = widthSum(w, s + 23);
    return std::min({guardMargin(w[s + 1] + w[s + 2], widthSum(w, s + 3)),
                     guardMargin(w[s + 27] + w[s + 28], last),
                     guardMargin(w[s + 28] + w[s + 29], last)});
  }
  const float last = widthSum(w, s + 6);
  return std::min({guardMargin(w[s + 31] + w[s + 30], widthSum(w, s + 26)),
                   guardMargin(w[s + 5] + w[s + 4], last), guardMargin(w[s + 4] + w[s + 3], last)});
}

bool upcEDigits(const float* w, int32_t s, bool backward, bool widthsOnly, EanDigit* digits) {
  const float growth =
      backward ? guardGrowth(w, s, kUpcEWidths, 51, {0, 2, 4, 30, 32}, {1, 3, 5, 31})
               : guardGrowth(w, s, kUpcEWidths, 51, {0, 2, 28, 30, 32}, {1, 27, 29, 31});
  for (int32_t k = 0; k < 6; ++k)
    if (!readDigit(w, backward ? s + 26 - 4 * k : s + 3 + 4 * k, !backward, widthsOnly, growth,
                   &digits[k]))
      return false;
  return true;
}

// The six digits of a UPC-E symbol expanded to the 12 of its UPC-A, and its check.
bool readUpcEValues(const float* w, int32_t s, bool backward, bool widthsOnly, EanReading* r) {
  if (!upcEDigits(w, s, backward, widthsOnly, r->digits)) return false;
  int32_t parity = 0;
  for (int32_t k = 0; k < 6; ++k) parity = parity << 1 | (r->digits[k].setB ? 1 : 0);
  const int32_t check = entryOf(kUpcEParity, parity);
  if (check < 0) return false;
  int32_t x[6];
  for (int32_t k = 0; k < 6; ++k) x[k] = r->digits[k].value;
  int32_t* values = r->values;
  std::fill(values, values + 12, 0);
  values[1] = x[0], values[2] = x[1], values[11] = check;
  switch (x[5]) {
    case 0:
    case 1:
    case 2:
      values[3] = x[5], values[8] = x[2], values[9] = x[3], values[10] = x[4];
      break;
    case 3:
      values[3] = x[2], values[9] = x[3], values[10] = x[4];
      break;
    case 4:
      values[3] = x[2], values[4] = x[3], values[10] = x[4];
      break;
    default:
      values[3] = x[2], values[4] = x[3], values[5] = x[4], values[10] = x[5];
      break;
  }
  r->backward = backward;
  r->checkHolds = (weightedSum(values, 11, true) + check) % 10 == 0;
  return true;
}

bool widthCountFits(const TL_Decoder& d, int32_t length) {
  return d.widthCount >= length && (d.option7 < 0 || d.widthCount <= length + 2 * d.option7);
}

}  // namespace

bool eanTwoModules(float pair, float p) {
  const float x = 7 * pair;
  return x >= 1.5f * p && x < 2.5f * p;
}

bool eanReadDigit(const float* widths, int32_t at, bool fromRightEnd, EanDigit* digit) {
  return readDigit(widths, at, fromRightEnd, false, 0.0f, digit);
}

bool eanGuards13(const float* w, int32_t s) { return guardsPass(w, s, 6); }

bool eanReadEan13At(TL_Decoder& d, int32_t s, float* quality, uint8_t* checkOk) {
  EanReading r;
  if (!readWithWidthsAfter(
          [&](bool widthsOnly, EanReading* out) {
            return readEan13Values(d.widths, s, widthsOnly, out);
          },
          &r) &&
      !readByBlurModel(d.widths, s, 6, &r))
    return false;
  if (!r.checkHolds) *checkOk = 0;
  if (d.gradeOn) *quality = halvesMargin(d.widths, s, 6, r.digits);
  storeRead(d, r.values, 13, s, kEan13Widths, r.backward);
  return true;
}

int32_t eanReadUpcEAt(TL_Decoder& d, int32_t s, bool backward, float* quality) {
  const float* w = d.widths;
  EanReading r;
  if (!upcEGuardsPass(w, s, backward) || !readWithWidthsAfter(
                                             [&](bool widthsOnly, EanReading* out) {
                                               return readUpcEValues(w, s, backward, widthsOnly,
                                                                     out);
                                             },
                                             &r))
    return -1;
  if (d.gradeOn)
    *quality = std::min({upcEGuardsMargin(w, s, backward), digitsMargin(r.digits, 6), 10000.0f});
  storeRead(d, r.values, 12, s, kUpcEWidths, backward);
  return r.checkHolds ? 1 : 0;
}

int32_t L_DecodeEan13(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  if (!widthCountFits(d, kEan13Widths)) return -1;
  const int32_t s = firstStart(d.widthCount, kEan13Widths, d.option7,
                               [&](int32_t at) { return guardsPass(d.widths, at, 6); });
  if (s < 0 || !eanReadEan13At(d, s, quality, checkOk)) return -1;
  return static_cast<int32_t>(LinearSymbology::EAN13);
}

int32_t L_DecodeEan8(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  if (!widthCountFits(d, kEan8Widths)) return -1;
  const int32_t s = firstStart(d.widthCount, kEan8Widths, d.option7,
                               [&](int32_t at) { return guardsPass(d.widths, at, 4); });
  if (s < 0) return -1;
  return readEan8At(d, s, quality, checkOk);
}

int32_t L_DecodeUpcE(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  if (!widthCountFits(d, kUpcEWidths)) return -1;
  for (bool backward : {false, true}) {
    *quality = -1.0f;
    d.reversed = backward ? 1 : 0;
    EanDigit digits[6];
    const int32_t s = firstStart(d.widthCount, kUpcEWidths, d.option7, [&](int32_t at) {
      return upcEGuardsPass(d.widths, at, backward) &&
             (upcEDigits(d.widths, at, backward, false, digits) ||
              upcEDigits(d.widths, at, backward, true, digits));
    });
    // Only a read whose check digit holds counts.
    if (s >= 0 && eanReadUpcEAt(d, s, backward, quality) == 1) {
      *checkOk = 1;
      return static_cast<int32_t>(LinearSymbology::UPCE);
    }
  }
  *quality = -1.0f;
  d.reversed = 0;
  return -1;
}

}  // namespace velk::codes
