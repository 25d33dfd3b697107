// USPS Intelligent Mail: 65 bars of four states. The locator finds the row of bars nearest 65
// long; the decoder tells full bars and trackers by their lengths, ascenders and descenders by
// where their ends lie against the axis, and hands the states to the character decoding.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codes/linear/linear_context.h"
#include "codes/postal/four_state_work.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

constexpr int32_t kRegionLimit = 15;
constexpr int32_t kElements = 2 * kImbBars - 1;
constexpr int32_t kLongestRun = 68;  // runs this long or longer are not Intelligent Mail
constexpr uint8_t kUndecided = 255;

int32_t offBy(int32_t run) { return std::abs(kImbBars - run); }

// The first place of from ... to after which the sorted squared lengths fall most; -1 when
// they never fall.
int32_t largestFall(const int32_t* order, const int32_t* lengthSq, int32_t from, int32_t to) {
  int32_t place = -1;
  int64_t largest = 0;
  for (int32_t k = from; k <= to; ++k) {
    const int64_t fall = int64_t{lengthSq[order[k]]} - lengthSq[order[k + 1]];
    if (fall > largest) largest = fall, place = k;
  }
  return place;
}

// Full bars and trackers by length, then every other bar by the end farther from the axis.
bool classifyBars(TL_Decoder& d, FourStateWork& w) {
  int32_t order[kImbBars];
  for (int32_t b = 0; b < kImbBars; ++b) order[b] = b;
  std::stable_sort(order, order + kImbBars,
                   [&](int32_t x, int32_t y) { return d.barLengthSq[x] > d.barLengthSq[y]; });
  std::fill(d.barClass, d.barClass + kImbBars, kUndecided);
  const int32_t lastFull = largestFall(order, d.barLengthSq, 1, 31);
  for (int32_t p = 0; p <= lastFull; ++p) d.barClass[order[p]] = 3;
  const int32_t lastTaller = largestFall(order, d.barLengthSq, 32, 62);
  for (int32_t p = lastTaller + 1; p < kImbBars; ++p) d.barClass[order[p]] = 0;
  if (d.barLengthSq[order[kImbBars - 1]] <= 0) return false;
  w.longSq = d.barLengthSq[order[1]];
  w.shortSq = d.barLengthSq[order[kImbBars - 2]];

  if (!Postal_FitAxis(d, kImbBars, w)) return false;
  double row = 0, col = 0;
  for (int32_t b = 0; b < kImbBars; ++b) {
    const int32_t* e = d.barEnds[b];
    Postal_AxisCrossing(e, w.axis, b > 0, &row, &col);
    w.crossRow[b] = row, w.crossCol[b] = col;
    if (d.barClass[b] != kUndecided) continue;
    const int32_t dL = Postal_DistanceSq(row, col, e[1], e[0]);
    const int32_t dR = Postal_DistanceSq(row, col, e[3], e[2]);
    d.barClass[b] = dR > dL ? 2 : 1;
  }
  return true;
}

}  // namespace

int32_t IMB_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                   int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
                   int32_t* barPitch) {
  TL_Decoder& d = *decoder;
  *row1 = *col1 = *row2 = *col2 = *barPitch = 0;
  // A region's first scan keeps the run nearest 65 bars; weak regions never beat it.
  static constexpr PostalRegionScan kScan{kRegionLimit, 0, 1,
                                          [](const TL_Decoder&, int32_t r, int32_t best) {
                                            return r < kLongestRun && offBy(r) < offBy(best);
                                          }};
  const int32_t best = Postal_BestRegionRun(decoder, kScan, firstCol, firstRow, lastCol, lastRow,
                                            row1, col1, row2, col2, barPitch);
  if (best <= 0) return 0;
  IMB_RefineEnds(decoder, row1, row2, col1, col2);
  if (!Postal_SetRegionLine(decoder, *row1, *col1, *row2, *col2, 100)) return 0;
  int32_t out[5] = {};
  const TL_Region line = d.regions[0];
  const int32_t again = Postal_ScanBarRun(decoder, &line, best, 7, 1, *barPitch / 16 + 1, out);
  if (offBy(again) > offBy(best)) return best;
  Postal_TakeScan(out, row1, col1, row2, col2, barPitch);
  IMB_RefineEnds(decoder, row1, row2, col1, col2);
  return again;
}

int32_t IMB_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk, int32_t) {
  TL_Decoder& d = *decoder;
  d.reversed = 0;
  if (d.widthCount != kElements) return -1;
  d.readFirstElement = 0;
  d.readElementCount = kElements;
  *quality = -1.0f;
  *checkOk = 1;
  if (!Postal_EvenlySpaced(decoder, 0.5f)) return -1;

  FourStateWork w;
  Postal_TraceBarEnds(decoder);
  if (!classifyBars(d, w)) return -1;
  d.intelligentMailParam = std::clamp(d.option8, 0, kImbMaxRepairs);
  IMB_DecodeRecord& r = d.imbRecord;
  r.repairLimit = d.intelligentMailParam;
  if (!IMB_DecodeBars(&r, d.barClass)) return -1;

  if (d.gradeOn)
    Postal_GradeBarBlobs(decoder, static_cast<float>(std::sqrt(double(w.longSq)) + 0.5), d.barClass,
                         kImbBars);
  if (r.upsideDown) Postal_TurnRead(d, w, kImbBars);
  if (!Postal_SymbolCorners(d, kImbBars, kElements - 1, w)) return -1;
  if (d.gradeOn) FourStateRS_GradeSymbol(decoder, w, kImbBars);

  const int32_t length = std::snprintf(d.text, sizeof d.text, "%s-%s-%s-%s-%s", r.barcodeId,
                                       r.serviceType, r.mailerId, r.serialNumber, r.routingCode);
  d.textLength = std::clamp(length, 0, static_cast<int32_t>(sizeof d.text) - 1);
  if (d.resultCount >= 0 && d.resultCount < kLinearMaxResults)
    std::memcpy(d.resultSlots[d.resultCount].corners, w.corners, sizeof w.corners);
  return static_cast<int32_t>(LinearSymbology::IntelligentMail);
}

}  // namespace velk::codes
