#include <gtest/gtest.h>

#include <random>
#include <set>

#include "backend_fixture.h"
#include "codes/common/engine_flag.h"
#include "codes/common/reed_solomon.h"
#include "codes/datamatrix/datamatrix.h"
#include "codes/datamatrix/symbol.h"
#include "render_fixture.h"

using namespace velk::codes::datamatrix;
using namespace velk::test;

namespace {

// A text long enough to fill most of a symbol of the zint size.
std::string filler(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('!' + (i * 7) % 90);
  return s;
}

struct BlockLayout {
  int blocks, data, ecc;
};

BlockLayout layoutOf(const SymbolWork& w) { return {w.blocks, w.dataPerBlock, w.eccPerBlock}; }

// Stream positions of block b (the last two blocks of 144 x 144 carry one data codeword less).
std::vector<int> positionsOfBlock(const SymbolWork& w, int b) {
  const int d = w.dataPerBlock - (w.blocks == 10 && b >= 8 ? 1 : 0);
  std::vector<int> p;
  for (int k = 0; k < d + w.eccPerBlock; ++k) p.push_back(k * w.blocks + b);
  return p;
}

// Damages `errors` distinct codewords of every block.
std::vector<uint8_t> damage(const ModuleMatrix& m, int errors, uint32_t seed) {
  auto work = readCodewords(m);
  std::vector<uint8_t> stream(work->codewords, work->codewords + work->codewordsRead);
  std::mt19937 rng(seed);
  for (int b = 0; b < work->blocks; ++b) {
    auto positions = positionsOfBlock(*work, b);
    std::shuffle(positions.begin(), positions.end(), rng);
    for (int i = 0; i < errors; ++i) stream[positions[i]] ^= 1 + rng() % 255;
  }
  return stream;
}

class ErrorInjection : public ::testing::TestWithParam<int> {};

TEST_P(ErrorInjection, CorrectsUpToCapacityPerBlockAndRefusesBeyond) {
  const int size = GetParam();
  std::string text = filler(2000);
  const ModuleMatrix m = encodeFitting(text, size);
  ASSERT_TRUE(m.ok()) << m.error;
  const BackendResult clean = decodeMatrix(m);
  ASSERT_EQ(clean.corrected, 0);
  const BlockLayout layout = layoutOf(*clean.work);
  const int t = layout.ecc / 2;

  for (int errors = 1; errors <= t; errors += std::max(1, t / 4)) {
    const BackendResult r = decodeStream(m, damage(m, errors, 100 + errors));
    ASSERT_EQ(r.corrected, errors * layout.blocks) << "errors per block " << errors;
    EXPECT_EQ(r.output, clean.output);
    EXPECT_NEAR(r.work->unusedErrorCorrection, std::max(0.0f, 1.0f - 2.0f * errors / layout.ecc),
                1e-6);
  }
  for (uint32_t seed : {1u, 2u, 3u}) {
    const BackendResult r = decodeStream(m, damage(m, t + 1 + static_cast<int>(seed), seed));
    EXPECT_LE(r.corrected, kBlocksFailure + t * layout.blocks) << "seed " << seed;
    EXPECT_EQ(r.work->unusedErrorCorrection, 0.0f);
    EXPECT_TRUE(r.output.empty());
  }
}

// 10 x 10, 12 x 12 (odd check counts), 8 x 18, 32 x 32, 52 x 52 (two blocks), 104 x 104
// (six blocks), 120 x 120 (longest blocks) and 144 x 144 (ten blocks).
INSTANTIATE_TEST_SUITE_P(Sizes, ErrorInjection, ::testing::Values(1, 2, 25, 10, 15, 21, 22, 24));

// With an odd number of check codewords (10 x 10, 12 x 12, 8 x 18, 8 x 32) one error more than
// the capacity is always detectable, but only with the syndrome that the correction leaves out.
// The stream here lies t errors away from a word whose even syndromes all vanish: corrected with
// those alone it turns into that word and a wrong text.
TEST(BlockDecoding, OddCheckCountsNeverCorrectOneErrorPastTheCapacity) {
  const velk::codes::GaloisField field(8, 0x12D);
  for (int size : {1, 2, 25, 26}) {
    SCOPED_TRACE(size);
    std::string text = filler(40);
    const ModuleMatrix m = encodeFitting(text, size);
    ASSERT_TRUE(m.ok()) << m.error;
    const BlockLayout layout = layoutOf(*decodeMatrix(m).work);
    ASSERT_EQ(layout.blocks, 1);
    ASSERT_EQ(layout.ecc % 2, 1);
    const int n = layout.data + layout.ecc, t = layout.ecc / 2;
    // g(x) = (x - 2^1) .. (x - 2^2t), highest power first: 2t + 1 terms, none of them zero.
    std::vector<int> g = {1};
    for (int j = 1; j <= 2 * t; ++j) {
      std::vector<int> next(g.size() + 1, 0);
      for (size_t i = 0; i < g.size(); ++i) {
        next[i] ^= g[i];
        next[i + 1] ^= field.mul(g[i], field.exp(j));
      }
      g = next;
    }
    // Codeword k holds the coefficient of x^(n-1-k): g shifted to the top starts at codeword 0.
    // Its first t + 1 terms are the injected errors.
    std::vector<uint8_t> stream = streamOf(m);
    for (int k = 0; k <= t; ++k) stream[k] ^= static_cast<uint8_t>(g[k]);
    std::vector<int> evenOnly(stream.begin(), stream.begin() + n);
    ASSERT_EQ(velk::codes::rsDecode(field, evenOnly.data(), {n, 2 * t, 1, t}), t)
        << "the even syndromes alone take the stream for correctable";

    const BackendResult r = decodeStream(m, stream);
    EXPECT_EQ(r.corrected, kBlocksFailure);
    EXPECT_TRUE(r.output.empty()) << r.output;

    // The same stream printed and read as an image gives no text either.
    velk::codes::markCodeEngineStarted();
    const cv::Mat image = render(writeCodewords(m, stream), 6, 0, false).image;
    const DecodedImage read = decodeImage(image, {10, 3, 3, 6, 32767, 3, 0, 0, 0});
    EXPECT_TRUE(read.texts.empty()) << read.texts.front();
  }
}

TEST(BlockDecoding, TenByTenTwoErrors) {
  const ModuleMatrix m = encodeDataMatrix("123456", 1);
  auto stream = streamOf(m);
  stream[0] ^= 0x55;
  stream[6] ^= 0x01;
  const BackendResult r = decodeStream(m, stream);
  EXPECT_EQ(r.corrected, 2);
  EXPECT_FLOAT_EQ(r.work->unusedErrorCorrection, 0.2f);
  EXPECT_EQ(r.output, "]d1123456");
}

TEST(BlockDecoding, TwoBlocksInterleaveAlternately) {
  const ModuleMatrix m = encodeDataMatrix(filler(150), 15);  // 52 x 52: 2 x (102 + 42)
  auto stream = streamOf(m);
  // Three errors at even positions (block 1), five at odd positions (block 2).
  for (int k : {0, 10, 286}) stream[k] ^= 0x11;
  for (int k : {1, 3, 101, 201, 287}) stream[k] ^= 0x22;
  const BackendResult r = decodeStream(m, stream);
  EXPECT_EQ(r.corrected, 8);
  EXPECT_FLOAT_EQ(r.work->unusedErrorCorrection, std::min(1.0f - 6.0f / 42, 1.0f - 10.0f / 42));

  // The second block beyond repair: the first block's corrections are kept and counted.
  for (int k = 1; k < 60; k += 2) stream[k] ^= 0x5A;
  const BackendResult failed = decodeStream(m, stream);
  EXPECT_EQ(failed.corrected, kBlocksFailure + 3);
}

TEST(BlockDecoding, SingleBlockRefusalCode) {
  uint8_t block[8] = {142, 164, 186, 114, 25, 5, 88, 102};
  int32_t result = 99;
  EXPECT_EQ(DM_RsDecodeBlock(3, 5, block, &result), 0);
  EXPECT_EQ(result, 0);
  block[0] ^= 1;
  block[1] ^= 2;
  block[2] ^= 3;
  block[4] ^= 4;
  const uint8_t damaged[8] = {block[0], block[1], block[2], block[3],
                              block[4], block[5], block[6], block[7]};
  EXPECT_EQ(DM_RsDecodeBlock(3, 5, block, &result), kRsFailure);
  EXPECT_EQ(result, kRsFailure);
  EXPECT_TRUE(std::equal(block, block + 8, damaged));
  EXPECT_EQ(DM_RsDecodeBlock(200, 68, block, &result), kRsFailure);  // longer than any block
}

// The two error-correction orders of 144 x 144: check codeword j of block b at
// (d_b + j) x 10 + b (the order the gathering rule reads) or at 1558 + 10 j + b (plain block
// order). zint writes one of them; the other is built from it, and both decode.
TEST(BlockDecoding, BiggestSymbolInBothArrangements) {
  const ModuleMatrix m = encodeDataMatrix(filler(1500), 24);
  ASSERT_TRUE(m.ok()) << m.error;
  const BackendResult direct = decodeMatrix(m);
  ASSERT_EQ(direct.corrected, 0);
  ASSERT_EQ(direct.text(), filler(1500));

  const std::vector<uint8_t> stream = streamOf(m);
  ASSERT_EQ(stream.size(), 2178u);
  using Position = int (*)(int b, int j);
  const Position gathering = [](int b, int j) { return (156 - (b >= 8 ? 1 : 0) + j) * 10 + b; };
  const Position plain = [](int b, int j) { return 1558 + 10 * j + b; };
  auto allBlocksValid = [&](Position ecc) {
    for (int b = 0; b < 10; ++b) {
      const int d = b >= 8 ? 155 : 156;
      uint8_t block[218];
      for (int k = 0; k < d; ++k) block[k] = stream[k * 10 + b];
      for (int j = 0; j < 62; ++j) block[d + j] = stream[ecc(b, j)];
      int32_t result = 0;
      if (DM_RsDecodeBlock(d, 62, block, &result) != 0) return false;
    }
    return true;
  };
  const bool zintGathering = allBlocksValid(gathering);
  ASSERT_NE(zintGathering, allBlocksValid(plain)) << "exactly one order must fit zint's stream";
  const Position from = zintGathering ? gathering : plain;
  const Position to = zintGathering ? plain : gathering;
  std::vector<uint8_t> other = stream;
  for (int b = 0; b < 10; ++b)
    for (int j = 0; j < 62; ++j) other[to(b, j)] = stream[from(b, j)];

  const BackendResult rebuilt = decodeStream(m, other);
  EXPECT_EQ(rebuilt.corrected, 0);
  EXPECT_EQ(rebuilt.text(), filler(1500));

  // The other order also comes through the symbol's modules.
  const ModuleMatrix rewritten = writeCodewords(m, other);
  EXPECT_NE(rewritten.modules, m.modules);
  const BackendResult fromModules = decodeMatrix(rewritten);
  EXPECT_EQ(fromModules.corrected, 0);
  EXPECT_EQ(fromModules.text(), filler(1500));

  // Errors are corrected in either order.
  for (const std::vector<uint8_t>& s : {stream, other}) {
    auto damaged = s;
    for (int k = 0; k < 2178; k += 97) damaged[k] ^= 0x3C;
    const BackendResult repaired = decodeStream(m, damaged);
    EXPECT_EQ(repaired.corrected, 23);
    EXPECT_EQ(repaired.text(), filler(1500));
  }
}

}  // namespace
