// GS1 DataBar Omnidirectional, Truncated and Stacked: four characters around two finders, the
// modulo-79 checksum the finders carry, and the 14-digit value with its linkage flag.
#include <algorithm>
#include <cstring>

#include "codes/gs1/databar_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

constexpr int32_t kOmniId = static_cast<int32_t>(LinearSymbology::DataBarOmni);

struct CharacterGroup {
  int32_t offset, oddTotal, evenTotal, widestOdd, widestEven, oddMultiplier, evenMultiplier;
};

// Outer (16-module) characters, then inner (15-module) ones.
constexpr CharacterGroup kOuterGroups[5] = {{0, 12, 4, 8, 1, 161, 1},
                                            {161, 10, 6, 6, 3, 80, 10},
                                            {961, 8, 8, 4, 5, 31, 34},
                                            {2015, 6, 10, 3, 6, 10, 70},
                                            {2715, 4, 12, 1, 8, 1, 126}};
constexpr CharacterGroup kInnerGroups[4] = {{0, 5, 10, 2, 7, 4, 84},
                                            {336, 7, 8, 4, 5, 20, 35},
                                            {1036, 9, 6, 6, 3, 48, 10},
                                            {1516, 11, 4, 8, 1, 81, 1}};

// Finder values 0..8 by the module counts of their first two pair sums.
constexpr int32_t kFinderPairs[9][2] = {{11, 10}, {8, 10}, {6, 10}, {4, 10}, {9, 11},
                                        {7, 11},  {5, 11}, {6, 12}, {4, 12}};

struct CharacterLayout {
  int32_t start, modules;
  bool backwards;
};

// Characters 1..4 of a full row; a lower Stacked row holds 3 and 4 elsewhere.
constexpr CharacterLayout kFullRow[4] = {
    {1, 16, false}, {21, 15, true}, {42, 16, true}, {22, 15, false}};
constexpr CharacterLayout kLowerRow[2] = {{22, 16, true}, {2, 15, false}};

int32_t pairToModules(float p, float s) {
  const float x = 14.0f * p;
  if (x < 3.5f * s || x >= 12.5f * s) return -1;
  for (int32_t k = 4; k <= 12; ++k)
    if (x >= (static_cast<float>(k) - 0.5f) * s && x < (static_cast<float>(k) + 0.5f) * s) return k;
  return -1;
}

// The value of one measured character, or -1 when its totals fit no group.
int32_t characterValue(const int32_t* e, bool outer) {
  int32_t odd[4], even[4], oddTotal = 0, evenTotal = 0;
  for (int32_t i = 0; i < 4; ++i) {
    odd[i] = e[2 * i];
    even[i] = e[2 * i + 1];
    oddTotal += odd[i];
    evenTotal += even[i];
  }
  const CharacterGroup* groups = outer ? kOuterGroups : kInnerGroups;
  const int32_t count = outer ? 5 : 4;
  for (int32_t g = 0; g < count; ++g) {
    const CharacterGroup& c = groups[g];
    if (c.oddTotal != oddTotal) continue;
    if (c.evenTotal != evenTotal) return -1;
    for (int32_t i = 0; i < 4; ++i)
      if (odd[i] > c.widestOdd || even[i] > c.widestEven) return -1;
    if (outer)
      return RSS_WidthsValue(odd, 4, c.widestOdd, true) * c.evenMultiplier +
             RSS_WidthsValue(even, 4, c.widestEven, false) + c.offset;
    return RSS_WidthsValue(even, 4, c.widestEven, true) * c.oddMultiplier +
           RSS_WidthsValue(odd, 4, c.widestOdd, false) + c.offset;
  }
  return -1;
}

// Checksum of the four characters' module widths (character order 1..4) as the finder pair.
void finderPairOf(const int32_t widths[4][8], int32_t* left, int32_t* right) {
  int32_t sum = 0, weight = 1;
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t i = 0; i < 8; ++i) {
      sum += widths[c][i] * weight;
      weight = weight * 3 % 79;
    }
  int32_t check = sum % 79;
  if (check >= 8) ++check;
  if (check >= 72) ++check;
  *left = check / 9;
  *right = check % 9;
}

