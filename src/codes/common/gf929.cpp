/*
 * Builds the GF(929) power, logarithm and generator tables at compile time and decodes
 * Reed-Solomon blocks with them. PDF417_RSDecode checks its arguments, evaluates the syndromes,
 * gets locator and evaluator polynomials from GF929_SolveKeyEquation, searches the positions for
 * roots and takes each correction from GF929_ErrorValue. It then divides the corrected word by the
 * generator, and a nonzero remainder refuses the result. The intermediate polynomials live in the
 * caller's TPDF417_RSWork, so one work area serves one decoding at a time.
 */
#include "codes/common/gf929.h"

#include <cstddef>
#include <utility>

namespace velk::codes {

namespace {

constexpr std::array<int32_t, 928> makePowers() {
  std::array<int32_t, 928> powers{};
  int32_t v = 1;
  for (int i = 0; i < 928; ++i) {
    powers[i] = v;
    v = v * kGF929Primitive % kGF929Size;
  }
  return powers;
}

// Inverts the power table. Entry 0 keeps the filler value 0, which is no logarithm, so zero
// operands must be handled before a look-up.
constexpr std::array<int32_t, 929> makeLogs() {
  std::array<int32_t, 929> logs{};
  const auto powers = makePowers();
  for (int i = 0; i < 928; ++i) logs[powers[i]] = i;
  return logs;
}

// The count of sizes plus the terminator must equal the 27 in the header's array type, and a size
// above 512 needs a larger poly array below.
constexpr int kGeneratorSizes[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,
                                   15, 16, 18, 21, 26, 32, 38, 44, 50, 64, 128, 256, 512};
constexpr int kGeneratorCount = sizeof(kGeneratorSizes) / sizeof(kGeneratorSizes[0]);

// Generator g takes k + 1 slots in the flat array, so the one at index 2 starts at 3 + 4 = 7.
constexpr int generatorOffset(int index) {
  int offset = 0;
  for (int i = 0; i < index; ++i) offset += kGeneratorSizes[i] + 1;
  return offset;
}
constexpr int kCoefficientTotal = generatorOffset(kGeneratorCount);

constexpr std::array<int32_t, kCoefficientTotal> makeGeneratorCoefficients() {
  std::array<int32_t, kCoefficientTotal> all{};
  const auto powers = makePowers();
  for (int g = 0; g < kGeneratorCount; ++g) {
    const int k = kGeneratorSizes[g];
    int32_t poly[513]{};
    poly[0] = 1;
    for (int j = 1; j <= k; ++j) {  // multiply by (x - 3^j)
      const int32_t root = powers[j % 928];
      // Going downwards keeps poly[i - 1] at its value from before this factor. For k = 2, {926,
      // 1} times (x - 9) becomes {27, 917, 1}.
      for (int i = j; i >= 0; --i) {
        const int32_t lower = i > 0 ? poly[i - 1] : 0;
        poly[i] = (lower + kGF929Size - poly[i] * root % kGF929Size) % kGF929Size;
      }
    }
    for (int i = 0; i <= k; ++i) all[generatorOffset(g) + i] = poly[i];
  }
  return all;
}

constexpr auto kGeneratorCoefficients = makeGeneratorCoefficients();

template <std::size_t... I>
constexpr std::array<TGF929_Generator, kGeneratorCount + 1> makeGeneratorList(
    std::index_sequence<I...>) {
  // The entries point into kGeneratorCoefficients, which has static storage, so the pointers stay
  // valid for the whole run.
  return {{{static_cast<uint32_t>(kGeneratorSizes[I]),
            kGeneratorCoefficients.data() + generatorOffset(I)}...,
           {kGF929GeneratorEnd, nullptr}}};
}

constexpr auto kGeneratorList = makeGeneratorList(std::make_index_sequence<kGeneratorCount>{});
// Checks the layout on (x - 3)(x - 9) = x^2 - 12x + 27, where -12 is 917.
static_assert(kGeneratorCoefficients[0] == 27 && kGeneratorCoefficients[1] == 917 &&
              kGeneratorCoefficients[2] == 1);

void trim(const int32_t* p, int32_t& deg) {
  while (deg > 0 && p[deg] == 0) --deg;
}

// p(x) by Horner's rule.
int32_t evaluate(const int32_t* p, int32_t deg, int32_t x) {
  // With inputs in 0..928 the largest intermediate is 928 * 928 + 928 = 862112, well inside int32.
  int32_t v = 0;
  for (int32_t i = deg; i >= 0; --i) v = (v * x + p[i]) % kGF929Size;
  return v;
}

bool fired(const TPDF417_Expired* expired) { return expired != nullptr && expired->fired(); }

constexpr int32_t kInverseOfThree = 310;  // 3 * 310 = 930 = 1 mod 929
static_assert(kGF929Primitive * kInverseOfThree % kGF929Size == 1);

// Schoolbook division on a copy in work, so the dividend stays intact. Each step cancels the top
// coefficient, and what is left below degDivisor is the remainder. Dividing {27, 917, 1} by {926,
// 1} takes coefficients 1 and then 920, giving the quotient x - 9 and remainder 0.
bool divide(int32_t* work, int32_t n, const int32_t* dividend, const int32_t* divisor,
            int32_t degDividend, int32_t degDivisor, int32_t* quotient, int32_t* remainder,
            int32_t& degQuotient, int32_t& degRemainder, bool monic,
            const TPDF417_Expired* expired) {
  if (work == nullptr || dividend == nullptr || divisor == nullptr || quotient == nullptr ||
      remainder == nullptr || degDividend < 0 || degDivisor < 0 || n < degDividend + 1)
    return false;
  const int32_t lead = divisor[degDivisor];
  // A zero lead has no inverse, and the monic path skips the division by lead, so it accepts only
  // 1.
  if (lead <= 0 || lead >= kGF929Size || (monic && lead != 1)) return false;
  for (int32_t i = 0; i <= degDividend; ++i) work[i] = dividend[i];
  if (degDividend < degDivisor) {
    quotient[0] = 0;
    degQuotient = 0;
  } else {
    degQuotient = degDividend - degDivisor;
    for (int32_t i = degDividend; i >= degDivisor; --i) {
      const int32_t coef = monic ? work[i] : GF929_Div(work[i], lead);
      quotient[i - degDivisor] = coef;
      if (coef != 0)
        for (int32_t j = 0; j <= degDivisor; ++j) {
          int32_t& w = work[i - degDivisor + j];
          // Adding 929 before the subtraction keeps the value non-negative, since % would keep a
          // minus sign.
          w = (w + kGF929Size - coef * divisor[j] % kGF929Size) % kGF929Size;
        }
      if (fired(expired)) return false;
    }
    trim(quotient, degQuotient);
  }
  // The remainder has fewer than degDivisor + 1 coefficients, and no more than the dividend had. A
  // constant divisor leaves none, so a single 0 is stored.
  const int32_t remainderSize = degDivisor < degDividend + 1 ? degDivisor : degDividend + 1;
  for (int32_t i = 0; i < remainderSize; ++i) remainder[i] = work[i];
  if (remainderSize == 0) remainder[0] = 0;
  degRemainder = remainderSize > 0 ? remainderSize - 1 : 0;
  trim(remainder, degRemainder);
  return true;
}

int32_t finish(int32_t* status, int32_t result) {
  if (status != nullptr) *status = result;
  return result;
}

}  // namespace

// These initialisers are constant expressions, so the tables are filled before any dynamic
// initialiser runs, in whatever file it stands.
const std::array<int32_t, 928> GF929_Powers = makePowers();
const std::array<int32_t, 929> GF929_Logs = makeLogs();
const std::array<TGF929_Generator, kGeneratorCount + 1> GF929_Generators = kGeneratorList;

const TGF929_Generator* GF929_FindGenerator(int32_t k) {
  // The terminator is tested before the comparison, so k = -1, which has the same bits, still
  // gives null.
  for (const TGF929_Generator* g = GF929_Generators.data(); g->k != kGF929GeneratorEnd; ++g)
    if (static_cast<int32_t>(g->k) == k) return g;
  return nullptr;
}

void GF929_PolyMul(const int32_t* a, int32_t degA, const int32_t* b, int32_t degB, int32_t* out,
                   int32_t& degOut) {
  degOut = degA + degB;
  for (int32_t i = 0; i <= degOut; ++i) out[i] = 0;
  for (int32_t i = 0; i <= degA; ++i) {
    if (a[i] == 0) continue;
    for (int32_t j = 0; j <= degB; ++j) out[i + j] = (out[i + j] + a[i] * b[j]) % kGF929Size;
  }
  trim(out, degOut);
}

void GF929_PolyAdd(const int32_t* a, int32_t degA, const int32_t* b, int32_t degB, int32_t* out,
                   int32_t& degOut) {
  // The top coefficients can cancel, as in 1 + 928 = 0, so the degree is found again by trimming.
  degOut = degA > degB ? degA : degB;
  for (int32_t i = 0; i <= degOut; ++i)
    out[i] = ((i <= degA ? a[i] : 0) + (i <= degB ? b[i] : 0)) % kGF929Size;
  trim(out, degOut);
}

bool GF929_PolyDivMonic(int32_t* work, int32_t n, const int32_t* dividend, const int32_t* divisor,
                        int32_t degDividend, int32_t degDivisor, int32_t* quotient,
                        int32_t* remainder, int32_t& degQuotient, int32_t& degRemainder,
                        const TPDF417_Expired* expired) {
  return divide(work, n, dividend, divisor, degDividend, degDivisor, quotient, remainder,
                degQuotient, degRemainder, true, expired);
}

bool GF929_PolyDiv(int32_t* work, int32_t n, const int32_t* dividend, const int32_t* divisor,
                   int32_t degDividend, int32_t degDivisor, int32_t* quotient, int32_t* remainder,
                   int32_t& degQuotient, int32_t& degRemainder) {
  return divide(work, n, dividend, divisor, degDividend, degDivisor, quotient, remainder,
                degQuotient, degRemainder, false, nullptr);
}

// The locator grows in locator, b holds the correction polynomial and old the locator before an
// update. The erasures array must have room for twoT values whatever erasureCount is, because the
// evaluator overwrites it.
int32_t GF929_SolveKeyEquation(TPDF417_RSWork* work, int32_t maxDegree, const int32_t* syndromes,
                               int32_t twoT, int32_t* locator, int32_t& degLocator,
                               int32_t* erasures, int32_t& erasureCount) {
  // Caps the degree at the last index of the work arrays; the degB test in the loop relies on
  // this.
  if (maxDegree >= kPDF417MaxCodewords) maxDegree = kPDF417MaxCodewords - 1;
  const int32_t e = erasureCount;
  if (e < 0 || e > twoT || twoT > maxDegree) return -1;
  int32_t* const b = work->correction;
  int32_t* const old = work->previousLocator;
  int32_t degB = 0;
  locator[0] = 1;
  degLocator = 0;
  // The erasure steps only multiply in (1 - X_r x); the discrepancies start after them.
  for (int32_t r = 0; r < e; ++r) {
    const int32_t x = erasures[r];
    // The buffers are reused between calls, so the new top slot must be cleared before it is read.
    // For X = 3, {1} becomes {1, 926}.
    locator[degLocator + 1] = 0;
    for (int32_t i = degLocator + 1; i >= 1; --i)
      locator[i] = GF929_Sub(locator[i], GF929_Mul(x, locator[i - 1]));
    ++degLocator;
  }
  trim(locator, degLocator);
  for (int32_t i = 0; i <= degLocator; ++i) b[i] = locator[i];
  degB = degLocator;
  int32_t length = e;
  // The first e syndromes are used up by the erasures. For syndromes 15 and 45 without erasures, r
  // = 1 gives 1 - 15x and r = 2 corrects it to 1 - 3x, the locator of an error at position 1.
  for (int32_t r = e + 1; r <= twoT; ++r) {
    int32_t delta = 0;
    for (int32_t j = 0; j <= degLocator && j < r; ++j)
      delta = (delta + locator[j] * syndromes[r - j - 1]) % kGF929Size;
    if (degB + 1 > maxDegree) return -1;
    if (delta == 0) {  // B <- x B
      for (int32_t i = degB + 1; i >= 1; --i) b[i] = b[i - 1];
      b[0] = 0;
      ++degB;
      continue;
    }
    for (int32_t i = 0; i <= degLocator; ++i) old[i] = locator[i];
    const int32_t degOld = degLocator;
    // Lambda <- Lambda - delta x B
    const int32_t degNew = degLocator > degB + 1 ? degLocator : degB + 1;
    for (int32_t i = degLocator + 1; i <= degNew; ++i) locator[i] = 0;
    for (int32_t i = 0; i <= degB; ++i)
      locator[i + 1] = GF929_Sub(locator[i + 1], GF929_Mul(delta, b[i]));
    degLocator = degNew;
    trim(locator, degLocator);
    // The register has to grow when it is too short to explain the discrepancy. With e = 2, r = 3
    // and length 2, 4 <= 4 holds and the length becomes 3: two erasures and one error.
    if (2 * length <= r + e - 1) {
      length = r + e - length;
      // delta is nonzero here because the zero case has already continued, so the inverse exists.
      // B takes the locator from before the update, hence the copy in old.
      const int32_t inverse = GF929_Div(1, delta);
      for (int32_t i = 0; i <= degOld; ++i) b[i] = GF929_Mul(old[i], inverse);
      degB = degOld;
    } else {
      for (int32_t i = degB + 1; i >= 1; --i) b[i] = b[i - 1];
      b[0] = 0;
      ++degB;
    }
    if (degLocator > twoT) return -1;
  }
  if (degLocator > twoT) return -1;
  // Omega = S(x) Lambda(x) mod x^twoT
  int32_t* const omega = work->keyScratch;
  for (int32_t i = 0; i < twoT; ++i) {
    int32_t v = 0;
    for (int32_t j = 0; j <= degLocator && j <= i; ++j)
      v = (v + locator[j] * syndromes[i - j]) % kGF929Size;
    omega[i] = v;
  }
  int32_t degOmega = twoT > 0 ? twoT - 1 : 0;
  if (twoT == 0) omega[0] = 0;
  trim(omega, degOmega);
  // The erasure locators are already multiplied into the locator, so their array can now carry the
  // evaluator out.
  for (int32_t i = 0; i <= degOmega; ++i) erasures[i] = omega[i];
  erasureCount = degOmega;
  return 1;
}

// Returns the negated error, so the caller adds it. For locator 1 - 3x, evaluator 15 and x = 310
// the derivative is 926, and 15 / 926 = 924, which cancels an error of 5.
int32_t GF929_ErrorValue(TPDF417_RSWork* /*work*/, const int32_t* locator, const int32_t* evaluator,
                         int32_t degLocator, int32_t degEvaluator, int32_t x) {
  const int32_t omega = evaluate(evaluator, degEvaluator, x);
  int32_t derivative = 0;  // sum j Lambda_j x^(j-1), by Horner from the top
  for (int32_t j = degLocator; j >= 1; --j)
    derivative = (derivative * x + (j % kGF929Size) * locator[j]) % kGF929Size;
  // Zero here means a repeated root, and the division below would have no defined result.
  if (derivative == 0) return -1;
  return GF929_Div(omega, derivative);
}

// Corrections go into codewords before the final division, so a -21 from that check, or a -1 at
// that stage, can leave the array altered.
int32_t PDF417_RSDecode(TPDF417_RSWork* work, int32_t dataCount, int32_t ecCount,
                        int32_t* codewords, const int32_t* erasures, int32_t erasureCount,
                        int32_t* status, const TPDF417_Expired* expired) {
  // Each count is bounded on its own first, so the sum below cannot overflow.
  if (work == nullptr || codewords == nullptr || dataCount < 0 || ecCount < 0 ||
      dataCount > kPDF417MaxCodewords || ecCount > kPDF417MaxCodewords)
    return finish(status, -20);
  const int32_t n = dataCount + ecCount;
  if (n < 1 || n > kPDF417MaxCodewords || erasureCount < 0 || erasureCount > n ||
      (erasureCount > 0 && erasures == nullptr))
    return finish(status, -20);
  for (int32_t i = 0; i < erasureCount; ++i)
    if (erasures[i] < 0 || erasures[i] >= n) return finish(status, -20);
  // The range keeps the products within int32 and the table indices in bounds.
  for (int32_t i = 0; i < n; ++i)
    if (codewords[i] < 0 || codewords[i] >= kGF929Size) return finish(status, -21);
  const TGF929_Generator* generator = GF929_FindGenerator(ecCount);
  if (generator == nullptr) return finish(status, -21);

  // With an odd count one check codeword takes no part in the syndromes.
  const int32_t twoT = 2 * (ecCount / 2);
  if (twoT < 2) return finish(status, 0);
  // An erasure costs one syndrome and an unknown error two, so twoT = 4 covers two erasures plus
  // one error.
  if (erasureCount > twoT) return finish(status, -20);

  int32_t* const syndromes = work->syndromes;
  bool allZero = true;
  for (int32_t j = 1; j <= twoT; ++j) {
    // The generator's roots are 3^1 to 3^k, so a valid codeword evaluates to zero at each of these
    // points.
    syndromes[j - 1] = evaluate(codewords, n - 1, GF929_Powers[j % 928]);
    if (syndromes[j - 1] != 0) allZero = false;
    if (fired(expired)) return finish(status, -1);
  }
  if (fired(expired)) return finish(status, -1);
  if (allZero) return finish(status, 0);

  // The caller's erasures are only read: locators and evaluator live in the work area.
  int32_t* const keyErasures = work->erasureLocators;
  for (int32_t i = 0; i < erasureCount; ++i) keyErasures[i] = GF929_Powers[erasures[i] % 928];
  int32_t* const locator = work->locator;
  int32_t degLocator = 0;
  // Goes in as the erasure count and comes back as the evaluator's degree.
  int32_t degEvaluator = erasureCount;
  if (GF929_SolveKeyEquation(work, n - 1, syndromes, twoT, locator, degLocator, keyErasures,
                             degEvaluator) < 0)
    return finish(status, -20);
  if (fired(expired)) return finish(status, -1);
  int32_t* const evaluator = work->evaluator;
  for (int32_t i = 0; i <= degEvaluator; ++i) evaluator[i] = keyErasures[i];

  // Chien search over x = 3^-i.
  int32_t found = 0;
  int32_t x = 1;
  for (int32_t i = 0; i < n; ++i) {
    // An error at position i has locator 3^i and so a root at 3^-i. For i = 1, x is 310 and 1 - 3
    // * 310 is 0 modulo 929.
    if (evaluate(locator, degLocator, x) == 0) {
      const int32_t value = GF929_ErrorValue(work, locator, evaluator, degLocator, degEvaluator, x);
      if (value < 0) return finish(status, -21);  // repeated root: no sound correction
      work->errorPositions[found] = i;
      work->errorValues[found] = value;
      ++found;
      if (fired(expired)) return finish(status, -1);
    }
    x = GF929_Mul(x, kInverseOfThree);
  }
  if (fired(expired)) return finish(status, -1);

  int32_t changed = 0;
  for (int32_t k = 0; k < found; ++k) {
    // An erased codeword that was right all along gets the value 0 and is not counted as changed.
    if (work->errorValues[k] == 0) continue;
    int32_t& c = codewords[work->errorPositions[k]];
    c = GF929_Add(c, work->errorValues[k]);
    ++changed;
  }

  int32_t degCodeword = n - 1;
  trim(codewords, degCodeword);
  int32_t degQuotient = 0;
  int32_t degRemainder = 0;
  if (!GF929_PolyDivMonic(work->divisionScratch, kPDF417MaxCodewords, codewords,
                          generator->coefficients, degCodeword, ecCount, work->quotient,
                          work->remainder, degQuotient, degRemainder, expired))
    return finish(status, -1);  // the only failure left for valid arguments is the time limit
  // Only multiples of the generator are codewords. With ecCount = 5 the syndromes covered 3^1 to
  // 3^4, and this division also tests 3^5.
  for (int32_t i = 0; i <= degRemainder; ++i)
    if (work->remainder[i] != 0) return finish(status, -21);
  if (fired(expired)) return finish(status, -1);
  return finish(status, changed);
}

}  // namespace velk::codes
