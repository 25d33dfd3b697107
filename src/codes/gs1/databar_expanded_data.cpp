// GS1 DataBar Expanded data: the 12-bit data characters as one bit string, its encodation
// method and fixed fields, then the general-purpose field, written as element strings without
// separators.
#include <cstring>

#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

// Texts end at 255 bytes and their NUL.
constexpr int32_t kExpandedTextSize = 256;

struct ExpandedBits {
  TPDF417_CodewordData* d;

  int32_t remaining() const { return d->bitPos < d->bitLength ? d->bitLength - d->bitPos : 0; }
  // The next n bits, or -1 (nothing read) when they are not all there.
  int32_t take(int32_t n) {
    if (remaining() < n) return -1;
    return CC_ReadBits(d, 0, n);
  }
  void put(char c) {
    if (d->outLength + 1 < d->outSize) d->out[d->outLength++] = c;
  }
  void put(const char* text) {
    for (; *text; ++text) put(*text);
  }
  void putNumber(int32_t value, int32_t digits) {
    char text[12];
    for (int32_t i = digits - 1; i >= 0; --i, value /= 10)
      text[i] = static_cast<char>('0' + value % 10);
    text[digits] = 0;
    put(text);
  }
};

// The first bit after an FNC1 in alphanumeric or ISO/IEC 646 encodation that four zero bits
// follow, in the general-purpose field from bit `at`; -1 when there is none. The field is read
// on in numeric after such an FNC1, where those bits would latch to alphanumeric before the
// next AI's digits; encoders that keep the encodation after an FNC1 write their own latch to
// numeric ("000") there instead. The walk takes the values' lengths as the field's reading does
// and writes nothing.
int32_t fnc1BeforeLatch(const TPDF417_CodewordData& data, int32_t at) {
  const auto bit = [&](int32_t i) { return data.data[i / 8] >> (7 - i % 8) & 1; };
  const auto peek = [&](int32_t n) {
    int32_t v = 0;
    for (int32_t i = 0; i < n; ++i) v = 2 * v + bit(at + i);
    return v;
  };
  enum class Mode { Numeric, Alphanumeric, Iso646 } mode = Mode::Numeric;
  while (true) {
    const int32_t left = data.bitLength - at;
    if (mode == Mode::Numeric) {
      if (left < 4) return -1;
      if (peek(4) == 0) {
        at += 4, mode = Mode::Alphanumeric;
      } else {
        at += left < 7 ? 4 : 7;
      }
      continue;
    }
    if (left < 5) return -1;
    if (peek(3) == 0) {
      at += 3, mode = Mode::Numeric;
      continue;
    }
    const int32_t v = peek(5);
    at += 5;
    if (v == 4) {
      mode = mode == Mode::Alphanumeric ? Mode::Iso646 : Mode::Alphanumeric;
    } else if (v == 15) {
      if (data.bitLength - at >= 4 && peek(4) == 0) return at;
      mode = Mode::Numeric;
    } else if (v > 15) {
      // Alphanumeric: six bits in all; ISO/IEC 646: seven, or eight above 115.
      at += mode == Mode::Alphanumeric ? 1 : 4 * v + peek(2) > 115 ? 3 : 2;
    }
  }
}

// The general-purpose field from the current bit, each encoder's own latch to numeric after an
// FNC1 (fnc1BeforeLatch) taken out of the bits first.
void decodeField(ExpandedBits& bits) {
  TPDF417_CodewordData& d = *bits.d;
  for (int32_t at = fnc1BeforeLatch(d, d.bitPos); at >= 0; at = fnc1BeforeLatch(d, d.bitPos)) {
    for (int32_t i = at; i + 3 < d.bitLength; ++i) {
      const int32_t from = i + 3;
      const uint8_t mask = static_cast<uint8_t>(0x80 >> i % 8);
      if (d.data[from / 8] >> (7 - from % 8) & 1)
        d.data[i / 8] |= mask;
      else
        d.data[i / 8] &= static_cast<uint8_t>(~mask);
    }
    d.bitLength -= 3;
  }
  CC_DecodeGeneralField(bits.d, 0, true);
}

// "01", then the first digit (or -1 to read it as 4 bits) and four 10-bit groups of three
// digits, then the check digit over the 13 digits. False when the bits end first.
bool putGtin(ExpandedBits& bits, int32_t firstDigit) {
  const int32_t start = bits.d->outLength;
  bits.put("01");
  if (firstDigit < 0) firstDigit = bits.take(4);
  if (firstDigit < 0) return false;
  bits.putNumber(firstDigit % 10, 1);
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t group = bits.take(10);
    if (group < 0) return false;
    bits.putNumber(group % 1000, 3);
  }
  if (bits.d->outLength != start + 15) return false;  // no room left in the text
  bits.put(RSS_GtinCheckDigit(bits.d->out + start + 2, 13));
  return true;
}

