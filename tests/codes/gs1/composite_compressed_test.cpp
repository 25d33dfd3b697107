/*
 * Tests the decoding of compressed GS1 composite data into element strings. One half lets libzint
 * encode bracketed data as the CC-C part of a GS1-128 composite, decodes the symbol back to a
 * codeword record and compares the text with the string elementString builds from the same
 * brackets. The other half packs bit streams by hand with Bits, which reaches values and stream
 * ends chosen to the bit, and checks the bit reader and the limits of the output buffer directly.
 */
#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <set>

#include "codes/gs1/gs1.h"
#include "pdf417_symbols.h"

using namespace velk::test;
using namespace velk::codes;

namespace {

constexpr char kFnc1 = 0x0F;

// "[11]991231[10]ABC" as its element string: AI digits and data, FNC1 after each element of
// variable length except the last.
std::string elementString(const std::string& bracketed) {
  // The first two digits of the AIs whose elements end without FNC1. "[11]991231[10]ABC" gives
  // 1199123110ABC with no separator, while "[21]12[22]34" gives 2112, FNC1, 2234 because 21 is not
  // in the set.
  static const std::set<std::string> fixed = {"00", "01", "02", "03", "04", "11", "12", "13",
                                              "14", "15", "16", "17", "18", "19", "20", "31",
                                              "32", "33", "34", "35", "36", "41"};
  std::string out;
  size_t pos = 0;
  while (pos < bracketed.size()) {
    const size_t close = bracketed.find(']', pos);
    const std::string ai = bracketed.substr(pos + 1, close - pos - 1);
    const size_t next = bracketed.find('[', close);
    // The last element has no following bracket; npos as the count then takes the rest of the
    // string.
    const std::string value =
        bracketed.substr(close + 1, next == std::string::npos ? next : next - close - 1);
    out += ai + value;
    if (next != std::string::npos && fixed.count(ai.substr(0, 2)) == 0) out += kFnc1;
    pos = next == std::string::npos ? bracketed.size() : next;
  }
  return out;
}

std::string readable(std::string s) {
  std::string r;
  for (char c : s) r += c == kFnc1 ? std::string("<F>") : std::string(1, c);
  return r;
}

// The CC-C component of a GS1-128 composite, decoded to its element string (a trailing FNC1
// left by the padding is dropped).
std::string decodeComponent(const std::string& data, DecodedSymbol* keep = nullptr) {
  ZintRequest request;
  request.symbology = BARCODE_GS1_128_CC;
  request.option1 = 3;
  request.primary = "[01]12345678901231";
  request.data = data;
  request.inputMode = GS1_MODE;
  DecodedSymbol d = decodeSymbol(encodeWithZint(request));
  // Failures come back as text, so the caller's comparison fails and prints the reason instead of
  // an empty string.
  if (!d.error.empty()) return "error: " + d.error;
  if (d.record->linkageFlag != 1) return "error: no 920";
  char out[256];
  int32_t length = 0;
  if (!CC_DecodeCompressedData(d.record.get(), out, length, sizeof out)) return "error: overflow";
  std::string text(out, length);
  if (!text.empty() && text.back() == kFnc1) text.pop_back();
  if (keep != nullptr) *keep = std::move(d);
  return text;
}

TEST(CompositeComponents, LibzintElementStrings) {
  const char* cases[] = {
      // general-purpose field (method 0) in all three encodations, FNC1 in each
      "[21]12[22]34", "[21]AB12-./*,[22]CD", "[21]ab[22]cd", "[10]a!\"%&'()*+,-./",
      "[21]:;<=>?_xyz", "[21]ABC[22]x", "[420]12345[21]X", "[8004]1234567890123",
      "[240]A1b2C3[250]9",
      // method 10: date 11 or 17 with a lot, without, with another AI after it; lot alone
      "[11]991231[10]ABC", "[17]010203", "[11]991231", "[11]991231[21]XYZ", "[10]ABC123",
      "[17]251231[10]1", "[11]000101[10]12ab", "[10]1[21]2",
      // method 11: AI 90 with 21 or 8004 and each remainder encodation
      "[90]ABC[21]1234", "[90]12ABC", "[90]3A123[8004]12345", "[90]A12[10]12", "[90]1B23[21]AB",
      "[90]ABC12[21]12", "[90]003Z", "[90]31Z12", "[90]12abc[21]X", "[90]ABC[10]12", "[90]ABCDEF",
      "[90]ABC1A[10]1", "[90]999Z7[21]abc", "[90]1234567[8004]1", "[10]120[21]1"};
  for (const char* data : cases)
    EXPECT_EQ(readable(decodeComponent(data)), readable(elementString(data))) << data;
}

// Numeric fields of every length end with 4 to 6 bits left in some component sizes.
TEST(CompositeComponents, EveryNumericLengthAndTheBitsLeftAtItsEnd) {
  for (int n = 1; n <= 30; ++n) {
    std::string digits;
    // Mixed digits that differ with n, so a shifted or swapped pair shows: n = 3 gives 307.
    for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + (i * 7 + n) % 10);
    // The same digits start after a numeric AI, after a letter and its FNC1, and after a
    // lower-case letter. The last is cut to 19 digits because AI 10 holds at most 20 characters.
    for (const std::string& data :
         {"[400]" + digits, "[21]A[400]" + digits, "[10]a" + digits.substr(0, 19)}) {
      EXPECT_EQ(readable(decodeComponent(data)), readable(elementString(data))) << data;
    }
  }
  // alphanumeric lead-ins of every length move the end of an odd digit run across the bytes
  for (int letters = 1; letters <= 8; ++letters)
    for (int n = 1; n <= 15; n += 2) {
      const std::string data =
          "[21]" + std::string("ABCDEFGH").substr(0, letters) + "[400]" + std::string(n, '7');
      EXPECT_EQ(readable(decodeComponent(data)), readable(elementString(data))) << data;
    }
}

