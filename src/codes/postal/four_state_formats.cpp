// The four-state code's two formats: the 69-bar code ("FAT" .. "TAF", 23 triples of GF(64),
// eight check symbols, nine printed fields) and the 37-bar code (A, T at both ends, 11 triples
// tested with four syndromes).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codes/common/galois.h"
#include "codes/common/reed_solomon.h"
#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

constexpr int32_t kMaxCodeword = 243;

const GaloisField& gf64() {
  static const GaloisField field(6, 0x43);  // x^6 + x + 1
  return field;
}

// Bar values: the high bit for no ascender, the low bit for no descender.
int32_t barValue(char letter) {
  switch (letter) {
    case 'F':
      return 0;
    case 'A':
      return 1;
    case 'D':
      return 2;
    default:
      return 3;
  }
}

constexpr char kLetters[4] = {'F', 'A', 'D', 'T'};

uint8_t tripleSymbol(const char* bars) {
  return static_cast<uint8_t>(16 * barValue(bars[0]) + 4 * barValue(bars[1]) + barValue(bars[2]));
}

void writeTriple(char* bars, uint8_t v) {
  bars[0] = kLetters[(v / 16) & 3];
  bars[1] = kLetters[(v / 4) & 3];
  bars[2] = kLetters[v & 3];
}

// Triples of the 69-bar code from the highest power of x down.
constexpr int32_t kTripleOrder69[23] = {0, 1, 2, 3,  4,  18, 19, 20, 21, 22, 5, 6,
                                        7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
// Triples that carry the 78 data bits, in bit order.
constexpr int32_t kDataTriples69[13] = {1, 2, 3, 4, 18, 19, 20, 21, 5, 6, 7, 8, 9};

}  // namespace

int32_t FourStateRS_RSDecode(int32_t k, int32_t c, uint8_t* codeword, int32_t* count) {
  const int32_t n = k + c;
  const int32_t t = c / 2;
  if (n < 1 || n > gf64().size() - 1 || n > kMaxCodeword || t < 0) {
    *count = -13;
    return -13;
  }
  // The shared decoder holds the highest power first.
  int block[kMaxCodeword];
  for (int32_t j = 0; j < n; ++j) block[j] = codeword[n - 1 - j];
  const int corrected = rsDecode(gf64(), block, RsBlockSpec{n, 2 * t, 1, t});
  if (corrected < 0) {
    *count = -13;
    return -13;
  }
  for (int32_t j = 0; j < n; ++j) codeword[n - 1 - j] = static_cast<uint8_t>(block[j]);
  *count = corrected;
  return corrected;
}

int32_t FourStateRS_CheckStartStop(char* letters) {
  if (std::memcmp(letters, "FAT", 3) == 0 && std::memcmp(letters + 66, "TAF", 3) == 0) return 0;
  if (std::memcmp(letters, "FDT", 3) != 0 || std::memcmp(letters + 66, "TDF", 3) != 0) return -1;
  // Read upside down: last bar first, ascenders and descenders exchanged.
  std::reverse(letters, letters + 69);
  for (int32_t i = 0; i < 69; ++i) {
    if (letters[i] == 'A')
      letters[i] = 'D';
    else if (letters[i] == 'D')
      letters[i] = 'A';
  }
  return 0;
}

int32_t FourStateRS_Correct69(TL_Decoder*, char* letters) {
  uint8_t codeword[23];
  for (int32_t p = 0; p < 23; ++p) codeword[22 - p] = tripleSymbol(letters + 3 * kTripleOrder69[p]);
  int32_t count = 0;
  const int32_t r = FourStateRS_RSDecode(15, 8, codeword, &count);
  if (r < 0) return r;
  for (int32_t p = 0; p < 23; ++p) writeTriple(letters + 3 * kTripleOrder69[p], codeword[22 - p]);
  return count;
}

int32_t FourStateRS_Correct37(TL_Decoder*, char* letters) {
  uint8_t codeword[11];
  for (int32_t t = 0; t < 11; ++t) codeword[10 - t] = tripleSymbol(letters + 2 + 3 * t);
  int32_t count = 0;
  const int32_t r = FourStateRS_RSDecode(6, 5, codeword, &count);
  if (r < 0) return r;
  for (int32_t t = 0; t < 11; ++t) writeTriple(letters + 2 + 3 * t, codeword[10 - t]);
  return count;
}

int32_t FourStateRS_FormatFields(TL_Decoder* decoder, const char* letters) {
  uint8_t bits[78];
  int32_t b = 0;
  for (int32_t triple : kDataTriples69) {
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t v = barValue(letters[3 * triple + i]);
      bits[b++] = static_cast<uint8_t>(v >> 1);
      bits[b++] = static_cast<uint8_t>(v & 1);
    }
  }
  static constexpr int32_t kFieldBits[9] = {7, 7, 4, 5, 5, 17, 1, 2, 30};
  uint32_t f[9];
  b = 0;
  for (int32_t i = 0; i < 9; ++i) {
    f[i] = 0;
    for (int32_t k = 0; k < kFieldBits[i]; ++k) f[i] = (f[i] << 1) | bits[b++];
  }
  const int written =
      std::snprintf(decoder->text, sizeof decoder->text,
                    "\r\n%02u / %02u / %02u / %02u / %02u / %05u / %01u / %01u / %09u", f[0], f[1],
                    f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
  decoder->textLength = written;
  return written;
}

}  // namespace velk::codes
