// The four-state code: full bars, ascenders, descenders and trackers told apart by where each
// bar's two ends lie against the symbol's axis, then the letters F, A, D, T and their formats.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codes/linear/linear_context.h"
#include "codes/postal/four_state_work.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

constexpr int32_t kRegionLimit = 32;
constexpr uint8_t kUndecided = 255;
// Lines on both sides of the region centre: the centre of a tile need not lie on the trackers,
// the one band that every bar crosses.
constexpr int32_t kFirstOffsets = 5;

// The letters a 37-bar symbol must begin and end with, in the reading direction.
bool framed37(const char* l) { return l[0] == 'A' && l[1] == 'T' && l[35] == 'A' && l[36] == 'T'; }

// Steps 4 to 9: full bars and trackers by their lengths, the rest by their ends on the axis.
bool classifyBars(TL_Decoder& d, int32_t bars, FourStateWork& w) {
  int32_t order[kPostalMaxBars];
  for (int32_t b = 0; b < bars; ++b) order[b] = b;
  std::stable_sort(order, order + bars,
                   [&](int32_t x, int32_t y) { return d.barLengthSq[x] > d.barLengthSq[y]; });
  const auto len = [&](int32_t place) { return static_cast<int64_t>(d.barLengthSq[order[place]]); };
  const int64_t l2 = len(1), s2 = len(bars - 2);
  w.longSq = l2, w.shortSq = s2;
  if (l2 < 3 * s2) return false;
  std::fill(d.barClass, d.barClass + bars, kUndecided);
  int32_t k = 1;
  for (; k <= bars - 2; ++k)
    if (len(k) - len(k + 1) > l2 / 9 || len(k) < (s2 + l2) / 2) break;
  if (k > bars - 2) k = bars - 2;
  for (int32_t p = 0; p <= k; ++p) d.barClass[order[p]] = 3;
  int32_t kt = bars - 2;
  for (; kt >= 1; --kt)
    if (len(kt) - len(kt + 1) > s2 / 2 || 2 * len(kt) > 3 * s2) break;
  if (kt < 1) kt = 1;
  for (int32_t p = kt + 1; p < bars; ++p) d.barClass[order[p]] = 0;
  if (len(bars - 1) <= 0) return false;

  if (!Postal_FitAxis(d, bars, w)) return false;

  double row = 0, col = 0;
  for (int32_t b = 0; b < bars; ++b) {
    const int32_t* e = d.barEnds[b];
    Postal_AxisCrossing(e, w.axis, b > 0, &row, &col);
    w.crossRow[b] = row, w.crossCol[b] = col;
    if (d.barClass[b] != kUndecided) continue;
    const int64_t dL = Postal_DistanceSq(row, col, e[1], e[0]);
    const int64_t dR = Postal_DistanceSq(row, col, e[3], e[2]);
    if (2 * dL < dR)
      d.barClass[b] = 2;
    else if (dL > 2 * dR)
      d.barClass[b] = 1;
    else if (dL > s2 && dR > s2)
      d.barClass[b] = 3;
    else if (2 * dL <= s2 && 2 * dR <= s2)
      d.barClass[b] = 0;
    else
      return false;
  }
  return true;
}

}  // namespace

int32_t FourStateRS_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                           int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2,
                           int32_t* col2, int32_t* barPitch) {
  TL_Decoder& d = *decoder;
  *row1 = *col1 = *row2 = *col2 = *barPitch = 0;
  const int32_t expected = d.option18;
  // Keeps the run nearest the expected bar count, never one 3 or more above it.
  static constexpr PostalRegionScan kScan{
      kRegionLimit, 1, kFirstOffsets, [](const TL_Decoder& scanned, int32_t r, int32_t best) {
        const int32_t expected = scanned.option18;
        return r > best && r < std::min(expected + 3, 99) &&
               std::abs(r - expected) < std::abs(best - expected);
      }};
  const int32_t best = Postal_BestRegionRun(decoder, kScan, firstCol, firstRow, lastCol, lastRow,
                                            row1, col1, row2, col2, barPitch);
  if (best <= 0) return 0;
  FourStateRS_RefineEnds(decoder, row1, row2, col1, col2);
  if (!Postal_SetRegionLine(decoder, *row1, *col1, *row2, *col2, 40)) return 0;
  int32_t out[5] = {};
  const TL_Region line = d.regions[0];
  const int32_t again = Postal_ScanBarRun(decoder, &line, best - 1, 7, 1, *barPitch / 16 + 1, out);
  if (again >= best && std::abs(expected - again) <= std::abs(best - expected)) {
    Postal_TakeScan(out, row1, col1, row2, col2, barPitch);
    FourStateRS_RefineEnds(decoder, row1, row2, col1, col2);
    return again;
  }
  return best;
}

int32_t FourStateRS_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk, int32_t) {
  TL_Decoder& d = *decoder;
  const int32_t elements = d.widthCount;
  if (d.option18 < 99 && elements != 2 * d.option18 - 1) return -1;
  const int32_t bars = (elements + 1) / 2;
  if (bars < 10 || bars > kPostalMaxBars) return -1;
  d.barCount = bars;
  d.readFirstElement = 0;
  d.readElementCount = elements;
  *quality = -1.0f;
  *checkOk = 1;

  if (!Postal_EvenlySpaced(decoder, 0.5f)) return -1;
  FourStateWork w;
  Postal_TraceBarEnds(decoder);
  if (!classifyBars(d, bars, w)) return -1;
  if (d.gradeOn)
    Postal_GradeBarBlobs(decoder, static_cast<float>(std::sqrt(double(w.longSq)) + 0.5), d.barClass,
                         bars);

  // Letters run in the profile direction, so upright symbols read as printed; a symbol that
  // only frames correctly when turned is read turned.
  static constexpr char kLetter[4] = {'T', 'A', 'D', 'F'};
  char letters[kPostalMaxBars + 1];
  const auto spell = [&] {
    for (int32_t b = 0; b < bars; ++b) letters[b] = kLetter[d.barClass[b] & 3];
    letters[bars] = 0;
  };
  spell();
  d.reversed = 0;
  const bool upsideDown69 =
      bars == 69 && std::memcmp(letters, "FDT", 3) == 0 && std::memcmp(letters + 66, "TDF", 3) == 0;
  const bool turned37 = bars == 37 && !framed37(letters) && letters[0] == 'T' &&
                        letters[1] == 'D' && letters[35] == 'T' && letters[36] == 'D';
  if (upsideDown69 || turned37) {
    Postal_TurnRead(d, w, bars);
    spell();
  }
  if (!Postal_SymbolCorners(d, bars, bars - 1, w)) return -1;
  if (d.gradeOn) FourStateRS_GradeSymbol(decoder, w, bars);

  if (bars == 69) {
    if (FourStateRS_CheckStartStop(letters) < 0) return -1;
    if (FourStateRS_Correct69(decoder, letters) < 0) {
      d.summary.status = 5;
      return -1;
    }
    FourStateRS_FormatFields(decoder, letters);
    d.summary.status = 0;
  } else {
    if (bars == 37) {
      if (!framed37(letters)) return -1;
      if (FourStateRS_Correct37(decoder, letters) < 0) {
        d.summary.status = 5;
        return -1;
      }
    }
    std::memcpy(d.text, letters, bars + 1);
    d.textLength = bars;
  }
  if (d.resultCount >= 0 && d.resultCount < kLinearMaxResults)
    std::memcpy(d.resultSlots[d.resultCount].corners, w.corners, sizeof w.corners);
  return static_cast<int32_t>(LinearSymbology::FourStateRS);
}

}  // namespace velk::codes