// One character of a row: measured into widths, its value, or -1.
int32_t readCharacter(TL_Decoder* d, const CharacterLayout& layout, int32_t slot, int32_t* widths,
                      float* moduleWidth) {
  const float w =
      RSS_MeasureCharacter(d, widths, layout.modules, layout.start, slot, layout.backwards);
  if (w < 0.0f) return -1;
  *moduleWidth = w;
  return characterValue(widths, layout.modules == 16);
}

// The finders a row of this kind holds (0 full, 1 upper, 2 lower Stacked row); false when one
// cannot be read.
bool readFinders(TL_Decoder* d, int32_t kind, int32_t* left, int32_t* right) {
  *left = -2, *right = -2;
  if (kind != 2 && (*left = RSS_OmniFinderValue(d, 1)) < 0) return false;
  if (kind == 0 && (*right = RSS_OmniFinderValue(d, 0)) < 0) return false;
  if (kind == 2 && (*right = RSS_OmniFinderValue(d, 2)) < 0) return false;
  return true;
}

// Direction and finders. The direction tests can hold by chance on the other side of a short
// row (a reversed upper Stacked row, a reversed right finder 0 a little wide), so when the
// finders do not read, the opposite direction is tried once.
bool orientRow(TL_Decoder* d, int32_t kind, int32_t* left, int32_t* right) {
  const int32_t direction = RSS_FinderDirection(d);
  if (readFinders(d, kind, left, right)) return true;
  if (direction < 0) return false;
  std::reverse(d->widths, d->widths + d->widthCount);
  d->reversed = direction == 0 ? 1 : 0;
  return readFinders(d, kind, left, right);
}

void markRead(TL_Decoder* d) {
  d->readFirstElement = 0;
  d->readElementCount = d->widthCount;
}

}  // namespace

int32_t RSS_OmniFinderValue(TL_Decoder* decoder, int32_t which) {
  TL_Decoder& d = *decoder;
  const int32_t first = which == 1 ? 9 : which == 0 ? 34 : 14;
  const int32_t step = which == 1 ? 1 : -1;
  const int32_t last = first + 3 * step;
  if (std::min(first, last) < 0 || std::max(first, last) >= d.widthCount) return -1;
  float e[4];
  for (int32_t i = 0; i < 4; ++i) e[i] = d.widths[first + i * step];
  const float s = e[0] + e[1] + e[2] + e[3];
  const float p1 = e[0] + e[1], p2 = e[1] + e[2];
  // Measures by finder: left 0, right 1.
  const int32_t slot = which == 1 ? 0 : 1;
  TRSS_Measures& m = d.rssState.measures;
  m.finderPairs[slot][0] = p1;
  m.finderPairs[slot][1] = p2;
  m.finderSpans[slot] = s;
  const int32_t k1 = pairToModules(p1, s), k2 = pairToModules(p2, s);
  if (k1 < 0 || k2 < 0) return -1;
  for (int32_t v = 0; v < 9; ++v)
    if (kFinderPairs[v][0] == k1 && kFinderPairs[v][1] == k2) return v;
  return -1;
}

int32_t RSS_OmniText(TL_Decoder* decoder, const int32_t* characters) {
  TL_Decoder& d = *decoder;
  int32_t c1597[kRSSDecimalDigits] = {7, 9, 5, 1};
  int32_t c4537077[kRSSDecimalDigits] = {7, 7, 0, 7, 3, 5, 4};
  int32_t a[kRSSDecimalDigits] = {}, left[kRSSDecimalDigits], right[kRSSDecimalDigits];
  a[0] = characters[0];
  RSS_DecimalNormalize(a);
  RSS_DecimalMulConst(left, a, c1597);
  left[0] += characters[1];
  RSS_DecimalNormalize(left);
  std::memset(a, 0, sizeof a);
  a[0] = characters[2];
  RSS_DecimalNormalize(a);
  RSS_DecimalMulConst(right, a, c1597);
  right[0] += characters[3];
  RSS_DecimalNormalize(right);
  int32_t value[kRSSDecimalDigits];
  RSS_DecimalMulConst(value, left, c4537077);
  for (int32_t i = 0; i < kRSSDecimalDigits; ++i) value[i] += right[i];
  RSS_DecimalNormalize(value);
  const int32_t flag = value[13] != 0 ? 1 : 0;
  RSS_WriteGtinText(&d, value, flag);
  return flag;
}

