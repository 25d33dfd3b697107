// The postal path: postal codes carry their data in bar heights, so they are read once per
// decode along the line through their row of bars that a postal locator returns. The line's
// own threshold comes from its grey histogram; the postal decoders run through the dispatcher.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_scan.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

// The whole symbologyMask is compared with these by equality, so a mask with two of the bits set
// picks no locator and the postal path gives up.
constexpr uint32_t kPostnetBit = 0x10000;
constexpr uint32_t kIntelligentMailBit = 0x20000;
constexpr uint32_t kFourStateBit = 0x2000000;
constexpr int32_t kMinBars = 10;
constexpr int32_t kMinIntelligentMailBars = 50;
constexpr int32_t kIntelligentMailBars = 65;

// The ends start at -1, so a locator that leaves all four unset counts as having found nothing,
// whatever number of bars it returns.
struct LocatedLine {
  int32_t row1 = -1, col1 = -1, row2 = -1, col2 = -1, pitch = -1;
  int32_t bars = 0;
};

bool locate(TL_Decoder& d, uint32_t mask, LocatedLine& line) {
  using Locator = int32_t (*)(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*,
                              int32_t*, int32_t*, int32_t*);
  Locator locator = nullptr;
  if (mask == kPostnetBit) locator = POSTNET_Locate;
  if (mask == kIntelligentMailBit) locator = IMB_Locate;
  if (mask == kFourStateBit) locator = FourStateRS_Locate;
  if (!locator) return false;
  line.bars = locator(&d, d.firstCol, d.firstRow, d.lastCol, d.lastRow, &line.row1, &line.col1,
                      &line.row2, &line.col2, &line.pitch);
  if (line.bars < kMinBars) return false;
  // Intelligent Mail has 65 bars; asking for 50 of them here, not the general 10, keeps a short
  // row of bars from being taken for one.
  if (mask == kIntelligentMailBit && line.bars < kMinIntelligentMailBars) return false;
  return !(line.row1 == -1 && line.col1 == -1 && line.row2 == -1 && line.col2 == -1);
}

// 3/10 of the spread between the lower and the upper eighth of the line's grey histogram, the
// ends of the lengthened line left out.
int32_t lineContrast(const TL_Decoder& d, int32_t pitch, int32_t n) {
  int32_t histogram[256] = {};
  // One histogram level is 5 * n profile units; max keeps the divisor above zero.
  const int32_t scale = 5 * std::max(n, 1);
  const int32_t from = std::max(2 * pitch, 0);
  const int32_t to = std::min(d.profileLength - 5 * pitch / 2, d.profileLength);
  for (int32_t i = from; i < to; ++i) ++histogram[std::clamp(d.profile[i] / scale, 0, 255)];
  // The number of samples counted above: the profile less 2 pitches at the start and 2.5 at the
  // end. For pitch 5 that is 10 + 12 = 22, which 9 * 5 / 2 also gives in whole numbers.
  const int64_t total = d.profileLength - 9 * pitch / 2;
  int32_t low = 0, high = 255;
  // Stops at the first level with more than an eighth of the samples at or below it: of 800
  // samples, at least 101. The second loop does the same from the bright end.
  for (int64_t cumulative = 0; low < 255; ++low) {
    cumulative += histogram[low];
    if (8 * cumulative > total) break;
  }
  for (int64_t cumulative = 0; high > 0; --high) {
    cumulative += histogram[high];
    if (8 * cumulative > total) break;
  }
  // Levels 40 and 200 give 160 * 3 / 10 = 48.
  return (high - low) * 3 / 10;
}

// Slot 0 graded as a decoded scan whose decodability the postal decoders do not measure.
void gradePostalScan(TL_Decoder& d, int32_t index, int32_t n, uint32_t mask) {
  LinearWork& w = *d.work;
  LinearResult& result = d.resultSlots[index];
  if (!d.gradeOn) {
    w.scanGrades[index][0][0] = 4.0f;
    w.scanMeasures[index][0][kMeasureDecode] = 4.0f;
    result.scanIndex = 0;
    return;
  }
  L_ProfileMinMax(&d, n);
  if (result.scanIndex < 0) result.scanIndex = 0;
  L_MeasureScanProfile(&d, 4.0f, 1.0f, 0);
  L_GradeScan(&d, 0);
  // Written after L_MeasureScanProfile and L_GradeScan so that neither can replace the -1; the
  // symbol's entry waits for the averaging for the same reason.
  w.scanMeasures[index][0][kMeasureDecodability] = -1.0f;
  w.scanGrades[index][0][kMeasureDecodability] = -1.0f;
  std::memset(w.symbolGrades[index], 0, sizeof w.symbolGrades[index]);
  L_AverageScanGrades(&d);
  w.symbolGrades[index][kMeasureDecodability] = -1.0f;
  if (mask == kIntelligentMailBit) {
    L_PostalBarProfile(&d, d.reversed != 0, kIntelligentMailBars);
  } else if (mask == kFourStateBit) {
    // The bar count of a four-state symbol is not fixed, so it comes from barCount and is handed
    // out in postalDetail as well.
    L_PostalBarProfile(&d, d.reversed != 0, d.barCount);
    d.postalDetail.barCount = d.barCount;
  }
}

}  // namespace

