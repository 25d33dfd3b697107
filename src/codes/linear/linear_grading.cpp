// Scan slots of a candidate and their grading: reflectance profile measures after the bar code
// print-quality method (symbol contrast, minimum reflectance, edge contrast, modulation,
// defects, decodability, decode), graded 4 (A) to 0 (F) and averaged over decoded scans.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

// Scores a candidate's scan lines and folds the scores into a symbol grade. L_ResetCandidateScans
// selects the candidate through currentResult in the shared work area, and the storing, measuring,
// grading and averaging functions index by it, so it has to run first. For a scan, L_ProfileMinMax
// reduces the profile to extremes per element; L_RecordScanGrade then has them measured, graded
// and averaged with the scans before it. L_CopyResultGrades finally moves the reference scan's
// figures and the averages into the result slot.
constexpr float kPercent = 20.0f / 255.0f;

// Nearest sample index, held inside the profile: position 12.5 with length 10 rounds to 13 and is
// clamped to 9. A length of 0 still gives 0, so the check for an empty profile lies with the
// caller.
int32_t rounded(float position, int32_t length) {
  return std::clamp(static_cast<int32_t>(std::lround(position)), 0, std::max(length - 1, 0));
}

// Rounds the measure itself, not a copy, so the stored figure and the one compared with the grade
// limits agree: 0.696 becomes 0.70. Rounds half up for values from zero.
float hundredths(float& v) {
  v = static_cast<float>(static_cast<int64_t>(v * 100.0f + 0.5f)) / 100.0f;
  return v;
}

// Rounds rather than truncates, because a two-decimal float times 100 can land just under the
// whole number.
int32_t hundredthsOf(float v) { return static_cast<int32_t>(std::lround(v * 100.0f)); }

}  // namespace

void L_ResetCandidateScans(TL_Decoder* decoder, int32_t c) {
  if (c < 0 || c >= kLinearMaxResults) return;
  LinearWork& w = *decoder->work;
  w.currentResult = c;
  LinearResult& result = decoder->resultSlots[c];
  // -1 means no reference scan yet; L_RecordScanGrade tests for it and L_AcceptSymbol refuses the
  // candidate while it stands.
  result.scanIndex = -1;
  std::memset(w.symbolGrades[c], 0, sizeof w.symbolGrades[c]);
  std::memset(w.scanMeasures[c], 0, sizeof w.scanMeasures[c]);
  std::memset(w.scanGrades[c], 0, sizeof w.scanGrades[c]);
  for (LinearScanRecord& slot : result.scanRecord) {
    std::fill(slot.ends, slot.ends + 4, static_cast<int16_t>(-1));
    slot.quietZoneOk = slot.checkOk = 0;
    slot.length = 0;
    slot.text[0] = 0;
  }
}

void L_StoreScanResult(TL_Decoder* decoder, int32_t k, uint8_t quietZoneOk, uint8_t checkOk,
                       int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow,
                       const char* text, int32_t length) {
  if (k < 0 || k >= kLinearScans) return;
  LinearScanRecord& slot = decoder->resultSlots[decoder->work->currentResult].scanRecord[k];
  // The ends are kept column first, unlike TL_Point, which is row first: start column, start row,
  // end column, end row.
  slot.ends[0] = static_cast<int16_t>(startCol);
  slot.ends[1] = static_cast<int16_t>(startRow);
  slot.ends[2] = static_cast<int16_t>(endCol);
  slot.ends[3] = static_cast<int16_t>(endRow);
  slot.quietZoneOk = quietZoneOk;
  slot.checkOk = checkOk;
  // The hand-over's length is a byte: a longer text is cut there.
  const int32_t n = std::clamp(length, 0, 255);
  // The terminator goes at index n, so the text buffer needs 256 bytes for the longest text.
  std::memcpy(slot.text, text, n);
  slot.text[n] = 0;
  slot.length = static_cast<uint8_t>(n);
}

