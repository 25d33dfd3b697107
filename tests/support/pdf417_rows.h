// PDF417 rows of libzint module matrices cut into 17-module codewords: full and compact PDF417
// and the CC-C component above a GS1-128 symbol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/zint_symbols.h"

namespace velk::test {

// The codeword patterns of every PDF417 row (rows without a start pattern are skipped): the left
// indicator, the data columns and, in full symbols, the right indicator; 17 bits, first module
// highest. Compact rows end at the single stop bar.
struct Pdf417RowPatterns {
  std::vector<std::vector<uint32_t>> rows;
  bool compact = false;
  std::string error;
};
Pdf417RowPatterns pdf417RowPatterns(const ModuleMatrix& matrix);

// The data codewords in symbol order (row by row) through the codeword table, with the row
// indicators; a pattern that is no codeword of its row's cluster gives -1.
struct Pdf417Codewords {
  int rows = 0;
  int columns = 0;  // data columns
  bool compact = false;
  std::vector<int> codewords;
  std::vector<int> leftIndicators;
  std::vector<int> rightIndicators;  // empty for compact symbols
  std::string error;
  bool ok() const { return error.empty() && rows > 0; }
};
Pdf417Codewords pdf417Codewords(const ModuleMatrix& matrix);

}  // namespace velk::test
