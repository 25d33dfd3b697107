// The width dispatcher: selected edges to widths, the quiet-zone split, the symbology chain,
// refinement with weaker edges, and the quiet-zone checks after a read.
#include "codes/linear/linear_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velk::codes {

namespace {

constexpr uint32_t kPostalBits = 0x10000 | 0x20000 | 0x2000000;
constexpr uint32_t kPharmacodeBit = 0x40000;
constexpr uint32_t kEan13AddOnBit = 0x400000;
constexpr uint32_t kUpcEAddOnBit = 0x800000;
constexpr float kPharmacodeQuietSpaces = 4.0f;
constexpr int32_t kRefineListCap = 298;
constexpr float kNoWidth = 8000.0f;
constexpr uint32_t kLocalSplitExcluded = kLinearDataBarSet | kPharmacodeBit | kPostalBits;

struct QuietFactors {
  float nearFactor;
  float farFactor;
};

QuietFactors quietFactors(const TL_Decoder& d) {
  const uint32_t mask = d.symbologyMask;
  const bool addOn = (mask & (kEan13AddOnBit | kUpcEAddOnBit)) != 0;
  QuietFactors f;
  if (mask & (kPostalBits | kPharmacodeBit)) {
    f = {6.0f, addOn ? 10.0f : 6.0f};
  } else if (!addOn) {
    const float both = (mask & kLinearDataBarSet) ? 15.0f : 10.0f;
    f = {both, both};
  } else {
    f = {17.0f, 10.0f};
  }
  if (mask == kLinearDefaultSet && d.option6 >= 4) f.nearFactor = static_cast<float>(d.option6);
  return f;
}

// Steps 1 and 2: widths between consecutive selected edges. A pair of entries k, k + 1 gives
// a width when both hold an edge, both lie inside the window (with 10 samples to spare) and the
// second lies after the first; the first pair reaching past the window ends the list.
// Hands the widths of pairs from..to-1 to add(k, start, end); answers the pair that ended the
// list, or -1.
template <typename Add>
int32_t forEachWidth(const TL_Decoder& d, const TL_LineWidths& lw, int32_t from, int32_t to,
                     Add add) {
  const int32_t* const entries = d.selectedEdges;
  const TL_Edge* const edges = d.edges;
  const float low = lw.low, high = lw.high;
  const bool windowed = lw.windowed;
  for (int32_t k = from; k < to; ++k) {
    const int32_t a = entries[k];
    const int32_t b = entries[k + 1];
    if (a < 0 || b < 0) continue;
    const float pa = edges[a].edgePos;
    const float pb = edges[b].edgePos;
    if (windowed) {
      if (pa >= high || pb >= high) return k;
      if (pa <= low || pb <= low) continue;
    }
    if (!(pb - pa > 0.0f)) continue;
    add(k, pa, pb);
  }
  return -1;
}

// Appends the widths of pairs from..to-1 to lw.
void measurePairs(const TL_Decoder& d, TL_LineWidths& lw, int32_t from, int32_t to) {
  const uint8_t polarity = d.edgePolarity & 1;
  int32_t count = lw.count;
  float narrow = lw.narrow;
  lw.endPair = forEachWidth(d, lw, from, to, [&](int32_t k, float pa, float pb) {
    const float w = pb - pa;
    lw.width[count] = w;
    lw.start[count] = pa;
    lw.end[count] = pb;
    lw.entry[count] = k;
    lw.dark[count] = static_cast<uint8_t>((k & 1) ^ polarity);
    ++count;
    narrow = std::min(narrow, w);
  });
  lw.count = count;
  lw.narrow = narrow;
}

void measureWidths(TL_Decoder& d) {
  TL_LineWidths& lw = d.lineWidths;
  lw.low = d.windowLow - 10.0f;
  lw.high = d.windowHigh + 10.0f;
  lw.windowed = d.regionMode > 0;
  lw.count = 0;
  lw.narrow = kNoWidth;
  lw.valid = true;
  measurePairs(d, lw, 0, d.selectedCount - 1);
}

float narrowestOf(const TL_LineWidths& lw) {
  float narrow = kNoWidth;
  for (int32_t i = 0; i < lw.count; ++i) narrow = std::min(narrow, lw.width[i]);
  return narrow;
}

// Entries [lo, hi) of the selected list are new since its widths were measured; the entries
// from hi on stood delta places earlier.
struct ListChange {
  int32_t lo, hi, delta;
};

void noteRemoved(ListChange& c, int32_t at, int32_t n) {
  c.lo = std::min(c.lo, at);
  c.hi = std::max(c.hi, at + n) - n;
  c.delta -= n;
}

// After a change of the selected list, measures again only the pairs that hold a new entry:
// the widths before them stay, and those after them move with their entries.
constexpr int32_t kMaxChangedPairs = 8;
void remeasureWidths(TL_Decoder& d, const ListChange& c) {
  TL_LineWidths& lw = d.lineWidths;
  if (!lw.valid) return;
  const int32_t from = std::max(c.lo - 1, 0);
  if (lw.endPair >= 0 && lw.endPair < from) return;  // the list ended before the change
  const int32_t to = std::max(std::min(c.hi, d.selectedCount - 1), from);
  if (to - from > kMaxChangedPairs) {
    measureWidths(d);
    return;
  }
  int32_t* const entry = lw.entry;
  const int32_t oldHi = c.hi - c.delta;
  const int32_t keep =
      static_cast<int32_t>(std::lower_bound(entry, entry + lw.count, from) - entry);
  const int32_t tail =
      static_cast<int32_t>(std::lower_bound(entry + keep, entry + lw.count, oldHi) - entry);
  const int32_t tailCount = lw.count - tail;
  const int32_t oldEnd = lw.endPair;

  // The changed pairs, measured aside.
  float width[kMaxChangedPairs], start[kMaxChangedPairs], end[kMaxChangedPairs];
  int32_t at[kMaxChangedPairs];
  int32_t m = 0;
  const int32_t newEnd = forEachWidth(d, lw, from, to, [&](int32_t k, float pa, float pb) {
    width[m] = pb - pa;
    start[m] = pa;
    end[m] = pb;
    at[m] = k;
    ++m;
  });
  const uint8_t polarity = d.edgePolarity & 1;
  const auto place = [&] {
    for (int32_t i = 0; i < m; ++i) {
      lw.width[keep + i] = width[i];
      lw.start[keep + i] = start[i];
      lw.end[keep + i] = end[i];
      lw.entry[keep + i] = at[i];
      lw.dark[keep + i] = static_cast<uint8_t>((at[i] & 1) ^ polarity);
      lw.narrow = std::min(lw.narrow, width[i]);
    }
  };
  if (newEnd >= 0 || (oldEnd >= 0 && oldEnd < oldHi)) {
    // Ended in the change, or the old list ended there and never measured what follows it.
    lw.count = keep;
    lw.narrow = narrowestOf(lw);
    place();
    lw.count = keep + m;
    lw.endPair = newEnd;
    if (newEnd < 0) measurePairs(d, lw, to, d.selectedCount - 1);
    return;
  }
  // The narrowest width stays unless a width that went was it.
  const bool narrowGone = std::find(lw.width + keep, lw.width + tail, lw.narrow) != lw.width + tail;
  if (tail != keep + m) {
    std::memmove(lw.width + keep + m, lw.width + tail, sizeof(float) * tailCount);
    std::memmove(lw.start + keep + m, lw.start + tail, sizeof(float) * tailCount);
    std::memmove(lw.end + keep + m, lw.end + tail, sizeof(float) * tailCount);
    std::memmove(lw.entry + keep + m, lw.entry + tail, sizeof(int32_t) * tailCount);
    std::memmove(lw.dark + keep + m, lw.dark + tail, tailCount);
  }
  lw.count = keep + m + tailCount;
  for (int32_t i = keep + m; i < lw.count; ++i) entry[i] += c.delta;
  if (c.delta & 1)
    for (int32_t i = keep + m; i < lw.count; ++i) lw.dark[i] ^= 1;
  place();
  if (narrowGone) lw.narrow = narrowestOf(lw);
  lw.endPair = oldEnd >= 0 ? oldEnd + c.delta : -1;
}

// The widths of steps 1 and 2 into the width arrays, measured again only where the list or
// the window changed since.
void buildWidths(TL_Decoder& d) {
  TL_LineWidths& lw = d.lineWidths;
  if (!lw.valid || lw.low != d.windowLow - 10.0f || lw.high != d.windowHigh + 10.0f ||
      lw.windowed != (d.regionMode > 0))
    measureWidths(d);
  const int32_t count = lw.count;
  std::memcpy(d.widths, lw.width, sizeof(float) * count);
  std::memcpy(d.barEdges, lw.start, sizeof(float) * count);
  std::memcpy(d.widthEdge, lw.entry, sizeof(int32_t) * count);
  std::memcpy(d.widthDark, lw.dark, count);
  d.widthCount = count;
  d.narrowWidth = lw.narrow;
  if (count > 0) d.barEdges[count] = lw.end[count - 1];
  d.barEdgeCount = count > 0 ? count + 1 : 0;
}

void moveWidths(TL_Decoder& d, int32_t from, int32_t count) {
  if (from > 0) {
    std::memmove(d.widths, d.widths + from, sizeof(float) * count);
    std::memmove(d.barEdges, d.barEdges + from, sizeof(float) * (count + 1));
    std::memmove(d.widthDark, d.widthDark + from, count);
    std::memmove(d.widthEdge, d.widthEdge + from, sizeof(int32_t) * count);
  }
  d.widthCount = count;
  d.barEdgeCount = count + 1;
}

// The narrowest of the widths within kLocalReach of width i, i itself left out.
constexpr int32_t kLocalReach = 12;
float narrowestNear(const TL_Decoder& d, int32_t i) {
  float narrow = kNoWidth;
  const int32_t last = std::min(d.widthCount - 1, i + kLocalReach);
  for (int32_t j = std::max(0, i - kLocalReach); j <= last; ++j)
    if (j != i) narrow = std::min(narrow, d.widths[j]);
  return narrow;
}

// Step 3: keeps the longest run between quiet-zone separators. False when it is too short. A
// separator is measured against the narrowest width of the line, or with `local` against the
// narrowest within a few characters of it: seen at a slant, a symbol's module shrinks along
// it, and a wide element at its near end can exceed the factor times a narrow one at its far
// end. The run kept goes to *first and *count.
bool splitAtQuietZones(TL_Decoder& d, const QuietFactors& f, bool local, int32_t* first,
                       int32_t* count) {
  const uint32_t mask = d.symbologyMask;
  const bool pharmacode = (mask & kPharmacodeBit) != 0;
  int32_t bestStart = 0, bestLength = 0, bestMeasure = -1;
  int32_t runStart = 0;
  bool afterSeparator = false;
  const auto closeRun = [&](int32_t end) {
    const int32_t length = end - runStart;
    const int32_t measure = length + (afterSeparator ? 1 : 0);
    if (measure > bestMeasure) {
      bestMeasure = measure;
      bestStart = runStart;
      bestLength = length;
    }
  };
  // Without add-ons, Pharmacode or local measures every separator is measured alike.
  const bool plain = !local && !pharmacode && !(mask & (kUpcEAddOnBit | kEan13AddOnBit));
  const float plainSeparator = f.farFactor * d.narrowWidth;
  for (int32_t i = 0; plain && i < d.widthCount; ++i) {
    if (d.widths[i] < plainSeparator) continue;
    closeRun(i);
    runStart = i + 1;
    afterSeparator = true;
  }
  for (int32_t i = 0; !plain && i < d.widthCount; ++i) {
    // Where an add-on's gap lies: after the main symbol, or before it when read backward.
    const bool addOnGap = ((mask & kUpcEAddOnBit) && i >= 25 && i <= 34) ||
                          ((mask & kEan13AddOnBit) && i >= 52 && i <= 60) ||
                          ((mask & (kUpcEAddOnBit | kEan13AddOnBit)) && (i == 13 || i == 31));
    const float factor = addOnGap ? f.nearFactor : f.farFactor;
    // Pharmacode bars vary in width, so only a light width can be a quiet zone.
    if (pharmacode && d.widthDark[i]) continue;
    if (d.widths[i] < factor * (local ? narrowestNear(d, i) : d.narrowWidth)) continue;
    closeRun(i);
    runStart = i + 1;
    afterSeparator = true;
  }
  closeRun(d.widthCount);
  *first = bestStart;
  *count = bestLength;
  if (bestLength < 5) return false;
  moveWidths(d, bestStart, bestLength);
  return true;
}

void restoreCutBars(TL_Decoder& d, int32_t strength);

// Steps 3 to 5 on the widths of step 2: the kept run, the cut bars of region mode, the polarity
// and, with option7 0, a last width dropped so that the run ends with a bar.
bool prepareRun(TL_Decoder& d, const QuietFactors& f, int32_t strength, bool local, int32_t* first,
                int32_t* count) {
  if (!splitAtQuietZones(d, f, local, first, count)) return false;
  if (d.regionMode > 0) restoreCutBars(d, strength);
  d.polarity = d.widthDark[0];
  if (d.option7 == 0 && d.widthCount % 2 == 0) --d.widthCount;  // a symbol ends with a bar
  d.barEdgeCount = d.widthCount + 1;
  return true;
}

bool sameAsSaved(const TL_Decoder& d) {
  return d.savedWidthCount == d.widthCount &&
         std::equal(d.widths, d.widths + d.widthCount, d.savedWidths);
}

int32_t runChain(TL_Decoder& d, int32_t strength, float* quality, uint8_t* checkOk) {
  int32_t r = -1;
  for (int32_t s = 0; s < kLinearChainLength; ++s) {
    const LinearChainSlot& slot = kLinearChain[s];
    if (!(d.symbologyMask & slot.maskBits)) continue;
    *quality = -1.0f;
    *checkOk = 1;
    d.reversed = 0;
    r = slot.decode(&d, strength, quality, checkOk);
    if (r > 0 || (slot.decode == L_DecodeDataBarStage && r != -1)) return r;
  }
  return -1;
}

void dropReserveEntry(TL_Decoder& d, int32_t edge) {
  const int32_t rank = d.edges[edge].reserveRank;
  if (rank >= 0 && rank < d.reserveCount && d.reserveEdges[rank] == edge) d.reserveEdges[rank] = -1;
  d.edges[edge].reserveRank = -1;
}

void removeEntries(TL_Decoder& d, int32_t at, int32_t n, ListChange& change) {
  std::memmove(d.selectedEdges + at, d.selectedEdges + at + n,
               sizeof(int32_t) * (d.selectedCount - at - n));
  d.selectedCount -= n;
  noteRemoved(change, at, n);
}

// Step 8: the strongest reserve edge joins the selected list with an empty partner, which is
// then filled, merged away or dropped so that bars and spaces keep alternating. False when no
// edge is left to add; else *change tells what changed in the list.
bool addReserveEdge(TL_Decoder& d, int32_t lineLength, ListChange* change) {
  int32_t edge = -1;
  while (d.reserveCount > 0 && edge < 0) edge = d.reserveEdges[--d.reserveCount];
  if (edge < 0) return false;
  d.edges[edge].reserveRank = -1;

  int32_t lo = 0, hi = d.selectedCount;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (d.selectedEdges[mid] < edge)
      lo = mid + 1;
    else
      hi = mid;
  }
  const int32_t place = lo;
  const bool edgeFirst = ((edge - place) & 1) == 0;
  std::memmove(d.selectedEdges + place + 2, d.selectedEdges + place,
               sizeof(int32_t) * (d.selectedCount - place));
  d.selectedEdges[place] = edgeFirst ? edge : -1;
  d.selectedEdges[place + 1] = edgeFirst ? -1 : edge;
  d.selectedCount += 2;
  d.edges[edge].inUse = 1;
  const int32_t empty = edgeFirst ? place + 1 : place;
  ListChange& c = *change;
  c = {place, place + 2, 2};

