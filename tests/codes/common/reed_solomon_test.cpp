/*
 * Tests Reed-Solomon decoding over binary fields by adding known errors to encoded blocks and
 * comparing the result with the original. Within capacity the block must come back with the exact
 * error count; beyond it the decoder must either refuse and leave the block alone or end on
 * another valid codeword. Syndromes are also checked on their own against a simple evaluation,
 * with lengths, counts and positions placed around multiples of 16. Blocks are stored highest
 * power first, and the generators are seeded.
 */
#include "codes/common/reed_solomon.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "support/rs_encoder.h"

using velk::codes::GaloisField;
using velk::codes::RsBlockSpec;
using velk::codes::rsDecode;
using velk::codes::rsSyndromes;
using velk::test::rsCheckWords;

namespace {

// firstRoot is the exponent of the code's first root, so the roots are alpha^firstRoot and the ecc
// - 1 powers after it. The block must fit the field: 175 + 68 = 243 words against 255 positions in
// GF(256).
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
    // The encoder needs the same first root as the decoder; with another one the clean block would
    // already have non-zero syndromes.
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
    // Draws until enough different positions are used, so errors must not exceed the block's
    // length or the loop would not end.
    while (static_cast<int>(used.size()) < errors) {
      const int p = pos(rng);
      // Addition in these fields is XOR, so a non-zero value always changes the word, and a
      // position hit once cannot be cancelled again.
      if (used.insert(p).second) block[p] ^= value(rng);
    }
  }
};

