/*
 * Turns encoded symbols into back-end input and bundles what comes out. The decoding paths start
 * with readCodewords, which samples the modules, sets up the mapping and reads the codewords, in
 * that order; finish then corrects the blocks and decodes the data on the same SymbolWork.
 * decodeStream swaps the codewords between these two halves, so the block layout still comes from
 * the matrix.
 */
#include "backend_fixture.h"

#include <cstring>

namespace velk::test {

using namespace velk::codes::datamatrix;

ModuleMatrix encodeFitting(std::string& text, int size) {
  ModuleMatrix m = encodeDataMatrix(text, size);
  while (!m.ok() && !text.empty()) {
    // Integer division drops at least one character each round, 10 becoming 9 and 1 becoming 0, so
    // the loop ends even if nothing fits.
    text.resize(text.size() * 9 / 10);
    m = encodeDataMatrix(text, size);
  }
  return m;
}

std::vector<uint8_t> sampledModules(const ModuleMatrix& m) {
  std::vector<uint8_t> modules(static_cast<size_t>(kModuleStride) * kModuleStride, 0);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) modules[r * kModuleStride + c] = m.at(m.rows - 1 - r, c);
  return modules;
}

std::unique_ptr<SymbolWork> readCodewords(const ModuleMatrix& m) {
  auto work = std::make_unique<SymbolWork>();
  const auto modules = sampledModules(m);
  DM_SetupSymbol(*work, modules.data(), m.rows, m.cols);
  DM_ReadCodewords(*work);
  return work;
}

std::vector<uint8_t> streamOf(const ModuleMatrix& m) {
  auto work = readCodewords(m);
  return std::vector<uint8_t>(work->codewords, work->codewords + work->codewordsRead);
}

static BackendResult finish(std::unique_ptr<SymbolWork> work, bool valid) {
  BackendResult r;
  r.validSize = valid;
  r.corrected = DM_DecodeBlocks(*work);
  // A negative result skips the data stage, so output stays empty, without even an identifier.
  if (r.corrected >= 0) {
    DM_DecodeData(*work);
    r.output.assign(work->output, work->outputLength);
  }
  r.work = std::move(work);
  return r;
}

BackendResult decodeMatrix(const ModuleMatrix& m) {
  const bool valid = DM_IsValidSize(m.rows, m.cols);
  return finish(readCodewords(m), valid);
}

BackendResult decodeStream(const ModuleMatrix& m, const std::vector<uint8_t>& stream) {
  auto work = readCodewords(m);
  // A shorter stream leaves the remaining codewords as read from the symbol.
  std::memcpy(work->codewords, stream.data(), std::min<size_t>(stream.size(), kMaxCodewords));
  return finish(std::move(work), DM_IsValidSize(m.rows, m.cols));
}

ModuleMatrix writeCodewords(const ModuleMatrix& m, const std::vector<uint8_t>& stream) {
  auto work = readCodewords(m);  // its module log says where every bit lives
  ModuleMatrix out = m;
  for (int k = 0; k < work->codewordsRead && k < static_cast<int>(stream.size()); ++k) {
    for (int bit = 0; bit < 8; ++bit) {
      const int symbolRow = work->moduleLog[k * 16 + bit * 2];
      const int symbolCol = work->moduleLog[k * 16 + bit * 2 + 1];
      // Bit 0 is the most significant: 0x80 sets only the first logged module of its codeword.
      out.at(m.rows - 1 - symbolRow, symbolCol) = (stream[k] >> (7 - bit)) & 1;
    }
  }
  return out;
}

}  // namespace velk::test