  if (empty == d.selectedCount - 1) {
    --d.selectedCount;
    noteRemoved(c, empty, 1);
  } else if (empty > 0 && d.selectedEdges[empty - 1] >= 0) {
    const int32_t left = d.selectedEdges[empty - 1];
    const int32_t right = d.selectedEdges[empty + 1];
    const int32_t floor = 50 * lineLength;
    int32_t best = -1;
    for (int32_t j = left + 1; j < right && j < d.edgeCount; j += 2) {
      const TL_Edge& e = d.edges[j];
      if (e.edgePos < 0.0f || e.inUse || e.strength <= floor) continue;
      if (best < 0 || e.strength > d.edges[best].strength) best = j;
    }
    if (best >= 0) {
      d.selectedEdges[empty] = best;
      d.edges[best].inUse = 1;
      dropReserveEntry(d, best);
    } else {
      // No edge to close the gap: the weaker neighbour gives its strength to the stronger.
      const bool keepRight = d.edges[right].strength >= d.edges[left].strength;
      const int32_t kept = keepRight ? right : left;
      const int32_t gone = keepRight ? left : right;
      d.edges[kept].strength += d.edges[gone].strength;
      d.edges[gone].strength = 0;
      d.edges[gone].inUse = 0;
      removeEntries(d, keepRight ? empty - 1 : empty, 2, c);
    }
  }
  if (d.selectedCount >= 2 && d.selectedEdges[0] == -1 && d.selectedEdges[1] == -1)
    removeEntries(d, 0, 2, c);
  return true;
}

