// POSTNET: bars of two heights on a common baseline, five bars with two tall ones per digit
// between two tall frame bars. The widths only prove the bars are evenly spaced; the digits
// come from the bar heights traced in the image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

// Turns a located run of evenly spaced bars into a digit string by comparing bar heights.
// POSTNET_Locate finds the bar run and leaves its end points and pitch in the caller's variables;
// POSTNET_Decode works on the edges and profile already held in the decoder. It traces both ends
// of each bar, sorts the bars into tall and short, finds the baseline to settle the reading
// direction, and reads five bars per digit. The traced ends stay in the decoder in scan order and
// also supply the result corners.
constexpr int32_t kRegionLimit = 15;

struct Point {
  int32_t row, col;
};

// Stays squared because the callers only compare lengths or take ratios, so no root is needed.
int32_t squaredDistance(int32_t r0, int32_t c0, int32_t r1, int32_t c1) {
  return (r1 - r0) * (r1 - r0) + (c1 - c0) * (c1 - c0);
}

// Five bars weigh 7, 4, 2, 1, 0; the pattern 7 + 4 stands for 0.
int32_t postnetDigit(const uint8_t* tall) {
  static constexpr int32_t kWeights[5] = {7, 4, 2, 1, 0};
  int32_t value = 0, count = 0;
  for (int32_t i = 0; i < 5; ++i) {
    if (!tall[i]) continue;
    value += kWeights[i];
    ++count;
  }
  // The last weight is 0, so the sum alone cannot tell 7 from 7 + 0; the count does. Tall bars at
  // places 0 and 3 give 7 + 1 = 8.
  if (count != 2) return -1;
  if (value == 11) return 0;
  return value <= 9 ? value : -1;
}

}  // namespace

// Returns the larger bar count of two scans, or 0 when nothing is found. The second scan follows
// the line through the refined ends of the first.
int32_t POSTNET_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                       int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
                       int32_t* barPitch) {
  TL_Decoder& d = *decoder;
  *barPitch = 0;
  static constexpr PostalRegionScan kScan{
      kRegionLimit, 1, 1, [](const TL_Decoder&, int32_t r, int32_t best) { return r > best; }};
  const int32_t best = Postal_BestRegionRun(decoder, kScan, firstCol, firstRow, lastCol, lastRow,
                                            row1, col1, row2, col2, barPitch);
  if (best <= 0) return 0;
  POSTNET_RefineEnds(decoder, row1, row2, col1, col2);
  if (!Postal_SetRegionLine(decoder, *row1, *col1, *row2, *col2, 100)) return 0;

  int32_t out[5] = {};
  const TL_Region line = d.regions[0];
  const int32_t again = POSTNET_ScanBarRun(decoder, &line, best - 1, *barPitch / 16 + 1, out);
  // On a tie the second scan wins. When it finds fewer bars, the refined ends and the pitch of the
  // first scan stay in the outputs.
  if (again >= best) {
    Postal_TakeScan(out, row1, col1, row2, col2, barPitch);
    POSTNET_RefineEnds(decoder, row1, row2, col1, col2);
  }
  return std::max(best, again);
}

