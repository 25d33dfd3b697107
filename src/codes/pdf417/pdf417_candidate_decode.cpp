// Reading one PDF417 candidate, and the record a candidate leaves. The symbol is not
// reconstructed yet: every located candidate ends at its row indicators.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

int32_t decodePdf417Candidate(TPDF417_Decoder& d) {
  Pdf417RunState& s = d.work->state;
  s.corrected = s.columns = s.rows = s.ecLevel = -1;
  s.length = 0;
  s.text[0] = 0;
  d.currentCode = -12;
  fillPdf417Record(d, d.scratch);
  return -12;
}

void fillPdf417Record(TPDF417_Decoder& d, Pdf417Result& record) {
  const Pdf417RunState& s = d.work->state;
  const int32_t rows = d.work->image.rows, cols = d.work->image.cols;
  TPDF417_Info& info = record.info;
  info.rejectCode = d.currentCode;
  info.message = pdf417StatusText(d.currentCode);
  info.located = s.located ? 1 : 0;
  for (int32_t k = 0; k < 4; ++k) {
    const Pdf417Point p = s.located ? s.current.outer[k] : Pdf417Point{0, 0};
    record.corners[2 * k] = p.line;
    record.corners[2 * k + 1] = p.pos;
    auto clamped = [](float v, int32_t size) {
      if (!(v > 0)) return 0;
      return int32_t(std::min(std::lround(std::min(v, 1e9f)), long(std::max(size - 1, 0))));
    };
    info.corners[2 * k] = s.located ? clamped(p.line, rows) : 0;
    info.corners[2 * k + 1] = s.located ? clamped(p.pos, cols) : 0;
  }
  info.corrected = s.corrected;
  info.columns = s.columns;
  info.rows = s.rows;
  info.ecLevel = s.ecLevel;
  info.length = std::clamp(s.length, 0, kPdf417TextSize);
  std::memcpy(record.textBuffer, s.text, size_t(info.length));
  record.textBuffer[info.length] = 0;
  info.text = info.text2 = record.textBuffer;
}

}  // namespace velk::codes