TEST_P(ReedSolomonTest, CorrectsUpToHalfTheCheckWordsAndRefusesMore) {
  const auto& c = GetParam();
  const GaloisField f(c.bits, c.primitive);
  // The shape gives the whole length, the check words, the first root and the most errors to
  // correct. With 5 check words that limit is 5 / 2 = 2.
  const RsBlockSpec shape{c.data + c.ecc, c.ecc, c.firstRoot, c.ecc / 2};
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 20; ++trial) {
    const auto clean = codeword(f, rng);
    auto block = clean;
    EXPECT_EQ(rsDecode(f, block.data(), shape), 0);
    // For few check words these entries coincide: 5 gives 1, 2, 1, 1, 2. Repeats still draw new
    // positions and values.
    for (int errors : {1, 2, c.ecc / 4, c.ecc / 2 - 1, c.ecc / 2}) {
      if (errors < 1) continue;
      block = clean;
      corrupt(f, block, errors, rng);
      ASSERT_EQ(rsDecode(f, block.data(), shape), errors) << c.name << " errors " << errors;
      ASSERT_EQ(block, clean);
    }
    // Beyond the capacity the decoder must not report success with a wrong block.
    block = clean;
    // Two errors past the limit: a decoder that changes at most ecc / 2 words cannot get back to
    // the clean block, which is why an accepted result must differ from it.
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

// Syndromes by plain Horner steps through the field's tables.
std::vector<int> plainSyndromes(const GaloisField& f, const std::vector<int>& block, int firstRoot,
                                int count) {
  std::vector<int> out(count);
  for (int j = 0; j < count; ++j) {
    // The block's first word is the highest coefficient: {a, b, c} becomes ((a * root) ^ b) * root
    // ^ c, so the last word is added without a factor.
    const int root = f.exp(firstRoot + j);
    int v = 0;
    for (int c : block) v = f.mul(v, root) ^ c;
    out[j] = v;
  }
  return out;
}

// Fields of up to 256 elements evaluate 16 points per vector step: the syndromes must match plain
// Horner steps on both sides of every lane group and with the extreme codeword values.
TEST(ReedSolomon, SyndromesMatchPlainEvaluation) {
  struct Field {
    int bits, primitive;
  } fields[] = {{4, 0x13}, {6, 0x43}, {8, 0x12D}, {8, 0x11D}, {10, 0x409}};
  std::mt19937 rng(99);
  for (const Field& fc : fields) {
    const GaloisField f(fc.bits, fc.primitive);
    // q - 1 serves twice, as the largest element value and as the longest block. In GF(16) the
    // lengths 16, 17 and 33 are therefore skipped.
    const int order = f.size() - 1;
    for (int length : {1, 2, 15, 16, 17, 33, order}) {
      if (length > order) continue;
      std::uniform_int_distribution<int> value(0, order);
      // The first block holds the largest value throughout. The next two are zero but for one
      // word, so a fault at either end of the block is not hidden by other terms.
      std::vector<std::vector<int>> blocks = {std::vector<int>(length, order),
                                              std::vector<int>(length, 0)};
      // Half the field size is the element with only the top bit set, 128 in GF(256), which must
      // be reduced at the first multiplication by alpha.
      blocks[1].front() = f.size() / 2;
      blocks.push_back(std::vector<int>(length, 0));
      blocks[2].back() = order;
      for (int r = 0; r < 3; ++r) {
        blocks.emplace_back(length);
        for (int& v : blocks.back()) v = value(rng);
      }
      // Counts of 15, 16 and 17 give a partial, a full and a just-exceeded group; 68 leaves four
      // after four full groups. In GF(16) the exponents then run up to 7 + 67 = 74, past the 15
      // distinct powers.
      for (int count : {1, 15, 16, 17, 32, 68}) {
        for (int firstRoot : {0, 1, 7}) {
          for (const auto& block : blocks) {
            // -1 is no field element, so a syndrome that was never written shows up in the
            // comparison.
            std::vector<int> syn(count, -1);
            const auto expected = plainSyndromes(f, block, firstRoot, count);
            const bool zero = rsSyndromes(f, block.data(), length, firstRoot, count, syn.data());
            ASSERT_EQ(syn, expected) << "GF(" << f.size() << ") length " << length << " count "
                                     << count << " first root " << firstRoot;
            // The return value must be true exactly when all syndromes are zero, which is how a
            // caller can recognise an undamaged block.
            EXPECT_EQ(zero, expected == std::vector<int>(count, 0));
          }
        }
      }
    }
  }
}

// The error search takes block positions 16 at a time: errors on both sides of a group boundary
// and at the block's two ends are found, and a correction the decoder accepts leaves a codeword.
TEST(ReedSolomon, CorrectsErrorsAtGroupEdges) {
  const CodeCase cases[] = {{"Gf16", 4, 0x13, 1, 5, 10},
                            {"Gf64", 6, 0x43, 1, 30, 33},
                            {"DataMatrix", 8, 0x12D, 1, 175, 68},
                            {"Qr", 8, 0x11D, 0, 50, 30}};
  // Entries are powers of x; negative ones count from the block's start, so -1 is the first word.
  // In the block of 15 words, {0, 15, 16, 17} keeps only position 0.
  const std::vector<std::vector<int>> positions = {
      {0}, {15}, {16}, {0, 15, 16, 17}, {14, 31, 32}, {1, 47, 48, -1}, {-1}, {-2, -1}};
  std::mt19937 rng(7);
  for (const CodeCase& c : cases) {
    const GaloisField f(c.bits, c.primitive);
    const int n = c.data + c.ecc;
    std::uniform_int_distribution<int> value(0, f.size() - 1), nonZero(1, f.size() - 1);
    std::vector<int> clean(c.data);
    for (int& v : clean) v = value(rng);
    const auto check = rsCheckWords(f, clean, c.ecc, c.firstRoot);
    clean.insert(clean.end(), check.begin(), check.end());
    const RsBlockSpec shape{n, c.ecc, c.firstRoot, c.ecc / 2};
    for (const auto& list : positions) {
      auto block = clean;
      int errors = 0;
      for (int p : list) {
        const int i = p < 0 ? n + p : p;  // the coefficient of x^i
        if (i >= n) continue;
        // Power i lies at index n - 1 - i, so power 0 is the last word of the array.
        block[n - 1 - i] ^= nonZero(rng);
        ++errors;
      }
      if (2 * errors > c.ecc) continue;
      EXPECT_EQ(rsDecode(f, block.data(), shape), errors) << c.name;
      EXPECT_EQ(block, clean) << c.name;
    }
    // Past the capacity: refused and left alone, or a correction to another codeword.
    for (int trial = 0; trial < 40; ++trial) {
      auto block = clean;
      for (int e = 0; e < c.ecc / 2 + 1 + trial % 3; ++e)
        block[(e * 7 + trial) % n] ^= nonZero(rng);
      const auto damaged = block;
      std::vector<int> syn(c.ecc);
      // An accepted block need not equal the clean one, so the test asks only for what each
      // codeword has: syndromes that are all zero.
      if (rsDecode(f, block.data(), shape) < 0)
        EXPECT_EQ(block, damaged) << c.name;
      else
        EXPECT_TRUE(rsSyndromes(f, block.data(), n, c.firstRoot, c.ecc, syn.data())) << c.name;
    }
  }
}

TEST(ReedSolomon, RefusesImpossibleBlockShapes) {
  const GaloisField f(4, 0x13);
  std::vector<int> block(20, 0);
  // GF(16) has 15 non-zero elements, so a block of 20 words would give two words the same
  // position. The other two shapes have more check words than words, and no words at all.
  EXPECT_EQ(rsDecode(f, block.data(), RsBlockSpec{20, 6, 1, 3}), -1);  // longer than the field
  EXPECT_EQ(rsDecode(f, block.data(), RsBlockSpec{10, 11, 1, 5}), -1);
  EXPECT_EQ(rsDecode(f, block.data(), RsBlockSpec{0, 0, 1, 0}), -1);
}

}  // namespace
