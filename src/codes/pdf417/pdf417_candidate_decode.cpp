// Reading one PDF417 candidate: row indicators, then the codeword grid with its error
// correction and text; and the record a candidate leaves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

// Reads one candidate and turns the outcome into a result record. decodePdf417Candidate resets the
// run state, checks the inner corners, reads the row indicators and then the grid, leaving its
// status in currentCode; fillPdf417Record must follow it, as it copies that status and state.
// Corners are compared with the image size, so candidates must already be in image coordinates.
bool inValidRange(const Pdf417ImageStore& s, Pdf417Point p) {
  return p.line >= float(-kPdf417Margin) && p.pos >= float(-kPdf417Margin) &&
         p.line <= float(s.rows + kPdf417Margin - 1) && p.pos <= float(s.cols + kPdf417Margin - 1);
}

// Truncated toward zero and clamped into 0 .. size - 1.
int32_t clampedCorner(float v, int32_t size) {
  // Written as a negation so that NaN also gives 0. With size 480, 479.6 gives 479.
  if (!(v > 0)) return 0;
  const float top = float(std::max(size - 1, 0));
  return v >= top ? int32_t(top) : int32_t(v);
}

}  // namespace

int32_t decodePdf417Candidate(TPDF417_Decoder& d) {
  Pdf417Work& w = *d.work;
  Pdf417RunState& s = w.state;
  // Reset so that a failed candidate does not report the previous one's values.
  s.corrected = s.columns = s.rows = s.ecLevel = -1;
  s.length = 0;
  s.text[0] = 0;
  s.mirrored = false;
  clearPdf417Grid(w);
  Pdf417Quad quad;
  for (int32_t k = 0; k < 4; ++k) {
    quad.q[k] = s.current.inner[k];
    if (!inValidRange(w.image, quad.q[k])) return d.currentCode = -1;
  }
  d.currentCode = -12;
  if (!readPdf417Indicators(d, quad)) return d.currentCode = pdf417TimeUp(d) ? -1 : -12;
  return d.currentCode = decodePdf417Grid(d, quad);
}

void fillPdf417Record(TPDF417_Decoder& d, Pdf417Result& record) {
  const Pdf417RunState& s = d.work->state;
  const int32_t rows = d.work->image.rows, cols = d.work->image.cols;
  TPDF417_Info& info = record.info;
  info.rejectCode = d.currentCode;
  info.message = pdf417StatusText(d.currentCode);
  info.located = s.located ? 1 : 0;
  // A mirrored symbol swaps the two ends of each side, 0 with 1 and 2 with 3.
  static constexpr int32_t kOrder[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};
  for (int32_t k = 0; k < 4; ++k) {
    const Pdf417Point p =
        s.located ? s.current.outer[kOrder[s.mirrored ? 1 : 0][k]] : Pdf417Point{0, 0};
    // Kept unclamped, since the repeat test measures against these and not the integer corners.
    record.corners[2 * k] = p.line;
    record.corners[2 * k + 1] = p.pos;
    info.corners[2 * k] = s.located ? clampedCorner(p.line, rows) : 0;
    info.corners[2 * k + 1] = s.located ? clampedCorner(p.pos, cols) : 0;
  }
  info.corrected = s.corrected;
  info.columns = s.columns;
  info.rows = s.rows;
  info.ecLevel = s.ecLevel;
  const bool read = d.currentCode == 0;
  info.length = read ? std::clamp(s.length, 0, kPdf417TextSize) : 0;
  if (read) std::memcpy(record.textBuffer, s.text, size_t(info.length));
  record.textBuffer[info.length] = 0;
  // Both point into this record's own buffer, so a copied record would still refer to the
  // original's text.
  info.text = info.text2 = record.textBuffer;
  gradePdf417Quality(d, record);
}

}  // namespace velk::codes
