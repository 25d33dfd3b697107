// Seeded random codewords, grids, streams and corners through every codec stage: nothing may
// read or write outside its buffers (run under the address-sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "qr_codec_fixture.h"

using namespace velk::codes;
using namespace velk::codes::testing;

namespace {

// The fixed seeds here and in the tests below make each run repeat the same trials, so a failing
// one can be reproduced.
TEST(RandomCodec, BitStreamsStayInsideTheirBuffers) {
  std::mt19937 rng(20261215);
  auto w = newWork();
  // Mode indicators that steer into every branch more often than uniform bytes would.
  const uint8_t steering[] = {0x10, 0x20, 0x40, 0x50, 0x70, 0x80, 0x90, 0xE0, 0xF0, 0x7F, 0xFF};
  for (int trial = 0; trial < 3000; ++trial) {
    const bool micro = rng() % 4 == 0;
    // Full-size versions run from 0 to 41, one past each end of the valid 1 to 40.
    const int version = micro ? 1 + int(rng() % 4) : int(rng() % 42);
    const int count = int(rng() % (kQrMaxCodewords + 1));
    std::vector<uint8_t> data(count);
    for (auto& b : data) b = rng() % 3 == 0 ? steering[rng() % sizeof steering] : uint8_t(rng());
    loadStream(*w, data, version, micro, int(rng() % 3));
    const int code = decodeQrBitStream(*w);
    ASSERT_TRUE(code == 0 || code == 5 || code == 10 || code == -5) << code;
    // Whatever the return code, the three-character symbology identifier is in place and a zero
    // terminator still fits after the text.
    ASSERT_GE(w->textLength, 3);
    ASSERT_LT(w->textLength, kQrTextUnits);
    ASSERT_EQ(w->text[w->textLength], 0);
    ASSERT_LE(w->bitPosition, count * 8);
  }
}

TEST(RandomCodec, GridsThroughFormatBlocksAndStream) {
  std::mt19937 rng(7);
  auto w = newWork();
  for (int trial = 0; trial < 400; ++trial) {
    resetQrSymbol(*w);
    setQrVersion(*w, 1 + int(rng() % 40));
    for (int i = 0; i < kQrGridCells; ++i) w->value[i] = uint8_t(rng() % 2);
    // Half the grids get valid format information, so that the later stages run.
    if (trial % 2) {
      // The format mask itself: all-zero format data has zero check bits, so masking leaves
      // exactly 0x5412.
      const uint16_t word = 0x5412;
      // Row 8 takes the word from bit 14 down, skipping timing column 6: k = 5 lands in column 5,
      // k = 6 in column 7.
      for (int k = 0; k < 8; ++k)
        w->value[8 * kQrGridStride + (k < 6 ? k : k + 1)] = (word >> (14 - k)) & 1;
      // Column 8 takes the rest upward, skipping timing row 6: k = 8 lands in row 7, k = 9 in row
      // 5, k = 14 in row 0.
      for (int k = 8; k < 15; ++k)
        w->value[(k == 8 ? 7 : 14 - k) * kQrGridStride + 8] = (word >> (14 - k)) & 1;
    }
    const int code = decodeSampledQr(*w, 0, 1);
    ASSERT_TRUE(code == 0 || code == 3 || code == 4 || code == 5 || code == 10) << code;
    ASSERT_LE(w->codewordCount, kQrMaxCodewords);
  }
}

TEST(RandomCodec, CornersAndImagesOfAnyShape) {
  std::mt19937 rng(99);
  auto w = newWork();
  for (int trial = 0; trial < 300; ++trial) {
    const int cols = 1 + int(rng() % 300), rows = 1 + int(rng() % 300);
    // Sized without padding, so a read past the last row leaves the allocation.
    std::vector<uint8_t> pixels(size_t(cols) * rows);
    for (auto& p : pixels) p = rng() % 2 ? 0 : 255;
    std::vector<const uint8_t*> table(rows);
    for (int y = 0; y < rows; ++y) table[y] = pixels.data() + size_t(y) * cols;
    const QrImage image{table.data(), cols, rows};
    auto point = [&] {
      // Coordinates span -100 to just under 300, often outside the image; every tenth trial
      // stretches them to between -2.5e8 and 7.5e8.
      const float scale = trial % 10 == 0 ? 1e9f : 400.0f;
      return QrPoint{(float(rng() % 10000) / 10000.0f - 0.25f) * scale,
                     (float(rng() % 10000) / 10000.0f - 0.25f) * scale};
    };
    QrPoint corners[4] = {point(), point(), point(), point()};
    const int code = decodeQrSymbol(*w, image, corners, point(), point(), point(), 0, 1);
    ASSERT_TRUE(code == 0 || code == 3 || code == 4 || code == 5 || code == 10) << code;
  }
}

}  // namespace
