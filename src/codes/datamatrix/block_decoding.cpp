// ECC200 error correction: de-interleaving into Reed-Solomon blocks over GF(256), 0x12D.
#include <algorithm>
#include <cstring>

#include "codes/common/reed_solomon.h"
#include "codes/datamatrix/symbol.h"

namespace velk::codes::datamatrix {

namespace {

const GaloisField& field() {
  static const GaloisField f(8, 0x12D);
  return f;
}

int dataCountOfBlock(const SymbolWork& w, int b) {
  return w.dataPerBlock - (w.blocks == 10 && b >= 8 ? 1 : 0);
}

// One pass over all blocks with the stream as it stands.
int32_t decodeAllBlocks(SymbolWork& w) {
  int32_t total = 0;
  w.unusedErrorCorrection = 1.0f;
  const int B = w.blocks;
  for (int b = 0; b < B; ++b) {
    const int d = dataCountOfBlock(w, b);
    const int length = d + w.eccPerBlock;
    for (int k = 0; k < length; ++k) w.block[k] = w.codewords[k * B + b];
    int32_t corrected = 0;
    if (DM_RsDecodeBlock(d, w.eccPerBlock, w.block, &corrected) < 0) {
      w.unusedErrorCorrection = 0.0f;
      return total + kBlocksFailure;
    }
    for (int k = 0; k < length; ++k) w.codewords[k * B + b] = w.block[k];
    total += corrected;
    const float unused = std::max(0.0f, 1.0f - 2.0f * corrected / w.eccPerBlock);
    w.unusedErrorCorrection = std::min(w.unusedErrorCorrection, unused);
  }
  return total;
}

// The 144 x 144 stream with its error-correction part in plain block order (one codeword per
// block in every group of ten, blocks 1..10) rewritten into the order that the gathering rule
// reads (blocks 9, 10, 1..8).
void rearrangeToGatheringOrder(SymbolWork& w) {
  const int B = 10;
  const int ecc = w.eccPerBlock;
  uint8_t plain[620];
  std::memcpy(plain, w.savedStream + w.totalData, static_cast<size_t>(ecc) * B);
  for (int b = 0; b < B; ++b) {
    const int d = dataCountOfBlock(w, b);
    for (int j = 0; j < ecc; ++j) w.codewords[(d + j) * B + b] = plain[j * B + b];
  }
}

}  // namespace

int32_t DM_RsDecodeBlock(int32_t d, int32_t e, uint8_t* block, int32_t* result) {
  const int n = d + e;
  if (d < 0 || e < 0 || n <= 0 || n > kMaxBlockLength) {
    if (result) *result = kRsFailure;
    return kRsFailure;
  }
  int values[kMaxBlockLength];
  for (int k = 0; k < n; ++k) values[k] = block[k];
  // An odd count of error-correction codewords leaves its last syndrome out of the correction;
  // it still has to vanish on the corrected block, or the correction went to a wrong codeword.
  const int syndromes = 2 * (e / 2);
  int changed = rsDecode(field(), values, RsBlockSpec{n, syndromes, 1, e / 2});
  if (changed >= 0 && syndromes < e) {
    int spare = 0;
    if (!rsSyndromes(field(), values, n, e, 1, &spare)) changed = -1;
  }
  const int32_t r = changed < 0 ? kRsFailure : changed;
  if (r >= 0)
    for (int k = 0; k < n; ++k) block[k] = static_cast<uint8_t>(values[k]);
  if (result) *result = r;
  return r;
}

int32_t DM_DecodeBlocks(SymbolWork& w) {
  if (w.blocks <= 0 || w.eccPerBlock <= 0 ||
      w.blocks * w.blockLength - (w.blocks == 10 ? 2 : 0) > w.codewordsRead) {
    w.unusedErrorCorrection = 0.0f;
    return kBlocksFailure;
  }
  const int streamLength = w.totalData + w.blocks * w.eccPerBlock;
  if (w.blocks == 10) std::memcpy(w.savedStream, w.codewords, streamLength);
  int32_t total = decodeAllBlocks(w);
  if (total < 0 && w.blocks == 10) {
    std::memcpy(w.codewords, w.savedStream, streamLength);
    rearrangeToGatheringOrder(w);
    total = decodeAllBlocks(w);
  }
  return total;
}

}  // namespace velk::codes::datamatrix
