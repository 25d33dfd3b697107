// Reed-Solomon correction on a host's worker thread with a small stack: the shared decoder
// directly (the stack path and the heap path of large blocks) and the DataMatrix block decoder.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codes/common/reed_solomon.h"
#include "codes/datamatrix/symbol.h"
#include "support/rs_encoder.h"
#include "support/small_stack.h"

using velk::codes::GaloisField;
using velk::codes::RsBlockSpec;
using velk::codes::rsDecode;
using velk::test::rsCheckWords;
using velk::test::runOnSmallStack;

namespace {

constexpr size_t kHostStack = 64 * 1024;

// A valid block (data then check words) with errors at the first `errors` even positions.
std::vector<int> damagedBlock(const GaloisField& f, int data, int ecc, int firstRoot, int errors,
                              std::vector<int>& clean) {
  std::mt19937 rng(9);
  clean.assign(data, 0);
  for (int& v : clean) v = int(rng() % f.size());
  const auto check = rsCheckWords(f, clean, ecc, firstRoot);
  clean.insert(clean.end(), check.begin(), check.end());
  std::vector<int> block = clean;
  for (int e = 0; e < errors; ++e) block[2 * e] ^= 1 + e % (f.size() - 1);
  return block;
}

TEST(ReedSolomonHostThread, SharedDecoderSmallAndLargeBlocks) {
  struct Case {
    int bits, primitive, firstRoot, data, ecc;
  };
  // DataMatrix's largest check count, a QR block, and Aztec blocks past the stack scratch.
  const Case cases[] = {{8, 0x12D, 1, 175, 68},
                        {8, 0x11D, 0, 100, 30},
                        {10, 0x409, 1, 300, 600},
                        {12, 0x1069, 1, 200, 1400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.ecc) + " check words");
    const GaloisField f(c.bits, c.primitive);
    std::vector<int> clean;
    std::vector<int> block = damagedBlock(f, c.data, c.ecc, c.firstRoot, c.ecc / 2, clean);
    int fixed = -2;
    ASSERT_TRUE(runOnSmallStack(kHostStack, [&] {
      fixed = rsDecode(f, block.data(), RsBlockSpec{c.data + c.ecc, c.ecc, c.firstRoot, c.ecc / 2});
    }));
    EXPECT_EQ(fixed, c.ecc / 2);
    EXPECT_EQ(block, clean);
  }
}

TEST(ReedSolomonHostThread, DataMatrixBlock) {
  const GaloisField f(8, 0x12D);
  std::vector<int> clean;
  const std::vector<int> damaged = damagedBlock(f, 175, 68, 1, 34, clean);
  std::vector<uint8_t> block(damaged.begin(), damaged.end());
  int32_t result = -2, code = -2;
  ASSERT_TRUE(runOnSmallStack(kHostStack, [&] {
    code = velk::codes::datamatrix::DM_RsDecodeBlock(175, 68, block.data(), &result);
  }));
  EXPECT_EQ(code, 34);
  EXPECT_EQ(result, 34);
  EXPECT_EQ(std::vector<int>(block.begin(), block.end()), clean);
}

}  // namespace
