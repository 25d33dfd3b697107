// Codeword placement, error-correction blocks and their Reed-Solomon correction.
#include <algorithm>

#include "codes/common/galois.h"
#include "codes/common/reed_solomon.h"
#include "codes/qr/qr_codec.h"
#include "codes/qr/qr_tables.h"

namespace velk::codes {

namespace {

const GaloisField& gf256() {
  static const GaloisField field(8, 0x11D);
  return field;
}

// The symbol's block layout; null for a MicroQR number and level that do not exist.
const QrBlockRow* layoutOf(const QrWork& w) {
  if (w.micro) return microQrBlockRow(w.version, w.levelIndex);
  if (w.version < 1 || w.version > 40 || w.levelIndex < 0 || w.levelIndex > 3) return nullptr;
  return &qrBlockRow(w.version, w.levelIndex);
}

int totalOf(const QrWork& w) {
  return w.micro ? microQrTotalCodewords(w.version) : qrTotalCodewords(w.version);
}

}  // namespace

void readQrCodewords(QrWork& w) {
  const int n = w.size;
  const QrBlockRow* layout = layoutOf(w);
  w.codewordCount = 0;
  w.dataCodewords = 0;
  w.blockCount = 0;
  w.blockCapacity = 0;
  if (!layout) return;
  const int total = totalOf(w);
  const int dataTotal = layout->dataTotal();
  // M1 and M3 end their data with a half codeword.
  const int halfAt = w.micro && (w.version == 1 || w.version == 3) ? dataTotal - 1 : -1;

  int index = 0, bits = 0, value = 0;
  bool upward = true;
  for (int right = n - 1; right >= 0 && index < total; right -= 2) {
    if (!w.micro && right == 6) right = 5;  // the vertical timing column is no strip
    for (int step = 0; step < n && index < total; ++step) {
      const int row = upward ? n - 1 - step : step;
      for (int col = right; col >= right - 1 && col >= 0 && index < total; --col) {
        if (!w.dataMap[qrCell(row, col)]) continue;
        w.bitRow[index * 8 + bits] = uint8_t(row);
        w.bitCol[index * 8 + bits] = uint8_t(col);
        value = (value << 1) | (w.unmasked[qrCell(row, col)] & 1);
        ++bits;
        const int width = index == halfAt ? 4 : 8;
        if (bits == width) {
          w.codewords[index++] = uint8_t(value << (8 - width));
          bits = 0;
          value = 0;
        }
      }
    }
    upward = !upward;
  }
  w.codewordCount = index;
  w.dataCodewords = dataTotal;

  const int blocks = layout->blocks();
  const int k1 = layout->g1Data;
  w.blockCount = blocks;
  w.blockCapacity = layout->ecPerBlock() / 2;
  for (int i = 0; i < index; ++i) {
    int b;
    if (i < blocks * k1)
      b = i % blocks;
    else if (i < dataTotal)
      b = layout->g1Blocks + i % blocks;
    else
      b = (i - dataTotal) % blocks;
    w.blockOf[i] = uint8_t(b + 1);
  }
  // De-interleaving: each block's data codewords, block after block, then the error-correction
  // codewords in the same block order.
  const int ec = layout->ecPerBlock();
  int out = 0;
  for (int b = 0; b < blocks; ++b) {
    for (int j = 0; j < k1; ++j) w.blockOrder[out++] = w.codewords[b + j * blocks];
    if (b >= layout->g1Blocks)
      w.blockOrder[out++] = w.codewords[blocks * k1 + b - layout->g1Blocks];
  }
  for (int b = 0; b < blocks; ++b)
    for (int j = 0; j < ec; ++j) w.blockOrder[out++] = w.codewords[dataTotal + b + j * blocks];
}

int correctQrBlocks(QrWork& w) {
  const QrBlockRow* layout = layoutOf(w);
  if (!layout || w.codewordCount < totalOf(w)) {
    w.correctedTotal = -13;
    w.largestCorrection = -1;
    return 4;
  }
  const int blocks = layout->blocks();
  const int ec = layout->ecPerBlock();
  const int dataTotal = layout->dataTotal();
  int total = 0, largest = 0, dataAt = 0;
  int block[256];
  // M1's two check codewords only detect errors: correcting one of them would take about one
  // grid in fifty of whatever a finder of a QR Code symbol has beside it for an M1 symbol.
  const int correctable = w.micro && w.version == 1 ? 0 : ec / 2;
  for (int b = 0; b < blocks; ++b) {
    const int k = layout->g1Data + (b >= layout->g1Blocks);
    const int length = k + ec;
    for (int j = 0; j < k; ++j) block[j] = w.blockOrder[dataAt + j];
    for (int j = 0; j < ec; ++j) block[k + j] = w.blockOrder[dataTotal + b * ec + j];
    const int fixed = rsDecode(gf256(), block, RsBlockSpec{length, ec, 0, correctable});
    if (fixed < 0) {
      w.correctedTotal = -13;
      w.largestCorrection = -1;
      return 4;
    }
    for (int j = 0; j < k; ++j) w.blockOrder[dataAt + j] = uint8_t(block[j]);
    for (int j = 0; j < ec; ++j) w.blockOrder[dataTotal + b * ec + j] = uint8_t(block[k + j]);
    total += fixed;
    largest = std::max(largest, fixed);
    dataAt += k;
  }
  w.correctedTotal = total;
  w.largestCorrection = largest;
  return 0;
}

}  // namespace velk::codes
