/*
 * Draws a PDF417 module matrix from a BuiltPdf417 description. The codeword list is completed
 * first: descriptor, data, padding, then the check words computed over all of these. Each row is
 * then drawn left to right through put, which advances a shared column cursor, so the order of the
 * calls is the layout. Errors and erasures alter just the drawn patterns, after the check words
 * are fixed.
 */
#include "pdf417_symbol_builder.h"

#include "codes/gs1/gs1.h"
#include "support/rs_encoder.h"

namespace velk::codes::testing {

namespace {

constexpr uint32_t kStart = 0x1FEA8;  // 17 modules
constexpr uint32_t kStop = 0x3FA29;   // 18 modules

// Writes the highest bit leftmost and leaves col just past the pattern, ready for the next call.
void put(velk::test::ModuleMatrix& m, int row, int& col, uint32_t pattern, int width) {
  for (int i = width - 1; i >= 0; --i) m.at(row, col++) = (pattern >> i) & 1;
}

}  // namespace

velk::test::ModuleMatrix buildPdf417(const BuiltPdf417& s) {
  const int n = s.rows * s.columns;
  const int m = 1 << (s.level + 1);
  std::vector<int> cw;
  cw.push_back(0);
  cw.insert(cw.end(), s.data.begin(), s.data.end());
  while (int(cw.size()) < n - m) cw.push_back(900);
  cw[0] = s.descriptor >= 0 ? s.descriptor : n - m;
  cw.resize(size_t(n - m));
  const std::vector<int> check = velk::test::gf929CheckWords(cw, m);
  cw.insert(cw.end(), check.begin(), check.end());

  velk::test::ModuleMatrix out;
  out.rows = s.rows;
  // One data column gives 17 * 3 + 35 = 86 modules, or 52 when compact, where a single dark module
  // replaces the right indicator and the stop.
  out.cols = 17 * (s.columns + 2) + (s.compact ? 1 : 35);
  out.modules.assign(size_t(out.rows) * size_t(out.cols), 0);
  out.rowHeights.assign(size_t(out.rows), float(s.rowHeight));
  const int indicated = s.indicatedRows > 0 ? s.indicatedRows : s.rows;
  // Ten rows give 3 and 0, the default three rows 0 and 2.
  const int rowGroups = (indicated - 1) / 3, rest = (indicated - 1) % 3;
  for (int r = 0; r < s.rows; ++r) {
    const int cluster = (r % 3) * 3;
    const int x = 30 * (r / 3);
    int leftValue, rightValue;
    if (cluster == 0) {
      leftValue = x + rowGroups, rightValue = x + s.columns - 1;
    } else if (cluster == 3) {
      leftValue = x + s.level * 3 + rest, rightValue = x + rowGroups;
      if (s.leftLevelValue >= 0) leftValue = x + s.leftLevelValue;
    } else {
      leftValue = x + s.columns - 1, rightValue = x + s.level * 3 + rest;
    }
    int col = 0;
    put(out, r, col, kStart, 17);
    if (s.leftAllClusterThree)
      put(out, r, col, PDF417_CodewordPattern(3, x + s.level * 3 + rest), 17);
    else
      put(out, r, col, PDF417_CodewordPattern(cluster, leftValue), 17);
    for (int c = 0; c < s.columns; ++c) {
      const int k = r * s.columns + c;
      int value = cw[size_t(k)];
      // Adding 17 modulo 929 lands on a different valid codeword each time: 920 becomes 8.
      for (int e : s.errors)
        if (e == k) value = (value + 17) % 929;
      uint32_t pattern = PDF417_CodewordPattern(cluster, value);
      // A blot: dark up to the codeword's last module, which is no codeword of any cluster.
      for (int e : s.erasures)
        if (e == k) pattern = 0x1FFFE;
      put(out, r, col, pattern, 17);
    }
    if (s.compact) {
      out.at(r, col) = 1;
    } else {
      put(out, r, col, PDF417_CodewordPattern(cluster, rightValue), 17);
      put(out, r, col, kStop, 18);
    }
  }
  return out;
}

}  // namespace velk::codes::testing
