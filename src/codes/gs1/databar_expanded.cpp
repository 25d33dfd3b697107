// GS1 DataBar Expanded and Expanded Stacked: finders, characters and the modulo-211 check of
// one scan; the scan-line entry reads a whole row, the region entry votes the characters of a
// row into every symbol length its finders fit.
#include <algorithm>
#include <cstring>

#include "codes/gs1/databar_expanded_tables.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace expanded {

namespace {

int32_t weightOfPower(int32_t power) {
  int32_t w = 1;
  for (int32_t i = 0; i < power; ++i) w = w * 3 % 211;
  return w;
}

// 3^i mod 211 for the 23 weight rows of eight elements.
struct Weights {
  int32_t w[23 * 8];
  Weights() {
    for (int32_t i = 0; i < 23 * 8; ++i) w[i] = weightOfPower(i);
  }
};

const Weights& weights() {
  static const Weights table;
  return table;
}

}  // namespace

int32_t weight(int32_t finders, int32_t i, int32_t j) {
  if (finders < kMinFinders || finders > kMaxFinders || i < 1 || i >= 2 * finders || j < 0 || j > 7)
    return 0;
  const int32_t value = kSequences[finders - kMinFinders][i / 2];
  const int32_t code = 2 * (value % 6) + value / 6;  // A1, A2, B1, B2, ...
  const int32_t row = 2 * code + i % 2 - 1;          // the check character's place has no row
  return weights().w[8 * row + j];
}

int32_t checksum(int32_t finders, const int32_t* widths, int32_t stride, int32_t count) {
  int32_t sum = 0;
  for (int32_t i = 1; i <= count; ++i)
    for (int32_t j = 0; j < 8; ++j) sum += widths[i * stride + j] * weight(finders, i, j);
  return sum % 211;
}

}  // namespace expanded

using namespace expanded;

namespace {

constexpr int32_t kModules = 17;
constexpr int32_t kMaxScanWidths = 300;
constexpr int32_t kMaxCharacters = 2 * kMaxFinders;

float spanOf(const float* e, int32_t first, int32_t last) {
  float s = 0.0f;
  for (int32_t i = first; i <= last; ++i) s += e[i];
  return s;
}

// Value 0..4191 of a character's eight module widths in reading order, or -1.
int32_t characterValue(const int32_t* widths) {
  int32_t odd[4], even[4], oddTotal = 0, evenTotal = 0;
  for (int32_t i = 0; i < 4; ++i) {
    odd[i] = widths[2 * i];
    even[i] = widths[2 * i + 1];
    oddTotal += odd[i];
    evenTotal += even[i];
  }
  for (const CharacterGroup& g : kGroups) {
    if (g.oddModules != oddTotal) continue;
    if (g.evenModules != evenTotal) return -1;
    for (int32_t i = 0; i < 4; ++i)
      if (odd[i] > g.widestOdd || even[i] > g.widestEven) return -1;
    return RSS_WidthsValue(odd, 4, g.widestOdd, false) * g.evenCombinations +
           RSS_WidthsValue(even, 4, g.widestEven, true) + g.offset;
  }
  return -1;
}

// One scan's finders and characters.
struct ExpandedScan {
  int32_t finders = 0;
  int32_t finderValues[kMaxFinders];
  int32_t characters = 0;
  int32_t values[kMaxCharacters];
  int32_t widths[kMaxCharacters][8];
  float moduleWidths[kMaxCharacters];
};

// Reads the finders from element start + 8 every 21 elements up to the end of the widths (the
// first in the forward orientation when firstForward), then the characters around them:
// one before the first finder, then after each finder one read backwards and, when another
// finder follows, one read forwards. False on any failure or when there is no finder.
bool readScan(TL_Decoder* d, int32_t start, bool firstForward, ExpandedScan& scan) {
  const int32_t n = d->widthCount;
  for (int32_t b = start + 8; b + 4 < n; b += 21) {
    if (scan.finders == kMaxFinders) return false;
    const bool forward = (scan.finders % 2 == 0) == firstForward;
    const int32_t value = RSS_ExpandedFinderValue(d, forward, b, scan.finders);
    if (value < 0) return false;
    scan.finderValues[scan.finders++] = value;
  }
  if (scan.finders == 0) return false;
  auto measure = [&](int32_t element, bool backwards) {
    const int32_t c = scan.characters;
    const float module = RSS_MeasureCharacter(d, scan.widths[c], kModules, element, c, backwards);
    if (module < 0.0f) return false;
    const int32_t value = characterValue(scan.widths[c]);
    if (value < 0) return false;
    scan.values[c] = value;
    scan.moduleWidths[c] = module;
    ++scan.characters;
    return true;
  };
  if (!measure(start, false)) return false;
  for (int32_t k = 0; k < scan.finders; ++k) {
    const int32_t b = start + 8 + 21 * k;
    if (b + 12 < n && !measure(b + 12, true)) return false;
    if (k + 1 < scan.finders && !measure(b + 13, false)) return false;
  }
  return true;
}

// Whether the scan's finder values stand at some offset of the sequence of some symbol length.
bool fitsSomeLength(const ExpandedScan& scan) {
  for (int32_t length = kMinFinders; length <= kMaxFinders; ++length) {
    const int32_t* sequence = kSequences[length - kMinFinders];
    for (int32_t o = 0; o + scan.finders <= length; ++o)
      if (std::equal(scan.finderValues, scan.finderValues + scan.finders, sequence + o))
        return true;
  }
  return false;
}

float scanQuality(const TL_Decoder* d, int32_t finders, int32_t firstCharacter,
                  int32_t characters) {
  int32_t slots[kMaxCharacters];
  int32_t count = 0;
  for (int32_t c = firstCharacter; c < characters; ++c) slots[count++] = c;
  if (count == 0 && finders == 0) return 10000.0f;
  return RSS_QualityFigure(d->rssState.measures, finders, slots, count);
}

}  // namespace

