// Path choice and the scan-line sweep: rows and columns from the middle of the region of
// interest outwards, active quarter-lines turned into scan lines across the bars, each read
// checked against what was found, confirmed on ten measurement lines, accepted and stored.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codes/gs1/gs1.h"
#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

constexpr uint32_t kPostalMask = 0x2030000;
constexpr int32_t kNoRequestLimit = 0;
constexpr int32_t kRegionLimit = 80;
constexpr float kSharedPixels = 4.0f;  // centre to centre, scans closer than this share taps

int32_t idOf(int32_t value) { return value & 0xFF; }
bool is(int32_t value, LinearSymbology s) { return idOf(value) == static_cast<int32_t>(s); }

int64_t squared(TL_Point a, TL_Point b) {
  const int64_t dr = a.row - b.row, dc = a.col - b.col;
  return dr * dr + dc * dc;
}

// A Pharmacode read's quadrilateral must look like a bar code, not a sliver. Its two end
// bars are of one height: a view steep enough to show one end twice the other's height leaves
// no bar readable, while the slats of a grille or a fan of hatch lines, whose lengths run out
// across the read, give ends of three and more times (squared, kEndHeights).
constexpr int64_t kEndHeights = 4;
bool plausiblePharmacode(const TL_Point q[4]) {
  const int64_t s01 = squared(q[0], q[1]), s23 = squared(q[2], q[3]);
  const int64_t s03 = squared(q[0], q[3]), s12 = squared(q[1], q[2]);
  const int64_t along = std::max(s01, s23), across = std::max(s03, s12);
  return kEndHeights * std::min(s01, s23) >= along && 4 * std::min(s03, s12) >= across &&
         std::min(s01, s23) >= 10 && std::min(s03, s12) >= 15 && 64 * across >= along &&
         1024 * along >= across;
}

bool crossesStoredSides(const TL_Decoder& d, const TL_Point q[4]) {
  for (int32_t k = 0; k < 4; ++k)
    if (L_CrossesStoredResult(&d, q[k], q[(k + 1) % 4])) return true;
  return false;
}

void copyText(TL_Decoder& d, LinearResult& record) {
  LinearWork& w = *d.work;
  const int32_t n = std::clamp(d.textLength, 0, kLinearTextSize);
  std::memcpy(w.lastText, d.text, n);
  w.lastText[n] = 0;
  w.lastLength = n;
  std::memcpy(record.text(), d.text, n);
  record.text()[n] = 0;
  record.length = n;
}

struct Sweep {
  int32_t x0, x1, y0, y1;
  int32_t rowLength, colLength;  // segment lengths
};

int32_t segmentLength(int32_t extent) {
  const int32_t q = extent / 4;
  if (q < 1) return 0;
  const int32_t n = extent / q;
  return (extent + n - 1) / n > q ? (extent + n - 1) / n : q;
}

enum class Attempt { Again, NextSegment, Done };