// 0100 and 0101: the GTIN, then a 15-bit weight in kilograms or pounds.
void decodeWeight15(ExpandedBits& bits, bool pounds) {
  if (!putGtin(bits, 9)) return;
  int32_t weight = bits.take(15);
  if (weight < 0) return;
  if (!pounds) {
    bits.put("3103");
  } else if (weight >= 10000) {
    bits.put("3203");
    weight -= 10000;
  } else {
    bits.put("3202");
  }
  bits.putNumber(weight, 6);
}

// 01100 and 01101: the GTIN, then AI 392x or 393x with its decimal-point digit, the currency
// for 393x, and the price and whatever follows it as the general-purpose field. Encoders end
// an odd price with a digit and FNC1, or a 4-bit digit; both read as the digit alone there.
void decodePrice(ExpandedBits& bits, bool withCurrency) {
  if (!putGtin(bits, 9)) return;
  const int32_t point = bits.take(2);
  if (point < 0) return;
  bits.put(withCurrency ? "393" : "392");
  bits.putNumber(point, 1);
  if (withCurrency) {
    const int32_t currency = bits.take(10);
    if (currency < 0) return;
    bits.putNumber(currency % 1000, 3);
  }
  decodeField(bits);
}

// 0111000 to 0111111: the GTIN, a 20-bit weight with its AI 310x or 320x, and a 16-bit date.
void decodeWeightDate(ExpandedBits& bits, int32_t method) {
  if (!putGtin(bits, 9)) return;
  const int32_t weight = bits.take(20);
  if (weight < 0) return;
  bits.put(method % 2 == 0 ? "310" : "320");
  bits.putNumber(weight / 100000 % 10, 1);
  bits.put('0');
  bits.putNumber(weight % 100000, 5);
  const int32_t date = bits.take(16);
  if (date < 0 || date == 38400) return;
  static const char* const kDateAIs[] = {"11", "13", "15", "17"};
  bits.put(kDateAIs[(method - 56) / 2 % 4]);
  bits.putNumber(date / 384 % 100, 2);
  bits.putNumber(date % 384 / 32 + 1, 2);
  bits.putNumber(date % 32, 2);
}

}  // namespace

int32_t RSS_ExpandedData(TL_Decoder* decoder, const int32_t* characters, int32_t count) {
  std::memset(decoder->text, 0, kExpandedTextSize);
  decoder->textLength = 0;
  if (characters == nullptr || count < 2) return 0;
  if (count > kRSSVoteSlots) count = kRSSVoteSlots;

  TPDF417_CodewordData data{};
  int32_t bitLength = 0;
  for (int32_t i = 1; i < count; ++i) {
    const uint32_t value = static_cast<uint32_t>(characters[i]) & 0xFFF;
    for (int32_t b = 11; b >= 0; --b, ++bitLength)
      if (value >> b & 1) data.data[bitLength / 8] |= static_cast<uint8_t>(0x80 >> bitLength % 8);
  }
  data.bitLength = bitLength;
  data.out = decoder->text;
  data.outLength = 0;
  data.outSize = kExpandedTextSize;
  ExpandedBits bits{&data};

  const int32_t linkage = bits.take(1);
  if (bits.take(1) == 1) {
    // Method 1: the variable-length field, then a GTIN with its first digit.
    bits.take(2);
    if (putGtin(bits, -1)) decodeField(bits);
  } else if (bits.take(1) == 0) {
    // Method 00: the variable-length field, then the general-purpose field alone.
    if (bits.take(2) >= 0) decodeField(bits);
  } else {
    const int32_t method2 = bits.take(2);  // after "01"
    if (method2 == 0) {
      decodeWeight15(bits, false);
    } else if (method2 == 1) {
      decodeWeight15(bits, true);
    } else if (method2 == 2) {
      const int32_t currency = bits.take(1);
      if (bits.take(2) >= 0) decodePrice(bits, currency == 1);  // after the variable length
    } else if (method2 == 3) {
      const int32_t low = bits.take(3);
      if (low >= 0) decodeWeightDate(bits, 56 + low);
    }
  }
  decoder->text[data.outLength] = 0;
  decoder->textLength = data.outLength;
  decoder->rssState.linkageFlag = linkage == 1 ? 1 : 0;
  return decoder->rssState.linkageFlag;
}

}  // namespace velk::codes