int32_t RSS_ExpandedFinderValue(TL_Decoder* decoder, bool forward, int32_t start, int32_t index) {
  TL_Decoder& d = *decoder;
  const int32_t first = forward ? start : start + 1;
  if (first < 0 || first + 3 >= std::min(d.widthCount, kLinearMaxWidths)) return -1;
  const float* e = d.widths;
  const float p1 = forward ? e[first] + e[first + 1] : e[first + 1] + e[first + 2];
  const float p2 = forward ? e[first + 1] + e[first + 2] : e[first + 2] + e[first + 3];
  const float s = spanOf(e, first, first + 3);
  if (!(s > 14.0f)) return -1;
  for (const float p : {p1, p2})
    if (14.0f * p < 3.5f * s || 14.0f * p >= 12.5f * s) return -1;
  if (index >= 0 && index < kRSSMeasureFinders) {
    d.rssState.measures.finderPairs[index][0] = p1;
    d.rssState.measures.finderPairs[index][1] = p2;
    d.rssState.measures.finderSpans[index] = s;
  }
  const float x = p1 / s, y = p2 / s;
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (int32_t v = 0; v < 12; ++v) {
    const float dx = x - static_cast<float>(kFinderPoints[v][0]) / 14.0f;
    const float dy = y - static_cast<float>(kFinderPoints[v][1]) / 14.0f;
    const float distance = dx * dx + dy * dy;
    if (best < 0 || distance < bestDistance) {
      best = v;
      bestDistance = distance;
    }
  }
  return bestDistance > 1.0f / 196.0f ? -1 : best;
}