// Works on the profile, edges and extrema of the latest scan, so it must run before the next line
// overwrites them. Values are divided by n, which is raised to at least 1.
void L_ProfileMinMax(TL_Decoder* decoder, int32_t n) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  n = std::max(n, 1);
  // Cleared before the early return: with under two edges or no samples, the measuring step finds
  // no elements and zero contrast instead of the previous scan's.
  w.elementCount = 0;
  w.rMin = w.rMax = 0;
  const int32_t count = d.barEdgeCount;
  if (count < 2 || d.profileLength < 1) return;
  const int32_t first = rounded(d.barEdges[0], d.profileLength);
  const int32_t last = rounded(d.barEdges[count - 1], d.profileLength);
  int32_t lo = d.profile[first], hi = d.profile[first];
  for (int32_t s = first; s < last; ++s)
    lo = std::min(lo, d.profile[s]), hi = std::max(hi, d.profile[s]);
  w.rMin = lo / n;
  w.rMax = hi / n;
  int32_t x = 0;  // walks the profile extrema, which are in profile order
  for (int32_t e = 0; e + 1 < count && w.elementCount < kLinearMaxEdges; ++e) {
    const float from = d.barEdges[e], to = d.barEdges[e + 1];
    while (x < w.extremaCount && w.extrema[x][0] < from) ++x;
    int32_t minIndex = -1, maxIndex = -1;
    // An element covers its left edge but not its right one, so an extremum exactly on an edge
    // counts for the later element. The comparisons are strict, so the first of equal extremes is
    // kept.
    for (int32_t y = x; y < w.extremaCount && w.extrema[y][0] < to; ++y) {
      if (minIndex < 0 || w.extrema[y][1] < w.extrema[minIndex][1]) minIndex = y;
      if (maxIndex < 0 || w.extrema[y][1] > w.extrema[maxIndex][1]) maxIndex = y;
    }
    TL_ElementExtreme low, high;
    if (minIndex >= 0) {
      low = {w.extrema[minIndex][0], w.extrema[minIndex][1] / n};
      high = {w.extrema[maxIndex][0], w.extrema[maxIndex][1] / n};
    } else if (e == 0 || e + 2 == count) {
      // An outer element may be flat and hold no extremum; one sample from its outer end then
      // serves as both extremes.
      const int32_t s = e == 0 ? first : std::max(last - 1, 0);
      low = high = {s, d.profile[s] / n};
    } else {
      // An inner element without an extremum gets no entry, so positions in characteristic can lag
      // behind element numbers. The colour is therefore taken from e, not from elementCount.
      continue;
    }
    // Element 0 is the leading quiet zone; the polarity tells the colour of element 1.
    const bool bar = ((e & 1) != 0) == (d.polarity == 1);
    // A bar is characterised by its darkest value and a space by its brightest; the distance to
    // the opposite extreme is the unevenness within the element.
    w.characteristic[w.elementCount] = bar ? low : high;
    w.opposite[w.elementCount] = bar ? high : low;
    ++w.elementCount;
  }
}

void L_MeasureScanProfile(TL_Decoder* decoder, float decode, float decodability, int32_t k) {
  if (k < 0 || k >= kLinearScans) return;
  LinearWork& w = *decoder->work;
  float* m = w.scanMeasures[w.currentResult][k];
  std::fill(m, m + kLinearMeasures, 0.0f);
  // A negative decode marks the scan as not gradable: L_GradeScan leaves its grades alone and the
  // average skips it. A decode of 0 is still measured and graded.
  if (decode < 0.0f) {
    m[kMeasureDecode] = -1.0f;
    return;
  }
  const int32_t count = w.elementCount;
  int32_t ecMin = 0, ecLow = 0, ecHigh = 0, ernMax = 0;
  // With fewer than three elements no neighbouring pair is compared and ecMin stays 0, which gives
  // modulation 0 and the lowest grade.
  if (count >= 3) {
    ecMin = INT32_MAX;
    for (int32_t e = 1; e + 1 < count; ++e) {
      const int32_t a = w.characteristic[e].value, b = w.characteristic[e + 1].value;
      if (std::abs(b - a) < ecMin)
        ecMin = std::abs(b - a), ecLow = std::min(a, b), ecHigh = std::max(a, b);
    }
  }
  if (count >= 2)
    for (int32_t e = 1; e < count; ++e)
      ernMax = std::max(ernMax, std::abs(w.characteristic[e].value - w.opposite[e].value));
  // At least 1, so that a flat profile does not divide by zero below.
  const int32_t sc = std::max(w.rMax - w.rMin, 1);
  // The scale turns 1275 into 100. With rMin 255 and rMax 1020 the measures are 20 and 80,
  // contrast 60 and threshold 50; an ecMin of 510 gives modulation 510 / 765 = 0.67, a ratio that
  // needs no scaling.
  const float rMin = w.rMin * kPercent, rMax = w.rMax * kPercent;
  m[kMeasureDecode] = decode;
  m[kMeasureRmin] = rMin;
  m[kMeasureRmax] = rMax;
  m[kMeasureSC] = rMax - rMin;
  m[kMeasureThreshold] = (rMax + rMin) / 2.0f;
  m[kMeasureECmin] = ecMin * kPercent;
  m[kMeasureModulation] = static_cast<float>(ecMin) / sc;
  m[kMeasureDefects] = static_cast<float>(ernMax) / sc;
  m[kMeasureDecodability] = decodability;
  m[kMeasureECminLow] = ecLow * kPercent;
  m[kMeasureECminHigh] = ecHigh * kPercent;
  m[kMeasureERNmax] = ernMax * kPercent;
}

