// Ten measurement lines across a read, parallel to it and spread over the bar height: each is
// read again and compared with the reference read before the symbol is stored.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

bool insideImage(const TL_Decoder& d, TL_Point p) {
  return p.row >= 0 && p.row < d.rows && p.col >= 0 && p.col < d.cols;
}

// Multiplies the step by k rather than adding it up, so truncation towards zero never accumulates;
// k = 0 gives from exactly.
TL_Point along(TL_Point from, float k, float stepRow, float stepCol) {
  return {from.row + static_cast<int32_t>(k * stepRow),
          from.col + static_cast<int32_t>(k * stepCol)};
}

// Makes the current read the reference: L_ConfirmScanLines compares later lines with lastText and
// lastLength, and lastCheck decides how their check results count.
void copyLastText(TL_Decoder& d, uint8_t check) {
  LinearWork& w = *d.work;
  const int32_t n = std::clamp(d.textLength, 0, kLinearTextSize);
  std::memcpy(w.lastText, d.text, n);
  w.lastText[n] = 0;
  w.lastLength = n;
  w.lastCheck = check;
}

}  // namespace

// Line i starts i - s steps from a along side q[0]-q[1] and ends the same number of steps from b
// along side q[3]-q[2], so line s runs exactly through a and b.
int32_t L_SampleLineProfile(TL_Decoder* decoder, TL_Point a, TL_Point b, const TL_Point q[4],
                            int32_t intervals, int32_t* slot) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  *slot = -1;
  if (intervals < 2) return -1;
  const float stepRow = static_cast<float>(q[1].row - q[0].row) / intervals;
  const float stepCol = static_cast<float>(q[1].col - q[0].col) / intervals;
  const int64_t dr = q[1].row - q[0].row, dc = q[1].col - q[0].col;
  // A side shorter than 4 pixels is refused; past this test one step component is nonzero, and t
  // divides by the larger one.
  if (dr * dr + dc * dc < 16) return -1;
  const float t = std::fabs(stepCol) <= std::fabs(stepRow) ? (a.row - q[0].row) / stepRow
                                                           : (a.col - q[0].col) / stepCol;
  // Limits t before the cast, because converting an out-of-range float to an integer is undefined.
  // With q[0].row 100, stepRow 10 and a.row 145, t is 4.5, k is 4 and the slot 3; the starts then
  // run from row 115 to 205.
  int32_t k = std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, -1e6f, 1e6f)) : 1;
  k = std::clamp(k, 1, 9);
  const int32_t s = k - 1;
  // b has its own spacing on each side: k steps reach q[3] and intervals - k steps reach q[2],
  // wherever b lies on its side.
  const float belowRow = static_cast<float>(b.row - q[3].row) / k;
  const float belowCol = static_cast<float>(b.col - q[3].col) / k;
  const float aboveRow = static_cast<float>(q[2].row - b.row) / (intervals - k);
  const float aboveCol = static_cast<float>(q[2].col - b.col) / (intervals - k);
  for (int32_t i = 0; i < kLinearScans; ++i) {
    w.layout[i] = along(a, static_cast<float>(i - s), stepRow, stepCol);
    w.layout[kLinearScans + i] = i <= s ? along(b, -static_cast<float>(s - i), belowRow, belowCol)
                                        : along(b, static_cast<float>(i - s), aboveRow, aboveCol);
  }
  // One end outside the image rejects the whole layout, and slot stays -1.
  for (const TL_Point& p : w.layout)
    if (!insideImage(d, p)) return -1;
  *slot = s;
  return 0;
}

