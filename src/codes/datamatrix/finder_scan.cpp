// The symbol finder: the cell map, the spiral scan from the centre outwards, storing and
// erasing found symbols, and the near-miss list of the deep scan.
#include <algorithm>
#include <cstring>

#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/finder_spiral.h"
#include "codes/datamatrix/image_stages.h"

namespace velk::codes::datamatrix {

namespace {

constexpr uint8_t kLive = 8;

uint8_t& cellAt(TDM_Decoder* d, int32_t r, int32_t c) {
  return d->cellMapRows[clampi(r, 0, d->cellRows - 1)][clampi(c, 0, d->cellCols - 1)];
}

// The second sweep's seed masks, seedTable[4] first and then each one's entry: one mask, or
// dark and light in turn, as the spiral's sweeps expect.
void fillSeedTable(TDM_Decoder* d, uint8_t* kept) {
  std::memset(d->seedTable, 0, sizeof(d->seedTable));
  switch (d->options.polarity) {
    case 1:
      *kept = 5;
      d->seedTable[1] = 1;
      d->seedTable[4] = 1;
      break;
    case 2:
      *kept = 6;
      d->seedTable[2] = 2;
      d->seedTable[4] = 2;
      break;
    default:
      *kept = 7;
      d->seedTable[1] = 2;
      d->seedTable[2] = 1;
      d->seedTable[4] = 1;
      break;
  }
}

// Samples of one cell as (row offset, column offset, weight).
struct Sample {
  int8_t dr, dc, weight;
};
constexpr Sample kCoarse[9] = {{0, 0, 3},  {-2, -2, 1}, {-2, 2, 1}, {2, -2, 1}, {2, 2, 1},
                               {-3, 0, 1}, {3, 0, 1},   {0, -3, 1}, {0, 3, 1}};
constexpr Sample kFine[9] = {{0, 0, 4},   {-2, -1, 1}, {-2, 1, 1}, {2, -1, 1}, {2, 1, 1},
                             {-1, -2, 1}, {1, -2, 1},  {-1, 2, 1}, {1, 2, 1}};
constexpr Sample kSecondFine[5] = {{0, 0, 4}, {-1, 0, 1}, {1, 0, 1}, {0, -1, 1}, {0, 1, 1}};

template <size_t N>
void countCell(const TDM_Decoder* d, int32_t i, int32_t j, const Sample (&s)[N], int32_t darkMax,
               int32_t lightMin, int32_t* dark, int32_t* light) {
  *dark = *light = 0;
  for (const Sample& q : s) {
    const uint8_t v = pixelAt(d, d->workRows.get(), 3 * i + q.dr, 3 * j + q.dc);
    if (v <= darkMax) *dark += q.weight;
    if (v >= lightMin) *light += q.weight;
  }
}

// Dark and light of one grey value packed as dark + (light << 16), so that the weighted
// samples of a cell add up in one sum.
struct SampleCodes {
  uint32_t code[256];
  SampleCodes(int32_t darkMax, int32_t lightMin) {
    for (int32_t v = 0; v < 256; ++v)
      code[v] = (v <= darkMax ? 1u : 0u) + (v >= lightMin ? 1u << 16 : 0u);
  }
};

// The same count where every sample lies inside the image: rows[k] is image row 3i + k - 3.
template <size_t N>
[[gnu::always_inline]] inline void countCellInside(const uint8_t* const (&rows)[7], int32_t j,
                                                   const Sample (&s)[N],
                                                   const SampleCodes& codes, int32_t* dark,
                                                   int32_t* light) {
  uint32_t sum = 0;
#pragma GCC unroll 9
  for (const Sample& q : s) sum += q.weight * codes.code[rows[q.dr + 3][3 * j + q.dc]];
  *dark = static_cast<int32_t>(sum & 0xffff);
  *light = static_cast<int32_t>(sum >> 16);
}

// Dark and light counts of 16 neighbouring pixel columns x0 .. x0 + 15 as if each were a cell
// centre; rows as in countCellInside. The counts stay below 16, so bytes hold them.
template <size_t N>
[[gnu::always_inline]] inline void countColumns(const uint8_t* const (&rows)[7], int32_t x0,
                                                const Sample (&s)[N], U8x16 darkMax, U8x16 lightMin,
                                                S8x16* dark, S8x16* light) {
  S8x16 dk = {}, lt = {};
#pragma GCC unroll 9
  for (const Sample& q : s) {
    const U8x16 v = load16(rows[q.dr + 3] + x0 + q.dc);
    const S8x16 weight = reinterpret_cast<S8x16>(splat(q.weight));
    dk += reinterpret_cast<S8x16>(v <= darkMax) & weight;
    lt += reinterpret_cast<S8x16>(v >= lightMin) & weight;
  }
  *dark = dk;
  *light = lt;
}

// Whether every sample of the cell box lies inside the image (the samples reach 3 pixels).
bool cellBoxInside(const TDM_Decoder* d) {
  return 3 * d->cellRow0 - 3 >= 0 && 3 * d->cellCol0 - 3 >= 0 &&
         3 * d->cellRow1 + 3 <= d->workRowsCount - 1 && 3 * d->cellCol1 + 3 <= d->workCols - 1;
}

void cellRowPointers(const TDM_Decoder* d, int32_t i, const uint8_t* (&rows)[7]) {
  for (int32_t k = 0; k < 7; ++k) rows[k] = d->workRows[3 * i + k - 3];
}

// Stores a decoded symbol; false ends the scan.
bool storeSymbol(TDM_Decoder* d, int32_t r) {
  if (d->options.maxSymbols < 2) {
    if (DM_FillResult(d, 0, r, 0, 0)) d->resultCount = 1;
    return false;
  }
  // A repeat is refused before storing; the symbol is erased from the cell map only once its
  // record is stored, so a record that cannot be stored leaves the map as it was.
  if (DM_FoundIsDuplicate(d)) return true;
  // The record's copy holds the identifier, the text and a zero.
  const int32_t length = std::max(d->symbol.outputLength, kIdentifierLength);
  if (d->textOffset + length >= d->textSize) return false;
  if (!DM_FillResult(d, d->resultCount, r, d->textOffset, 0)) return false;
  ++d->resultCount;
  d->textOffset += length + 1;
  DM_EraseFound(d);
  return d->resultCount < d->options.maxSymbols;
}

// Hands one seed cell to the region, corner and driver stages; false ends the scan.
bool tryCell(TDM_Decoder* d, int32_t r, int32_t c, int32_t mask) {
  DM_Candidate& cand = d->candidate;
  cand.cornerCount = 0;
  DM_GrowRegion(d, r, c, mask);
  if (cand.cornerCount < 3) return true;
  if (!DM_PrepareCorners(d, mask)) {
    d->lastCandidateResult = -1;
    return true;
  }
  if ((d->options.polarity == 1 && cand.finderColour != 0) ||
      (d->options.polarity == 2 && cand.finderColour != 255)) {
    d->lastCandidateResult = -2;
    return true;
  }
  if (d->candidateProbe) d->candidateProbe(d, d->candidateProbeContext);
  const int32_t result = DM_ReadCandidate(d);
  d->lastCandidateResult = result;
  if (cand.cornerCount != 4) return true;
  if (result < 0) {
    if (d->deep) DM_StoreNearMiss(d);
    return true;
  }
  return storeSymbol(d, result);
}

// Both sweeps of the spiral; false when the scan ended early. The rings stay within rows
// cellRow0 .. cellRow1 - 1 and columns cellCol0 .. cellCol1 - 1, on the map and 2 cells short
// of its last row and column, so the cells are read without clamping.
bool spiral(TDM_Decoder* d) {
  return spiralSweeps(d->cellMap.get(), d->cellCols, d->cellRow0, d->cellRow1, d->cellCol0,
                      d->cellCol1, d->seedTable,
                      [d](int32_t r, int32_t c, int32_t mask) { return tryCell(d, r, c, mask); });
}

// Nothing stored: the best failed candidate becomes the single result.
int32_t publishBestFailure(TDM_Decoder* d) {
  const BestFailure& b = d->bestFailure;
  if (b.stage == 0) return 0;
  DM_Candidate& c = d->candidate;
  c.sizeScore = b.sizeScore;
  c.cornerCount = b.cornerCount;
  d->runStatus = b.stage;
  if (b.cornerCount == 4) {
    c.finderColour = b.finderColour;
    c.spaceColour = static_cast<uint8_t>(255 - b.finderColour);
    c.moduleRows = b.moduleRows;
    c.moduleCols = b.moduleCols;
    std::memcpy(c.symbolCorners, b.corners, sizeof(c.symbolCorners));
    c.projective[8] = b.grid[0];
    c.gridOffsetA = b.grid[1];
    c.gridOffsetB = b.grid[2];
    std::memcpy(c.projective, b.projective, sizeof(b.projective));
    const int32_t mr = clampi(b.moduleRows, 0, kMaxModuleSide);
    const int32_t mc = clampi(b.moduleCols, 0, kMaxModuleSide);
    for (int32_t r = 0; r < mr; ++r)
      std::memcpy(c.modules + r * kModuleStride, b.modules + r * mc, mc);
    std::memcpy(d->moduleValues, b.modules, static_cast<size_t>(mr) * mc);
    c.mirrored = b.mirrored;
    d->halfResolutionPass = b.halfResolution != 0;
    d->callerPixels = b.callerPixels != 0;
    d->symbol.codewordsRead = clampi(b.progress, 0, kMaxCodewords);
  } else {
    c.moduleRows = -1;
    std::memset(c.symbolCorners, 0, sizeof(c.symbolCorners));
  }
  // The record describes a failure: a scan whose last candidate decoded (a duplicate, or no
  // room left) or that handed none to the driver must not report it as decoded.
  DM_FillResult(d, 0, d->lastCandidateResult < 0 ? d->lastCandidateResult : -1, 0, 0);
  d->resultCount = b.cornerCount == 4 ? 1 : 0;
  return d->resultCount;
}

}  // namespace

void finderRange(const TDM_Decoder* d, int32_t widen, int32_t* low, int32_t* high) {
  if (d->pass == 2) {
    if (d->candidate.finderColour == 255) {
      *low = 255 - widen;
      *high = 255;
    } else {
      *low = 0;
      *high = widen;
    }
  } else {
    *low = *high = d->candidate.finderColour;
  }
}

namespace {

// Counts one cell's samples: without clamping when the whole cell box lies inside.
template <size_t N>
[[gnu::always_inline]] inline void countAt(const TDM_Decoder* d, bool inside,
                                           const uint8_t* const (&rows)[7], int32_t i, int32_t j,
                                           const Sample (&s)[N], const SampleCodes& codes,
                                           int32_t darkMax, int32_t lightMin, int32_t* dark,
                                           int32_t* light) {
  if (inside)
    countCellInside(rows, j, s, codes, dark, light);
  else
    countCell(d, i, j, s, darkMax, lightMin, dark, light);
}

// When a cell is light (bit 64), dark (32) and mixed (128) from its weighted sample counts:
// mixed needs both and at least 4 in all when flatMax < 0, else both or neither above flatMax.
struct ClassRule {
  int8_t lightAt, darkAt, flatMax;
};

constexpr ClassRule ruleFor(bool second, bool fine) {
  if (second) return fine ? ClassRule{2, 2, 6} : ClassRule{5, 5, -1};
  return fine ? ClassRule{4, 4, 9} : ClassRule{4, 4, -1};
}

template <ClassRule rule>
[[gnu::always_inline]] inline uint8_t cellClass(int32_t dark, int32_t light) {
  uint8_t v = kLive;
  if (light >= rule.lightAt) v |= 64;
  if (dark >= rule.darkAt) v |= 32;
  const bool mixed = rule.flatMax < 0
                         ? light && dark && light + dark >= 4
                         : (light <= rule.flatMax && dark <= rule.flatMax) || (light && dark);
  if (mixed) v |= 128;
  return v;
}

// cellClass on 16 counts at once.
template <ClassRule rule>
[[gnu::always_inline]] inline U8x16 cellClasses(S8x16 dark, S8x16 light) {
  using B = int8_t;
  const S8x16 both = (light != B{0}) & (dark != B{0});
  const S8x16 mixed = rule.flatMax < 0
                          ? both & (light + dark >= B{4})
                          : ((light <= B{rule.flatMax}) & (dark <= B{rule.flatMax})) | both;
  const S8x16 v = ((light >= B{rule.lightAt}) & B{64}) | ((dark >= B{rule.darkAt}) & B{32}) |
                  (mixed & B{-128}) | B{kLive};
  return reinterpret_cast<U8x16>(v);
}

// Classifies cells j0 .. j1 of one row, at least 16 of them, with every sample inside the
// image: the counts are taken on 16 pixel columns at a time and every third column is a cell
// centre. The last 16 cells overlap the ones before; rewriting those gives the same value.
template <ClassRule rule, size_t N>
void classifyRowInside(const uint8_t* const (&rows)[7], int32_t j0, int32_t j1,
                       const Sample (&s)[N], int32_t darkMax, int32_t lightMin, uint8_t kept,
                       bool skipErased, uint8_t* out) {
  const U8x16 dmax = splat(darkMax), lmin = splat(lightMin);
  for (int32_t j = j0;; j = std::min(j + 16, j1 - 15)) {
    // Columns 3j .. 3j + 45 hold the 16 centres; the third block overlaps the second.
    uint8_t v[46];
    for (int32_t k : {0, 16, 30}) {
      S8x16 dark, light;
      countColumns(rows, 3 * j + k, s, dmax, lmin, &dark, &light);
      const U8x16 c = cellClasses<rule>(dark, light);
      const U8x16 full = c | ((c >> 5) & splat(kept));
      std::memcpy(v + k, &full, sizeof(full));
    }
    for (int32_t c = 0; c < 16; ++c)
      if (!skipErased || out[j + c] != 0) out[j + c] = v[3 * c];
    if (j == j1 - 15) break;
  }
}

// The first classification; kept selects the seed bits (dark 1, light 2, mixed 4) each cell
// also takes from its own class bits, 0 for none.
template <bool fine, bool inside>
void classifyFirstAs(TDM_Decoder* d, uint8_t kept) {
  constexpr ClassRule rule = ruleFor(false, fine);
  const SampleCodes codes(0, 255);
  const uint8_t* rows[7] = {};
  const bool wide = d->cellCol1 - d->cellCol0 + 1 >= 16;
  for (int32_t i = d->cellRow0; i <= d->cellRow1; ++i) {
    if (inside) cellRowPointers(d, i, rows);
    uint8_t* out = d->cellMapRows[i];
    if (inside && wide) {
      if (fine)
        classifyRowInside<rule>(rows, d->cellCol0, d->cellCol1, kFine, 0, 255, kept, false, out);
      else
        classifyRowInside<rule>(rows, d->cellCol0, d->cellCol1, kCoarse, 0, 255, kept, false, out);
      continue;
    }
    for (int32_t j = d->cellCol0; j <= d->cellCol1; ++j) {
      int32_t dark = 0, light = 0;
      if (fine)
        countAt(d, inside, rows, i, j, kFine, codes, 0, 255, &dark, &light);
      else
        countAt(d, inside, rows, i, j, kCoarse, codes, 0, 255, &dark, &light);
      const uint8_t v = cellClass<rule>(dark, light);
      out[j] = static_cast<uint8_t>(v | ((v >> 5) & kept));
    }
  }
}

// The sampling pattern and the clamping are fixed for the whole map.
void classifyFirst(TDM_Decoder* d, uint8_t kept) {
  const bool fine = d->options.option8 == 1;
  if (cellBoxInside(d))
    fine ? classifyFirstAs<true, true>(d, kept) : classifyFirstAs<false, true>(d, kept);
  else
    fine ? classifyFirstAs<true, false>(d, kept) : classifyFirstAs<false, false>(d, kept);
}

// The second classification, as classifyFirst; erased cells (0) stay erased when skipErased.
template <bool fine, bool inside>
void classifySecondAs(TDM_Decoder* d, uint8_t kept, bool skipErased) {
  constexpr ClassRule rule = ruleFor(true, fine);
  const SampleCodes codes(47, 208);
  const uint8_t* rows[7] = {};
  const bool wide = d->cellCol1 - d->cellCol0 + 1 >= 16;
  for (int32_t i = d->cellRow0; i <= d->cellRow1; ++i) {
    if (inside) cellRowPointers(d, i, rows);
    uint8_t* out = d->cellMapRows[i];
    if (inside && wide) {
      if (fine)
        classifyRowInside<rule>(rows, d->cellCol0, d->cellCol1, kSecondFine, 47, 208, kept,
                                skipErased, out);
      else
        classifyRowInside<rule>(rows, d->cellCol0, d->cellCol1, kCoarse, 47, 208, kept, skipErased,
                                out);
      continue;
    }
    for (int32_t j = d->cellCol0; j <= d->cellCol1; ++j) {
      uint8_t& cell = out[j];
      if (skipErased && cell == 0) continue;
      int32_t dark = 0, light = 0;
      if (fine)
        countAt(d, inside, rows, i, j, kSecondFine, codes, 47, 208, &dark, &light);
      else
        countAt(d, inside, rows, i, j, kCoarse, codes, 47, 208, &dark, &light);
      const uint8_t v = cellClass<rule>(dark, light);
      cell = static_cast<uint8_t>(v | ((v >> 5) & kept));
    }
  }
}

void classifySecond(TDM_Decoder* d, uint8_t kept, bool skipErased) {
  const bool fine = d->options.option8 == 1;
  if (cellBoxInside(d))
    fine ? classifySecondAs<true, true>(d, kept, skipErased)
         : classifySecondAs<false, true>(d, kept, skipErased);
  else
    fine ? classifySecondAs<true, false>(d, kept, skipErased)
         : classifySecondAs<false, false>(d, kept, skipErased);
}

}  // namespace

int32_t DM_ClassifyCells(TDM_Decoder* d) {
  classifyFirst(d, 0);
  return 0;
}

int32_t DM_ClassifyCellsSecond(TDM_Decoder* d) {
  classifySecond(d, 0, true);
  return 0;
}

int32_t DM_ScanCells(TDM_Decoder* d, int32_t pass) {
  d->pass = pass;
  d->cellRow0 = 1;
  d->cellCol0 = 1;
  d->cellRow1 = d->workRowsCount / 3 - 2;
  d->cellCol1 = d->workCols / 3 - 2;
  if (d->cellRow1 < 10 || d->cellCol1 < 10) return -1;
  // The map is sized for the largest image; a working image never exceeds it.
  if (d->cellRow1 + 1 >= d->cellRows || d->cellCol1 + 1 >= d->cellCols) return -1;
  // The ring around the working cells is live without seed bits; the classification writes
  // every cell inside it, seed bits included, so nothing inside is erased beforehand.
  std::memset(d->cellMapRows[0], kLive, d->cellCol1 + 2);
  std::memset(d->cellMapRows[d->cellRow1 + 1], kLive, d->cellCol1 + 2);
  for (int32_t r = 1; r <= d->cellRow1; ++r)
    d->cellMapRows[r][0] = d->cellMapRows[r][d->cellCol1 + 1] = kLive;
  uint8_t kept = 7;
  fillSeedTable(d, &kept);
  if (pass == 2 && d->deep)
    classifySecond(d, kept, false);
  else
    classifyFirst(d, kept);
  d->resultCount = 0;
  d->lastCandidateResult = 0;
  if (spiral(d) && d->deep) DM_DeepScan(d, pass == 2 ? 2 : 1);
  if (d->resultCount != 0) return d->resultCount;
  return publishBestFailure(d);
}

namespace {

// Cell box of the symbol just read, with its corners in cells.
struct FoundBox {
  int32_t qy[4], qx[4];
  int32_t r0, r1, c0, c1;
  bool empty() const { return r0 > r1 || c0 > c1; }
};

FoundBox foundBox(const TDM_Decoder* d) {
  FoundBox b{};
  for (int k = 0; k < 4; ++k) {
    b.qy[k] = static_cast<int32_t>(d->candidate.symbolCorners[k].y / 3);
    b.qx[k] = static_cast<int32_t>(d->candidate.symbolCorners[k].x / 3);
  }
  b.r0 = std::max(*std::min_element(b.qy, b.qy + 4) - 2, d->cellRow0);
  b.r1 = std::min(*std::max_element(b.qy, b.qy + 4) + 2, d->cellRow1);
  b.c0 = std::max(*std::min_element(b.qx, b.qx + 4) - 2, d->cellCol0);
  b.c1 = std::min(*std::max_element(b.qx, b.qx + 4) + 2, d->cellCol1);
  return b;
}

}  // namespace

bool DM_FoundIsDuplicate(TDM_Decoder* d) {
  const FoundBox b = foundBox(d);
  return !b.empty() && cellAt(d, (b.r0 + b.r1) / 2, (b.c0 + b.c1) / 2) == 0;
}

int32_t DM_EraseFound(TDM_Decoder* d) {
  const FoundBox box = foundBox(d);
  const int32_t *qy = box.qy, *qx = box.qx;
  const int32_t r0 = box.r0, r1 = box.r1, c0 = box.c0, c1 = box.c1;
  if (box.empty()) return 0;
  if (cellAt(d, (r0 + r1) / 2, (c0 + c1) / 2) == 0) return kDuplicateSymbol;
  const int32_t tolerance = -2 * ((c1 - c0) + (r1 - r0));
  // A cell (r, c) is erased when every side k gives
  // (qy[n] - qy[k]) * (c - qx[k]) - (qx[n] - qx[k]) * (r - qy[k]) >= tolerance. Each test is
  // linear in c, so on one row the erased cells are one run, bounded side by side.
  auto floorDiv = [](int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); };
  for (int32_t r = r0; r <= r1; ++r) {
    int64_t lo = c0, hi = c1;
    for (int k = 0; k < 4; ++k) {
      const int n = (k + 1) % 4;
      const int64_t a = qy[n] - qy[k];
      // a * c >= bound
      const int64_t bound =
          tolerance + a * qx[k] + static_cast<int64_t>(qx[n] - qx[k]) * (r - qy[k]);
      if (a > 0)
        lo = std::max(lo, -floorDiv(-bound, a));
      else if (a < 0)
        hi = std::min(hi, floorDiv(-bound, -a));
      else if (bound > 0)
        hi = lo - 1;
    }
    if (lo <= hi) std::memset(d->cellMapRows[r] + lo, 0, static_cast<size_t>(hi - lo + 1));
  }
  int32_t firstRemoved = -1, kept = 0;
  for (int32_t i = 0; i < d->nearMissCount; ++i) {
    const NearMiss& m = d->nearMisses[i];
    float sy = 0, sx = 0;
    for (const PointF& p : m.corners) {
      sy += p.y;
      sx += p.x;
    }
    const int32_t cy = static_cast<int32_t>(sy / 4 / 3), cx = static_cast<int32_t>(sx / 4 / 3);
    if (cellAt(d, cy, cx) == 0) {
      if (firstRemoved < 0) firstRemoved = i;
      continue;
    }
    d->nearMisses[kept++] = m;
  }
  for (int32_t i = kept; i < d->nearMissCount; ++i) d->nearMisses[i] = NearMiss{};
  d->nearMissCount = kept;
  return firstRemoved >= 0 ? firstRemoved : kept;
}