void L_GradeScan(TL_Decoder* decoder, int32_t k) {
  if (k < 0 || k >= kLinearScans) return;
  LinearWork& w = *decoder->work;
  float* m = w.scanMeasures[w.currentResult][k];
  float* g = w.scanGrades[w.currentResult][k];
  if (m[kMeasureDecode] < 0.0f) return;
  const auto v = [&](int32_t i) { return hundredthsOf(hundredths(m[i])); };
  const int32_t sc = v(kMeasureSC), rMin = v(kMeasureRmin), ec = v(kMeasureECmin);
  const int32_t mod = v(kMeasureModulation), def = v(kMeasureDefects);
  const int32_t dec = v(kMeasureDecodability);
  // Called for the rounding alone, so that these stored measures have two decimals as well.
  v(kMeasureRmax), v(kMeasureThreshold), v(kMeasureECminLow), v(kMeasureECminHigh),
      v(kMeasureERNmax);
  g[0] = m[kMeasureDecode];
  // Limits are in hundredths: contrast 60 is 6000 and grades 3, modulation 0.67 is 67 and grades
  // 3.
  g[1] = sc >= 7000 ? 4 : sc >= 5500 ? 3 : sc >= 4000 ? 2 : sc >= 2000 ? 1 : 0;
  // Times 50 is half of rMax in hundredths: rMin 20 against rMax 80 compares 2000 with 4000 and
  // passes.
  g[2] = rMin <= std::lround(m[kMeasureRmax] * 50.0f) ? 4 : 0;
  // Positions 3 and 4 are constant, so they never lower the minimum taken in g[9].
  g[3] = 4;
  g[4] = 4;
  g[5] = ec >= 1500 ? 4 : 0;
  g[6] = mod >= 70 ? 4 : mod >= 60 ? 3 : mod >= 50 ? 2 : mod >= 40 ? 1 : 0;
  g[7] = def < 16 ? 4 : def < 21 ? 3 : def < 26 ? 2 : def < 31 ? 1 : 0;
  g[8] = dec >= 62 ? 4 : dec >= 50 ? 3 : dec >= 37 ? 2 : dec >= 25 ? 1 : 0;
  g[9] = *std::min_element(g, g + 9);
}

// Averages position by position over scans with a positive decode. The overall grade is the mean
// of the scans' own minima, not the minimum of the means: 3 and 4 give 3.5.
void L_AverageScanGrades(TL_Decoder* decoder) {
  LinearWork& w = *decoder->work;
  const int32_t c = w.currentResult;
  float sum[kLinearGrades] = {};
  int32_t used = 0;
  for (int32_t k = 0; k < kLinearScans; ++k) {
    if (!(w.scanMeasures[c][k][kMeasureDecode] > 0.0f)) continue;
    ++used;
    for (int32_t i = 0; i < kLinearGrades; ++i) sum[i] += w.scanGrades[c][k][i];
  }
  if (used == 0) return;
  for (int32_t i = 0; i < kLinearGrades; ++i) w.symbolGrades[c][i] = sum[i] / used;
}

void L_RecordScanGrade(TL_Decoder* decoder, int32_t k, bool decoded, float quality) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  if (k < 0 || k >= kLinearScans) return;
  if (d.gradeOn) {
    L_MeasureScanProfile(decoder, decoded ? 4.0f : 0.0f, quality, k);
    L_GradeScan(decoder, k);
    // Needed because the averaging returns without writing when no scan decoded, which would leave
    // old grades standing.
    std::memset(w.symbolGrades[w.currentResult], 0, sizeof w.symbolGrades[w.currentResult]);
    L_AverageScanGrades(decoder);
  } else {
    // Without grading the decode entry is still written: L_AcceptSymbol counts a scan as decoded
    // when its first grade is 4.
    w.scanGrades[w.currentResult][k][0] = decoded ? 4.0f : 0.0f;
    w.scanMeasures[w.currentResult][k][kMeasureDecode] = decoded ? 4.0f : 0.0f;
  }
  LinearResult& result = d.resultSlots[w.currentResult];
  if (result.scanIndex < 0 && (decoded || d.gradeOn)) result.scanIndex = k;
}

void L_CopyResultGrades(TL_Decoder* decoder, int32_t index) {
  const LinearWork& w = *decoder->work;
  LinearResult& result = decoder->resultSlots[index];
  const int32_t ref = std::clamp(result.scanIndex, 0, kLinearScans - 1);
  // The first block receives the measures and the second the grades. The sizes come from the
  // destination, so the work arrays must be at least as long.
  std::memcpy(result.firstGrade, w.scanMeasures[index][ref], sizeof result.firstGrade);
  std::memcpy(result.secondGrade, w.scanGrades[index][ref], sizeof result.secondGrade);
  std::memcpy(result.averageGrade, w.symbolGrades[index], sizeof result.averageGrade);
}

// The outermost edges bound the quiet zones, so the symbol itself lies between edge 1 and edge
// count - 2. After a reversed read the ends are swapped, making a the end where reading begins.
void L_ReadEnds(const TL_Decoder* decoder, TL_Point* a, TL_Point* b) {
  const TL_Decoder& d = *decoder;
  const int32_t count = d.barEdgeCount;
  const int32_t first = rounded(d.barEdges[1], d.profileLength);
  const int32_t last = rounded(d.barEdges[std::max(count - 2, 1)], d.profileLength);
  const int32_t endIndex = std::max(last - 1, 0);
  *a = {d.sampleRow[first], d.sampleCol[first]};
  *b = {d.sampleRow[endIndex], d.sampleCol[endIndex]};
  if (d.reversed) std::swap(*a, *b);
}

}  // namespace velk::codes
