// The ECC200 back end: from a sampled module grid to codewords, error correction and text.
// All of its state lives in one symbol work record inside the decoder context.
#pragma once

#include <cstdint>

namespace velk::codes::datamatrix {

inline constexpr int kMaxMapping = 132;      // mapping matrix modules per side
inline constexpr int kMappingStride = 144;   // row stride of the mapping matrix
inline constexpr int kModuleStride = 145;    // row stride of the sampled module matrix
inline constexpr int kMaxCodewords = 2178;   // 144 x 144: 1558 data + 620 error correction
inline constexpr int kMaxBlockLength = 243;  // 120 x 120: 175 + 68
inline constexpr int kOutputLimit = 3200;    // identifier, text and terminating zero
inline constexpr int kIdentifierLength = 3;  // "]d1"
inline constexpr int kRsFailure = -13;       // block that cannot be corrected
inline constexpr int kBlocksFailure = -10000;

struct SymbolWork {
  // Attributes of the current size (0 when the size is not an ECC200 size).
  int32_t symbolRows = 0;
  int32_t symbolCols = 0;
  int32_t regionRows = 0;
  int32_t regionCols = 0;
  int32_t regions = 0;
  int32_t dataPerBlock = 0;
  int32_t eccPerBlock = 0;
  int32_t blockLength = 0;
  int32_t blocks = 0;
  int32_t totalData = 0;

  // Data modules only: 0 space colour, 1..254 finder colour, 255 already read.
  uint8_t mapping[kMaxMapping * kMappingStride] = {};
  int32_t mappingRows = 0;
  int32_t mappingCols = 0;
  int32_t rowMap[144] = {};
  int32_t colMap[144] = {};

  uint8_t codewords[kMaxCodewords] = {};
  int32_t codewordsRead = 0;
  // For each codeword its eight modules (symbol row, symbol column), most significant first.
  uint8_t moduleLog[kMaxCodewords * 16] = {};

  uint8_t block[kMaxBlockLength] = {};
  uint8_t savedStream[kMaxCodewords] = {};
  float unusedErrorCorrection = 0;

  // Decoded output: identifier then text then a zero, at most kOutputLimit bytes.
  char output[kOutputLimit] = {};
  int32_t outputLength = 0;  // identifier + text, without the zero
  bool outputTruncated = false;
  int32_t appendCount = -1;
  int32_t appendPosition = -1;
  int32_t fileId1 = -1;
  int32_t fileId2 = -1;
  int32_t readerProgramming = 0;
};

// True for the 30 ECC200 sizes (rectangles with rows < columns).
bool DM_IsValidSize(int32_t rows, int32_t cols);
// Looks the size up and builds the mapping matrix from modules (row stride kModuleStride,
// row 0 at the finder's solid horizontal side). Always true; totalData stays 0 for an
// unknown size.
bool DM_SetupSymbol(SymbolWork& work, const uint8_t* modules, int32_t rows, int32_t cols);
// Reads every codeword of the mapping matrix in placement order.
void DM_ReadCodewords(SymbolWork& work);
// Corrects the interleaved stream: corrections made, or kBlocksFailure plus the corrections
// of the blocks before the failing one.
int32_t DM_DecodeBlocks(SymbolWork& work);
// Corrects one block of d data and e error-correction codewords in place.
int32_t DM_RsDecodeBlock(int32_t d, int32_t e, uint8_t* block, int32_t* result);
// Decodes the data codewords into work.output.
void DM_DecodeData(SymbolWork& work);

}  // namespace velk::codes::datamatrix