int32_t RSS_ExpandedDirection(TL_Decoder* decoder, int32_t& start) {
  TL_Decoder& d = *decoder;
  const int32_t n = std::clamp(d.widthCount, 0, kLinearMaxWidths);
  std::memcpy(d.widths, d.widthsBackup, sizeof(float) * n);
  d.reversed = 0;
  start = 1;
  if (n < 17) return -1;
  const float* e = d.widths;
  // A row with a mirrored first finder, read as it stands.
  auto startsMirrored = [&] {
    return RSS_PairFits(e[n - 13] + e[n - 12], spanOf(e, n - 15, n - 12)) ||
           RSS_PairFits(e[n - 13] + e[n - 12], spanOf(e, n - 13, n - 10)) ||
           RSS_PairFits(e[12] + e[13], spanOf(e, 10, 13));
  };
  if (RSS_PairFits(e[10] + e[11], spanOf(e, 10, 13))) return 0;
  if (RSS_PairFits(e[n - 12] + e[n - 11], spanOf(e, n - 14, n - 11))) {
    std::reverse(d.widths, d.widths + n);
    d.reversed = 1;
    return 1;
  }
  start = 2;
  if (startsMirrored()) {
    d.reversed = 1;
    return 1;
  }
  // The same row scanned the other way (the lower rows of Expanded Stacked with an odd number
  // of segment pairs a row, upside down) fits none of the tests above: it reads once turned.
  std::reverse(d.widths, d.widths + n);
  if (startsMirrored()) return 1;
  std::memcpy(d.widths, d.widthsBackup, sizeof(float) * n);
  start = 1;
  return -1;
}

int32_t RSS_DecodeExpandedLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  *quality = -1.0f;
  *checkOk = 1;
  d.reversed = 0;
  if (d.widthCount < 17 || d.widthCount > kMaxScanWidths) return -1;
  if (RSS_FinderDirection(decoder) < 0) return -1;
  ExpandedScan scan;
  if (!readScan(decoder, 1, true, scan) || scan.finders < kMinFinders) return -1;
  const int32_t* sequence = kSequences[scan.finders - kMinFinders];
  if (!std::equal(scan.finderValues, scan.finderValues + scan.finders, sequence)) return -1;
  const int32_t n = scan.characters;
  const int32_t sum = checksum(scan.finders, &scan.widths[0][0], 8, n - 1);
  if (scan.values[0] != 211 * (n - 4) + sum) *checkOk = 0;
  RSS_ExpandedData(decoder, scan.values, n);
  if (d.textLength <= 0) return -1;  // no element string
  if (d.gradeOn) *quality = scanQuality(decoder, 0, 1, n);
  d.readFirstElement = 0;
  d.readElementCount = d.widthCount;
  return 13;
}