// One attempt on the request: sample, decode, check, confirm, accept and store.
Attempt attempt(TL_Decoder& d, const TL_LineRequest& request, int32_t contrast,
                uint32_t decodeMask) {
  LinearWork& w = *d.work;
  if (d.summary.status > 1) d.summary.status = 1;
  d.symbologyMask = decodeMask;
  d.sweepMode = 1;
  if (!L_SetupScanLine(&d, &request)) {
    d.sweepMode = 0;
    return Attempt::NextSegment;
  }
  d.profileLength = L_SampleScanLine(&d);
  const TL_ScanLine& s = d.scanLine;
  const int32_t n = std::max(std::abs(s.col2 - s.col1), std::abs(s.row2 - s.row1));
  const int32_t strong = n * contrast * 10;
  if (d.profileLength < 1 || !L_ProfileToWidths(&d, strong, n)) {
    d.sweepMode = 0;
    return Attempt::NextSegment;
  }
  const int32_t record[1] = {strong};
  float quality = -1.0f;
  uint8_t quietOk = 0, checkOk = 0;
  const int32_t value = L_DecodeWidths(&d, record, n, &quality, &quietOk, &checkOk);
  d.sweepMode = 0;
  if (value < 1) return Attempt::NextSegment;
  if (d.barEdgeCount < 4) return Attempt::NextSegment;

  TL_Point a, b;
  L_ReadEnds(&d, &a, &b);
  if (L_CrossesStoredResult(&d, a, b)) return Attempt::Again;
  if (d.singleId && value != d.singleId && L_CrossesOtherSymbology(&d, w.otherCount, a, b))
    return Attempt::Again;
  TL_Point quad[4];
  L_ResultCorners(&d, &request, a, b, quad);
  if (is(value, LinearSymbology::Pharmacode) && !plausiblePharmacode(quad)) return Attempt::Again;
  const int32_t index = d.resultCount;
  LinearResult& result = d.resultSlots[index];
  copyText(d, result);
  w.lastCheck = checkOk;
  if (d.singleId && value != d.singleId) {
    L_AddOtherSymbology(&d, quad);
    return Attempt::Again;
  }
  if (crossesStoredSides(d, quad) || L_AdjoinsStoredResult(&d, quad)) return Attempt::Again;

  int32_t checkFlag = 1;
  if (is(value, LinearSymbology::Interleaved2of5)) checkFlag = d.flagITF;
  if (is(value, LinearSymbology::Code39)) checkFlag = d.flagCode39;
  if (is(value, LinearSymbology::Codabar)) checkFlag = d.flagCodabar;
  const bool twelve = is(value, LinearSymbology::EAN13) || is(value, LinearSymbology::EAN8) ||
                      is(value, LinearSymbology::UPCE);
  d.symbologyMask = 1u << (8 + (value & 0x1F));

  // Quiet zones and bars of the first read, before the measurement lines overwrite them.
  const int32_t count = d.barEdgeCount;
  const int32_t leading = static_cast<int32_t>(std::lround(d.barEdges[1] - d.barEdges[0]));
  const int32_t trailing =
      static_cast<int32_t>(std::lround(d.barEdges[count - 1] - d.barEdges[count - 2]));
  const int32_t bars = (count - 3 + 1) / 2;
  int32_t slot = -1;
  if (L_SampleLineProfile(&d, a, b, quad, twelve ? 12 : 11, &slot) < 0 || slot < 0)
    return Attempt::Again;

  L_ResetCandidateScans(&d, index);
  if (d.gradeOn) L_ProfileMinMax(&d, n);
  L_RecordScanGrade(&d, slot, true, quality);
  result.scanIndex = slot;
  L_StoreScanResult(&d, slot, quietOk, checkOk, a.col, a.row, b.col, b.row, d.text,
                    std::clamp(d.textLength, 0, kLinearTextSize));
  int32_t reference = slot;
  if (!L_ConfirmScanLines(&d, contrast, &reference, leading, trailing)) return Attempt::Again;
  const int32_t flags = L_AcceptSymbol(&d, value, checkFlag, quad, bars);
  if (flags < 0) return Attempt::Again;

  const int32_t status = flags == 0 ? 0 : (flags & 4) ? 6 : (flags & 2) ? 7 : 8;
  d.summary.status = status;
  result.status = status;
  L_ResultSymbologyId(result, value);
  for (int32_t k = 0; k < 4; ++k) {
    result.corners[2 * k] = quad[k].row;
    result.corners[2 * k + 1] = quad[k].col;
  }
  L_CopyResultGrades(&d, index);
  ++d.resultCount;
  if (d.resultCount >= d.maxResults) return Attempt::Done;
  L_MarkQuadVisited(&d, quad);
  return Attempt::Again;
}

// Sweeps one line's active segments; true when the result limit was reached.
bool sweepLine(TL_Decoder& d, const Sweep& sw, bool horizontal, int32_t line, uint32_t mask) {
  LinearWork& w = *d.work;
  const int32_t start = horizontal ? sw.x0 : sw.y0, end = horizontal ? sw.x1 : sw.y1;
  const int32_t length = horizontal ? sw.rowLength : sw.colLength;
  int32_t segments = 0;
  L_ScanLineSegments(&d, &segments, length, horizontal, line, start, end);
  for (int32_t i = 0; i < segments; ++i) {
    if (w.segments[i].activity == 0) continue;
    const int32_t contrast = w.segments[i].contrast;
    const int32_t a = std::max(start + i * length, 1), b = std::min(a + length, end - 2);
    if (b <= a) continue;
    const TL_Point pa = horizontal ? TL_Point{line, a} : TL_Point{a, line};
    const TL_Point pb = horizontal ? TL_Point{line, b} : TL_Point{b, line};
    if (L_CellVisited(&d, pa.row, pa.col) || L_CellVisited(&d, pb.row, pb.col)) continue;
    if (d.singleId && L_CrossesOtherSymbology(&d, w.otherCount, pa, pb)) continue;
    d.symbologyMask = mask;
    const TL_LineRequest request = L_EstimateBarOrientation(&d, a, b, line, horizontal, contrast);
    if (request.dx == static_cast<float>(d.rows + d.cols)) continue;
    d.extentBox[0] = 10000, d.extentBox[1] = 0, d.extentBox[2] = 10000, d.extentBox[3] = 0;
    // Each stored symbol freezes its samples, so a further attempt can read the next one.
    for (int32_t guard = 0; guard <= kLinearMaxResults; ++guard) {
      const Attempt outcome = attempt(d, request, contrast, mask);
      if (outcome == Attempt::Done) return true;
      if (outcome == Attempt::NextSegment) break;
    }
  }
  d.symbologyMask = mask;
  return false;
}

