// EAN-13 and UPC-E with a 2- or 5-digit add-on: the main symbol, the gap and the add-on make up
// the whole width array, the main symbol at one end and the add-on at the other.
#include <cstring>

#include "codes/linear/ean_upc.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

// Set-B parity of the 5 digits (first digit the most significant bit) by their check value.
constexpr int32_t kFiveDigitParity[10] = {24, 20, 18, 17, 12, 6, 3, 10, 9, 5};

// 7 times x measured in [lo p, hi p).
bool within(float x, float p, float lo, float hi) { return 7 * x >= lo * p && 7 * x < hi * p; }

// Reads the n add-on digits whose guard's first element stands at width g, forward or, with
// the add-on first in the array, backward. Appends them to the text; false on any failure,
// including a parity that does not carry the digits' check.
bool readAddOn(TL_Decoder& d, int32_t g, int32_t n, bool backward) {
  const float* w = d.widths;
  const int32_t step = backward ? -1 : 1;
  const auto at = [&](int32_t i) { return w[g + step * i]; };
  // First widths of each digit, and its reading order (from the right end forward).
  const auto digitStart = [&](int32_t k) { return backward ? g - 6 - 6 * k : g + 3 + 6 * k; };
  EanDigit digits[5];
  for (int32_t k = 0; k < n; ++k)
    if (!eanReadDigit(w, digitStart(k), !backward, &digits[k])) return false;
  const float p = digits[0].p;
  if (!within(at(0) + at(1), p, 1.5f, 2.5f) || !within(at(1) + at(2), p, 2.5f, 3.5f)) return false;
  for (int32_t k = 1; k < n; ++k) {
    const int32_t sep = 7 + 6 * (k - 1);
    if (!eanTwoModules(at(sep) + at(sep + 1), digits[k].p)) return false;
  }
  int32_t parity = 0, v[5];
  for (int32_t k = 0; k < n; ++k) {
    parity = parity << 1 | (digits[k].setB ? 1 : 0);
    v[k] = digits[k].value;
  }
  if (n == 2) {
    if (parity != (10 * v[0] + v[1]) % 4) return false;
  } else if (parity != kFiveDigitParity[(3 * (v[0] + v[2] + v[4]) + 9 * (v[1] + v[3])) % 10]) {
    return false;
  }
  if (d.textLength + n > kLinearTextSize) return false;
  for (int32_t k = 0; k < n; ++k) d.text[d.textLength++] = static_cast<char>('0' + v[k]);
  d.text[d.textLength] = 0;
  return true;
}

// Digits of the add-on a width count allows: 2, 5, or 0 for neither.
int32_t addOnDigits(int32_t count, int32_t main) {
  return count == main + 14 ? 2 : count == main + 32 ? 5 : 0;
}

}  // namespace

int32_t L_DecodeEan13AddOn(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  if (d.option7 > 0) return -1;
  const int32_t n = addOnDigits(d.widthCount, 59);
  if (n == 0) return -1;
  const int32_t tail = 6 * n + 2;  // add-on widths and gap
  // Main symbol first (read forward) or last (read backward, the add-on before it).
  const bool first = eanGuards13(d.widths, 0);
  const int32_t s = first ? 0 : tail;
  if (!first && !eanGuards13(d.widths, s)) return -1;
  if (!eanReadEan13At(d, s, quality, checkOk) || (d.reversed != 0) == first) return -1;
  if (!readAddOn(d, first ? 60 : tail - 2, n, !first)) return -1;
  d.readFirstElement = 0;
  d.readElementCount = d.widthCount;
  return static_cast<int32_t>(LinearSymbology::EAN13AddOn);
}

int32_t L_DecodeUpcEAddOn(TL_Decoder* decoder, int32_t, float* quality, uint8_t*) {
  TL_Decoder& d = *decoder;
  if (d.option7 > 0) return -1;
  const int32_t n = addOnDigits(d.widthCount, 33);
  if (n == 0) return -1;
  const int32_t tail = 6 * n + 2;
  bool backward = false;
  if (eanReadUpcEAt(d, 0, false, quality) != 1) {
    backward = true;
    *quality = -1.0f;
    if (eanReadUpcEAt(d, d.widthCount - 33, true, quality) != 1) return -1;
  }
  if (!readAddOn(d, backward ? tail - 2 : 34, n, backward)) return -1;
  d.readFirstElement = 0;
  d.readElementCount = d.widthCount;
  return static_cast<int32_t>(LinearSymbology::UPCEAddOn);
}

}  // namespace velk::codes
