/*
 * Checks the power and log tables of binary Galois fields against multiplication done bit by bit,
 * then checks that unusable parameters are refused. The parameterised test builds one field per
 * case and derives its expectations from the polynomial alone, while the last test pins a few
 * table values by hand.
 */
#include "codes/common/galois.h"

#include <gtest/gtest.h>

#include <stdexcept>

using velk::codes::GaloisField;

namespace {

// The polynomial includes its top term, so bit number "bits" is set: 0x13 is x^4 + x + 1 for 4
// bits.
struct FieldCase {
  int bits;
  int primitive;
};

class GaloisFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Every non-zero element is a power of alpha exactly once, and multiplication, division and
// inversion agree with carry-less multiplication reduced by the field polynomial.
TEST_P(GaloisFieldTest, TablesAgreeWithPolynomialArithmetic) {
  const auto [bits, primitive] = GetParam();
  const GaloisField f(bits, primitive);
  const int q = f.size();
  ASSERT_EQ(q, 1 << bits);
  std::vector<int> seen(q, 0);
  // The q - 1 exponents must hit q - 1 different values, so a count of one for each non-zero
  // element also rules out a shorter cycle.
  for (int i = 0; i < q - 1; ++i) ++seen[f.exp(i)];
  EXPECT_EQ(seen[0], 0);
  for (int a = 1; a < q; ++a) EXPECT_EQ(seen[a], 1) << a;

  auto slowMul = [&](int a, int b) {
    int r = 0;
    while (b) {
      if (b & 1) r ^= a;
      b >>= 1;
      a <<= 1;
      // The shift can raise a to bit q. XOR with the polynomial clears that bit and keeps a below
      // q.
      if (a & q) a ^= primitive;
    }
    return r;
  };
  // Testing each pair of 4096 elements would take about 16 million products. A step of 37 leaves
  // 111 values per operand there, while fields of up to 256 elements are tested in full.
  const int step = q > 256 ? 37 : 1;
  for (int a = 0; a < q; a += step) {
    for (int b = 0; b < q; b += step) {
      const int p = f.mul(a, b);
      ASSERT_EQ(p, slowMul(a, b)) << a << "*" << b;
      if (b != 0) {
        ASSERT_EQ(f.div(p, b), a);
      }
    }
    if (a != 0) {
      ASSERT_EQ(f.mul(a, f.inv(a)), 1);
    }
  }
  // The cycle closes: alpha^(q - 1) is 1 again, so exp has to accept an exponent one past the
  // distinct powers.
  EXPECT_EQ(f.exp(q - 1), 1);
}

// DataMatrix, QR, and the Aztec fields.
INSTANTIATE_TEST_SUITE_P(Fields, GaloisFieldTest,
                         ::testing::Values(FieldCase{8, 0x12D}, FieldCase{8, 0x11D},
                                           FieldCase{4, 0x13}, FieldCase{6, 0x43},
                                           FieldCase{10, 0x409}, FieldCase{12, 0x1069}));

TEST(GaloisField, RefusesPolynomialsThatDoNotMakeAField) {
  EXPECT_THROW(GaloisField(8, 0x100), std::invalid_argument);  // x^8: not primitive
  EXPECT_THROW(GaloisField(8, 0x2D), std::invalid_argument);   // degree below 8
  // This polynomial does have degree 13, so a check of the degree alone would not refuse it.
  EXPECT_THROW(GaloisField(13, 0x201B), std::invalid_argument);
}

TEST(GaloisField, DataMatrixLogTable) {
  const GaloisField f(8, 0x12D);
  // x^8 reduces to 0x100 ^ 0x12D = 0x2D, and one more doubling gives 0x5A without reaching bit 8.
  EXPECT_EQ(f.exp(8), 0x2D);
  EXPECT_EQ(f.exp(9), 0x5A);
  EXPECT_EQ(f.log(1), 0);
  EXPECT_EQ(f.log(2), 1);
}

}  // namespace