int32_t sampleIndex(const TL_Decoder& d, float position) {
  return std::clamp(static_cast<int32_t>(position), 0, std::max(d.profileLength - 1, 0));
}

bool onImageBorder(const TL_Decoder& d, int32_t sample) {
  const int32_t r = d.sampleRow[sample], c = d.sampleCol[sample];
  return r <= 0 || r >= d.rows - 1 || c <= 0 || c >= d.cols - 1;
}

// Whether profile sample i lies on the frame's side that the line runs across (the left or
// right side for a line nearer the rows, the top or bottom for one nearer the columns).
bool onSideAcross(const TL_Decoder& d, int32_t i) {
  const TL_ScanLine& l = d.scanLine;
  const int32_t r = d.sampleRow[i], c = d.sampleCol[i];
  if (std::abs(l.col2 - l.col1) >= std::abs(l.row2 - l.row1)) return c <= 0 || c >= d.cols - 1;
  return r <= 0 || r >= d.rows - 1;
}

// Region mode: a line that enters or leaves the frame inside a bar, through the side it runs
// across, has no edge for that bar, and its widths open (or close) on the space beside it. The
// bar, as far as the frame shows it, is put back when the end sample is darker than the middle
// of that space by more than a strong edge: a DataBar row cropped to its guards starts at that
// bar when read from that side.
void restoreCutBars(TL_Decoder& d, int32_t strength) {
  if (d.widthCount < 1 || d.profileLength < 2 || d.widthCount + 2 > kLinearMaxWidths) return;
  const auto darkerThan = [&](int32_t end, int32_t width) {
    const int32_t middle = sampleIndex(d, d.barEdges[width] + 0.5f * d.widths[width]);
    return d.profile[middle] - d.profile[end] > strength;
  };
  const int32_t last = d.profileLength - 1;
  if (d.widthDark[0] == 0 && d.widthEdge[0] <= 1 && onSideAcross(d, 0) && darkerThan(0, 0)) {
    const int32_t n = d.widthCount;
    std::memmove(d.widths + 1, d.widths, sizeof(float) * n);
    std::memmove(d.barEdges + 1, d.barEdges, sizeof(float) * (n + 1));
    std::memmove(d.widthDark + 1, d.widthDark, n);
    std::memmove(d.widthEdge + 1, d.widthEdge, sizeof(int32_t) * n);
    d.barEdges[0] = 0.0f;
    d.widths[0] = d.barEdges[1];
    d.widthDark[0] = 1;
    d.widthCount = n + 1;
  }
  const int32_t n = d.widthCount;
  if (d.widthDark[n - 1] == 0 && d.widthEdge[n - 1] + 2 >= d.selectedCount &&
      onSideAcross(d, last) && darkerThan(last, n - 1)) {
    d.widths[n] = static_cast<float>(last) - d.barEdges[n];
    d.barEdges[n + 1] = static_cast<float>(last);
    d.widthDark[n] = 1;
    d.widthEdge[n] = d.widthEdge[n - 1];
    d.widthCount = n + 1;
  }
  d.barEdgeCount = d.widthCount + 1;
}