int32_t POSTNET_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t elements = d.widthCount;
  // Bars and spaces together: two frame bars plus five per digit make 32, 52 or 62 bars for 6, 10
  // or 12 digits, and n bars have n - 1 spaces between them.
  if (elements != 63 && elements != 103 && elements != 123) return -1;
  const int32_t bars = (elements + 1) / 2;
  d.readFirstElement = 0;
  d.readElementCount = elements;
  *quality = -1.0f;
  *checkOk = 1;

  if (!Postal_EvenlySpaced(decoder, 0.4f)) return -1;
  if (d.profileLength < 1) return -1;

  const auto sampleAt = [&](float position) {
    Point p;
    Postal_SamplePoint(decoder, position, &p.row, &p.col);
    return p;
  };
  const Point first = sampleAt(d.barEdges[0]);
  const Point last = sampleAt(d.barEdges[elements]);
  const int32_t fRow = last.row - first.row, fCol = last.col - first.col;
  int32_t longest = 0;
  for (int32_t b = 0; b < bars; ++b) {
    const bool firstHalf = b < bars / 2;
    // Edge 2b opens bar b and edge 2b + 1 closes it. Each half aims at the opposite end of the
    // symbol, so the direction vector stays long even for the outermost bars.
    const Point start = sampleAt(d.barEdges[firstHalf ? 2 * b : 2 * b + 1]);
    const Point toward = firstHalf ? last : first;
    // Side 0 walks to the right of the vector toward the other end: of the forward direction
    // in the first half, of the backward one in the second.
    const int32_t rightSide = firstHalf ? 0 : 1;
    Point right, left;
    POSTNET_TraceBarHeight(decoder, start.col, start.row, toward.row, toward.col, rightSide,
                           &right.row, &right.col);
    POSTNET_TraceBarHeight(decoder, start.col, start.row, toward.row, toward.col, 1 - rightSide,
                           &left.row, &left.col);
    int32_t* e = d.barEnds[b];
    e[0] = left.col, e[1] = left.row, e[2] = right.col, e[3] = right.row;
    d.barLengthSq[b] = squaredDistance(left.row, left.col, right.row, right.col);
    longest = std::max(longest, d.barLengthSq[b]);
  }
  // Guards the division by longest below.
  if (longest == 0) return -1;

  uint8_t tall[62];
  int32_t tallCount = 0;
  for (int32_t b = 0; b < bars; ++b) {
    // Tall means at least 0.6 of the greatest squared length, about 0.77 of the length. A bar of
    // half height has the ratio 0.25, and 0.65 truncates to 0.
    tall[b] = static_cast<int32_t>(static_cast<double>(d.barLengthSq[b]) / longest + 0.4) == 1;
    tallCount += tall[b];
  }
  // Two frame bars plus two tall bars per digit: 2 + 2 * 6 = 14, and likewise 22 and 26.
  const int32_t wanted = bars == 32 ? 14 : bars == 52 ? 22 : 26;
  if (tallCount != wanted || !tall[0] || !tall[bars - 1]) return -1;

  // The baseline is the side where a tall bar and the short one after it end closest.
  int32_t i = 0;
  while (i + 1 < bars && !(tall[i] && !tall[i + 1])) ++i;
  if (i + 1 >= bars) return -1;
  const int32_t* a = d.barEnds[i];
  const int32_t* n = d.barEnds[i + 1];
  const bool baseL =
      squaredDistance(a[1], a[0], n[1], n[0]) < squaredDistance(a[3], a[2], n[3], n[2]);
  const auto baseOf = [&](int32_t b) {
    const int32_t* e = d.barEnds[b];
    return baseL ? Point{e[1], e[0]} : Point{e[3], e[2]};
  };
  const auto farOf = [&](int32_t b) {
    const int32_t* e = d.barEnds[b];
    return baseL ? Point{e[3], e[2]} : Point{e[1], e[0]};
  };
  const Point uBase = baseOf(i), uFar = farOf(i);
  // Cross product of the tall bar, base to far end, with the scan direction. Rows grow downwards,
  // so an upright symbol scanned left to right gives (-10) * 100, which is negative and not
  // reversed.
  const int64_t z = static_cast<int64_t>(uFar.row - uBase.row) * fCol -
                    static_cast<int64_t>(uFar.col - uBase.col) * fRow;
  d.reversed = z > 0 ? 1 : 0;
  if (d.reversed) std::reverse(tall, tall + bars);

  const int32_t digits = tallCount == 14 ? 6 : tallCount == 22 ? 10 : 12;
  int32_t sum = 0;
  for (int32_t j = 0; j < digits; ++j) {
    const int32_t v = postnetDigit(tall + 1 + 5 * j);
    if (v < 0) return -1;
    d.text[j] = static_cast<char>('0' + v);
    sum += v;
  }
  d.text[digits] = 0;
  d.textLength = digits;
  // The sum includes the check digit: 1 2 3 4 5 needs a 5 to reach 20. A mismatch only clears the
  // flag; the text is still returned.
  if (sum % 10 != 0) *checkOk = 0;

  if (d.resultCount >= 0 && d.resultCount < kLinearMaxResults) {
    // Only tall was reversed, not barEnds, so the first bar in reading order must be looked up
    // from the other end.
    const int32_t firstBar = d.reversed ? bars - 1 : 0;
    const int32_t lastBar = d.reversed ? 0 : bars - 1;
    const Point corners[4] = {farOf(firstBar), baseOf(firstBar), baseOf(lastBar), farOf(lastBar)};
    int32_t* out = d.resultSlots[d.resultCount].corners;
    for (int32_t k = 0; k < 4; ++k) out[2 * k] = corners[k].row, out[2 * k + 1] = corners[k].col;
  }
  return static_cast<int32_t>(LinearSymbology::Postnet);
}

}  // namespace velk::codes
