// The decode set-up after the option clamps: per-decode words, visited map, edge table, the
// inverted copy of the four-state code's inverted mode, then the path choice.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_scan.h"
#include "codes/linear/linear_stage.h"

namespace velk::codes {

LinearWork* createLinearWork() { return new LinearWork(); }

void destroyLinearWork(LinearWork* work) { delete work; }

namespace {

void resetDecodeWords(TL_Decoder& d) {
  d.regionMode = 0;
  d.rssState.ccStage = 0;
  d.sweepMode = 0;
  d.denseEdges = 0;
  d.work->otherCount = 0;
  d.work->lastLength = 0;
  d.work->lastCheck = 0;
  d.windowLow = 0.0f;
  d.windowHigh = static_cast<float>(kLinearMaxSamples);
  d.readFirstElement = -1;
  d.readElementCount = 0;
  d.reversed = 0;
  d.barEdgeCount = 0;
  d.textLength = 0;
  d.text[0] = 0;
}

// Only the cells this image can reach: a decode clears what it uses.
void clearVisitedMap(TL_Decoder& d) {
  const int32_t mapRows = std::min(d.rows / 4 + 1, kLinearMapRows);
  const int32_t mapCols = std::min(d.cols / 4 + 1, kLinearMapStride);
  for (int32_t r = 0; r < mapRows; ++r)
    std::memset(d.visitedMap + static_cast<size_t>(r) * kLinearMapStride, 0, mapCols);
}

void clearEdgeTable(TL_Decoder& d) {
  for (TL_Edge& e : d.edges) e = TL_Edge{-1.0f, 0, -1, 0};
  d.edgeCount = 0;
  d.selectedCount = 0;
  d.reserveCount = 0;
}

// The four-state code's inverted mode reads 255 - v. The caller's buffer is never written: the
// decode reads a copy the context keeps, grown when an image needs more room.
void useInvertedCopy(TL_Decoder& d) {
  const size_t size = static_cast<size_t>(d.rows) * d.cols;
  if (d.invertedPixels.size() < size) d.invertedPixels.resize(size);
  d.invertedRows.resize(d.rows);
  for (int32_t r = 0; r < d.rows; ++r) {
    const uint8_t* in = d.rowPointers[r];
    uint8_t* out = d.invertedPixels.data() + static_cast<size_t>(r) * d.cols;
    for (int32_t c = 0; c < d.cols; ++c) out[c] = static_cast<uint8_t>(255 - in[c]);
    d.invertedRows[r] = out;
  }
  d.rowPointers = d.invertedRows.data();
}

}  // namespace

int32_t runLinearDecodeStage(TL_Decoder& decoder) {
  resetDecodeWords(decoder);
  clearVisitedMap(decoder);
  clearEdgeTable(decoder);
  if (decoder.singleId == static_cast<int32_t>(LinearSymbology::FourStateRS) &&
      decoder.option19 == 2)
    useInvertedCopy(decoder);
  decoder.barCount = 0;
  decoder.charCount = 0;
  return L_ChooseDecodePath(&decoder);
}

}  // namespace velk::codes
