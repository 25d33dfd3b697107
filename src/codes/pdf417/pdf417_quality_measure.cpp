// Print-quality measurement of a located PDF417 symbol: reflectance profiles across its row
// bands in the manner of the linear print-quality grading (element non-uniformity, edge
// contrast, decodability) and the edge contrast at its outer edges.
#include <algorithm>
#include <cmath>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

constexpr float kPercent = 2.55f;
constexpr int32_t kMaxRows = 90;
constexpr int32_t kEdgeScans = 5;
constexpr float kQuietModules = 2;  // the least quiet zone a symbol must keep

Pdf417Point at(const float (&c)[3]) { return {c[0], c[1]}; }
Pdf417Point lerp(Pdf417Point a, Pdf417Point b, float t) {
  return {a.line + (b.line - a.line) * t, a.pos + (b.pos - a.pos) * t};
}

// What one profile gave; -1 for a value it could not measure.
struct ProfileMeasures {
  float ern = -1, decodability = -1, ec = -1;
};

// Elements of a profile between its quiet zones, cut at threshold t (percent); the count.
int32_t cutElements(const int32_t* p, int32_t n, float t, Pdf417ProfileElement* out) {
  auto dark = [&](int32_t i) { return float(p[i]) / kPercent <= t; };
  int32_t first = 0, last = n - 1;
  while (first < n && !dark(first)) ++first;
  while (last >= first && !dark(last)) --last;
  int32_t count = 0;
  for (int32_t i = first; i <= last && count < kPdf417QualityElements;) {
    const bool d = dark(i);
    int32_t j = i;
    float extreme = float(p[i]) / kPercent;
    while (j <= last && dark(j) == d) {
      const float v = float(p[j]) / kPercent;
      extreme = d ? std::min(extreme, v) : std::max(extreme, v);
      ++j;
    }
    out[count++] = {i, j - i, extreme, d};
    i = j;
  }
  return count;
}

// Highest minus lowest sample of an element once its monotone edge runs are set aside.
float nonUniformity(const int32_t* p, const Pdf417ProfileElement& e) {
  const int32_t n = std::min(e.count, kPdf417ElementSamples);
  const int32_t* s = p + e.first;
  // Towards a dark element's inside the values fall, towards a light one's they rise.
  auto inward = [&](int32_t from, int32_t to) {
    return e.dark ? s[to] < s[from] : s[to] > s[from];
  };
  int32_t a = 0, b = n - 1;
  while (a < b && inward(a, a + 1)) ++a;
  while (b > a && inward(b, b - 1)) --b;
  const auto [lo, hi] = std::minmax_element(s + a, s + b + 1);
  return float(*hi - *lo) / kPercent;
}

// Distance in modules of a width from the nearest half module, as 0 .. 100.
float widthScore(float modules) {
  const float k = std::clamp(std::round(modules - 0.5f), 0.0f, 15.0f);
  return 200.0f * std::fabs(modules - (k + 0.5f));
}

ProfileMeasures analyseProfile(const int32_t* p, int32_t n, float threshold,
                               int32_t codewordColumns, Pdf417ProfileElement* elements) {
  ProfileMeasures m;
  if (n <= 0) return m;
  float t = threshold;
  if (t < 0) {
    const auto [lo, hi] = std::minmax_element(p, p + n);
    t = float(*lo + *hi) / 2 / kPercent;
  }
  const int32_t count = cutElements(p, n, t, elements);
  for (int32_t k = 0; k < count; ++k) {
    const Pdf417ProfileElement& e = elements[k];
    if (e.count >= 5) m.ern = std::max(m.ern, nonUniformity(p, e));
    if (k > 0) {
      const float ec = std::fabs(e.extreme - elements[k - 1].extreme);
      if (m.ec < 0 || ec < m.ec) m.ec = ec;
    }
  }
  if (codewordColumns < 1 || count < 8) return m;
  const float X = float(n) / (17.0f * float(codewordColumns));
  // An element the profile's end cuts off has no width of its own.
  const Pdf417ProfileElement& lastElement = elements[count - 1];
  const int32_t widths = lastElement.first + lastElement.count >= n ? count - 1 : count;
  float worst = 100.0f;
  for (int32_t k = 1; k < widths; ++k)
    worst = std::min(worst, widthScore(float(elements[k].count) / X));
  m.decodability = worst;
  return m;
}

// Lowest contrast between a quiet zone and the bar next to it at either end of a profile.
float outerEdgeContrast(const int32_t* p, int32_t n, float threshold) {
  float lowest = -1;
  auto dark = [&](int32_t i) { return float(p[i]) / kPercent <= threshold; };
  int32_t first = 0;
  while (first < n && !dark(first)) ++first;
  if (first == n) return -1;
  int32_t last = n - 1;
  while (!dark(last)) --last;
  auto edge = [&](int32_t quietFrom, int32_t quietTo, int32_t barFrom, int32_t barTo) {
    if (quietFrom > quietTo) return;
    const int32_t quiet = *std::max_element(p + quietFrom, p + quietTo + 1);
    const int32_t bar = *std::min_element(p + barFrom, p + barTo + 1);
    const float ec = float(quiet - bar) / kPercent;
    if (lowest < 0 || ec < lowest) lowest = ec;
  };
  int32_t firstEnd = first;
  while (firstEnd + 1 < n && dark(firstEnd + 1)) ++firstEnd;
  int32_t lastStart = last;
  while (lastStart > 0 && dark(lastStart - 1)) --lastStart;
  edge(0, first - 1, first, firstEnd);
  edge(last + 1, n - 1, lastStart, last);
  return lowest;
}

