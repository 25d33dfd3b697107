// velk-read --trace-linear LINE IMAGE: the linear reader's sweep stages on one image line, as
// the driver's all-codes instance runs them. LINE is "row N", "col N" (N from 0) or "mid" (the
// middle row and column). Prints, per active segment of the line: its contrast, the scan line
// its bar orientation gave, the edges, the dispatcher's value and text with its widths, the
// read's ends and corners, the measurement lines and what each read, and the acceptance.
#include "linear_trace.h"

#include <cstdio>
#include <cstring>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_scan.h"
#include "image_decode.h"

namespace velk::tools {

namespace {

using namespace velk::codes;

// The values are positional, in the order of TL_OptMode's fields, so moving or inserting a field
// there changes what each number sets here.
constexpr TL_OptMode kAllCodes = {10, -1, 0, 1, 0,  0,  -1, 0,  0,  0,
                                  2,  8,  0, 0, -1, -1, -1, -1, 99, 3};

// Called whether or not the dispatcher found a value, so a failed read still shows the widths it
// was given.
void printWidths(const TL_Decoder& d) {
  std::printf("      widths %d:", d.widthCount);
  for (int32_t i = 0; i < d.widthCount; ++i) std::printf(" %.1f", d.widths[i]);
  std::printf("\n");
}

// One attempt of the sweep on the request, stage by stage; false when the segment ends.
bool traceAttempt(TL_Decoder& d, const TL_LineRequest& request, int32_t contrast, uint32_t mask) {
  // A read narrows the mask further down, so each attempt starts again from the caller's.
  d.symbologyMask = mask;
  d.sweepMode = 1;
  if (!L_SetupScanLine(&d, &request)) {
    std::printf("    scan line misses the image\n");
    return false;
  }
  d.profileLength = L_SampleScanLine(&d);
  const TL_ScanLine& s = d.scanLine;
  std::printf("    scan line (%d,%d)-(%d,%d), %d samples\n", s.row1, s.col1, s.row2, s.col2,
              d.profileLength);
  // The length of the scan line along its longer axis, and an edge threshold that grows with it
  // and with the contrast: (10,5)-(14,205) gives n = max(200, 4) = 200, and contrast 30 makes
  // strong 200 * 30 * 10 = 60000.
  const int32_t n = std::max(std::abs(s.col2 - s.col1), std::abs(s.row2 - s.row1));
  const int32_t strong = n * contrast * 10;
  if (d.profileLength < 1 || !L_ProfileToWidths(&d, strong, n)) {
    std::printf("    edges: too few strong edges\n");
    d.sweepMode = 0;
    return false;
  }
  std::printf("    edges %d, selected %d, reserve %d\n", d.edgeCount, d.selectedCount,
              d.reserveCount);
  const int32_t record[1] = {strong};
  // Stays -1 unless the dispatcher sets it; the value goes on to L_RecordScanGrade below.
  float quality = -1.0f;
  uint8_t quietOk = 0, checkOk = 0;
  const int32_t value = L_DecodeWidths(&d, record, n, &quality, &quietOk, &checkOk);
  d.sweepMode = 0;
  std::printf("    dispatcher %d", value);
  if (value > 0)
    std::printf(" text \"%.*s\" quiet %d check %d reversed %d", d.textLength, d.text, quietOk,
                checkOk, d.reversed);
  std::printf("\n");
  printWidths(d);
  // The end bars are measured below from the first two and the last two edges; four is the least
  // that keeps those pairs apart.
  if (value < 1 || d.barEdgeCount < 4) return false;
  TL_Point a, b;
  L_ReadEnds(&d, &a, &b);
  TL_Point quad[4];
  L_ResultCorners(&d, &request, a, b, quad);
  std::printf("    ends (%d,%d)-(%d,%d) corners", a.row, a.col, b.row, b.col);
  for (const TL_Point& q : quad) std::printf(" (%d,%d)", q.row, q.col);
  std::printf("\n");
  LinearWork& w = *d.work;
  // The first slot after the stored results. The count is not raised here, so the read stays
  // provisional while the later stages work on it.
  const int32_t index = d.resultCount;
  LinearResult& result = d.resultSlots[index];
  // Bounds both copies below: a negative length would turn into a huge size in memcpy, and one
  // above kLinearTextSize is cut to it.
  const int32_t textLength = std::clamp(d.textLength, 0, kLinearTextSize);
  std::memcpy(w.lastText, d.text, textLength);
  w.lastLength = textLength;
  std::memcpy(result.text(), d.text, textLength);
  result.length = textLength;
  w.lastCheck = checkOk;
  // From here on only the symbology just read is enabled: value 5 gives 1 << 13, or 0x2000.
  // traceLine puts the full mask back.
  d.symbologyMask = 1u << (8 + (value & 0x1F));
  const int32_t count = d.barEdgeCount;
  // Widths of the first and last bar, rounded to whole numbers, for the confirmation to compare
  // with: edges at 10.2 and 13.9 give 3.7, so 4.
  const int32_t leading = static_cast<int32_t>(std::lround(d.barEdges[1] - d.barEdges[0]));
  const int32_t trailing =
      static_cast<int32_t>(std::lround(d.barEdges[count - 1] - d.barEdges[count - 2]));
  const bool twelve = (value & 0xFF) == 5 || (value & 0xFF) == 6 || (value & 0xFF) == 7;
  // Starting at -1 makes a call that sets no slot count as a failure below.
  int32_t slot = -1;
  if (L_SampleLineProfile(&d, a, b, quad, twelve ? 12 : 11, &slot) < 0 || slot < 0) {
    std::printf("    measurement lines do not fit the image\n");
    return false;
  }
  std::printf("    measurement lines laid, the read in slot %d\n", slot);
  // The reset comes before this read's grade and result are recorded, and confirmation comes last
  // because it starts from the read's slot.
  L_ResetCandidateScans(&d, index);
  if (d.gradeOn) L_ProfileMinMax(&d, n);
  L_RecordScanGrade(&d, slot, true, quality);
  result.scanIndex = slot;
  // The ends are passed column first, the reverse of the (row,col) order printed above.
  L_StoreScanResult(&d, slot, quietOk, checkOk, a.col, a.row, b.col, b.row, d.text, textLength);
  int32_t reference = slot;
  const bool confirmed = L_ConfirmScanLines(&d, contrast, &reference, leading, trailing);
  // Printed before the verdict is acted on, so a failed confirmation still shows what each slot
  // holds.
  for (int32_t k = 0; k < kLinearScans; ++k) {
    const LinearScanRecord& sl = result.scanRecord[k];
    std::printf("      slot %d grade %.0f quiet %d check %d \"%.*s\"\n", k,
                static_cast<double>(w.scanGrades[index][k][0]), sl.quietZoneOk, sl.checkOk,
                sl.length, sl.text);
  }
  std::printf("    confirmation %s\n", confirmed ? "true" : "false");
  if (!confirmed) return false;
  // With 60 edges this gives 58 / 2 = 29, and with the minimum of 4 it gives 1.
  const int32_t bars = (count - 3 + 1) / 2;
  std::printf("    acceptance %d\n", L_AcceptSymbol(&d, value, 1, quad, bars));
  return false;
}

// Cuts one row or column into segments, estimates a bar direction for each active one and runs a
// single attempt on it. The decoder's symbology mask is the same on return as on entry.
void traceLine(TL_Decoder& d, bool horizontal, int32_t line) {
  // Two pixels are left out at either end: 640 columns give 2 to 637.
  const int32_t x0 = 2, x1 = d.cols - 3, y0 = 2, y1 = d.rows - 3;
  const int32_t start = horizontal ? x0 : y0, end = horizontal ? x1 : y1;
  const int32_t extent = end - start + 1;
  const int32_t q = extent / 4;
  // An extent below 4 makes q zero, which the division below could not take.
  if (q < 1) {
    std::printf("%s %d: the image is too small for segments\n", horizontal ? "row" : "col", line);
    return;
  }
  const int32_t parts = extent / q;
  // Rounded up so that the parts cover the whole extent: 11 pixels give q = 2 and 5 parts, so a
  // length of 15 / 5 = 3.
  const int32_t length = std::max((extent + parts - 1) / parts, q);
  int32_t segments = 0;
  L_ScanLineSegments(&d, &segments, length, horizontal, line, start, end);
  std::printf("%s %d: %d segments of %d\n", horizontal ? "row" : "col", line, segments, length);
  const uint32_t mask = d.symbologyMask;
  for (int32_t i = 0; i < segments; ++i) {
    const TL_SegmentEntry e = d.work->segments[i];
    std::printf("  segment %d contrast %d activity %d\n", i, e.contrast, e.activity);
    if (e.activity == 0) continue;
    // With 640 columns and a length of 159, segment 3 runs from 479 to min(638, 635) = 635. A
    // segment starting at or beyond end - 2 has nothing left and is skipped.
    const int32_t a = std::max(start + i * length, 1), b = std::min(a + length, end - 2);
    if (b <= a) continue;
    d.symbologyMask = mask;
    const TL_LineRequest r = L_EstimateBarOrientation(&d, a, b, line, horizontal, e.contrast);
    // A dx of rows + cols marks that no direction was found, 1120 for a 640x480 image. Both sides
    // come from whole numbers, so exact comparison works.
    if (r.dx == static_cast<float>(d.rows + d.cols)) {
      std::printf("    no bar orientation\n");
      continue;
    }
    std::printf("    request at (%d,%d) direction (%.2f,%.2f) dense %d\n", r.y, r.x,
                static_cast<double>(r.dy), static_cast<double>(r.dx), d.denseEdges);
    // An inverted box, lows at 10000 and highs at 0, so no extent carries over from the previous
    // segment.
    d.extentBox[0] = 10000, d.extentBox[1] = 0, d.extentBox[2] = 10000, d.extentBox[3] = 0;
    traceAttempt(d, r, e.contrast, mask);
  }
  // "mid" traces a column right after a row, and that second call takes its mask from here.
  d.symbologyMask = mask;
}

}  // namespace

// Returns 2 when the image cannot be read, 1 when the reader cannot be created or LINE is
// malformed, else 0. The decoder handle is owned here and deleted on every path once it exists.
int traceLinear(const std::string& line, const std::string& file) {
  std::string why;
  const cv::Mat image = readGreyImage(file, &why);
  if (image.empty()) {
    std::fprintf(stderr, "velk-read: cannot open %s: %s\n", file.c_str(), why.c_str());
    return 2;
  }
  markCodeEngineStarted();
  TL_DecOpt* handle = L_CreateDecoder(image.rows, image.cols);
  TL_DecOpt* instance = handle ? L_CreateDecOpt(handle, &kAllCodes) : nullptr;
  if (!instance) {
    std::fprintf(stderr, "velk-read: the linear reader could not be created\n");
    if (handle) L_DeleteDecoder(handle);
    return 1;
  }
  // The row pointers lead into image's own pixels, so image must outlive the decoder's use of
  // them.
  std::vector<const uint8_t*> rows(image.rows);
  for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
  // A whole decode first: it sets the context up for this image and says what it stores.
  L_Decode(instance, image.rows, image.cols, rows.data());
  TL_Decoder& d = *instance->decoder;
  std::printf("%s: %dx%d, the whole decode stores %d\n", file.c_str(), image.cols, image.rows,
              d.resultCount);
  for (int32_t i = 0; i < d.resultCount; ++i)
    std::printf("  result %d \"%.*s\" status %d\n", i, d.resultSlots[i].length,
                d.resultSlots[i].text(), d.resultSlots[i].status);
  // Clears what the whole decode left, so the trace writes from slot 0 and no area counts as
  // already visited.
  d.resultCount = 0;
  std::memset(d.visitedMap, 0, sizeof d.visitedMap);
  int32_t at = 0;
  if (line == "mid") {
    traceLine(d, true, image.rows / 2);
    traceLine(d, false, image.cols / 2);
  } else if (std::sscanf(line.c_str(), "row %d", &at) == 1) {
    traceLine(d, true, at);
  } else if (std::sscanf(line.c_str(), "col %d", &at) == 1) {
    traceLine(d, false, at);
  } else {
    std::fprintf(stderr, "velk-read: LINE is \"row N\", \"col N\" or \"mid\"\n");
    L_DeleteDecoder(handle);
    return 1;
  }
  L_DeleteDecoder(handle);
  return 0;
}

}  // namespace velk::tools