// The DataBar path: each localised region not yet covered by a stored symbol goes to the
// region driver, and what it holds ready is stored.
int32_t decodeRegions(TL_Decoder& d) {
  const int32_t found =
      L_FindCodeRegions(&d, d.firstCol, d.firstRow, d.lastCol, d.lastRow, kRegionLimit);
  d.regionMode = 1;
  d.resultCount = 0;
  d.sweepMode = 0;
  // As written, a region scan whose middle quartiles share one bin has no contrast and ends
  // its pass: on a flat ground every scan of a symbol covering under half the line does (on
  // grain, a few bins give a contrast too small to part bars from grain). When such a scan
  // was met, or a region of one tile was left over, the regions still unread get a second
  // round with the contrast taken over the symbol's part of those lines; whatever the first
  // round reads stays as it is.
  d.rssState.flatSeen = 0;
  d.rssState.singleSeen = 0;
  for (TRSS_State::OwnSweep& sweep : d.rssState.ownSweeps) sweep = {};
  for (int32_t round = 0; round < 2; ++round) {
    d.rssState.regionRound = round;
    if (round == 1 && d.rssState.flatSeen == 0 && d.rssState.singleSeen == 0) break;
    d.rssState.singlesOnly = round == 1 && d.rssState.flatSeen == 0;
    for (int32_t i = 0; i < found; ++i) {
      const TL_Region& region = d.regions[i];
      if (L_CellVisited(&d, region.centreRow, region.centreCol)) continue;
      d.windowLow = 0.0f;
      d.windowHigh = static_cast<float>(kLinearMaxSamples);
      TL_Region copy = region;
      const int32_t value = RSS_DecodeRegion(&d, &copy, i);
      if (value <= 0 || d.rssState.regionReady <= 0) continue;
      static_assert(sizeof d.rssState.currentRegion == sizeof(TL_Region));
      std::memcpy(d.rssState.currentRegion, &region, sizeof(TL_Region));
      d.rssState.currentReady = d.rssState.regionReady;
      if (RSS_StoreResult(&d, value)) ++d.resultCount;
      if (d.resultCount >= d.maxResults) break;
    }
    if (d.resultCount >= d.maxResults) break;
  }
  d.rssState.regionRound = 0;
  d.rssState.singlesOnly = 0;
  return d.resultCount > 0 ? 1 : 0;
}

}  // namespace

int32_t L_FinishSweep(TL_Decoder* decoder) { return decoder->resultCount > 0 ? 1 : 0; }

int32_t L_SweepScanLines(TL_Decoder* decoder) {
  TL_Decoder& d = *decoder;
  Sweep sw;
  sw.x0 = std::max(std::min(d.firstCol, d.lastCol), 2);
  sw.x1 = std::min(std::max(d.firstCol, d.lastCol), d.cols - 3);
  sw.y0 = std::max(std::min(d.firstRow, d.lastRow), 2);
  sw.y1 = std::min(std::max(d.firstRow, d.lastRow), d.rows - 3);
  const int32_t width = sw.x1 - sw.x0 + 1, height = sw.y1 - sw.y0 + 1;
  const int32_t yMid = (sw.y0 + 1 + sw.y1) / 2, xMid = (sw.x0 + 1 + sw.x1) / 2;
  const int32_t halfHeight = yMid - sw.y0, halfWidth = xMid - sw.x0;
  // A direction under 4 pixels has no segment length: it ends the sweep.
  sw.rowLength = width >= 4 ? segmentLength(width) : kNoRequestLimit;
  sw.colLength = height >= 4 ? segmentLength(height) : kNoRequestLimit;
  const uint32_t mask = d.symbologyMask;
  const bool rows = d.scanOrientation != 0, cols = d.scanOrientation != 1;
  const int32_t step = std::max(d.scanStep, 1);
  const auto offsets = [&](int32_t k, int32_t half, int32_t* out) {
    if (k == 0) {
      out[0] = 0;
      return half >= 0 ? 1 : 0;
    }
    if (k > half - 1) return 0;
    out[0] = -k, out[1] = k;
    return 2;
  };
  bool rowsLeft = rows, colsLeft = cols;
  for (int32_t k = 0; rowsLeft || colsLeft; k += step) {
    for (int32_t dir = 0; dir < 2; ++dir) {
      const bool horizontal = dir == 0;
      bool& left = horizontal ? rowsLeft : colsLeft;
      if (!left) continue;
      if (horizontal ? (sw.x1 - 2 <= sw.x0 || sw.rowLength == 0)
                     : (sw.y1 - 2 <= sw.y0 || sw.colLength == 0))
        return L_FinishSweep(decoder);
      int32_t at[2];
      const int32_t n = offsets(k, horizontal ? halfHeight : halfWidth, at);
      if (n == 0) {
        left = false;
        continue;
      }
      for (int32_t j = 0; j < n; ++j) {
        const int32_t line = (horizontal ? yMid : xMid) + at[j];
        if (sweepLine(d, sw, horizontal, line, mask)) return 1;
      }
    }
  }
  return L_FinishSweep(decoder);
}

