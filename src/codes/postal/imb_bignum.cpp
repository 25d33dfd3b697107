// Big numbers of the Intelligent Mail data value: 13 base-256 digits, most significant first,
// each held in an int32 so that a step's carry fits beside the digit.
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

// Floor division and its non-negative remainder, for carries of either sign.
void splitDigit(int64_t t, int32_t* digit, int64_t* carry) {
  int64_t q = t / 256, r = t % 256;
  if (r < 0) r += 256, --q;
  *digit = static_cast<int32_t>(r);
  *carry = q;
}

int32_t clampCarry(int64_t carry) {
  if (carry > INT32_MAX) return INT32_MAX;
  if (carry < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(carry);
}

}  // namespace

int32_t IMB_BigAdd(int32_t number[kImbValueBytes], int32_t addend) {
  int64_t carry = addend;
  for (int32_t i = kImbValueBytes - 1; i >= 0 && carry != 0; --i)
    splitDigit(number[i] + carry, &number[i], &carry);
  return clampCarry(carry);
}

int32_t IMB_BigMul(int32_t number[kImbValueBytes], int32_t factor) {
  int64_t carry = 0;
  for (int32_t i = kImbValueBytes - 1; i >= 0; --i)
    splitDigit(static_cast<int64_t>(number[i]) * factor + carry, &number[i], &carry);
  return clampCarry(carry);
}

int32_t IMB_BigDivMod(int32_t number[kImbValueBytes], int32_t divisor) {
  if (divisor <= 0) return -1;
  int64_t remainder = 0;
  for (int32_t i = 0; i < kImbValueBytes; ++i) {
    const int64_t t = remainder * 256 + number[i];
    number[i] = static_cast<int32_t>(t / divisor);
    remainder = t % divisor;
  }
  return static_cast<int32_t>(remainder);
}

}  // namespace velk::codes
