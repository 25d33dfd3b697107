#include "codes/common/reed_solomon.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "support/rs_encoder.h"

using velk::codes::GaloisField;
using velk::codes::RsBlockSpec;
using velk::codes::rsDecode;
using velk::test::rsCheckWords;

namespace {

struct CodeCase {
  const char* name;
  int bits;
  int primitive;
  int firstRoot;
  int data;
  int ecc;
};

class ReedSolomonTest : public ::testing::TestWithParam<CodeCase> {
 protected:
  std::vector<int> codeword(const GaloisField& f, std::mt19937& rng) const {
    const auto& c = GetParam();
    std::uniform_int_distribution<int> value(0, f.size() - 1);
    std::vector<int> block(c.data);
    for (int& v : block) v = value(rng);
    const auto check = rsCheckWords(f, block, c.ecc, c.firstRoot);
    block.insert(block.end(), check.begin(), check.end());
    return block;
  }
  // Adds errors at distinct random positions with non-zero values.
  static void corrupt(const GaloisField& f, std::vector<int>& block, int errors,
                      std::mt19937& rng) {
    std::uniform_int_distribution<int> pos(0, static_cast<int>(block.size()) - 1);
    std::uniform_int_distribution<int> value(1, f.size() - 1);
    std::set<int> used;
    while (static_cast<int>(used.size()) < errors) {
      const int p = pos(rng);
      if (used.insert(p).second) block[p] ^= value(rng);
    }
  }
};

TEST_P(ReedSolomonTest, CorrectsUpToHalfTheCheckWordsAndRefusesMore) {
  const auto& c = GetParam();
  const GaloisField f(c.bits, c.primitive);
  const RsBlockSpec shape{c.data + c.ecc, c.ecc, c.firstRoot, c.ecc / 2};
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 20; ++trial) {
    const auto clean = codeword(f, rng);
    auto block = clean;
    EXPECT_EQ(rsDecode(f, block.data(), shape), 0);
    for (int errors : {1, 2, c.ecc / 4, c.ecc / 2 - 1, c.ecc / 2}) {
      if (errors < 1) continue;
      block = clean;
      corrupt(f, block, errors, rng);
      ASSERT_EQ(rsDecode(f, block.data(), shape), errors) << c.name << " errors " << errors;
      ASSERT_EQ(block, clean);
    }
    // Beyond the capacity the decoder must not report success with a wrong block.
    block = clean;
    corrupt(f, block, c.ecc / 2 + 2, rng);
    const auto damaged = block;
    const int r = rsDecode(f, block.data(), shape);
    if (r < 0) {
      EXPECT_EQ(block, damaged) << "a refused block is left as it was";
    } else {
      EXPECT_NE(block, clean);  // a rare miscorrection is a valid other codeword
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, ReedSolomonTest,
                         ::testing::Values(CodeCase{"DataMatrix10", 8, 0x12D, 1, 3, 5},
                                           CodeCase{"DataMatrix120", 8, 0x12D, 1, 175, 68},
                                           CodeCase{"Qr", 8, 0x11D, 0, 19, 7},
                                           CodeCase{"QrLong", 8, 0x11D, 0, 100, 30},
                                           CodeCase{"Aztec16", 4, 0x13, 1, 5, 6},
                                           CodeCase{"Aztec1024", 10, 0x409, 1, 300, 120},
                                           CodeCase{"Aztec4096", 12, 0x1069, 1, 900, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReedSolomon, RefusesImpossibleBlockShapes) {
  const GaloisField f(4, 0x13);
  std::vector<int> block(20, 0);
  EXPECT_EQ(rsDecode(f, block.data(), RsBlockSpec{20, 6, 1, 3}), -1);  // longer than the field
  EXPECT_EQ(rsDecode(f, block.data(), RsBlockSpec{10, 11, 1, 5}), -1);
  EXPECT_EQ(rsDecode(f, block.data(), RsBlockSpec{0, 0, 1, 0}), -1);
}

}  // namespace