// A limit that ran out takes every measure and the measuring of the rest of the run with it.
bool expired(TPDF417_Decoder& d) {
  if (!pdf417TimeUp(d)) return false;
  clearPdf417QualityMeasures(d.work->quality.record);
  d.settings.option2 = 0;
  return true;
}

struct BandValues {
  float ernSum = 0, decSum = 0;
  int32_t ernCount = 0, decCount = 0;
  float ernLow = -1, decHigh = -1;
  void add(const ProfileMeasures& m) {
    if (m.ern >= 0) {
      ernSum += m.ern, ++ernCount;
      if (ernLow < 0 || m.ern < ernLow) ernLow = m.ern;
    }
    if (m.decodability >= 0) {
      decSum += m.decodability, ++decCount;
      decHigh = std::max(decHigh, m.decodability);
    }
  }
};

}  // namespace

void measurePdf417Quality(TPDF417_Decoder& d) {
  if (!d.settings.option2) return;
  Pdf417Work& w = *d.work;
  Pdf417QualityRecord& q = w.quality.record;
  // The symbol fields of the attempt, as the grading will see them.
  q.located = w.state.located ? 1 : 0;
  q.rows = w.state.rows;
  q.columns = w.state.columns;
  if (expired(d)) return;
  if (q.rows > kMaxRows) return;
  setUpPdf417Reflectance(q);

  const int32_t bands = q.rows < 3 ? 10 : q.rows;
  const Pdf417Point a0 = at(q.corners[0]), a1 = at(q.corners[1]);  // start side
  const Pdf417Point b0 = at(q.corners[3]), b1 = at(q.corners[2]);  // stop side
  const float extent = std::max({std::fabs(a1.line - a0.line), std::fabs(a1.pos - a0.pos),
                                 std::fabs(b1.line - b0.line), std::fabs(b1.pos - b0.pos)}) /
                       float(bands);
  if (!(extent >= 0.5f)) return;  // a band of no pixel
  const bool tall = extent > 8;
  const int32_t codewordColumns = q.columns < 1 ? -1 : q.columns + (q.noStop ? 2 : 4);
  const bool ecUnset = q.ECmin < 0;
  constexpr Pdf417Frame identity{0, 0};
  int32_t* profile = w.profile.data();
  const int32_t capacity = int32_t(w.profile.size());
  float profileEC = -1, symbolERN = -1, symbolDec = -1;

  auto scan = [&](float ta, float tb, BandValues& band) {
    const int32_t n = samplePdf417Profile(w.image, identity, lerp(a0, a1, ta), lerp(b0, b1, tb), 0,
                                          profile, capacity);
    const ProfileMeasures m =
        analyseProfile(profile, n, q.threshold, codewordColumns, w.quality.elements);
    band.add(m);
    if (m.ec >= 0 && (profileEC < 0 || m.ec < profileEC)) profileEC = m.ec;
  };
  for (int32_t k = 0; k < bands; ++k) {
    BandValues band;
    const float middle = float(k) + 0.5f;
    if (tall) {
      for (int32_t j = -5; j <= 5; ++j) {
        if (expired(d)) return;
        const float t = (middle + float(j) * 0.04f) / float(bands);
        scan(t, t, band);
      }
    } else {
      for (int32_t ea = -1; ea <= 1; ++ea)
        for (int32_t eb = -1; eb <= 1; ++eb) {
          if (expired(d)) return;
          scan((middle + float(ea) / extent) / float(bands),
               (middle + float(eb) / extent) / float(bands), band);
        }
    }
    const float ern =
        tall ? (band.ernCount > 0 ? band.ernSum / float(band.ernCount) : -1) : band.ernLow;
    const float dec =
        tall ? (band.decCount > 0 ? band.decSum / float(band.decCount) : -1) : band.decHigh;
    symbolERN = std::max(symbolERN, ern);
    if (dec >= 0 && (symbolDec < 0 || dec < symbolDec)) symbolDec = dec;
  }
  q.ERNmax = symbolERN;
  q.decodability = symbolDec;
  if (ecUnset && profileEC >= 0) q.ECmin = profileEC;

  // Outer edges: lines across the symbol reaching into the quiet zones on both sides.
  if (codewordColumns < 1 || q.threshold < 0) return;
  for (int32_t j = 0; j < kEdgeScans; ++j) {
    if (expired(d)) return;
    const float t = (float(j) + 0.5f) / float(kEdgeScans);
    const Pdf417Point a = lerp(a0, a1, t), b = lerp(b0, b1, t);
    const float dl = b.line - a.line, dp = b.pos - a.pos;
    if (!(std::hypot(dl, dp) > 0)) continue;
    const float unit = 1.0f / (17.0f * float(codewordColumns));  // one module along a .. b
    const float before = kQuietModules * unit;
    const float after = (1.0f + kQuietModules) * unit;
    const Pdf417Point from{a.line - dl * before, a.pos - dp * before};
    const Pdf417Point to{b.line + dl * after, b.pos + dp * after};
    const int32_t n = samplePdf417Profile(w.image, identity, from, to, 0, profile, capacity);
    if (n <= 0) continue;
    const float ec = outerEdgeContrast(profile, n, q.threshold);
    if (ec >= 0 && (q.edgeEC < 0 || ec < q.edgeEC)) q.edgeEC = ec;
  }
}

}  // namespace velk::codes