struct QuietZones {
  float left, right;  // in modules
};

QuietZones quietZonesOf(int32_t id, bool reversed, float nearFactor) {
  switch (static_cast<LinearSymbology>(id)) {
    case LinearSymbology::EAN8:
      return {7, 7};
    case LinearSymbology::UPCE:
      return reversed ? QuietZones{7, 9} : QuietZones{9, 7};
    case LinearSymbology::EAN13:
      return reversed ? QuietZones{7, 11} : QuietZones{11, 7};
    case LinearSymbology::EAN13AddOn:
      return {11, 5};
    case LinearSymbology::UPCEAddOn:
      return {9, 5};
    case LinearSymbology::Postnet:
    case LinearSymbology::IntelligentMail:
    case LinearSymbology::FourStateRS:
      return {5, 5};
    default:
      return {nearFactor, nearFactor};
  }
}

bool isPostal(int32_t id) {
  return id == static_cast<int32_t>(LinearSymbology::Postnet) ||
         id == static_cast<int32_t>(LinearSymbology::IntelligentMail) ||
         id == static_cast<int32_t>(LinearSymbology::FourStateRS);
}

// Walks the edge table outwards from edge `from` (step -1 or +1) for an edge that spoils the
// quiet zone: 1 clean, 0 spoiled, -1 undecided.
int32_t quietZoneByEdges(const TL_Decoder& d, int32_t from, int32_t step, float symbolEnd,
                         float zone, int32_t strength) {
  for (int32_t e = from + step; e >= 0 && e < d.edgeCount; e += step) {
    const TL_Edge& edge = d.edges[e];
    if (edge.edgePos < 0.0f) continue;
    if (std::fabs(edge.edgePos - symbolEnd) >= zone) return 1;
    if (edge.strength > strength) return 0;
  }
  return -1;
}

