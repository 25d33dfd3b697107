// Error correction and data of a PDF417 symbol read by the reader: the shared GF(929) decoder
// under the reader's time limit, and the shared codeword layer on the stream after the length
// descriptor.
#include <algorithm>
#include <cstring>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

bool readerExpired(void* context) { return pdf417TimeUp(*static_cast<TPDF417_Decoder*>(context)); }

}  // namespace

int32_t PDF417_RSDecodeTimed(Pdf417TimedRSWork* work, int32_t dataCount, int32_t ecCount,
                             int32_t* codewords, const int32_t* erasures, int32_t erasureCount,
                             int32_t* status) {
  if (work == nullptr) {
    if (status) *status = -20;
    return -20;
  }
  TPDF417_Expired expired;
  if (work->reader != nullptr) {
    expired.expired = readerExpired;
    expired.context = work->reader;
  }
  return PDF417_RSDecode(&work->rs, dataCount, ecCount, codewords, erasures, erasureCount, status,
                         &expired);
}

bool PDF417_DecodeSymbolCodewords(TPDF417_CodewordData* data, int32_t descriptor) {
  if (data == nullptr) return false;
  data->bitMode = 0;
  if (descriptor < 2) {
    data->dataLength = 0;
    data->bitLength = 0;
    data->linkageFlag = 0;
    data->data[0] = 0;
    return true;
  }
  if (descriptor > kPDF417MaxDataCodewords) return false;
  // The shared decoder reads from index 0: the stream moves over the descriptor.
  std::memmove(data->codewords, data->codewords + 1, sizeof(int32_t) * size_t(descriptor - 1));
  return PDF417_DecodeCodewords(data, descriptor - 1);
}

int32_t correctPdf417Grid(TPDF417_Decoder& d) {
  Pdf417Work& w = *d.work;
  Pdf417RunState& s = w.state;
  const int32_t n = s.rows * s.columns;
  if (s.rows < 1 || s.columns < 1 || s.ecLevel < 0 || s.ecLevel > 8 ||
      n > kPdf417MaxSymbolCodewords || s.rows >= kPdf417GridRows || s.columns >= kPdf417GridCols)
    return -1;
  const int32_t m = 1 << (s.ecLevel + 1);
  int32_t e = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t v = w.grid[k / s.columns + 1][k % s.columns + 1].value;
    w.codewords[n - 1 - k] = v < 0 ? 0 : v;
    if (v < 0) w.erasures[e++] = n - 1 - k;
  }
  w.quality.record.ecCount = m;
  w.quality.record.erasures = e;
  if (e >= std::max(m - 10, 3 * m / 4)) {
    s.corrected = m;
    return -7;
  }
  w.rsWork.reader = &d;
  int32_t status = 0;
  const int32_t changed =
      PDF417_RSDecodeTimed(&w.rsWork, n - m, m, w.codewords, w.erasures, e, &status);
  if (changed < 0) {
    s.corrected = m;
    return -8;
  }
  s.corrected = changed;
  std::reverse(w.codewords, w.codewords + n);
  return changed;
}

int32_t decodePdf417Text(TPDF417_Decoder& d) {
  Pdf417Work& w = *d.work;
  Pdf417RunState& s = w.state;
  const int32_t n = s.rows * s.columns;
  const int32_t descriptor = w.codewords[0];
  if (descriptor > n - 1) return -9;
  TPDF417_CodewordData& data = w.codewordData;
  std::copy(w.codewords, w.codewords + n, data.codewords);
  if (!PDF417_DecodeSymbolCodewords(&data, descriptor)) return -9;
  // Compressed data (after a 920) becomes its element string, any other stream its bytes; a
  // text past the buffer (only compressed data expands that far) fails the symbol.
  int32_t length = 0;
  if (!CC_DecodeCompressedData(&data, s.text, length, kPdf417TextSize + 1)) {
    s.text[0] = 0;
    s.length = 0;
    return -9;
  }
  s.length = length;
  return 0;
}

}  // namespace velk::codes
