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

int32_t distanceSq(double r0, double c0, double r1, double c1) {
  return static_cast<int32_t>((r1 - r0) * (r1 - r0) + (c1 - c0) * (c1 - c0));
}

// The bar's crossing with the axis; the foot of the perpendicular from the bar's midpoint when
// the bar runs parallel to it and there is no earlier crossing.
void axisCrossing(const int32_t* e, const double axis[3], bool havePrevious, double* row,
                  double* col) {
  double line[3];
  Postal_LineThroughPoints(e[0], e[1], e[2], e[3], line);
  if (Postal_MeetLines(line, axis, row, col)) return;
  if (havePrevious) return;
  const double mc = (e[0] + e[2]) / 2.0, mr = (e[1] + e[3]) / 2.0;
  const double s = axis[0] * mc + axis[1] * mr + axis[2];
  *col = mc - s * axis[0];
  *row = mr - s * axis[1];
}

// The letters a 37-bar symbol must begin and end with, in the reading direction.
bool framed37(const char* l) { return l[0] == 'A' && l[1] == 'T' && l[35] == 'A' && l[36] == 'T'; }

// Turns the read: last bar first, ends exchanged, ascenders and descenders exchanged.
void turnRead(TL_Decoder& d, FourStateWork& w, int32_t bars) {
  std::reverse(d.barClass, d.barClass + bars);
  std::reverse(w.crossRow, w.crossRow + bars);
  std::reverse(w.crossCol, w.crossCol + bars);
  std::reverse(d.barLengthSq, d.barLengthSq + bars);
  for (int32_t i = 0, j = bars - 1; i < j; ++i, --j)
    for (int32_t k = 0; k < 4; ++k) std::swap(d.barEnds[i][k], d.barEnds[j][k]);
  for (int32_t b = 0; b < bars; ++b) {
    int32_t* e = d.barEnds[b];
    std::swap(e[0], e[2]);
    std::swap(e[1], e[3]);
    if (d.barClass[b] == 1)
      d.barClass[b] = 2;
    else if (d.barClass[b] == 2)
      d.barClass[b] = 1;
  }
  d.reversed = 1;
}

bool fitEnds(const TL_Decoder& d, int32_t bars, bool endL, uint8_t classA, uint8_t classB,
             double line[3], double* lo, double* hi) {
  int32_t points[2 * kPostalMaxBars] = {};
  int32_t n = 0;
  for (int32_t b = 0; b < bars; ++b) {
    if (d.barClass[b] != classA && d.barClass[b] != classB) continue;
    points[2 * n] = d.barEnds[b][endL ? 0 : 2];
    points[2 * n + 1] = d.barEnds[b][endL ? 1 : 3];
    ++n;
  }
  if (Postal_FitLine(points, n, &line[0], &line[1], &line[2]) < 0) return false;
  *lo = 8000.0, *hi = -8000.0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = line[0] * points[2 * i] + line[1] * points[2 * i + 1] + line[2];
    *lo = std::min(*lo, v), *hi = std::max(*hi, v);
  }
  return true;
}

bool opposite(const double p[3], const double q[3]) { return p[0] * q[0] < 0 && p[1] * q[1] < 0; }