// Sweep mode: a read must reach outside what earlier reads on this line covered.
int32_t sweepTest(TL_Decoder& d, int32_t result) {
  if (d.barEdgeCount < 2) return result;
  const int32_t a = sampleIndex(d, d.barEdges[0]);
  const int32_t b = sampleIndex(d, d.barEdges[d.barEdgeCount - 1]);
  if (b - a < 6) return -2;
  if (!(d.symbologyMask & kPharmacodeBit) && d.barEdgeCount < 16) return -2;
  int32_t* box = d.extentBox;
  const int32_t before[4] = {box[0], box[1], box[2], box[3]};
  for (int32_t s : {a, b}) {
    box[0] = std::min(box[0], d.sampleRow[s]);
    box[1] = std::max(box[1], d.sampleRow[s]);
    box[2] = std::min(box[2], d.sampleCol[s]);
    box[3] = std::max(box[3], d.sampleCol[s]);
  }
  if (std::equal(box, box + 4, before)) return -2;
  return result;
}

// Pharmacode's quiet zone is six of its spaces (6 mm beside spaces of 1 mm), while the zone
// in modules above is only three when the symbol has narrow bars (half a space): a space of
// another symbol three times its neighbours then passes for one. At least four mean spaces
// are asked, which keeps a third of the zone for print and blur.
float pharmacodeQuietZone(const TL_Decoder& d, int32_t first, int32_t end) {
  float sum = 0.0f;
  int32_t n = 0;
  for (int32_t i = first + 1; i < end; i += 2, ++n) sum += d.widths[i];
  return n > 0 ? kPharmacodeQuietSpaces * sum / n : 0.0f;
}

