// One decode run: candidates in the order found, the first that gives a symbol kind decides;
// then the grid, the data bits, their correction, the corners and the characters.
#include <algorithm>
#include <cmath>

#include "codes/aztec/aztec_plane.h"
#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

// Corners off the top or left of the image, or none at all, make the result unusable.
bool acceptableCorners(const float (&corners)[8]) {
  bool allZero = true;
  for (float c : corners) {
    if (!std::isfinite(c) || c < 0) return false;
    if (c != 0) allZero = false;
  }
  return !allZero;
}

// The grid, the layers' bits and their correction through the current maps: true when the
// codewords could be corrected.
bool readData(TAZ_DecOpt& instance, int32_t& corrected) {
  AztecWork& w = *instance.work;
  const TAZ_Info& result = instance.result;
  AZ_BuildGrid(instance);
  AZ_BitSetUp(w.bits, w.codewords, kAztecCodewordRoom, w.codewordBits, 0, 1, 0);
  for (int32_t layer = 0; layer < result.layers; ++layer) AZ_ReadLayer(instance, layer);
  w.layerBits = w.bits.total;
  // The leftover pad bits stand behind the last codeword.
  if (w.codewordCount < kAztecCodewordRoom) w.codewords[w.codewordCount] = 0;
  if (AZ_RSDecodeWords(w.codewordBits, w.codewords, result.dataCodewords,
                       w.codewordCount - result.dataCodewords, corrected, w.rsWork) < 0)
    return false;
  // Every module light (a map off the image) gives zero codewords, which the check words
  // accept; the encoder's bit stuffing never leaves a data codeword all zero.
  for (int32_t i = 0; i < w.codewordCount; ++i)
    if (w.codewords[i] != 0) return true;
  return false;
}

int32_t failed(TAZ_DecOpt& instance, int32_t error, int32_t result) {
  instance.result.length = 0;
  instance.result.text = nullptr;
  instance.info = TAZ_ImageInfo{0, error};
  return result;
}

}  // namespace

void AZ_BuildDecOpt(AztecWork& work, int32_t rows, int32_t cols) {
  allocatePlane(work.ternary, rows, cols);
  allocatePlane(work.ternaryCopy, rows, cols);
  allocatePlane(work.depth, rows, cols);
  work.rowDeepest.assign(size_t(rows), 0);
  AZ_BitSetUp(work.bits, work.codewords, kAztecCodewordRoom, 4, 1, 1, 0);
  work.decoder.bits = &work.bits;
}

void AZ_FreeDecOpt(AztecWork& work) {
  releasePlane(work.ternary);
  releasePlane(work.ternaryCopy);
  releasePlane(work.depth);
  AZ_TextFree(work.decoder.output);
}

void AZ_ResetRun(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  AZ_ClearGrid(w);
  instance.result = TAZ_Info{};
  instance.info = TAZ_ImageInfo{0, -1};
  instance.resultText.clear();
  w.codewordBits = 0;
  w.codewordCount = 0;
  w.layerBits = 0;
  usePlane(w.ternary, instance.rows, instance.cols);
  usePlane(w.ternaryCopy, instance.rows, instance.cols);
  usePlane(w.depth, instance.rows, instance.cols);
}

int32_t AZ_DecodeImage(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  w.compactFound = false;
  w.fullFound = false;
  AZ_TextSet(w.decoder.output, nullptr, 0);
  if (instance.rows > w.ternary.allocRows || instance.cols > w.ternary.allocCols)
    return failed(instance, -1, -1);

  AZ_Binarise(instance);
  AZ_CleanTernary(instance);
  AZ_RingDepth(instance);
  const int32_t candidates = AZ_CollectCandidates(instance);
  for (int32_t i = 0; i < candidates && i < kAztecMaxCandidates; ++i) {
    AZ_CastRays(instance, w.candidates[i]);
    AZ_FindCornerPeaks(instance);
    AZ_FindCornerRegions(instance);
    for (int32_t level = 2; level <= 5; ++level) {
      AZ_FitRing(instance, level);
      AZ_IsSquare(instance, level);
    }
    AZ_ChooseSymbol(instance, w.candidates[i]);
    const int32_t result = AZ_DecodeSymbol(instance);
    if (result != kAztecNoSymbolKind) return result;
  }
  return failed(instance, -1, -1);
}

int32_t AZ_DecodeSymbol(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  TAZ_Info& result = instance.result;
  result.layers = 0;
  if (AZ_ReadModeMessage(instance) < 0) return failed(instance, -7, -7);
  if (result.layers == 0) return kAztecNoSymbolKind;

  // Without a check word the data could not be told from damage.
  if (result.dataCodewords >= w.codewordCount) return failed(instance, -8, -8);
  int32_t corrected = 0;
  bool read = false;
  if (result.compact && w.compactFound) {
    // A compact symbol's data and corners through the affine part of its bull's-eye map first:
    // the projective map drifts towards the symbol's edge; it stays the second reading.
    AZ_AffinePart(w.compactAffine, w.compactMap);
    std::swap(w.compactMap, w.compactAffine);
    read = readData(instance, corrected);
    if (!read) std::swap(w.compactMap, w.compactAffine);
  }
  if (!read && !readData(instance, corrected)) return failed(instance, -8, -8);
  result.corrected = corrected;
  const int32_t radius =
      result.compact ? AZ_CompactRadius(result.layers) : AZ_FullRadius(result.layers);
  result.symbolSize = 2 * radius + 1;

  AZ_CornerPoints(instance);
  AZ_DecodeCharacters(instance);
  if (!acceptableCorners(result.corners)) return failed(instance, -1, 0);
  const AZ_Text& text = w.decoder.output;
  if (text.length <= 0) return failed(instance, -1, 0);
  instance.resultText.assign(text.bytes, size_t(text.length));
  result.text = instance.resultText.data();
  result.length = text.length;
  instance.info = TAZ_ImageInfo{1, 0};
  return 1;
}

}  // namespace velk::codes