bool RSS_OmniChecksumFits(const int32_t widths[4][8], int32_t leftFinder, int32_t rightFinder) {
  int32_t left = 0, right = 0;
  finderPairOf(widths, &left, &right);
  return left == leftFinder && right == rightFinder;
}

int32_t RSS_DecodeOmniLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  *quality = -1.0f;
  *checkOk = 1;
  d.reversed = 0;
  if (d.widthCount != 45) return -1;
  int32_t left, right;
  if (!orientRow(&d, 0, &left, &right)) return -1;
  int32_t widths[4][8], values[4];
  for (int32_t c = 0; c < 4; ++c) {
    float module = 0.0f;
    values[c] = readCharacter(&d, kFullRow[c], c, widths[c], &module);
    if (values[c] < 0) return -1;
  }
  if (!RSS_OmniChecksumFits(widths, left, right)) *checkOk = 0;
  RSS_OmniText(&d, values);
  markRead(&d);
  return kOmniId;
}

int32_t RSS_DecodeOmniRegion(TL_Decoder* decoder, float* quality) {
  TL_Decoder& d = *decoder;
  TRSS_State& s = d.rssState;
  d.reversed = 0;
  const int32_t kind = d.widthCount == 45   ? 0
                       : d.widthCount == 23 ? 1
                       : d.widthCount == 25 ? 2
                                            : -1;
  if (kind < 0) return -1;
  // Each row kind reads, and records, only the finders it holds.
  int32_t left, right;
  if (!orientRow(&d, kind, &left, &right)) return -1;
  // The lines that read a Stacked row's finder show the region driver how tall the symbol is.
  if (kind != 0) {
    TRSS_RowLines& rows = s.votes.stackedRows;
    const int32_t line = s.votes.omni.line;
    rows.first = rows.seen ? std::min(rows.first, line) : line;
    rows.last = rows.seen ? std::max(rows.last, line) : line;
    rows.seen = 1;
  }
  bool same = s.lastRead[2] == kind;
  if (kind != 2) same = same && s.lastRead[0] == left;
  if (kind != 1) same = same && s.lastRead[1] == right;
  s.consistent = same ? 1 : 0;
  if (kind != 2) s.lastRead[0] = left;
  if (kind != 1) s.lastRead[1] = right;
  s.lastRead[2] = kind;

  const CharacterLayout* layouts = kind == 2 ? kLowerRow : kFullRow;
  const int32_t count = kind == 0 ? 4 : 2;
  const int32_t firstSlot = kind == 2 ? 3 : 1;
  int32_t widths[4][8], values[4], slots[4];
  float modules[4];
  for (int32_t c = 0; c < count; ++c) {
    slots[c] = firstSlot - 1 + c;
    values[c] = readCharacter(&d, layouts[c], slots[c], widths[c], &modules[c]);
    if (values[c] < 0) return -1;
  }
  RSS_VoteCharacters(&s.votes.omni, firstSlot, count, values, &widths[0][0], 8, modules);
  // lastRead is shared with the other kinds' reads, which overwrite it: the checksum takes the
  // finders of the last line that read its row's characters as voted. A line whose characters
  // did not read, or read other values, may have split the row wrongly, its finders too.
  bool voted = true;
  for (int32_t c = 0; c < count; ++c)
    voted = voted && s.votes.omni.slots[firstSlot + c].value == values[c];
  if (voted && kind != 2) s.omniFinders[0] = left;
  if (voted && kind != 1) s.omniFinders[1] = right;
  // A whole row's characters are checked by both finders on the line that read them.
  if (kind == 0)
    for (int32_t c = 0; c < count; ++c) {
      TRSS_VoteSlot& slot = s.votes.omni.slots[firstSlot + c];
      if (slot.value == values[c]) slot.wholeRow = 1;
    }
  if (d.gradeOn) {
    // Finder measures: slot 0 left, 1 right; a lower row holds only the right one.
    const int32_t finders = kind == 0 ? 2 : 1;
    TRSS_Measures m = s.measures;
    if (kind == 2) {
      m.finderPairs[0][0] = m.finderPairs[1][0];
      m.finderPairs[0][1] = m.finderPairs[1][1];
      m.finderSpans[0] = m.finderSpans[1];
    }
    *quality = RSS_QualityFigure(m, finders, slots, count);
  }
  markRead(&d);
  return kOmniId;
}

}  // namespace velk::codes
