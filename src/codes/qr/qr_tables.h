// The fixed tables of QR Code and MicroQR symbols: capacities, error-correction blocks,
// alignment-pattern positions, version-information codewords and the version check's limits.
#pragma once

#include <cstdint>

namespace velk::codes {

// One error-correction layout. Group-2 blocks have one codeword and one data codeword more.
struct QrBlockRow {
  int16_t ecTotal;      // error-correction codewords of the whole symbol
  int16_t g1Blocks;     // blocks in group 1
  int16_t g1Codewords;  // codewords per group-1 block
  int16_t g1Data;       // data codewords per group-1 block
  int16_t g2Blocks;     // blocks in group 2

  constexpr int blocks() const { return g1Blocks + g2Blocks; }
  constexpr int ecPerBlock() const { return ecTotal / blocks(); }
  constexpr int dataTotal() const { return g1Blocks * g1Data + g2Blocks * (g1Data + 1); }
};

// Level index: L 0, M 1, Q 2, H 3.
inline constexpr char kQrLevelLetters[4] = {'L', 'M', 'Q', 'H'};

// Version 1..40.
int qrTotalCodewords(int version);
const QrBlockRow& qrBlockRow(int version, int levelIndex);
// Largest 3 × mismatch count of the function patterns that accepts a version.
int qrMismatchLimit(int version);
// The alignment-pattern centre coordinates of a version (none for version 1).
const uint8_t* qrAlignmentCoords(int version, int& count);
// The 18-bit version-information codeword of versions 7..40.
uint32_t qrVersionCodeword(int version);

// MicroQR M1..M4; levelIndex as above (M1 L; M2, M3 L or M; M4 L, M or Q). Null / 0 for a
// combination that does not exist.
int microQrTotalCodewords(int m);
const QrBlockRow* microQrBlockRow(int m, int levelIndex);
int microQrDataBits(int m, int levelIndex);

}  // namespace velk::codes
