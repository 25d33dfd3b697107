// The symbol codec of the QR reader: from four symbol corners to the decoded text. The work
// area holds the sampled symbol and what each stage leaves for the next one and for grading.
// Internal to the reader; the search stage calls decodeQrSymbol for each finder triplet.
#pragma once

#include <cstdint>

#include "codes/common/square_map.h"

namespace velk::codes {

inline constexpr int kQrGridStride = 177;  // the largest symbol's side: every grid has it
inline constexpr int kQrGridCells = kQrGridStride * kQrGridStride;
inline constexpr int kQrMaxCodewords = 3706;
inline constexpr int kQrMaxFunctionCells = 4096;
// The longest text of one symbol: 7089 digits of 40-L behind the identifier, with room over.
inline constexpr int kQrTextUnits = 7093;
inline constexpr int kQrMaxSegments = 4000;

using QrPoint = SquarePoint<float>;  // column, row

// Index of a module in every grid of the work area.
inline int qrCell(int row, int col) { return row * kQrGridStride + col; }

// Whether a module whose perspective weight g·u + h·v + 1 is w is read through the mapping (else
// at image position (0, 0)). The weight is the module's distance from the camera over the origin
// corner's: a symbol seen at a slant, its far corner half as far again as its near one, reaches
// 1.5 or 0.65, so the range allows twice or half the origin corner's distance.
inline bool qrWeightMapped(float w) { return w >= 0.5f && w <= 2.0f; }

// The caller's image: one pointer per row of cols 8-bit grey pixels.
struct QrImage {
  const uint8_t* const* rows;
  int32_t cols;
  int32_t rowCount;
};

// One copy of the format information as read and corrected.
struct QrFormatCopy {
  uint16_t value;   // corrected 15 bits with the mask pattern applied again
  int32_t result;   // bits corrected, -13 uncorrectable
  uint8_t row[15];  // module positions of bits 14 down to 0
  uint8_t col[15];
};

struct QrWork {
  // Symbol header.
  int32_t version;     // QR Code 1..40, MicroQR 1..4; 0 not determined
  int32_t levelIndex;  // L 0, M 1, Q 2, H 3
  int32_t level;       // its letter, '?' not read
  int32_t mask;        // -1 not read
  int32_t size;        // modules per side; 0 not determined
  int32_t micro;
  int32_t mirrored;

  // Geometry: corners 0 end of the row axis, 1 origin, 2 end of the column axis, 3 opposite.
  QrPoint corners[4];
  UnitSquareMap<float> map;
  float moduleSize;

  // Sampling: the value grid holds greys while sampling, then bits (1 dark).
  uint8_t value[kQrGridCells];
  uint8_t grey[kQrGridCells];
  uint8_t meanGrey;
  int32_t sampleContrast;  // largest - smallest sampled grey
  float offsetA, offsetB;  // offset of the last sampling, in modules
  bool transposed;         // the value grid was transposed for a mirrored reading

  // Function patterns of the version being tried.
  uint8_t expected[kQrGridCells];
  int32_t functionCells[kQrMaxFunctionCells][2];  // (column, row)
  int32_t functionCount;
  int32_t mismatches;

  // Version information: block used (0 none, 1, 2) and each block's best codeword (0 unread).
  int32_t versionBlockUsed;
  uint32_t versionBlockCodeword[2];
  int32_t versionBlockDistance[2];

  // Format information and data mask.
  QrFormatCopy format[2];
  int32_t formatCopyUsed;  // 1 or 2; 0 none
  uint8_t dataMap[kQrGridCells];
  uint8_t unmasked[kQrGridCells];

  // Codewords and error correction.
  uint8_t codewords[kQrMaxCodewords];   // reading order
  uint8_t blockOf[kQrMaxCodewords];     // block number from 1, per codeword in reading order
  uint8_t bitRow[kQrMaxCodewords * 8];  // module of each codeword bit, first bit first
  uint8_t bitCol[kQrMaxCodewords * 8];
  uint8_t blockOrder[kQrMaxCodewords];  // data block by block, then error correction
  int32_t codewordCount;
  int32_t dataCodewords;
  int32_t blockCount;
  int32_t blockCapacity;      // errors a block corrects
  int32_t largestCorrection;  // -1 none decoded
  int32_t correctedTotal;     // -13 failed, -1 not reached

  // Bit stream.
  uint16_t text[kQrTextUnits + 1];
  int32_t textLength;
  int32_t bitPosition;
  bool eci;
  int32_t segments;
};

// Sets every field a result takes to its not-read value.
void resetQrSymbol(QrWork& work);

// --- Grid sampling, version and function patterns ---

// The perspective of the unit square onto the corners (u along the column axis).
void setQrCorners(QrWork& work, const QrPoint corners[4]);
// Samples and binarises the work.size grid at module offset (a, b).
void sampleQrGrid(QrWork& work, const QrImage& image, float a, float b);
bool qrTimingPasses(const QrWork& work);
// Reads the version information blocks; the version they give, or 0.
int readQrVersionInfo(QrWork& work);
// Sets version and size and writes the expected function patterns of the version.
void setQrVersion(QrWork& work, int version);
int countQrMismatches(const QrWork& work);
// Version estimate from the finder centres A (row-axis end), C (origin), B (column-axis end)
// and the corners, and the search around it; leaves the accepted version's sampling. 0 or 3.
int findQrVersion(QrWork& work, const QrImage& image, QrPoint a, QrPoint c, QrPoint b);
// Resamples at the best of the twelve sub-module offsets.
void resampleQrAtBestOffset(QrWork& work, const QrImage& image);

// --- Format information and data mask ---

// BCH(15, 5) correction of a received word (bit i the coefficient of x^i): bits corrected,
// or -13. word is left as the decoder left it.
int correctQrFormatWord(uint16_t& word);
// Reads and corrects both copies for mirror m (m = 1 transposes the grid first). 0 or 3.
int readQrFormat(QrWork& work, int mirror);
void removeQrMask(QrWork& work);
// The data-module map: every cell but the function cells and the format areas (QR Code: both
// copies; MicroQR: the one beside its finder).
void setQrDataMap(QrWork& work);

// --- Codewords, blocks and Reed-Solomon ---

// Reads the codewords of the data-module map, assigns and de-interleaves the blocks.
void readQrCodewords(QrWork& work);
// Corrects every block. 0 or 4.
int correctQrBlocks(QrWork& work);

// --- Bit stream ---

// Decodes the data codewords in block order into work.text. 0 or 5, 10; -5 (MicroQR).
int decodeQrBitStream(QrWork& work);

// --- One symbol ---

// One attempt on the sampled grid: format, mask, codewords, blocks and bit stream for each
// mirror of first..last. 0, or the code of the last mirror's failing stage.
int decodeSampledQr(QrWork& work, int mirrorFirst, int mirrorLast);
// A QR Code symbol from its corners and finder centres: perspective, version, both attempts.
int decodeQrSymbol(QrWork& work, const QrImage& image, const QrPoint corners[4], QrPoint a,
                   QrPoint c, QrPoint b, int mirrorFirst, int mirrorLast);

}  // namespace velk::codes
