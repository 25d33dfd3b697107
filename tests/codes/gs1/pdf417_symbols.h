// libzint PDF417 symbols read back through the codeword table, error correction and the
// codeword layer.
#pragma once

#include <memory>
#include <string>

#include "codes/common/gf929.h"
#include "codes/gs1/gs1.h"
#include "support/pdf417_rows.h"

namespace velk::test {

struct DecodedSymbol {
  std::string error;
  Pdf417Codewords symbol;
  std::unique_ptr<codes::TPDF417_CodewordData> record =
      std::make_unique<codes::TPDF417_CodewordData>();
  std::string bytes() const {
    return std::string(reinterpret_cast<const char*>(record->data), record->dataLength);
  }
};

// Cuts the symbol, checks its codewords with the decoder (no changes expected) and decodes
// codewords 1 .. descriptor - 1 with bitMode 0.
inline DecodedSymbol decodeSymbol(const ModuleMatrix& m, int expectedEc = -1) {
  DecodedSymbol out;
  out.symbol = pdf417Codewords(m);
  if (!out.symbol.ok()) {
    out.error = "cut: " + out.symbol.error;
    return out;
  }
  const auto& cw = out.symbol.codewords;
  const int n = static_cast<int>(cw.size());
  for (int v : cw)
    if (v < 0) {
      out.error = "pattern not in table";
      return out;
    }
  const int descriptor = cw[0];
  const int ec = n - descriptor;
  if (expectedEc >= 0 && ec != expectedEc) {
    out.error = "ec count " + std::to_string(ec);
    return out;
  }
  auto work = std::make_unique<codes::TPDF417_RSWork>();
  std::vector<int32_t> reversed(cw.rbegin(), cw.rend());
  int32_t status = 0;
  const int32_t rs =
      codes::PDF417_RSDecode(work.get(), descriptor, ec, reversed.data(), nullptr, 0, &status);
  if (rs != 0) {
    out.error = "rs " + std::to_string(rs);
    return out;
  }
  out.record->bitMode = 0;
  for (int i = 1; i < descriptor; ++i) out.record->codewords[i - 1] = cw[i];
  if (!codes::PDF417_DecodeCodewords(out.record.get(), descriptor - 1)) out.error = "decode";
  return out;
}

}  // namespace velk::test
