/*
 * Fills a libzint symbol from a request, encodes it and unpacks zint's packed rows into a
 * ModuleMatrix. The DataMatrix and QR helpers translate their fields into a ZintRequest and pass
 * it to encodeWithZint. A failure comes back as an error text with no rows, which ok() reports as
 * false.
 */
#include "support/zint_symbols.h"

#include <zint.h>

#include <cstring>
#include <memory>

namespace velk::test {

ModuleMatrix encodeWithZint(const ZintRequest& request) {
  ModuleMatrix out;
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) {
    out.error = "ZBarcode_Create failed";
    return out;
  }
  symbol->symbology = request.symbology;
  if (request.option1 >= 0) symbol->option_1 = request.option1;
  symbol->option_2 = request.option2;
  symbol->option_3 = request.option3;
  symbol->input_mode = request.inputMode;
  symbol->eci = request.eci;
  symbol->output_options = request.outputOptions;
  if (request.height > 0.0f) symbol->height = request.height;
  // Stops one byte short of the array to leave room for the terminator; a longer text is cut.
  std::strncpy(symbol->primary, request.primary.c_str(), sizeof(symbol->primary) - 1);
  if (request.appendCount > 0) {
    symbol->structapp.index = request.appendIndex;
    symbol->structapp.count = request.appendCount;
    std::strncpy(symbol->structapp.id, request.appendId.c_str(), sizeof(symbol->structapp.id) - 1);
  }
  const int rc =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(request.data.data()),
                      static_cast<int>(request.data.size()));
  // Lower non-zero codes are warnings, with which zint still delivers a symbol.
  if (rc >= ZINT_ERROR) {
    out.error = symbol->errtxt[0] ? symbol->errtxt : "zint error";
    return out;
  }
  out.rows = symbol->rows;
  out.cols = symbol->width;
  out.modules.resize(static_cast<size_t>(out.rows) * out.cols);
  // zint leaves 0 for rows that share what the fixed rows leave of the symbol's height
  float fixedHeight = 0.0f;
  int sharing = 0;
  for (int r = 0; r < out.rows; ++r) {
    fixedHeight += symbol->row_height[r];
    if (symbol->row_height[r] <= 0.0f) ++sharing;
  }
  // With a height of 50, fixed rows adding up to 20 and two rows at 0, each of those two gets 15.
  const float share = sharing > 0 ? (symbol->height - fixedHeight) / sharing : 0.0f;
  for (int r = 0; r < out.rows; ++r)
    out.rowHeights.push_back(symbol->row_height[r] > 0.0f ? symbol->row_height[r] : share);
  for (int r = 0; r < out.rows; ++r)
    for (int c = 0; c < out.cols; ++c)  // zint packs eight modules per byte, lowest bit first
      out.at(r, c) = (symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1;
  return out;
}

ModuleMatrix encodeDataMatrix(const std::string& data, int size) {
  ZintRequest request;
  request.symbology = BARCODE_DATAMATRIX;
  request.data = data;
  request.option2 = size;
  return encodeWithZint(request);
}

ModuleMatrix encodeQr(const QrSymbolRequest& q) {
  ZintRequest request;
  request.symbology = q.micro ? BARCODE_MICROQR : BARCODE_QRCODE;
  request.data = q.data;
  if (q.level > 0) request.option1 = q.level;
  request.option2 = q.version;
  // Bits from 8 up hold the mask plus one, so that 0 can mean automatic: mask 3 becomes 4 << 8 =
  // 1024.
  request.option3 = q.mask >= 0 ? (q.mask + 1) << 8 : 0;
  // gs1 wins over inputMode, which is then ignored.
  request.inputMode = q.gs1 ? GS1_MODE : q.inputMode;
  request.eci = q.eci;
  request.appendIndex = q.appendIndex;
  request.appendCount = q.appendCount;
  return encodeWithZint(request);
}

}  // namespace velk::test