// Adds at most one result, in the slot at resultCount. The count goes up only at the end, so after
// an early return false the next result uses the same slot.
bool L_DecodePostal(TL_Decoder* decoder) {
  TL_Decoder& d = *decoder;
  const int32_t index = d.resultCount;
  L_ResetCandidateScans(&d, index);
  const uint32_t mask = d.symbologyMask;
  LocatedLine line;
  if (!locate(d, mask, line)) return false;
  if (d.summary.status > 1) d.summary.status = 1;
  d.denseEdges = 0;

  // Added at both ends of the line. lineContrast cuts 2 and 2.5 pitches off again, so the two must
  // be changed together.
  const int32_t extend = (mask == kPostnetBit ? 3 : 2) * line.pitch;
  const int64_t dc = std::abs(line.col2 - line.col1), dr = std::abs(line.row2 - line.row1);
  // True when one side is at least 4/3 of the other: 100 by 75 is sampled as a plain segment, 100
  // by 80 is near enough to 45 degrees for the oblique sampler.
  const bool offDiagonal = 3 * dc >= 4 * dr || 3 * dr >= 4 * dc;
  int32_t n = 0;
  d.profileLength = offDiagonal ? L_SampleLineSegment(&d, line.col1, line.row1, line.col2,
                                                      line.row2, extend, extend, &n)
                                : L_SampleSegmentOblique(&d, line.col1, line.row1, line.col2,
                                                         line.row2, extend, extend, &n);
  const int32_t contrast = lineContrast(d, line.pitch, n);
  // In profile units this is twice the contrast in levels: contrast 48 with n = 4 gives 1920, or
  // 96 levels of 20.
  if (!L_ProfileToWidths(&d, n * contrast * 10, n)) return false;
  d.sweepMode = 0;
  d.extentBox[0] = 10000, d.extentBox[1] = 0, d.extentBox[2] = 10000, d.extentBox[3] = 0;
  d.postalThreshold = n * contrast * 10;

  float quality = -1.0f;
  uint8_t quietOk = 0, checkOk = 0;
  int32_t before = 0;
  // L_DecodeWidths may lower the threshold through its pointer. Another pass follows only if it
  // fell by less than half: 1920 to 1200 repeats, 1200 to 600 stops. Each repeat needs a lower
  // value, so the loop ends.
  do {
    before = d.postalThreshold;
    d.lastPostalResult = L_DecodeWidths(&d, &d.postalThreshold, n, &quality, &quietOk, &checkOk);
  } while (d.postalThreshold < before && 2 * static_cast<int64_t>(d.postalThreshold) > before);
  const int32_t value = d.lastPostalResult;
  if (value < 0) return false;

  TL_Point a, b;
  L_ReadEnds(&d, &a, &b);
  LinearResult& result = d.resultSlots[index];
  const int32_t length = std::clamp(d.textLength, 0, kLinearTextSize);
  std::memcpy(result.text(), d.text, length);
  result.text()[length] = 0;
  result.length = length;
  gradePostalScan(d, index, n, mask);
  L_StoreScanResult(&d, 0, quietOk, checkOk, a.col, a.row, b.col, b.row, d.text, length);

  // A failed check outranks a missing quiet zone. Either way the result is kept and the call
  // returns true, so callers must look at the status.
  result.status = checkOk == 0 ? 6 : quietOk == 0 ? 8 : 0;
  L_ResultSymbologyId(result, value);
  L_CopyResultGrades(&d, index);
  ++d.resultCount;
  d.summary.status = 0;
  return true;
}

void L_PostalBarProfile(TL_Decoder* decoder, bool reversed, int32_t barCount) {
  TL_Decoder& d = *decoder;
  const LinearWork& w = *d.work;
  TL_PostalDetail& out = d.postalDetail;
  const int32_t elements = w.elementCount;
  const auto value = [&](int32_t i) {
    // Bars and gaps alternate with a bar at both ends, so the element count is odd and reversing
    // keeps bars at even places: of 129 elements, 0 becomes 128.
    const int32_t e = reversed ? elements - 1 - i : i;
    return static_cast<float>(w.characteristic[e].value / 5);
  };
  int32_t k = 0;
  for (; 2 * k + 1 < elements && k < kPostalBarValues; ++k) {
    out.bar[k] = value(2 * k);
    out.gap[k] = value(2 * k + 1);
  }
  if (elements > 0 && k < kPostalBarValues) out.bar[k] = value(elements - 1);
  // One less than the array size, because bar[i + 1] is read below.
  const int32_t bars = std::min(barCount, kPostalBarValues - 1);
  for (int32_t i = 0; i < bars; ++i) {
    // The lower of the two bars beside the gap, then its height above the gap: bars 60 and 50 with
    // gap 20 give low 50 and diff 30.
    out.low[i] = std::min(out.bar[i], out.bar[i + 1]);
    out.diff[i] = out.low[i] - out.gap[i];
  }
}

}  // namespace velk::codes