int32_t L_AcceptSymbol(TL_Decoder* decoder, int32_t symbology, int32_t checkFlag,
                       const TL_Point* /*quad*/, int32_t bars) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  const int32_t c = w.currentResult;
  const LinearResult& result = d.resultSlots[c];
  const int32_t R = result.scanIndex;
  if (R < 0 || R >= kLinearScans) return -1;
  const LinearScanRecord& ref = result.scanRecord[R];
  const int32_t symbolLength =
      std::max(std::abs(ref.ends[2] - ref.ends[0]), std::abs(ref.ends[3] - ref.ends[1]));
  int32_t quietCount = 0, checkCount = 0, decoded = 0, same = 0, indexDistance = 0;
  float displacement = 0.0f;
  for (int32_t k = 0; k < kLinearScans; ++k) {
    const LinearScanRecord& s = result.scanRecord[k];
    quietCount += s.quietZoneOk == 1;
    checkCount += s.checkOk == 1;
    if (k == R || w.scanGrades[c][k][0] != 4.0f) continue;
    ++decoded;
    const int32_t startShift =
        std::max(std::abs(s.ends[0] - ref.ends[0]), std::abs(s.ends[1] - ref.ends[1]));
    const int32_t endShift =
        std::max(std::abs(s.ends[2] - ref.ends[2]), std::abs(s.ends[3] - ref.ends[3]));
    displacement = std::max(displacement, (startShift + endShift) / 2.0f);
    indexDistance = std::max(indexDistance, std::abs(k - R));
    if (s.length >= ref.length && std::memcmp(s.text, ref.text, ref.length) == 0) ++same;
  }
  if (decoded == 0) return -1;
  if (static_cast<float>(symbolLength) / (2.0f * std::max(bars, 1)) > displacement) return -1;
  const bool pharmacode = is(symbology, LinearSymbology::Pharmacode);
  int32_t needed = 2;
  if (pharmacode) needed = bars <= 8 ? 5 : bars <= 10 ? 4 : bars <= 12 ? 3 : 2;
  int32_t flags = 0;
  if (quietCount == 0) {
    flags |= 1;
    if (is(symbology, LinearSymbology::Interleaved2of5) && result.length < 3) return -1;
  }
  // Pharmacode has no start or stop pattern: only its quiet zones delimit it, so as many scans
  // as must agree on its text must show them; a read with fewer is a stretch of some other
  // pattern (a part of another symbol).
  if (pharmacode && quietCount < needed) return -1;
  // Nor has it a check: its confirming scans must be scans of their own. A scan's taps reach
  // two pixels to either side, so scans within kSharedPixels of the reference share its pixels
  // and its grain: three narrow bars of noise beside a symbol agree on them.
  if (pharmacode && displacement <= kSharedPixels) return -1;
  if (checkFlag == 1 && checkCount != decoded + 1) {
    flags |= 4;
    // Symbologies whose check character is mandatory; GS1-128 (257) is Code 128 too.
    if (is(symbology, LinearSymbology::Code128) || is(symbology, LinearSymbology::EAN13) ||
        is(symbology, LinearSymbology::UPCE) || is(symbology, LinearSymbology::EAN13AddOn) ||
        is(symbology, LinearSymbology::UPCEAddOn) || is(symbology, LinearSymbology::EAN8) ||
        is(symbology, LinearSymbology::Code93))
      return -1;
  }
  if (same < decoded) return -1;
  if (is(symbology, LinearSymbology::Interleaved2of5) && indexDistance < 2)
    flags |= 2;
  else if (pharmacode && same < needed - 1)
    return -1;
  return flags;
}

int32_t L_ChooseDecodePath(TL_Decoder* decoder) {
  TL_Decoder& d = *decoder;
  d.readFirstElement = -1;
  d.readElementCount = 0;
  d.barEdgeCount = 0;
  d.windowLow = 0.0f;
  d.windowHigh = static_cast<float>(kLinearMaxSamples);
  d.work->otherCount = 0;
  int32_t value = 0;
  if (d.symbologyMask & kPostalMask) {
    value = L_DecodePostal(decoder) ? 1 : 0;
  } else if (d.symbologyMask & kLinearDataBarSet) {
    value = decodeRegions(d);
  } else {
    value = L_SweepScanLines(decoder);
  }
  if (d.summary.status == 0 && d.resultCount == 0) d.summary.status = 2;
  return value;
}

}  // namespace velk::codes