// --- hand-made bit streams ------------------------------------------------------------------

class Bits {
 public:
  // Appends the low n bits of value, highest first, and returns the object so that fields can be
  // chained in stream order.
  Bits& add(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  Bits& add(const char* text) {
    for (; *text; ++text) bits_.push_back(*text == '1');
    return *this;
  }
  // Packs the bits from the top of each byte down, as the reader takes them: "101" becomes the
  // byte 0xA0 with bitLength 3 and dataLength 1. The record must be zeroed first, since only the
  // set bits are written; bitMode 1 marks the data as a bit stream rather than plain bytes.
  std::unique_ptr<TPDF417_CodewordData> record() const {
    auto r = std::make_unique<TPDF417_CodewordData>();
    std::memset(r.get(), 0, sizeof(TPDF417_CodewordData));
    r->bitMode = 1;
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) r->data[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    r->bitLength = static_cast<int32_t>(bits_.size());
    r->dataLength = (r->bitLength + 7) / 8;
    return r;
  }
  // Also checks that the text is NUL-terminated right at the returned length.
  std::string decode() const {
    auto r = record();
    char out[256];
    int32_t length = 0;
    EXPECT_TRUE(CC_DecodeCompressedData(r.get(), out, length, sizeof out));
    EXPECT_EQ(out[length], 0);
    return readable(std::string(out, length));
  }

 private:
  std::vector<int> bits_;
};

// A leading 0 selects the general-purpose field, which starts numeric: 7 bits hold 8 + 11 * a + b,
// where 10 stands for FNC1. So 18 is 10 = 0 * 11 + 10, a 0 and FNC1. Four zero bits switch to
// alphanumeric, and from there the 5-bit value 4 switches to ISO 646. With fewer than 7 bits left,
// a 4-bit field holds one digit plus 1, so 8 gives 7, and 0 gives none.
TEST(CompressedData, EdgeCases) {
  struct Case {
    const char* name;
    Bits bits;
    const char* text;
  };
  // After "10" a 16-bit date is year * 384 + (month - 1) * 32 + day, so 25 * 384 + 11 * 32 + 31 is
  // 251231; the next bit picks AI 11 or 17, and "11" in place of the date means there is none.
  // After "11" come the remainder's encodation and the AI that follows the first FNC1, each
  // written 0, 10 or 11. In the numeric remainder case 12 and letter 0 give 12B, then 12, FNC1,
  // the inserted 21 and 567.
  const Case cases[] = {
      {"empty stream", Bits(), ""},
      {"alphanumeric 57 is Z, 63 nothing",
       Bits().add("0").add(0, 4).add(57, 6).add(63, 6).add(35, 6), "ZD"},
      {"alphanumeric digits and punctuation",
       Bits().add("0").add(0, 4).add(5, 5).add(14, 5).add(58, 6).add(62, 6), "09*/"},
      {"FNC1 in ISO 646 is followed by numeric values",
       Bits().add("0").add(0, 4).add(4, 5).add(90, 7).add(15, 5).add(8 + 12, 7), "a<F>11"},
      {"ISO 646 letters, punctuation and the numeric latch",
       Bits()
           .add("0")
           .add(0, 4)
           .add(4, 5)
           .add(64, 7)
           .add(115, 7)
           .add(232, 8)
           .add(252, 8)
           .add(253, 8)
           .add(8 + 23, 7),
       "Az! 21"},
      {"numeric FNC1 digit", Bits().add("0").add(8 + 10 * 11 + 3, 7).add(8 + 45, 7), "<F>341"},
      {"numeric 18 is 0 and FNC1, and decoding goes on",
       Bits().add("0").add(18, 7).add(8 + 11 * 2 + 1, 7), "0<F>21"},
      {"a lone final digit in fewer than 7 bits",
       Bits().add("0").add(8 + 11 * 4 + 2, 7).add(8, 4).add("00"), "427"},
      {"no lone digit from padding", Bits().add("0").add(8 + 11 * 4 + 2, 7).add(0, 4).add("00100"),
       "42"},
      {"method 10: date only", Bits().add("10").add(0, 16).add("0").add("000001111"), "11000100"},
      {"method 10: 17 and a date",
       Bits().add("10").add(25 * 384 + 11 * 32 + 31, 16).add("1").add("000001111"), "17251231"},
      {"method 10: date then lot",
       Bits().add("10").add(99 * 384 + 11 * 32 + 31, 16).add("0").add(8 + 11 * 1 + 2, 7),
       "119912311012"},
      {"method 10: no date", Bits().add("10").add("11").add(8 + 11 * 5 + 6, 7), "1056"},
      {"method 11: n = 10 writes 0",
       Bits().add("11").add("0").add("0").add(10, 5).add(3, 4).add(0, 3), "900I"},
      {"method 11: n = 31, m = 100 writes 00",
       Bits().add("11").add("0").add("0").add(31, 5).add(100, 10).add(25, 5), "9000Z"},
      {"method 11: m = 0 writes no digits",
       Bits().add("11").add("0").add("0").add(31, 5).add(0, 10).add(2, 5), "90C"},
      {"method 11: numeric remainder, AI 21 after the FNC1",
       Bits()
           .add("11")
           .add("10")
           .add("10")
           .add(12, 5)
           .add(0, 4)
           .add(8 + 11 * 1 + 2, 7)
           .add(8 + 11 * 10 + 5, 7)
           .add(8 + 11 * 6 + 7, 7),
       "9012B12<F>21567"},
      {"method 11: upper-case remainder, 8004 after it",
       Bits()
           .add("11")
           .add("11")
           .add("11")
           .add(0, 5)
           .add(15, 4)
           .add(1, 5)
           .add(52 + 7, 6)
           .add(31, 5)
           .add(8 + 11 * 3 + 4, 7),
       "90ZB7<F>800434"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bits.decode(), c.text) << c.name;
}

TEST(CompressedData, ReadBitsPastTheEnd) {
  auto r = Bits().add("101").record();
  EXPECT_EQ(CC_ReadBits(r.get(), 1, 0), 1);
  EXPECT_EQ(CC_ReadBits(r.get(), 0, 2), 2);
  EXPECT_EQ(r->bitsExhausted, 0);
  // The second argument is shifted up and the bits read go below it. One bit, a 1, is left of the
  // three, so the missing ones read as zeros: 3 << 4 | 1000 in binary is 56. The position stops at
  // the end, and bitsExhausted is set only now.
  EXPECT_EQ(CC_ReadBits(r.get(), 3, 4), (3 << 4) | 0b1000);
  EXPECT_EQ(r->bitPos, 3);
  EXPECT_EQ(r->bitsExhausted, 1);
  EXPECT_EQ(CC_ReadBits(r.get(), 0, 5), 0);
  EXPECT_EQ(r->bitPos, 3);
  EXPECT_EQ(CC_ReadBits(nullptr, 7, 3), 7);
}

TEST(CompressedData, PlainBytesAndTheRoomLeft) {
  // bitMode stays 0 here, so the bytes are copied as they are, the 0x01 among them, behind the
  // text already in the buffer.
  auto r = std::make_unique<TPDF417_CodewordData>();
  std::memset(r.get(), 0, sizeof(TPDF417_CodewordData));
  std::memcpy(r->data, "plain\x01text", 10);
  r->dataLength = 10;
  char out[32] = "AB";
  int32_t length = 2;
  ASSERT_TRUE(CC_DecodeCompressedData(r.get(), out, length, sizeof out));
  EXPECT_EQ(std::string(out, length), "ABplain\x01text");

  // too little room: stops short, writes within the size, NUL-terminated
  char small[8];
  std::memset(small, '#', sizeof small);
  // Size 6 with 3 characters taken leaves room for two more and the NUL at index 5; index 6 must
  // keep its mark.
  length = 3;
  EXPECT_FALSE(CC_DecodeCompressedData(r.get(), small, length, 6));
  EXPECT_EQ(length, 5);
  EXPECT_EQ(std::string(small + 3, 2), "pl");
  EXPECT_EQ(small[5], 0);
  EXPECT_EQ(small[6], '#');

  auto bits = Bits().add("10").add(0, 16).add("1").add(0, 9).record();  // 17000100 + digits
  length = 0;
  EXPECT_FALSE(CC_DecodeCompressedData(bits.get(), small, length, 4));
  EXPECT_EQ(std::string(small), "170");

  length = 0;
  EXPECT_FALSE(CC_DecodeCompressedData(nullptr, small, length, 8));
  EXPECT_FALSE(CC_DecodeCompressedData(r.get(), nullptr, length, 8));
  EXPECT_FALSE(CC_DecodeCompressedData(r.get(), small, length, 0));
  // With length equal to the size there is no room even for the NUL, so the call is refused.
  length = 8;
  EXPECT_FALSE(CC_DecodeCompressedData(r.get(), small, length, 8));
  EXPECT_EQ(small[6], '#');
}

}  // namespace
