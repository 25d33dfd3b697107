// Runs the ECC200 back end on a module matrix (row 0 at the top, as printed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codes/datamatrix/symbol.h"
#include "support/zint_symbols.h"

namespace velk::test {

using velk::codes::datamatrix::SymbolWork;

struct BackendResult {
  bool validSize = false;
  int corrected = 0;   // DM_DecodeBlocks' result
  std::string output;  // identifier and text, exact bytes
  std::unique_ptr<SymbolWork> work;
  std::string text() const { return output.size() >= 3 ? output.substr(3) : std::string(); }
  std::string identifier() const { return output.substr(0, 3); }
};

// The longest prefix of text that zint fits into a symbol of its size number.
ModuleMatrix encodeFitting(std::string& text, int size);

// The sampled module matrix the back end expects: row 0 at the bottom, stride 145.
std::vector<uint8_t> sampledModules(const ModuleMatrix& m);
// Mapping setup and codeword reading only.
std::unique_ptr<SymbolWork> readCodewords(const ModuleMatrix& m);
// The whole back end.
BackendResult decodeMatrix(const ModuleMatrix& m);
// Decodes a codeword stream that stands in place of the one read from the symbol.
BackendResult decodeStream(const ModuleMatrix& m, const std::vector<uint8_t>& stream);
// Writes a codeword stream into the modules that a symbol of m's size reads it from.
ModuleMatrix writeCodewords(const ModuleMatrix& m, const std::vector<uint8_t>& stream);
// The stream read from m.
std::vector<uint8_t> streamOf(const ModuleMatrix& m);

}  // namespace velk::test