// Step 9: polarity, module, quiet-zone checks and the padded position list.
void finishRead(TL_Decoder& d, int32_t result, int32_t strength, const QuietFactors& f,
                uint8_t* quietZoneOk) {
  const int32_t first = std::clamp(d.readFirstElement, 0, std::max(d.widthCount - 1, 0));
  const int32_t count = std::clamp(d.readElementCount, 1, d.widthCount - first);
  const int32_t end = first + count;
  d.polarity = d.widthDark[first];
  const int32_t id = result & 0xFF;
  if (isPostal(id)) {
    d.narrowWidth = (d.barEdges[end] - d.barEdges[first]) / static_cast<float>(count);
  } else {
    d.narrowWidth = *std::min_element(d.widths + first, d.widths + end);
  }
  const QuietZones zones = quietZonesOf(id, d.reversed != 0, f.nearFactor);
  const float left = zones.left * d.narrowWidth;
  const float right = zones.right * d.narrowWidth;
  const float start = d.barEdges[first];
  const float stop = d.barEdges[end];
  // The zone each side must hold; the padding below keeps the one in modules.
  float leftNeeded = left, rightNeeded = right;
  if (id == static_cast<int32_t>(LinearSymbology::Pharmacode)) {
    const float zone = pharmacodeQuietZone(d, first, end);
    leftNeeded = std::max(left, zone);
    rightNeeded = std::max(right, zone);
  }

  *quietZoneOk = 1;
  const int32_t firstEdge = d.selectedEdges[d.widthEdge[first]];
  int32_t verdict = quietZoneByEdges(d, firstEdge, -1, start, leftNeeded, strength);
  if (verdict == 0) *quietZoneOk = 0;
  if (verdict < 0 && d.profileLength > 0 && onImageBorder(d, 0) && leftNeeded - 1.0f >= start)
    *quietZoneOk = 0;
  const int32_t lastEdge = d.selectedEdges[d.widthEdge[end - 1] + 1];
  verdict = quietZoneByEdges(d, lastEdge, +1, stop, rightNeeded, strength);
  if (verdict == 0) *quietZoneOk = 0;
  if (verdict < 0 && d.profileLength > 0 && onImageBorder(d, d.profileLength - 1) &&
      rightNeeded >= static_cast<float>(d.profileLength) - stop)
    *quietZoneOk = 0;

  // The symbol's edges, padded by its quiet zones; the first symbol edge stands at index 1.
  std::memmove(d.barEdges + 1, d.barEdges + first, sizeof(float) * (count + 1));
  d.barEdges[0] = std::max(start - left, 0.0f);
  d.barEdges[count + 2] =
      std::min(stop + right, static_cast<float>(std::max(d.profileLength - 1, 0)));
  d.barEdgeCount = count + 3;
}

}  // namespace

