/*
 * Reads PDF417 codewords back out of a module matrix. pdf417RowPatterns finds the start pattern in
 * a row and cuts 17-module patterns until the stop; pdf417Codewords then looks these up in the
 * codeword table and separates row indicators from data. Errors travel as text in the result, and
 * the second function passes on those of the first.
 */
#include "support/pdf417_rows.h"

#include "codes/gs1/gs1.h"

namespace velk::test {

namespace {

constexpr uint32_t kStartPattern = 0x1FEA8;  // 81111113: 11111111 0 1 0 1 0 1 000
constexpr uint32_t kStopPattern = 0x3FA29;   // 711311121: 18 modules

// Packs n modules with the first one highest, so 1 0 1 gives 5; the caller keeps col + n within
// the matrix.
uint32_t bitsAt(const ModuleMatrix& m, int row, int col, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | m.at(row, col + i);
  return v;
}

int findStart(const ModuleMatrix& m, int row) {
  // A match must begin at a light-to-dark edge or at the matrix border.
  for (int c = 0; c + 17 <= m.cols; ++c)
    if ((c == 0 || m.at(row, c - 1) == 0) && bitsAt(m, row, c, 17) == kStartPattern) return c;
  return -1;
}

}  // namespace

Pdf417RowPatterns pdf417RowPatterns(const ModuleMatrix& m) {
  Pdf417RowPatterns out;
  if (!m.ok()) {
    out.error = m.error.empty() ? "empty matrix" : m.error;
    return out;
  }
  int width = -1;  // codeword columns after the start pattern, the same in every row
  for (int r = 0; r < m.rows; ++r) {
    const int start = findStart(m, r);
    if (start < 0) continue;
    std::vector<uint32_t> row;
    int c = start + 17;
    bool stopped = false;
    while (c + 17 <= m.cols) {
      // Tested before the codeword, because the first 17 modules of the stop also start dark and
      // end light and would be taken for one.
      if (c + 18 <= m.cols && bitsAt(m, r, c, 18) == kStopPattern) {
        stopped = true;
        break;
      }
      const uint32_t p = bitsAt(m, r, c, 17);
      if ((p & 0x10000u) == 0 || (p & 1u) != 0) break;  // a codeword starts dark, ends light
      row.push_back(p);
      c += 17;
    }
    if (!stopped) {
      // compact rows end with one dark module
      if (c >= m.cols || m.at(r, c) != 1 || (c + 1 < m.cols && m.at(r, c + 1) != 0)) {
        out.error = "row " + std::to_string(r) + " has no stop";
        return out;
      }
      out.compact = true;
    }
    // Full and compact rows alike must repeat the first row's pattern count.
    if (width >= 0 && static_cast<int>(row.size()) != width) {
      out.error = "rows of different widths";
      return out;
    }
    width = static_cast<int>(row.size());
    out.rows.push_back(std::move(row));
  }
  if (out.rows.empty()) out.error = "no PDF417 row";
  return out;
}

Pdf417Codewords pdf417Codewords(const ModuleMatrix& matrix) {
  Pdf417Codewords out;
  const Pdf417RowPatterns patterns = pdf417RowPatterns(matrix);
  if (!patterns.error.empty()) {
    out.error = patterns.error;
    return out;
  }
  out.compact = patterns.compact;
  out.rows = static_cast<int>(patterns.rows.size());
  // Five patterns per row mean three data columns in a full symbol and four in a compact one.
  const int indicators = patterns.compact ? 1 : 2;
  out.columns = static_cast<int>(patterns.rows[0].size()) - indicators;
  if (out.columns < 1) {
    out.error = "no data columns";
    out.rows = 0;
    return out;
  }
  for (int r = 0; r < out.rows; ++r) {
    // Rows cycle through clusters 0, 3 and 6, so row 4 expects cluster 3.
    const int cluster = (r % 3) * 3;
    auto value = [&](uint32_t p) {
      // The outer modules are fixed, so the 15 between them index the table. An entry holds the
      // cluster above bit 12 and the value in its low 10 bits: 0x6005 is value 5 of cluster 3.
      const uint16_t entry = codes::PDF417_CodewordTable[(p >> 1) & 0x7FFF];
      if (entry == codes::kPDF417NoCodeword || (entry >> 13) != cluster) return -1;
      return static_cast<int>(entry & 0x3FF);
    };
    const auto& row = patterns.rows[r];
    out.leftIndicators.push_back(value(row[0]));
    for (int c = 0; c < out.columns; ++c) out.codewords.push_back(value(row[1 + c]));
    if (!patterns.compact) out.rightIndicators.push_back(value(row.back()));
  }
  return out;
}

}  // namespace velk::test