// Returns -2 when the profile gives too few edges, otherwise the result of L_DecodeWidths; callers
// rely on -2 being distinct from -1.
int32_t L_ReadConfirmLine(TL_Decoder* decoder, int32_t col1, int32_t row1, int32_t col2,
                          int32_t row2, int32_t extendStart, int32_t extendEnd, int32_t contrast,
                          float* quality, uint8_t* quietZoneOk, uint8_t* checkOk, int32_t* n) {
  TL_Decoder& d = *decoder;
  *quality = -1.0f;
  *quietZoneOk = 0;
  *checkOk = 0;
  const int64_t a = std::abs(col2 - col1), b = std::abs(row2 - row1);
  // True within about 10 degrees of an axis; offDiagonal holds up to about 37 degrees. For a =
  // 100, b = 50 only offDiagonal holds, so denseEdges picks the sampler.
  const bool nearAxis = 9 * a > 50 * b || 9 * b > 50 * a;
  const bool offDiagonal = 3 * a >= 4 * b || 3 * b >= 4 * a;
  if (nearAxis || (offDiagonal && !d.denseEdges))
    d.profileLength =
        L_SampleLineSegment(decoder, col1, row1, col2, row2, extendStart, extendEnd, n);
  else
    d.profileLength =
        L_SampleSegmentOblique(decoder, col1, row1, col2, row2, extendStart, extendEnd, n);
  const int32_t threshold = *n * contrast * 10;
  if (!L_ProfileToWidths(decoder, threshold, *n)) return -2;
  const int32_t record[1] = {threshold};
  const int32_t r = L_DecodeWidths(decoder, record, *n, quality, quietZoneOk, checkOk);
  if (r == -1 && d.gradeOn) {
    // Frame the whole profile for grading a line that read nothing.
    const int32_t count = std::min(d.barEdgeCount, kLinearMaxWidths + 1);
    // Edges 12 and 40 of a 200-sample profile become 0, 12, 40, 199. The cap on count leaves room
    // for both added entries in barEdges.
    std::memmove(d.barEdges + 1, d.barEdges, sizeof(float) * count);
    d.barEdges[0] = 0.0f;
    d.barEdges[count + 1] = static_cast<float>(std::max(d.profileLength - 1, 0));
    d.barEdgeCount = count + 2;
  }
  return r;
}

// False only when a line before the last reads a different text; lines that read nothing are
// graded as failures but do not reject the symbol.
bool L_ConfirmScanLines(TL_Decoder* decoder, int32_t contrast, int32_t* referenceSlot,
                        int32_t leadingQuiet, int32_t trailingQuiet) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  LinearResult& record = d.resultSlots[w.currentResult];
  for (int32_t i = 0; i < kLinearScans; ++i) {
    if (i == *referenceSlot) continue;
    const TL_Point start = w.layout[i], end = w.layout[kLinearScans + i];
    float quality = -1.0f;
    uint8_t quietOk = 0, checkOk = 0;
    int32_t n = 0;
    d.sweepMode = 0;
    int32_t r = L_ReadConfirmLine(decoder, start.col, start.row, end.col, end.row, leadingQuiet,
                                  trailingQuiet, contrast, &quality, &quietOk, &checkOk, &n);
    // Once the reference has a valid check, a line failing its check counts as unread, so its text
    // cannot reject the symbol below.
    if (r >= 1 && w.lastCheck == 1 && checkOk == 0) r = 0;
    if (r <= -2) {
      if (d.gradeOn)
        L_MeasureScanProfile(decoder, -1.0f, -1.0f, i);
      else
        w.scanGrades[w.currentResult][i][0] = 0.0f;
      continue;
    }
    if (r < 1) {
      if (d.gradeOn) L_ProfileMinMax(decoder, n);
      L_RecordScanGrade(decoder, i, false, quality);
      continue;
    }
    TL_Point a, b;
    L_ReadEnds(decoder, &a, &b);
    const int32_t length = std::clamp(d.textLength, 0, kLinearTextSize);
    if (w.lastCheck == 0 && checkOk == 1) {
      // A read with a valid check character replaces the reference.
      L_ResetCandidateScans(decoder, w.currentResult);
      if (d.gradeOn) L_ProfileMinMax(decoder, n);
      L_RecordScanGrade(decoder, i, true, quality);
      std::memcpy(record.text(), d.text, length);
      record.text()[length] = 0;
      record.length = length;
      L_StoreScanResult(decoder, i, quietOk, checkOk, a.col, a.row, b.col, b.row, d.text, length);
      record.scanIndex = i;
      *referenceSlot = i;
      copyLastText(d, 1);
      continue;
    }
    if (length != w.lastLength || std::memcmp(d.text, w.lastText, length) != 0) return i == 9;
    // Placed by its first and last edges in profile order.
    TL_Point p = a, q = b;
    // Only the copies are swapped: layout ends follow the profile, while a and b are stored as
    // L_ReadEnds gave them.
    if (d.reversed) std::swap(p, q);
    // A matching text more than 10 pixels off in row or column ends the confirmation with true;
    // this line is not stored and later ones are not measured.
    if (std::abs(p.row - start.row) > 10 || std::abs(p.col - start.col) > 10 ||
        std::abs(q.row - end.row) > 10 || std::abs(q.col - end.col) > 10)
      return true;
    L_StoreScanResult(decoder, i, quietOk, checkOk, a.col, a.row, b.col, b.row, d.text, length);
    if (d.gradeOn) L_ProfileMinMax(decoder, n);
    L_RecordScanGrade(decoder, i, true, quality);
  }
  return true;
}

}  // namespace velk::codes