int32_t RSS_DecodeExpandedRegion(TL_Decoder* decoder, float* quality) {
  TL_Decoder& d = *decoder;
  TRSS_State& state = d.rssState;
  *quality = -1.0f;
  if (state.ccStage != 0) return CC_SearchComponent(decoder, quality);
  d.reversed = 0;
  if (d.widthCount < 17 || d.widthCount > kMaxScanWidths) return -1;
  int32_t start = 1;
  const int32_t direction = RSS_ExpandedDirection(decoder, start);
  ExpandedScan scan;
  bool read = direction >= 0 && readScan(decoder, start, start == 1, scan);
  if (direction >= 0 && !read && start == 2) {
    // The tests for a mirrored first finder also hold for some rows scanned the other way.
    std::reverse(d.widths, d.widths + d.widthCount);
    d.reversed ^= 1;
    scan = ExpandedScan();
    read = readScan(decoder, start, false, scan);
  }
  // A row of Expanded Stacked scanned against its reading direction has finders of the same
  // shapes as a row read forwards, mirrored: the direction tests hold both ways and the first
  // that holds can pick the wrong one, whose finders then stand in no symbol's sequence. Such a
  // row is read in the other directions and starts, the first whose finders stand in some
  // sequence taken.
  if (!read || !fitsSomeLength(scan)) {
    const bool flipped = read && !std::equal(d.widths, d.widths + d.widthCount, d.widthsBackup);
    const int32_t tried = read ? 2 * (flipped ? 1 : 0) + (start - 1) : -1;
    const int32_t firstStart = start;
    const uint8_t firstReversed = d.reversed;
    const ExpandedScan first = scan;
    bool fits = false;
    for (int32_t way = 0; way < 4 && !fits; ++way) {
      if (way == tried) continue;
      const bool flip = way >= 2;
      start = 1 + way % 2;
      std::memcpy(d.widths, d.widthsBackup, sizeof(float) * d.widthCount);
      if (flip) std::reverse(d.widths, d.widths + d.widthCount);
      d.reversed = flip != (start == 2) ? 1 : 0;
      scan = ExpandedScan();
      // A row the first reading could not measure at all takes two finders: one finder's value
      // stands in some sequence nearly always, so a scan across a fragment would read too.
      fits = readScan(decoder, start, start == 1, scan) && fitsSomeLength(scan) &&
             (read || scan.finders >= 2);
    }
    if (!fits && !read) return -1;
    if (!fits) {
      // The reading as it was, as before.
      std::memcpy(d.widths, d.widthsBackup, sizeof(float) * d.widthCount);
      if (flipped) std::reverse(d.widths, d.widths + d.widthCount);
      start = firstStart;
      d.reversed = firstReversed;
      scan = first;
    }
  }

  for (int32_t h = kRSSFirstHypothesis; h < kRSSFirstHypothesis + kRSSHypotheses; ++h) {
    const int32_t length = findersOf(h);
    const int32_t* sequence = kSequences[length - kMinFinders];
    for (int32_t o = 0; o + scan.finders <= length; ++o) {
      if (!std::equal(scan.finderValues, scan.finderValues + scan.finders, sequence + o)) continue;
      RSS_VoteCharacters(&state.votes.expanded[h - kRSSFirstHypothesis], 2 * o, scan.characters,
                         scan.values, &scan.widths[0][0], 8, scan.moduleWidths);
    }
  }

  int32_t seen[kRSSLastReads];
  std::fill(seen, seen + kRSSLastReads, -1);
  std::copy(scan.finderValues, scan.finderValues + scan.finders, seen);
  state.consistent = std::equal(seen, seen + kRSSLastReads, state.lastRead) ? 1 : 0;
  std::copy(seen, seen + kRSSLastReads, state.lastRead);
  if (d.gradeOn) *quality = scanQuality(decoder, scan.finders, 0, scan.characters);
  // The read span is the elements measured, with the guards: grain past a row's end can leave
  // a few stray widths in the array, which are not the symbol's.
  const int32_t n = d.widthCount;
  const int32_t lastFinder = start + 8 + 21 * (scan.finders - 1);
  const int32_t first = start - 1;
  const int32_t last =
      std::min(n - 1, (lastFinder + 12 < n ? lastFinder + 12 : lastFinder + 4) + 1);
  const bool flipped = !std::equal(d.widths, d.widths + n, d.widthsBackup);
  d.readFirstElement = flipped ? n - 1 - last : first;
  d.readElementCount = last - first + 1;
  return 13;
}

int32_t RSS_ExpandedCompleteLength(TL_Decoder* decoder) {
  const TRSS_Votes& votes = decoder->rssState.votes;
  for (int32_t h = kRSSFirstHypothesis + kRSSHypotheses - 1; h >= kRSSFirstHypothesis; --h) {
    const TRSS_VoteSlot* slots = votes.expanded[h - kRSSFirstHypothesis].slots;
    if (std::all_of(slots, slots + h, [](const TRSS_VoteSlot& s) { return s.count != 0; }))
      return h;
  }
  return -1;
}

int32_t RSS_ExpandedChecksum(const TRSS_VoteSlot* slots, int32_t n) {
  if (slots == nullptr || n < kRSSFirstHypothesis || n >= kRSSFirstHypothesis + kRSSHypotheses)
    return -1;
  int32_t sum = 0;
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = 0; j < 8; ++j) sum += slots[i].widths[j] * weight(findersOf(n), i, j);
  return sum % 211;
}

}  // namespace velk::codes