void L_ReverseWidths(float* widths, int32_t first, int32_t last) {
  std::reverse(widths + first, widths + last + 1);
}

int32_t L_DecodeWidths(TL_Decoder* decoder, const int32_t* lineRecord, int32_t lineLength,
                       float* quality, uint8_t* quietZoneOk, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t strength = lineRecord ? lineRecord[0] : 0;
  *quality = -1.0f;
  *quietZoneOk = 1;
  *checkOk = 1;
  d.readFirstElement = -1;
  d.readElementCount = 0;
  if (d.selectedCount / 2 < 1) return -1;
  const QuietFactors factors = quietFactors(d);
  const int32_t attemptLimit = d.selectedCount / 2;
  d.savedWidthCount = -1;
  d.lineWidths.valid = false;  // the list may have been loaded without the edge stage
  int32_t result = -1;
  for (int32_t attempt = 0;; ++attempt) {
    if (d.selectedCount / 2 < 1) return -1;
    buildWidths(d);
    int32_t first = 0, count = 0;
    bool ran = false;
    if (prepareRun(d, factors, strength, false, &first, &count)) {
      if (!sameAsSaved(d)) {
        ran = true;
        std::memcpy(d.savedWidths, d.widths, sizeof(float) * d.widthCount);
        d.savedWidthCount = d.widthCount;
        result = runChain(d, strength, quality, checkOk);
        if (result == kCompositeRowUsed) return result;  // the composite code took the scan
        if (result != -1) break;
      }
    }
    // Nothing read: separators measured against the widths near them may keep a longer run
    // (a symbol seen at a slant). Not for the DataBar, Pharmacode and postal decoders, whose
    // runs and state follow rules of their own.
    if ((ran || count < 5) && count > 0 && (d.symbologyMask & kLocalSplitExcluded) == 0) {
      buildWidths(d);
      int32_t localFirst = 0, localCount = 0;
      if (prepareRun(d, factors, strength, true, &localFirst, &localCount) &&
          (localFirst != first || localCount != count)) {
        result = runChain(d, strength, quality, checkOk);
        if (result != -1) break;
      }
    }
    if (d.selectedCount >= kRefineListCap || attempt >= attemptLimit) break;
    ListChange change;
    if (!addReserveEdge(d, lineLength, &change)) break;
    remeasureWidths(d, change);
  }
  if (result > 0) {
    if (result != kCompositeRowEndUsed) d.summary.status = 0;
    finishRead(d, result, strength, factors, quietZoneOk);
  } else if (result != -1) {
    return result;  // a DataBar value of its own
  }
  return d.sweepMode ? sweepTest(d, result) : result;
}

}  // namespace velk::codes
