// PDF417 symbols built from hand-written codeword streams, for the cases libzint will not
// encode: chosen descriptors, modes and indicators, blotted or foreign-cluster codewords.
#pragma once

#include <vector>

#include "support/zint_symbols.h"

namespace velk::codes::testing {

struct BuiltPdf417 {
  int rows = 3;
  int columns = 1;
  int level = 0;
  bool compact = false;
  // Data codewords after the length descriptor; padded with 900 to fill the symbol.
  std::vector<int> data;
  int descriptor = -1;  // -1: the count of data codewords with the descriptor
  // Symbol-order positions whose codeword is drawn with another valid value (an error) or
  // blotted (read as missing).
  std::vector<int> errors, erasures;
  // Left indicators of the cluster-3 rows with this value mod 30 instead of their own.
  int leftLevelValue = -1;
  // Every left indicator drawn as the cluster-3 (level) indicator of its row group.
  bool leftAllClusterThree = false;
  int rowHeight = 3;
  // Row count written into the indicators; -1: rows.
  int indicatedRows = -1;
};

// The module matrix with zint's row-height convention (rowHeights filled).
velk::test::ModuleMatrix buildPdf417(const BuiltPdf417& symbol);

}  // namespace velk::codes::testing
