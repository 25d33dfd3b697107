// Pharmacode: binary-weighted narrow and wide bars without start, stop or check, so every
// width must pass consistency tests; the reading direction comes from the option and the
// symbol's place in the image.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "codes/linear/linear_characters.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

constexpr int32_t kMinWidths = 5;
constexpr int32_t kMaxWidths = 32;
constexpr int32_t kMaxBars = (kMaxWidths + 1) / 2;
constexpr float kSpaceJump = 1.6f;
constexpr float kSpaceLevel = 0.55f;
constexpr float kUniformWide = 1.1f;
constexpr float kUniformNarrow = 0.9f;
// (wide - narrow) / (narrow + space) is 2/3 on any print growth (bars of 1 and 3 modules,
// spaces of 2); allowed within these bounds.
constexpr double kStepLow = 0.4;
constexpr double kStepHigh = 1.0;

struct Stats {
  int32_t n = 0;
  double sum = 0, squares = 0;
  float widest = 0, narrowest = 0;
  void add(float w) {
    narrowest = n == 0 ? w : std::min(narrowest, w);
    widest = std::max(widest, w);
    ++n;
    sum += w;
    squares += double(w) * w;
  }
  double mean() const { return sum / n; }
};

// Sample index of an edge position, inside the profile.
int32_t sampleAt(const TL_Decoder& d, float position) {
  const int32_t s = static_cast<int32_t>(std::lround(position));
  return std::clamp(s, 0, std::max(d.profileLength - 1, 0));
}

// True when the reading runs against the width order: the option's direction, from the
// image positions of the symbol's two ends.
bool readBackward(const TL_Decoder& d) {
  if (d.barEdgeCount < 2) return false;
  const int32_t a = sampleAt(d, d.barEdges[0]);
  const int32_t b = sampleAt(d, d.barEdges[d.barEdgeCount - 1]);
  switch (d.direction) {
    case 1:
    case 5:
      return d.sampleRow[a] > d.sampleRow[b];
    case 2:
      return d.sampleCol[a] < d.sampleCol[b];
    case 3:
      return d.sampleRow[a] < d.sampleRow[b];
    default:
      return d.sampleCol[a] > d.sampleCol[b];
  }
}

// Binary-weighted value of the bar codes read forward or backward: the last bar read weighs 1.
int64_t valueOf(const int32_t* codes, int32_t n, bool backward) {
  int64_t v = 0;
  for (int32_t k = 0; k < n; ++k) v = 2 * v + codes[backward ? n - 1 - k : k];
  return v;
}

// Pharmacode's spaces all have one width. Sorted, a jump of more than half between two
// neighbours splits them into a narrow and a wide class: the spaces of a symbology with wide
// spaces (Code 39, Codabar, ...), of which a run of bars can pass the tests above.
bool spacesOfTwoWidths(const float* widths, int32_t count) {
  float spaces[kMaxBars];
  int32_t n = 0;
  for (int32_t i = 1; i < count; i += 2) spaces[n++] = widths[i];
  std::sort(spaces, spaces + n);
  for (int32_t k = 1; k < n; ++k)
    if (spaces[k] > kSpaceJump * spaces[k - 1]) return true;
  return false;
}

// Pharmacode's spaces are as wide as two narrow bars, so wherever its bars resolve, each space
// comes back most of the way to the quiet zone's level (never below 0.6 of the way from the
// darkest bar under heavy blur and grain). The elements of a finer symbol that blur merges
// into blobs of Pharmacode's proportions stay grey between the blobs: refused when a space
// peaks below kSpaceLevel of the way, the quiet level taken within two mean spaces of the
// ends (the lower side).
bool spacesStayGrey(const TL_Decoder& d, int32_t count) {
  if (d.profileLength < 2 || count < 3) return false;
  const int32_t sign = d.widthDark[0] ? 1 : -1;  // spaces are the lighter elements
  const float start = d.barEdges[0], stop = d.barEdges[count];
  float reach = 0.0f;
  for (int32_t i = 1; i < count; i += 2) reach += d.widths[i];
  reach *= 2.0f / static_cast<float>(count / 2);
  const auto peak = [&](float from, float to) {
    int32_t best = INT32_MIN;
    for (int32_t k = sampleAt(d, from); k <= sampleAt(d, to); ++k)
      best = std::max(best, sign * d.profile[k]);
    return best;
  };
  int32_t dark = INT32_MAX;
  for (int32_t k = sampleAt(d, start); k <= sampleAt(d, stop); ++k)
    dark = std::min(dark, sign * d.profile[k]);
  const int32_t quiet = std::min(peak(start - reach, start), peak(stop, stop + reach));
  const int64_t range = int64_t(quiet) - dark;
  if (range <= 0) return false;
  for (int32_t i = 1; i < count; i += 2)
    if (int64_t(peak(d.barEdges[i], d.barEdges[i + 1])) - dark < kSpaceLevel * range) return true;
  return false;
}

}  // namespace

