// The prime field GF(929) of PDF417 and its composite components, polynomial arithmetic over it,
// and Reed-Solomon decoding with erasures. The binary-field decoder (reed_solomon.h) does not fit:
// addition here is modulo 929, not XOR, and the readers know which codewords they did not read.
//
// Polynomials are int32 coefficient arrays, lowest degree first, with the degree held apart and
// trimmed so that the top coefficient is nonzero (the zero polynomial has degree 0).
#pragma once

#include <array>
#include <cstdint>

namespace velk::codes {

inline constexpr int kGF929Size = 929;
inline constexpr int kGF929Primitive = 3;
// Longest codeword array (and polynomial) the decoder handles.
inline constexpr int kPDF417MaxCodewords = 1500;

// 3^i mod 929 for i = 0..927.
extern const std::array<int32_t, 928> GF929_Powers;
// log_3 v for v = 1..928 (entry 0 unused).
extern const std::array<int32_t, 929> GF929_Logs;

inline int32_t GF929_Add(int32_t a, int32_t b) { return (a + b) % kGF929Size; }
inline int32_t GF929_Sub(int32_t a, int32_t b) { return (a - b + kGF929Size) % kGF929Size; }
inline int32_t GF929_Mul(int32_t a, int32_t b) { return (a * b) % kGF929Size; }
// a / b for b != 0; 0 / b is 0.
inline int32_t GF929_Div(int32_t a, int32_t b) {
  if (a == 0) return 0;
  return GF929_Powers[(GF929_Logs[a] - GF929_Logs[b] + 928) % 928];
}

// Generator polynomial g_k(x) = (x - 3)(x - 3^2)...(x - 3^k), lowest degree first, leading 1 last.
struct TGF929_Generator {
  uint32_t k;                   // number of check codewords; all bits set ends the list
  const int32_t* coefficients;  // k + 1 values
};
inline constexpr uint32_t kGF929GeneratorEnd = 0xFFFFFFFFu;
// k = 2..16, 18, 21, 26, 32, 38, 44, 50, 64, 128, 256, 512, then the terminator.
extern const std::array<TGF929_Generator, 27> GF929_Generators;
// The generator for k check codewords, or null when the list has none.
const TGF929_Generator* GF929_FindGenerator(int32_t k);

// Optional time-limit test: called at the decoder's test points; true stops the decoding.
struct TPDF417_Expired {
  bool (*expired)(void* context) = nullptr;
  void* context = nullptr;
  bool fired() const { return expired != nullptr && expired(context); }
};

// Scratch of one decoder context, reused by every call; nothing is allocated.
struct TPDF417_RSWork {
  int32_t locator[kPDF417MaxCodewords];
  int32_t previousLocator[kPDF417MaxCodewords];
  int32_t correction[kPDF417MaxCodewords];
  int32_t divisionScratch[kPDF417MaxCodewords];
  int32_t quotient[kPDF417MaxCodewords];
  int32_t remainder[kPDF417MaxCodewords];
  int32_t erasureLocators[kPDF417MaxCodewords];
  int32_t evaluator[kPDF417MaxCodewords];
  int32_t errorValues[kPDF417MaxCodewords];
  int32_t errorPositions[kPDF417MaxCodewords];
  int32_t syndromes[kPDF417MaxCodewords];
  int32_t product[kPDF417MaxCodewords];
  int32_t keyScratch[kPDF417MaxCodewords];
};
static_assert(sizeof(TPDF417_RSWork) == 19500 * sizeof(int32_t));

// Product and sum; out must hold degA + degB + 1 (product) or max(degA, degB) + 1 (sum)
// coefficients and may not alias the inputs of the product.
void GF929_PolyMul(const int32_t* a, int32_t degA, const int32_t* b, int32_t degB, int32_t* out,
                   int32_t& degOut);
void GF929_PolyAdd(const int32_t* a, int32_t degA, const int32_t* b, int32_t degB, int32_t* out,
                   int32_t& degOut);

// Long division dividend = quotient * divisor + remainder. work: scratch of n >= degDividend + 1
// values; quotient and remainder hold degDividend + 1 values. The monic form needs a divisor with
// leading coefficient 1. False (outputs unset) on bad sizes, a zero divisor, or when `expired`
// fires after a quotient coefficient.
bool GF929_PolyDivMonic(int32_t* work, int32_t n, const int32_t* dividend, const int32_t* divisor,
                        int32_t degDividend, int32_t degDivisor, int32_t* quotient,
                        int32_t* remainder, int32_t& degQuotient, int32_t& degRemainder,
                        const TPDF417_Expired* expired = nullptr);
bool GF929_PolyDiv(int32_t* work, int32_t n, const int32_t* dividend, const int32_t* divisor,
                   int32_t degDividend, int32_t degDivisor, int32_t* quotient, int32_t* remainder,
                   int32_t& degQuotient, int32_t& degRemainder);

// Berlekamp-Massey with erasures. syndromes: S_1..S_twoT at index 0..twoT-1; erasures: the
// erasureCount locators X = 3^p on entry, the error evaluator (degree in erasureCount) on return.
// maxDegree: the highest polynomial degree the buffers hold (n - 1). 1, or -1 when the locator's
// degree exceeds twoT.
int32_t GF929_SolveKeyEquation(TPDF417_RSWork* work, int32_t maxDegree, const int32_t* syndromes,
                               int32_t twoT, int32_t* locator, int32_t& degLocator,
                               int32_t* erasures, int32_t& erasureCount);

// Forney: the error value Omega(x) / Lambda'(x) to add at the root x; -1 when Lambda'(x) is 0.
int32_t GF929_ErrorValue(TPDF417_RSWork* work, const int32_t* locator, const int32_t* evaluator,
                         int32_t degLocator, int32_t degEvaluator, int32_t x);

// Corrects dataCount + ecCount codewords in place, given reversed (last symbol codeword first, so
// index p is the coefficient of x^p); erasures are positions in that order and are only read.
// Returns (and stores in status) the number of codewords changed, 0 without errors, -20 when no
// error locator is found (also too many erasures or bad arguments), -21 when the result is not a
// codeword (also values outside 0..928 or an ecCount without generator), -1 when `expired` fired.
int32_t PDF417_RSDecode(TPDF417_RSWork* work, int32_t dataCount, int32_t ecCount,
                        int32_t* codewords, const int32_t* erasures, int32_t erasureCount,
                        int32_t* status, const TPDF417_Expired* expired = nullptr);

}  // namespace velk::codes
