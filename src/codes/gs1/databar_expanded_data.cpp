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
  CC_DecodeGeneralField(bits.d, 0, true);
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
    if (putGtin(bits, -1)) CC_DecodeGeneralField(&data, 0, true);
  } else if (bits.take(1) == 0) {
    // Method 00: the variable-length field, then the general-purpose field alone.
    if (bits.take(2) >= 0) CC_DecodeGeneralField(&data, 0, true);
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
