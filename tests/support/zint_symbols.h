// Symbols encoded by libzint, an encoder independent of ours, as plain module matrices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk::test {

struct ZintRequest {
  int symbology = 0;  // BARCODE_* of zint.h
  std::string data;   // bytes to encode (GS1 data in its bracketed form)
  std::string primary;  // composite symbols: the linear part's data
  int option1 = -1;   // symbology options as zint.h describes them; -1 leaves the default
  int option2 = 0;    // DataMatrix: the size, 1..30
  int option3 = 0;
  int inputMode = 0;  // DATA_MODE, GS1_MODE, ...
  int eci = 0;
  int outputOptions = 0;  // e.g. READER_INIT
  int appendIndex = 0;    // structured append position from 1; 0 none
  int appendCount = 0;
  std::string appendId;
  float height = 0.0f;  // symbol height in modules; 0 leaves zint's default
};

// Module matrix, row 0 at the top as printed; 1 = dark module.
struct ModuleMatrix {
  int rows = 0;
  int cols = 0;
  std::vector<uint8_t> modules;
  std::vector<float> rowHeights;  // zint's height of each row in modules (stacked codes)
  std::string error;  // zint's message when encoding failed
  bool ok() const { return error.empty() && rows > 0; }
  uint8_t at(int r, int c) const { return modules[static_cast<size_t>(r) * cols + c]; }
  uint8_t& at(int r, int c) { return modules[static_cast<size_t>(r) * cols + c]; }
};

ModuleMatrix encodeWithZint(const ZintRequest& request);

// A DataMatrix symbol of the given zint size number (0 automatic).
ModuleMatrix encodeDataMatrix(const std::string& data, int size = 0);

// A QR Code or MicroQR symbol; 0 (mask -1) leaves a field to zint.
struct QrSymbolRequest {
  std::string data;
  bool micro = false;
  int version = 0;    // QR Code 1..40, MicroQR 1..4
  int level = 0;      // 1 L, 2 M, 3 Q, 4 H
  int mask = -1;      // 0..7 (MicroQR 0..3)
  int inputMode = 0;  // DATA_MODE (bytes as given), UNICODE_MODE (UTF-8: Kanji where it fits)
  int eci = 0;
  bool gs1 = false;     // data in GS1's bracketed form
  int appendIndex = 0;  // structured append position from 1; 0 none
  int appendCount = 0;
};
ModuleMatrix encodeQr(const QrSymbolRequest& request);

}  // namespace velk::test
