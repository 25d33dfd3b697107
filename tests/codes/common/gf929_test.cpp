/*
 * Exercises arithmetic modulo 929 from the tables up to the full error and erasure decoder. The
 * table and polynomial tests come first, since decoding builds on both. The decoder tests make a
 * valid codeword, damage it in a known way and compare the repaired array, the return value and
 * the status with what was done. The others cover refusals and an expiry hook that stops the work
 * midway. Random data comes from seeded generators, so a failing trial can be repeated.
 */
#include "codes/common/gf929.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "support/rs_encoder.h"

using namespace velk::codes;
using velk::test::gf929CheckWords;

namespace {

TEST(GF929, TablesAndGenerators) {
  std::set<int> seen(GF929_Powers.begin(), GF929_Powers.end());
  // The set drops repeats, so 928 entries mean that the powers reach every non-zero residue.
  EXPECT_EQ(seen.size(), 928u);
  for (int v = 1; v < 929; ++v) EXPECT_EQ(GF929_Powers[GF929_Logs[v]], v);
  // The strides 37 and 41 sample 26 by 23 pairs instead of all 928 by 928.
  for (int a = 1; a < 929; a += 37)
    for (int b = 1; b < 929; b += 41) EXPECT_EQ(GF929_Mul(GF929_Div(a, b), b), a);

  // Coefficients are stored lowest power first. For two check words the roots are 3 and 9: (x -
  // 3)(x - 9) = x^2 - 12x + 27, and -12 is 917 modulo 929.
  const TGF929_Generator* g2 = GF929_FindGenerator(2);
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(std::vector<int>(g2->coefficients, g2->coefficients + 3),
            (std::vector<int>{27, 917, 1}));
  const std::vector<int> sizes{2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,
                               15, 16, 18, 21, 26, 32, 38, 44, 50, 64, 128, 256, 512};
  int listed = 0;
  // The list has no stored length here; the walk ends at the entry whose k is the end marker. The
  // sizes must also come in the order listed above.
  for (const TGF929_Generator* g = GF929_Generators.data(); g->k != kGF929GeneratorEnd; ++g) {
    ASSERT_EQ(static_cast<int>(g->k), sizes[listed++]);
    EXPECT_EQ(g->coefficients[g->k], 1);
    for (uint32_t j = 1; j <= g->k; ++j) {  // every 3^j is a root
      int32_t v = 0;
      // Horner steps from the top coefficient down. Reducing at each step keeps v below 929, so
      // the product stays under 929 * 929 and fits in 32 bits.
      for (int i = static_cast<int>(g->k); i >= 0; --i)
        v = (v * GF929_Powers[j] + g->coefficients[i]) % 929;
      EXPECT_EQ(v, 0) << "k " << g->k << " root " << j;
    }
  }
  EXPECT_EQ(listed, static_cast<int>(sizes.size()));
  // Sizes that are not in the list give null rather than the nearest generator; the decoder tests
  // below rely on 17 and 1 being refused.
  EXPECT_EQ(GF929_FindGenerator(17), nullptr);
  EXPECT_EQ(GF929_FindGenerator(1), nullptr);
}

TEST(GF929, PolynomialArithmetic) {
  auto work = std::make_unique<TPDF417_RSWork>();
  // (1 + 2x + 3x^2)(5 + x) = 5 + 11x + 17x^2 + 3x^3
  const int32_t a[] = {1, 2, 3}, b[] = {5, 1};
  int32_t prod[8], deg = 0;
  // Degrees are passed, not counts: the arrays of three and two coefficients have degrees 2 and 1.
  GF929_PolyMul(a, 2, b, 1, prod, deg);
  ASSERT_EQ(deg, 3);
  EXPECT_EQ(std::vector<int>(prod, prod + 4), (std::vector<int>{5, 11, 17, 3}));
  // a + (928 - 2x - 3x^2 ...) trims to degree 0
  const int32_t c[] = {0, 927, 926};
  int32_t sum[4];
  // 2 + 927 and 3 + 926 are both 929, which is 0, so the two top terms vanish and the reported
  // degree drops from 2 to 0.
  GF929_PolyAdd(a, 2, c, 2, sum, deg);
  EXPECT_EQ(deg, 0);
  EXPECT_EQ(sum[0], 1);

  // prod / b gives a with no remainder; prod / (2 + 3x) through the general division
  int32_t q[8], r[8], dq = 0, dr = 0;
  // The divisor 5 + x has top coefficient 1, so no inverse is needed. The degrees 3 and 1 refer to
  // dividend and divisor.
  ASSERT_TRUE(GF929_PolyDivMonic(work->divisionScratch, 8, prod, b, 3, 1, q, r, dq, dr));
  EXPECT_EQ(dq, 2);
  EXPECT_EQ(std::vector<int>(q, q + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(dr, 0);
  EXPECT_EQ(r[0], 0);
  const int32_t divisor[] = {2, 3};
  ASSERT_TRUE(GF929_PolyDiv(work->divisionScratch, 8, prod, divisor, 3, 1, q, r, dq, dr));
  // Dividing by 3 modulo 929 gives no handy numbers to write down, so the result is checked by the
  // identity quotient * divisor + remainder = dividend.
  int32_t back[8], degBack = 0, total[8], degTotal = 0;
  GF929_PolyMul(q, dq, divisor, 1, back, degBack);
  GF929_PolyAdd(back, degBack, r, dr, total, degTotal);
  EXPECT_EQ(std::vector<int>(total, total + degTotal + 1), std::vector<int>(prod, prod + 4));
  // the monic form refuses a divisor whose top coefficient is not 1, both refuse bad sizes
  EXPECT_FALSE(GF929_PolyDivMonic(work->divisionScratch, 8, prod, divisor, 3, 1, q, r, dq, dr));
  // A size of 2 cannot hold the dividend's four coefficients, so the division must return false
  // instead of writing past it.
  EXPECT_FALSE(GF929_PolyDiv(work->divisionScratch, 2, prod, divisor, 3, 1, q, r, dq, dr));
}

// A valid codeword array, reversed as the decoder takes it.
std::vector<int32_t> makeCodeword(int dataCount, int ecCount, std::mt19937& rng) {
  std::vector<int> data(dataCount);
  for (int& v : data) v = static_cast<int>(rng() % 929);
  // The check words follow the data in symbol order, before the reversal.
  const auto check = gf929CheckWords(data, ecCount);
  data.insert(data.end(), check.begin(), check.end());
  // After the reversal index i holds the coefficient of x^i: index 0 is the last check word, and
  // the first data word is at the end.
  return std::vector<int32_t>(data.rbegin(), data.rend());
}

// Shuffling all indices and keeping the first ones gives positions without repeats. The count must
// not exceed n, or resize would add zeros.
std::vector<int> distinctPositions(int n, int count, std::mt19937& rng) {
  std::vector<int> all(n);
  for (int i = 0; i < n; ++i) all[i] = i;
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(count);
  return all;
}

// An error costs two check words, because both its place and its value are unknown, and an erasure
// costs one. A case is within reach when 2 * errors + erasures <= ecCount: 5 errors and 6 erasures
// use all 16.
struct RsCase {
  int dataCount, ecCount, errors, erasures;
};

class GF929Decode : public ::testing::TestWithParam<RsCase> {};

TEST_P(GF929Decode, RestoresTheArrayAndCountsChanges) {
  const RsCase c = GetParam();
  auto work = std::make_unique<TPDF417_RSWork>();
  // The seed is built from the case's numbers, so each case repeats its own data whichever tests
  // run before it.
  std::mt19937 rng(1000 + c.dataCount * 7 + c.ecCount * 13 + c.errors * 17 + c.erasures);
  for (int trial = 0; trial < 10; ++trial) {
    const auto good = makeCodeword(c.dataCount, c.ecCount, rng);
    auto received = good;
    const int n = static_cast<int>(good.size());
    const auto positions = distinctPositions(n, c.errors + c.erasures, rng);
    // The first c.errors positions become errors the decoder is not told about; the rest are
    // handed over as erasures. The two groups cannot overlap, as the positions are distinct.
    std::vector<int32_t> erasures(positions.begin() + c.errors, positions.end());
    int changedExpected = 0;
    for (int k = 0; k < c.errors + c.erasures; ++k) {
      int32_t& v = received[positions[k]];
      const int32_t before = v;
      // An error adds 1 to 928 modulo 929, so it always changes the word. An erased word takes any
      // value and may by chance keep its old one; the decoder counts only words it changes, hence
      // the comparison with before.
      v = k < c.errors ? (v + 1 + static_cast<int>(rng() % 928)) % 929
                       : static_cast<int>(rng() % 929);
      if (v != before) ++changedExpected;
    }
    const auto erasuresCopy = erasures;
    int32_t status = -99;
    const int32_t result =
        PDF417_RSDecode(work.get(), c.dataCount, c.ecCount, received.data(), erasures.data(),
                        static_cast<int32_t>(erasures.size()), &status);
    EXPECT_EQ(result, changedExpected) << "trial " << trial;
    EXPECT_EQ(status, result);
    EXPECT_EQ(received, good) << "trial " << trial;
    EXPECT_EQ(erasures, erasuresCopy) << "the caller's erasures are only read";
  }
}

// Several cases sit exactly on the limit, such as 10 errors and 44 erasures with 64 check words.
// The last one also has the greatest length, 416 + 512 = 928, one position for each non-zero
// element.
INSTANTIATE_TEST_SUITE_P(Capacity, GF929Decode,
                         ::testing::Values(RsCase{10, 2, 0, 0}, RsCase{10, 2, 1, 0},
                                           RsCase{10, 2, 0, 2}, RsCase{20, 7, 3, 0},
                                           RsCase{20, 7, 2, 2}, RsCase{20, 7, 1, 4},
                                           RsCase{20, 7, 0, 6}, RsCase{40, 8, 4, 0},
                                           RsCase{40, 16, 5, 6}, RsCase{100, 64, 32, 0},
                                           RsCase{100, 64, 10, 44}, RsCase{300, 128, 20, 88},
                                           RsCase{416, 512, 200, 112}));

TEST(GF929DecodeEdges, ErrorFreeSingleErrorAtPositionZeroAndRepeatedErasure) {
  auto work = std::make_unique<TPDF417_RSWork>();
  std::mt19937 rng(7);
  const auto good = makeCodeword(30, 8, rng);
  auto received = good;
  int32_t status = -99;
  EXPECT_EQ(PDF417_RSDecode(work.get(), 30, 8, received.data(), nullptr, 0, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(received, good);

  // the last codeword of the symbol is position 0: x = 1, the value Omega(1) / Lambda'(1)
  received[0] = (received[0] + 500) % 929;
  // x = 1 is alpha^0, so a decoder that mistook exponent 0 for "no position" would fail here.
  EXPECT_EQ(PDF417_RSDecode(work.get(), 30, 8, received.data(), nullptr, 0, &status), 1);
  EXPECT_EQ(received, good);

  // an erasure given twice makes Lambda' zero at its root: refused, not divided through log(0)
  received[5] = (received[5] + 1) % 929;
  const int32_t twice[] = {5, 5};
  // Two erasures are well within the 8 check words, so the refusal comes from the repeated root
  // and not from the count.
  EXPECT_EQ(PDF417_RSDecode(work.get(), 30, 8, received.data(), twice, 2, &status), -21);
  EXPECT_EQ(status, -21);
}

TEST(GF929DecodeEdges, BeyondCapacityIsRefused) {
  auto work = std::make_unique<TPDF417_RSWork>();
  for (int ec : {8, 16, 64}) {
    std::mt19937 rng(31 * ec);
    for (int trial = 0; trial < 20; ++trial) {
      auto received = makeCodeword(60, ec, rng);
      const int n = static_cast<int>(received.size());
      // One to three errors past the limit: 5, 6 or 7 for 8 check words. A pattern this far out
      // can lie within reach of another codeword, which a decoder would accept, so changing the
      // seeds may change the outcome.
      const int errors = ec / 2 + 1 + static_cast<int>(rng() % 3);
      for (int p : distinctPositions(n, errors, rng))
        received[p] = (received[p] + 1 + static_cast<int>(rng() % 928)) % 929;
      int32_t status = 0;
      const int32_t result =
          PDF417_RSDecode(work.get(), 60, ec, received.data(), nullptr, 0, &status);
      EXPECT_TRUE(result == -20 || result == -21)
          << "ec " << ec << " trial " << trial << ": " << result;
      EXPECT_EQ(status, result);
    }
    // as many erasures as check codewords, plus one error, exceed the capacity too
    auto received = makeCodeword(60, ec, rng);
    // No word is damaged here. The list is refused for its length alone, one erasure more than
    // there are check words, and the null status shows that the caller may leave it out.
    std::vector<int32_t> erasures(ec + 1);
    for (int i = 0; i <= ec; ++i) erasures[i] = i;
    EXPECT_EQ(
        PDF417_RSDecode(work.get(), 60, ec, received.data(), erasures.data(), ec + 1, nullptr),
        -20);
  }
}

TEST(GF929DecodeEdges, BadArgumentsTouchNothing) {
  auto work = std::make_unique<TPDF417_RSWork>();
  std::mt19937 rng(3);
  auto cw = makeCodeword(10, 4, rng);
  // The damage is correctable, so a call that decoded in spite of its bad argument would alter cw
  // and fail the comparison with before.
  cw[2] = (cw[2] + 3) % 929;
  const auto before = cw;
  // The array has 10 + 4 = 14 words, so 14 is the first position past its end.
  const int32_t badPos[] = {14};
  const int32_t negPos[] = {-1};
  int32_t status = 0;
  EXPECT_EQ(PDF417_RSDecode(nullptr, 10, 4, cw.data(), nullptr, 0, &status), -20);
  EXPECT_EQ(PDF417_RSDecode(work.get(), 10, 4, nullptr, nullptr, 0, &status), -20);
  EXPECT_EQ(PDF417_RSDecode(work.get(), -1, 4, cw.data(), nullptr, 0, &status), -20);
  // 1504 words exceed the 928 positions the field offers; the check must come before the array,
  // which is far shorter, is read.
  EXPECT_EQ(PDF417_RSDecode(work.get(), 1500, 4, cw.data(), nullptr, 0, &status), -20);
  EXPECT_EQ(PDF417_RSDecode(work.get(), 10, 4, cw.data(), badPos, 1, &status), -20);
  EXPECT_EQ(PDF417_RSDecode(work.get(), 10, 4, cw.data(), negPos, 1, &status), -20);
  // A null list is accepted with a count of 0, as above, but not with a count of 1.
  EXPECT_EQ(PDF417_RSDecode(work.get(), 10, 4, cw.data(), nullptr, 1, &status), -20);
  EXPECT_EQ(PDF417_RSDecode(work.get(), 13, 1, cw.data(), nullptr, 0, &status), -21)
      << "one check codeword has no generator";
  // An all-zero array is a codeword of any such code, so only the lack of a generator for 17 check
  // words can cause the refusal.
  std::vector<int32_t> longer(21, 0);
  EXPECT_EQ(PDF417_RSDecode(work.get(), 4, 17, longer.data(), nullptr, 0, &status), -21);
  EXPECT_EQ(status, -21);
  EXPECT_EQ(cw, before);
  // 929 is one past the largest codeword value, 928. The word must be refused and not reduced to
  // 0.
  cw[0] = 929;
  EXPECT_EQ(PDF417_RSDecode(work.get(), 10, 4, cw.data(), nullptr, 0, &status), -21);
  EXPECT_EQ(cw[0], 929);
}

// Fires from call number fireAt onwards and counts its calls, so a test can tell both where the
// decoder stopped and whether it asked again afterwards.
struct Countdown {
  int calls = 0;
  int fireAt = 0;
  // The hook is a plain function with a context pointer, so the object comes in as void* and has
  // to outlive the decode call.
  static bool tick(void* self) {
    auto* c = static_cast<Countdown*>(self);
    return ++c->calls >= c->fireAt;
  }
};

TEST(GF929DecodeEdges, ExpiredHookStopsAtEveryTestPoint) {
  auto work = std::make_unique<TPDF417_RSWork>();
  std::mt19937 rng(11);
  const auto good = makeCodeword(50, 16, rng);
  auto damaged = good;
  damaged[3] = (damaged[3] + 9) % 929;
  damaged[40] = (damaged[40] + 1) % 929;
  // count the test points of a full run, then fire at each one in turn
  Countdown never{0, 1 << 30};
  // A limit of 1 << 30 is far above the calls of one decode, so this hook counts without ever
  // firing.
  TPDF417_Expired hook{&Countdown::tick, &never};
  auto cw = damaged;
  ASSERT_EQ(PDF417_RSDecode(work.get(), 50, 16, cw.data(), nullptr, 0, nullptr, &hook), 2);
  EXPECT_EQ(cw, good);
  // 16 syndromes + 1, key equation, 2 roots + search, 50 quotient coefficients, the end
  EXPECT_EQ(never.calls, 16 + 1 + 1 + 2 + 1 + 50 + 1);
  // The full run asks 72 times, and each of these points is made to fire once. Adding or removing
  // a test point in the decoder changes the sum above but not this loop.
  for (int fireAt = 1; fireAt <= never.calls; ++fireAt) {
    Countdown c{0, fireAt};
    TPDF417_Expired h{&Countdown::tick, &c};
    // Each round starts from the damaged array again, since a stopped run gives no promise about
    // the words it leaves.
    cw = damaged;
    int32_t status = 0;
    EXPECT_EQ(PDF417_RSDecode(work.get(), 50, 16, cw.data(), nullptr, 0, &status, &h), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(c.calls, fireAt) << "no step runs after the test fires";
  }
}

}  // namespace