void DM_StoreNearMiss(TDM_Decoder* d) {
  const PointF* c = d->candidate.corners;
  const float cy = (c[0].y + c[1].y + c[2].y + c[3].y) / 4;
  const float cx = (c[0].x + c[1].x + c[2].x + c[3].x) / 4;
  if (cellAt(d, static_cast<int32_t>(cy / 3), static_cast<int32_t>(cx / 3)) == 0) return;
  if (d->nearMissCount == 0)
    for (NearMiss& m : d->nearMisses) m = NearMiss{};
  auto t = [](float v) { return static_cast<int32_t>(v); };
  const int32_t area =
      t(c[0].x - c[1].x) * t(c[2].y - c[1].y) - t(c[0].y - c[1].y) * t(c[2].x - c[1].x);
  int32_t p = d->nearMissCount;
  for (int32_t i = 0; i < d->nearMissCount; ++i)
    if (d->nearMisses[i].area < area) {
      p = i;
      break;
    }
  if (p >= kMaxNearMisses || area < 120) return;
  int32_t other = -1;
  if (p < d->nearMissCount) other = p;
  if (p > 0 && (other < 0 || d->nearMisses[p - 1].area - area < area - d->nearMisses[p].area))
    other = p - 1;
  if (other >= 0) {
    const NearMiss& m = d->nearMisses[other];
    const float ey = t(cy) - t(c[1].y), ex = t(cx) - t(c[1].x);
    const int32_t d2 = static_cast<int32_t>(ey * ey + ex * ex);
    const float s = std::max(1, d2 / 4096);
    float my = 0, mx = 0;
    for (const PointF& q : m.corners) {
      my += q.y / 4;
      mx += q.x / 4;
    }
    auto sq = [](PointF a, PointF b) {
      return (a.y - b.y) * (a.y - b.y) + (a.x - b.x) * (a.x - b.x);
    };
    if (0.04f * d2 >= std::abs(m.area - area) && sq({cy, cx}, {my, mx}) < 0.015f * s) {
      for (int k = 0; k < 4; ++k)
        if (sq(c[k], m.corners[k]) < 0.012f * s &&
            sq(c[(k + 2) % 4], m.corners[(k + 2) % 4]) < 0.012f * s)
          return;
    }
  }
  for (int32_t i = std::min(d->nearMissCount, kMaxNearMisses - 1); i > p; --i)
    d->nearMisses[i] = d->nearMisses[i - 1];
  NearMiss& m = d->nearMisses[p];
  std::memcpy(m.corners, c, sizeof(m.corners));
  m.finderColour = d->candidate.finderColour;
  m.area = area;
  d->nearMissCount = std::min(d->nearMissCount + 1, kMaxNearMisses);
}

}  // namespace velk::codes::datamatrix
