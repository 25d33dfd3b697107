// Random codeword streams and module matrices through every back-end step: nothing may read
// or write outside its buffers (run under the address-sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "codes/datamatrix/symbol.h"

using namespace velk::codes::datamatrix;

namespace {

TEST(RandomStreams, DataDecodingStaysInsideItsBuffers) {
  std::mt19937 rng(20261215);
  auto work = std::make_unique<SymbolWork>();
  // Codewords that steer into every mode more often than uniform bytes would.
  const uint8_t steering[] = {230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 254};
  for (int trial = 0; trial < 3000; ++trial) {
    // The modulus is one above the maximum, so count runs from 0, the empty stream, to
    // kMaxCodewords, the full array.
    const int count = static_cast<int>(rng() % (kMaxCodewords + 1));
    // Fills the whole array, not just count entries, so the codewords behind the stream's end are
    // random too.
    for (int i = 0; i < kMaxCodewords; ++i)
      work->codewords[i] = rng() % 4 == 0 ? steering[rng() % sizeof(steering)] : rng() % 256;
    work->totalData = count;
    DM_DecodeData(*work);
    ASSERT_GE(work->outputLength, 3);
    ASSERT_LT(work->outputLength, kOutputLimit);
    // Indexes the element at outputLength itself, hence the strict bound above.
    ASSERT_EQ(work->output[work->outputLength], '\0');
  }
}

TEST(RandomStreams, PlacementAndCorrectionOnRandomModules) {
  std::mt19937 rng(7);
  auto work = std::make_unique<SymbolWork>();
  std::vector<uint8_t> modules(kModuleStride * kModuleStride);
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = static_cast<int>(rng() % 150);
    const int cols = static_cast<int>(rng() % 150);
    const int pick = static_cast<int>(rng() % 3);
    // Three kinds of size: any pair from 0 to 149, an even square from 8 to 8 + 2 * 68 = 144, or
    // 16 x 48.
    const int r = pick == 0 ? rows : pick == 1 ? 8 + 2 * static_cast<int>(rng() % 69) : 16;
    const int c = pick == 0 ? cols : pick == 1 ? r : 48;
    for (auto& m : modules) m = static_cast<uint8_t>(rng() % 2 ? rng() % 256 : 0);
    // Sides of 146 to 149 become 145, still beyond the largest DataMatrix side of 144, so no valid
    // size changes.
    DM_SetupSymbol(*work, modules.data(), std::min(r, 145), std::min(c, 145));
    DM_ReadCodewords(*work);
    if (DM_IsValidSize(r, c)) {
      ASSERT_EQ(work->codewordsRead, work->totalData + work->blocks * work->eccPerBlock);
      const int32_t result = DM_DecodeBlocks(*work);
      // Failed correction is an accepted outcome for random modules; data decoding then has
      // nothing to work on.
      if (result >= 0) DM_DecodeData(*work);
    } else {
      ASSERT_LT(DM_DecodeBlocks(*work), 0);
    }
  }
}

}  // namespace