// The corner quadrilateral A∩S, S∩D, D∩E, E∩A as (row, column) pairs.
bool symbolCorners(TL_Decoder& d, int32_t bars, FourStateWork& w) {
  double s[3], e[3], a[3], dl[3], aLo, aHi, dLo, dHi;
  const int32_t* first = d.barEnds[0];
  const int32_t* last = d.barEnds[bars - 1];
  Postal_LineThroughPoints(first[0], first[1], first[2], first[3], s);
  Postal_LineThroughPoints(last[2], last[3], last[0], last[1], e);
  if (!fitEnds(d, bars, true, 1, 3, a, &aLo, &aHi)) return false;
  if (!fitEnds(d, bars, false, 2, 3, dl, &dLo, &dHi)) return false;
  if (opposite(dl, a)) {
    a[2] -= aHi, dl[2] -= dHi;
  } else if (dl[2] <= a[2]) {
    a[2] -= aLo, dl[2] -= dHi;
  } else {
    a[2] -= aHi, dl[2] -= dLo;
  }
  const double wEnd = d.widths[std::clamp(bars - 1, 0, d.widthCount - 1)];
  if (d.reversed) {
    if (opposite(s, e))
      s[2] -= wEnd;
    else if (s[2] > e[2])
      s[2] += wEnd;
    else
      s[2] -= wEnd;
  } else {
    if (opposite(s, e))
      e[2] -= wEnd;
    else if (s[2] > e[2])
      e[2] -= wEnd;
    else
      e[2] += wEnd;
  }
  const double* pairs[4][2] = {{a, s}, {s, dl}, {dl, e}, {e, a}};
  for (int32_t k = 0; k < 4; ++k) {
    double row, col;
    if (!Postal_MeetLines(pairs[k][0], pairs[k][1], &row, &col)) return false;
    w.corners[2 * k] = static_cast<int32_t>(std::trunc(row + 0.5));
    w.corners[2 * k + 1] = static_cast<int32_t>(std::trunc(col + 0.5));
  }
  std::memcpy(w.lines[0], a, sizeof a);
  std::memcpy(w.lines[1], dl, sizeof dl);
  std::memcpy(w.lines[2], s, sizeof s);
  std::memcpy(w.lines[3], e, sizeof e);
  return true;
}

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

  int32_t points[4 * kPostalMaxBars];
  int32_t n = 0;
  for (int32_t b = 0; b < bars; ++b) {
    if (d.barClass[b] != 3 && d.barClass[b] != 0) continue;
    std::memcpy(points + 2 * n, d.barEnds[b], 4 * sizeof(int32_t));
    n += 2;
  }
  double axis[3];
  if (Postal_FitLine(points, n, &axis[0], &axis[1], &axis[2]) < 0) return false;
  std::memcpy(w.axis, axis, sizeof axis);

  double row = 0, col = 0;
  for (int32_t b = 0; b < bars; ++b) {
    const int32_t* e = d.barEnds[b];
    axisCrossing(e, axis, b > 0, &row, &col);
    w.crossRow[b] = row, w.crossCol[b] = col;
    if (d.barClass[b] != kUndecided) continue;
    const int64_t dL = distanceSq(row, col, e[1], e[0]);
    const int64_t dR = distanceSq(row, col, e[3], e[2]);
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

bool Postal_MeetLines(const double p[3], const double q[3], double* row, double* col) {
  const double det = p[0] * q[1] - p[1] * q[0];
  if (std::fabs(det) < 1e-12) return false;
  *col = (p[1] * q[2] - p[2] * q[1]) / det;
  *row = (p[2] * q[0] - p[0] * q[2]) / det;
  return true;
}

int32_t FourStateRS_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                           int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2,
                           int32_t* col2, int32_t* barPitch) {
  TL_Decoder& d = *decoder;
  *row1 = *col1 = *row2 = *col2 = *barPitch = 0;
  const int32_t expected = d.option18;
  const int32_t regions =
      L_FindCodeRegions(decoder, firstCol, firstRow, lastCol, lastRow, kRegionLimit);
  int32_t best = 0;
  for (int32_t i = 0; i < regions; ++i) {
    const TL_Region region = d.regions[i];
    if (region.score < 10) continue;
    int32_t out[5] = {};
    const int32_t r = Postal_ScanBarRun(decoder, &region, best - 1, kFirstOffsets, 3, 4, out);
    if (r > best && r < std::min(expected + 3, 99) &&
        std::abs(r - expected) < std::abs(best - expected)) {
      best = r;
      Postal_TakeScan(out, row1, col1, row2, col2, barPitch);
    }
  }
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
    turnRead(d, w, bars);
    spell();
  }
  if (!symbolCorners(d, bars, w)) return -1;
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
