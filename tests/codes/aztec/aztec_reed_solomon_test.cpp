// Reed-Solomon correction of the five fields in the reader's word order (block[0] the lowest
// power): clean blocks, up to t wrong words, beyond t, and blocks with no or one check word.
#include "codes/aztec/aztec_reed_solomon.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "support/rs_encoder.h"
#include "support/small_stack.h"

namespace velk::codes {
namespace {

using Decoder = int32_t (*)(uint16_t*, int32_t, int32_t, int32_t&, AZ_RSWork&);

// The field is held as an accessor function, not as a reference, so filling the static table below
// doesn't call into the field code during program start.
struct FieldCase {
  const char* name;
  Decoder decode;
  const GaloisField& (*field)();
  int primitive;
  int dataWords;
  int checkWords;
};

// Block lengths are 10, 41, 201, 1000 and 1664 words, within the field limits of 15, 63, 255, 1023
// and 4095. Half the check words gives t = 3, 5, 25, 150 and 100; the odd counts 11 and 51 leave
// one check word over.
const FieldCase kFields[] = {
    {"GF16", AZ_RSDecode16, AZ_Field16, 0x13, 4, 6},
    {"GF64", AZ_RSDecode64, AZ_Field64, 0x43, 30, 11},
    {"GF256", AZ_RSDecode256, AZ_Field256, 0x12D, 150, 51},
    {"GF1024", AZ_RSDecode1024, AZ_Field1024, 0x409, 700, 300},
    {"GF4096", AZ_RSDecode4096, AZ_Field4096, 0x1069, 1464, 200},
};

// A valid block in the reader's order: the symbol's data then check words, reversed.
std::vector<uint16_t> codeword(const GaloisField& field, int data, int check, std::mt19937& rng) {
  // Draws from the caller's generator, so repeated calls give different blocks while a fixed seed
  // keeps the test repeatable.
  std::vector<int> symbol(data);
  for (int& w : symbol) w = int(rng() % field.size());
  const std::vector<int> checks = velk::test::rsCheckWords(field, symbol, check, 1);
  symbol.insert(symbol.end(), checks.begin(), checks.end());
  // Data a, b with checks c, d becomes d, c, b, a: the check words fill the low indexes and the
  // first data word comes last.
  return std::vector<uint16_t>(symbol.rbegin(), symbol.rend());
}

// Encodes the data part afresh and compares check words, so the verdict doesn't lean on the
// decoder being tested. The block is turned back into symbol order first, because the encoder
// expects data before checks.
bool isCodeword(const GaloisField& field, const std::vector<uint16_t>& block, int check) {
  const std::vector<int> symbol(block.rbegin(), block.rend());
  const std::vector<int> data(symbol.begin(), symbol.end() - check);
  return velk::test::rsCheckWords(field, data, check, 1) ==
         std::vector<int>(symbol.end() - check, symbol.end());
}

void damage(std::vector<uint16_t>& block, int words, const GaloisField& field, std::mt19937& rng) {
  // A set drops repeated positions, so exactly the requested number of words is hit. The count
  // must not exceed the block length, or the loop below would not end.
  std::set<size_t> positions;
  while (int(positions.size()) < words) positions.insert(rng() % block.size());
  // The XOR value runs from 1 to size - 1, for GF(16) from 1 to 15. Zero is left out because it
  // would leave the word intact, and since the size is a power of two the result stays inside the
  // field.
  for (size_t p : positions) block[p] ^= uint16_t(1 + rng() % (field.size() - 1));
}

class AztecReedSolomon : public ::testing::TestWithParam<FieldCase> {};

TEST_P(AztecReedSolomon, FieldIsTheSymbolsOne) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(c.field().primitive(), c.primitive);
  // Comparing addresses shows that two calls return the same object and not an equal copy.
  EXPECT_EQ(&c.field(), &c.field());  // one table per field
}

TEST_P(AztecReedSolomon, CorrectsUpToHalfTheCheckWords) {
  const FieldCase& c = GetParam();
  const GaloisField& field = c.field();
  std::mt19937 rng(7);
  AZ_RSWork work;
  const std::vector<uint16_t> clean = codeword(field, c.dataWords, c.checkWords, rng);
  std::vector<uint16_t> block = clean;
  // Starts at a value no successful run reports, so the 0 expected below must have been written by
  // the decoder.
  int32_t corrected = -1;
  EXPECT_EQ(c.decode(block.data(), c.dataWords, c.checkWords, corrected, work), 0);
  EXPECT_EQ(corrected, 0);
  const int t = c.checkWords / 2;
  // For GF(4096) this tries 1, 2, 50 and 100 wrong words; for GF(16), where t is 3, it tries 1, 2,
  // 1 and 3. The same work area serves all the runs, so leftovers from one must not disturb the
  // next.
  for (int wrong : {1, 2, t / 2, t}) {
    block = clean;
    damage(block, wrong, field, rng);
    EXPECT_EQ(c.decode(block.data(), c.dataWords, c.checkWords, corrected, work), wrong);
    EXPECT_EQ(corrected, wrong);
    EXPECT_EQ(block, clean) << wrong;
  }
}

TEST_P(AztecReedSolomon, BeyondHalfNeverPassesDamageAsGood) {
  const FieldCase& c = GetParam();
  const GaloisField& field = c.field();
  std::mt19937 rng(11);
  AZ_RSWork work;
  const int t = c.checkWords / 2;
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<uint16_t> clean = codeword(field, c.dataWords, c.checkWords, rng);
    std::vector<uint16_t> block = clean;
    // Damages t + 1 to t + 3 words, for GF(16) 4 to 6 out of 10. The original can't be promised
    // back at that point, so two endings are accepted: a refusal with the block unchanged, or a
    // block that is a valid codeword.
    damage(block, t + 1 + trial % 3, field, rng);
    const std::vector<uint16_t> damaged = block;
    int32_t corrected = 0;
    const int32_t result = c.decode(block.data(), c.dataWords, c.checkWords, corrected, work);
    // Holds for refusals too: the failure code is written to the count as well as returned.
    EXPECT_EQ(result, corrected);
    if (result == kAztecUncorrectable)
      EXPECT_EQ(block, damaged);
    else  // another codeword within t of the damage
      EXPECT_TRUE(isCodeword(field, block, c.checkWords));
  }
}

