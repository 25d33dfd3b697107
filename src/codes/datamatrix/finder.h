// The finder's stages: cell map, regions and corners, edge fitting, L sides, and the calls
// out to the per-candidate driver, the result filler and the deep scan.
#pragma once

#include <cstdint>

#include "codes/datamatrix/context.h"

namespace velk::codes::datamatrix {

// Cell map classification; 0.
int32_t DM_ClassifyCells(TDM_Decoder* decoder);
int32_t DM_ClassifyCellsSecond(TDM_Decoder* decoder);
// Erases the symbol just read from the cell map: 1013 for a duplicate.
int32_t DM_EraseFound(TDM_Decoder* decoder);
// True when the symbol just read lies where an earlier one was erased.
bool DM_FoundIsDuplicate(TDM_Decoder* decoder);
void DM_StoreNearMiss(TDM_Decoder* decoder);

// Region from a seed cell: sets cornerCount (0, 3, 4) and the corners in cells. Always 0.
// The cells the region can reach must have a ring of cells without seed bits inside the map.
int32_t DM_GrowRegion(TDM_Decoder* decoder, int32_t row, int32_t col, int32_t mask);
// Completes the corners, scales them to pixels and decides the colour; false refuses.
bool DM_PrepareCorners(TDM_Decoder* decoder, int32_t mask);
uint8_t DM_FinderPolarity(TDM_Decoder* decoder);
int32_t DM_CountOnLine(TDM_Decoder* decoder, uint8_t* const* rows, const Segment& segment,
                       int32_t low, int32_t high, int32_t n);

// Edge fitting. The walk may stop once the count reaches `enough` or can no longer reach
// `need`: the count returned then only keeps its side of those two bounds, and the spread is
// not meant to be read.
int32_t DM_LineProfile(TDM_Decoder* decoder, uint8_t* const* rows, const Segment& segment,
                       int32_t low, int32_t high, int32_t n, int32_t out[2],
                       int32_t enough = INT32_MAX, int32_t need = INT32_MIN);
// The profile's sums, for callers that read the spread only for some counts: its two
// divisions are then left out of the walks whose count settles the test alone.
struct LineTally {
  int32_t count = 0, changes = 0;
  int64_t sum = 0, sum2 = 0;  // of the positions of the value changes
  // The profile's spread: the changes' variance in percent of n squared, 0 without changes.
  int32_t spread(int32_t n) const {
    return changes > 0 ? static_cast<int32_t>(100 * (sum2 - sum * sum / changes) /
                                              (static_cast<int64_t>(changes) * n * n))
                       : 0;
  }
};
// DM_LineProfile's walk; the count, also kept in the tally.
int32_t DM_TallyLine(TDM_Decoder* decoder, uint8_t* const* rows, const Segment& segment,
                     int32_t low, int32_t high, int32_t n, LineTally& tally,
                     int32_t enough = INT32_MAX, int32_t need = INT32_MIN);
float DM_ShiftEdge(TDM_Decoder* decoder, Segment& segment, const Segment& direction, float fraction,
                   float step, float range);
int32_t DM_FitEdges(TDM_Decoder* decoder, float step, float range, float fraction,
                    int32_t firstSide);
bool DM_CheckCandidateBorder(TDM_Decoder* decoder);
bool DM_ExtendArms(TDM_Decoder* decoder);
float DM_SeekFarSide(TDM_Decoder* decoder, Segment& segment, const Segment& direction, float step,
                     float range);
int32_t DM_RefineFourthCorner(TDM_Decoder* decoder);

// L sides.
bool DM_IdentifyLSides(TDM_Decoder* decoder);
bool DM_FindLSides(TDM_Decoder* decoder);
bool DM_FitLSides(TDM_Decoder* decoder);
int32_t DM_SideScore(TDM_Decoder* decoder, uint8_t* const* rows, const Segment& segment,
                     int32_t low, int32_t high, int32_t n);

// Symbol size: the timing pattern scored for every admissible size.
void DM_DecideSize(TDM_Decoder* decoder);
bool DM_IsDuplicate(TDM_Decoder* decoder);
bool DM_ProjectiveMap(TDM_Decoder* decoder);
// stopAt: the scan may stop once the score cannot come out below it; it then answers a value
// not below stopAt (the score so far).
float DM_ScoreSize(TDM_Decoder* decoder, int32_t rows, int32_t cols, float offsetA, float offsetB,
                   float stopAt = 1000.0f);

// Module sampling: mode 0 plain, 1 aligned on the timing modules, 2 edge-following too.
bool DM_SampleModules(TDM_Decoder* decoder, int32_t mode);
void DM_AlignTiming(TDM_Decoder* decoder);
void DM_AlignEdges(TDM_Decoder* decoder);
void DM_TransposeModules(TDM_Decoder* decoder);

// Later stages: the per-candidate driver (>= 0 decoded), the result filler (false when the
// record cannot be stored) and the deep scan of the near misses.
int32_t DM_ReadCandidate(TDM_Decoder* decoder);
// Offers the current candidate to the best-failure record; stage 0 disables the record.
void DM_KeepBestFailure(TDM_Decoder* decoder, int32_t stage);
bool DM_FillResult(TDM_Decoder* decoder, int32_t index, int32_t decodeResult, int32_t dataOffset,
                   int32_t halfResolution);
int32_t DM_DeepScan(TDM_Decoder* decoder, int32_t pass);
// The deep scan's grey mapping: 0 and 255 beyond a band around the threshold (-1: the middle
// of dark and light), a ramp inside it.
void DM_DeepLevelTable(int32_t dark, int32_t light, int32_t threshold, int32_t pass,
                       uint8_t table[256]);

// Quality measures of the current candidate for its result record.
bool DM_SampleModule(TDM_Decoder* decoder, int32_t row, int32_t col, int32_t* grey);
int32_t DM_SymbolContrast(TDM_Decoder* decoder);
float DM_GridNonUniformity(TDM_Decoder* decoder);
float DM_PrintGrowth(TDM_Decoder* decoder, int32_t axis);
int32_t DM_FixedPattern(TDM_Decoder* decoder);

// Helpers shared by the finder's files.
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A corner clamped into [1, rows - 2] x [1, cols - 2].
inline PointF clampInside(const TDM_Decoder* d, PointF p) {
  return {clampf(p.y, 1.0f, static_cast<float>(d->workRowsCount - 2)),
          clampf(p.x, 1.0f, static_cast<float>(d->workCols - 2))};
}
// Truncated quotients through double, at a fraction of the cost of a 64-bit division. With a
// numerator below 2^53 and a divisor w of at most 2^53 (not 0), both exact in double, the rounding
// error of n / w stays below 1 / |w|, the least gap to the next integer, so truncating it gives the
// integer division. Callers bound each of the two parts of a numerator (a value and its offset) by
// kQuotientBound, so that their sum stays below 2^53.
inline constexpr int64_t kQuotientBound = int64_t{1} << 52;
inline bool belowQuotientBound(int64_t v) { return v > -kQuotientBound && v < kQuotientBound; }
// num / w, truncated; exact under the bounds above. num is an integer held exactly in double:
// an int64 under the bound is, and so is the double sum of two of them.
inline int64_t quotient(double num, double w) { return static_cast<int64_t>(num / w); }
// Pixel at (r, c) clamped to the working image.
inline uint8_t pixelAt(const TDM_Decoder* d, uint8_t* const* rows, int32_t r, int32_t c) {
  return rows[clampi(r, 0, d->workRowsCount - 1)][clampi(c, 0, d->workCols - 1)];
}
// Finder colour range of the edge probes: wider in the second pass.
void finderRange(const TDM_Decoder* d, int32_t widen, int32_t* low, int32_t* high);

}  // namespace velk::codes::datamatrix