int32_t L_DecodePharmacode(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t count = d.widthCount;
  if (count < kMinWidths || count > kMaxWidths) return -1;
  *checkOk = 1;
  const float* w = d.widths;
  Stats allBars, allSpaces;
  for (int32_t i = 0; i < count; ++i) (i % 2 == 0 ? allBars : allSpaces).add(w[i]);
  const float bigB = allBars.widest, b = allBars.narrowest;
  const float bigS = allSpaces.widest, s = allSpaces.narrowest;
  if (bigS > 2.3f * s || bigB > 8.0f * b || bigS > 6.0f * b) return -1;

  int32_t codes[kMaxBars];
  int32_t bars = 0;
  Stats narrow, wide, spaces;
  for (int32_t i = 0; i < count; i += 2) {
    // A bar too thin to classify would shift the weight of every bar before it.
    if (w[i] <= 0.2f * bigS) return -1;
    const bool isNarrow = w[i] <= 0.4f * bigB || w[i] <= 0.7f * bigS || bigB <= 0.7f * bigS;
    codes[bars++] = isNarrow ? 1 : 2;
    (isNarrow ? narrow : wide).add(w[i]);
    if (i > 0) spaces.add(w[i - 1]);
  }

  // Bars of one width are all wide by the test above once they pass 0.7 of the widest space,
  // which blur of half a module brings narrow bars to: narrow bars measure 0.6 to 0.85 of the
  // mean space, wide ones 1.2 and more. When every bar is classed wide only the spaces tell
  // the class (the spread test below refuses bars of two widths), so they read wide from
  // kUniformWide of the mean space, narrow below kUniformNarrow, and not at all between.
  if (narrow.n == 0 && spaces.n > 0 && wide.mean() < kUniformWide * spaces.mean()) {
    if (wide.mean() >= kUniformNarrow * spaces.mean()) return -1;
    std::fill(codes, codes + bars, 1);
    std::swap(narrow, wide);
  }
  if (narrow.n > 0 && wide.n > 0 &&
      (wide.widest > 6.0f * narrow.narrowest || 15.0f * narrow.widest > 9.0f * wide.narrowest))
    return -1;
  if (spaces.n > 0) {
    if (narrow.n > 0 && (narrow.mean() > spaces.mean() || spaces.mean() > 6.0 * narrow.mean()))
      return -1;
    if (wide.n > 0 && (spaces.mean() > 2.0 * wide.mean() || wide.mean() > 3.0 * spaces.mean()))
      return -1;
  }
  // Print growth widens the bars by what it takes from the spaces, so the wide bar's excess
  // over the narrow one stays two modules and a narrow bar and a space together three. The
  // bars of another symbol whose thin and thick bars pass the ratios above (a thinned EAN-13's
  // one- and four-module bars) are far off that step.
  if (narrow.n > 0 && wide.n > 0 && spaces.n > 0) {
    const double step = (wide.mean() - narrow.mean()) / (narrow.mean() + spaces.mean());
    if (step < kStepLow || step > kStepHigh) return -1;
  }
  if (wide.n * wide.squares > 1.02 * wide.sum * wide.sum) return -1;
  if (narrow.n * narrow.squares > (1.01 * narrow.sum + 0.2 * narrow.n) * narrow.sum) return -1;
  if (spaces.n * spaces.squares > 1.2 * spaces.sum * spaces.sum) return -1;
  if (spacesOfTwoWidths(w, count)) return -1;
  if (spacesStayGrey(d, count)) return -1;

  const bool backward = readBackward(d);
  d.reversed = backward ? 1 : 0;
  const long long chosen = valueOf(codes, bars, backward);
  int n = 0;
  if (d.direction == 4 || d.direction == 5)
    n = std::snprintf(d.text, sizeof d.text, "%lld %lld", chosen,
                      static_cast<long long>(valueOf(codes, bars, !backward)));
  else
    n = std::snprintf(d.text, sizeof d.text, "%lld", chosen);
  d.textLength = n;
  *quality = 1.0f;
  d.readFirstElement = 0;
  d.readElementCount = count;
  d.charCount = bars;
  return static_cast<int32_t>(LinearSymbology::Pharmacode);
}

}  // namespace velk::codes