// Hosts call the readers from their own threads, whose stacks may be small.
TEST_P(AztecReedSolomon, CorrectsOnAThreadWithA64KbStack) {
  const FieldCase& c = GetParam();
  const GaloisField& field = c.field();
  std::mt19937 rng(5);
  // Kept on the heap and passed in, so the work area takes no room on the small stack.
  auto work = std::make_unique<AZ_RSWork>();
  const std::vector<uint16_t> clean = codeword(field, c.dataWords, c.checkWords, rng);
  std::vector<uint16_t> block = clean;
  damage(block, c.checkWords / 2, field, rng);
  int32_t result = -1, corrected = -1;
  // The lambda only stores the outcome; the comparisons follow once the small-stack run has
  // reported success.
  ASSERT_TRUE(velk::test::runOnSmallStack(64 * 1024, [&] {
    result = c.decode(block.data(), c.dataWords, c.checkWords, corrected, *work);
  }));
  EXPECT_EQ(result, c.checkWords / 2);
  EXPECT_EQ(block, clean);
}

INSTANTIATE_TEST_SUITE_P(FiveFields, AztecReedSolomon, ::testing::ValuesIn(kFields),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AztecReedSolomonShapes, CompactModeMessageCorrectsTwoWords) {
  std::mt19937 rng(3);
  AZ_RSWork work;
  const std::vector<uint16_t> clean = codeword(AZ_Field16(), 2, 5, rng);
  std::vector<uint16_t> block = clean;
  // Seven words with five checks, so t is 2. Indexes 0 to 4 hold checks and 5 to 6 data, which
  // puts one error in a check word and the other in the highest power.
  block[1] ^= 5;
  block[6] ^= 9;
  int32_t corrected = 0;
  EXPECT_EQ(AZ_RSDecode16(block.data(), 2, 5, corrected, work), 2);
  EXPECT_EQ(block, clean);
}

TEST(AztecReedSolomonShapes, NoCheckWordChangesNothingAndOneIsTestedBySyndrome) {
  AZ_RSWork work;
  // A leftover 7 must be replaced by 0 even though there is nothing to correct. The words 1 to 5
  // come back as they are, since without check words there is nothing to test them against.
  int32_t corrected = 7;
  std::vector<uint16_t> block{1, 2, 3, 4, 5};
  EXPECT_EQ(AZ_RSDecode64(block.data(), 5, 0, corrected, work), 0);
  EXPECT_EQ(corrected, 0);
  EXPECT_EQ(block, (std::vector<uint16_t>{1, 2, 3, 4, 5}));

  std::mt19937 rng(5);
  const std::vector<uint16_t> clean = codeword(AZ_Field64(), 12, 1, rng);
  block = clean;
  EXPECT_EQ(AZ_RSDecode64(block.data(), 12, 1, corrected, work), 0);
  // One check word gives t = 1 / 2 = 0: a single wrong word can be noticed but not repaired, so
  // the block has to come back as damaged.
  block[4] ^= 1;
  const std::vector<uint16_t> damaged = block;
  EXPECT_EQ(AZ_RSDecode64(block.data(), 12, 1, corrected, work), kAztecUncorrectable);
  EXPECT_EQ(corrected, kAztecUncorrectable);
  EXPECT_EQ(block, damaged);
}

TEST(AztecReedSolomonShapes, OddCheckCountTestsItsLastCheckWord) {
  std::mt19937 rng(9);
  AZ_RSWork work;
  const std::vector<uint16_t> clean = codeword(AZ_Field256(), 20, 5, rng);
  std::vector<uint16_t> block = clean;
  int32_t corrected = 0;
  // Two errors take up four of the five check words, which leaves one over. One error sits in a
  // check word, index 0, and the other in the data, index 10.
  block[0] ^= 0x40;
  block[10] ^= 0x11;
  EXPECT_EQ(AZ_RSDecode256(block.data(), 20, 5, corrected, work), 2);
  EXPECT_EQ(block, clean);
}

TEST(AztecReedSolomonShapes, BlocksTheFieldCannotHoldAreRefused) {
  AZ_RSWork work;
  int32_t corrected = 0;
  // Zeros form a valid codeword, so they would pass on their own; the refusals below come from the
  // word 64, the length, the negative data count or the unsupported word size. GF(64) holds values
  // 0 to 63 and blocks of at most 63 words, so 70 is too long.
  std::vector<uint16_t> block(20, 0);
  block[3] = 64;  // not a 6-bit word
  EXPECT_EQ(AZ_RSDecode64(block.data(), 10, 10, corrected, work), kAztecUncorrectable);
  std::vector<uint16_t> tooLong(70, 0);  // longer than GF(64) allows
  EXPECT_EQ(AZ_RSDecode64(tooLong.data(), 60, 10, corrected, work), kAztecUncorrectable);
  EXPECT_EQ(AZ_RSDecode64(block.data(), -3, 10, corrected, work), kAztecUncorrectable);
  EXPECT_EQ(AZ_RSDecodeWords(7, block.data(), 10, 10, corrected, work), kAztecUncorrectable);
}

}  // namespace
}  // namespace velk::codes
