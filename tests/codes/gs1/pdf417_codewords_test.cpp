/*
 * Checks the PDF417 codeword decoder from two sides. The first half encodes data with zint,
 * decodes the module matrix through decodeSymbol and expects the same bytes back. The second half
 * writes codewords straight into a record and calls PDF417_DecodeCodewords or its number
 * converters, which reaches streams an encoder would not produce. Both halves read their results
 * from the record: bytes, bit length, segment index and file id. A record's mode and codewords
 * have to be set before the call.
 */
#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <random>

#include "codes/gs1/gs1.h"
#include "pdf417_symbols.h"

using namespace velk::codes;
using namespace velk::test;

namespace {

// A level or column count left at its default leaves the choice to zint. An encoder failure comes
// back as an error beginning with "zint:", which lets a caller tell a symbol that cannot be built
// from one that cannot be read.
DecodedSymbol encodeAndDecode(const std::string& data, int level = -1, int columns = 0,
                              bool compact = false) {
  ZintRequest request;
  request.symbology = compact ? BARCODE_PDF417COMP : BARCODE_PDF417;
  request.data = data;
  request.option1 = level;
  request.option2 = columns;
  const ModuleMatrix m = encodeWithZint(request);
  if (!m.ok()) {
    DecodedSymbol out;
    out.error = "zint: " + m.error;
    return out;
  }
  // Level n has 2 << n check codewords: 2 at level 0, 512 at level 8. The sign is tested first
  // because a shift by -1 is undefined.
  return decodeSymbol(m, level >= 0 ? 2 << level : -1);
}

// The first check ends this helper before the record is used if decoding failed. The last two hold
// the record's rules: the bit length is eight times the byte count, and a zero that is not counted
// follows the data.
void expectRoundTrip(const std::string& data, int level = -1, int columns = 0,
                     bool compact = false) {
  const DecodedSymbol d = encodeAndDecode(data, level, columns, compact);
  ASSERT_EQ(d.error, "") << "length " << data.size();
  EXPECT_EQ(d.bytes(), data) << "length " << data.size();
  EXPECT_EQ(d.record->bitLength, d.record->dataLength * 8);
  EXPECT_EQ(d.record->data[d.record->dataLength], 0);
}

TEST(Pdf417Symbols, TextOfAllPrintableCharacters) {
  std::string all;
  for (int c = 32; c < 127; ++c) all += static_cast<char>(c);
  expectRoundTrip(all);
  expectRoundTrip("Line one\r\nLine\ttwo\r\n");
  expectRoundTrip("lower UPPER 0123 mixed&punct;<>@[\\]_`~!,:#-.$/+%*=^\"|()?{}' end");
  std::mt19937 rng(5);
  for (int s = 0; s < 20; ++s) {
    std::string text;
    const int length = 1 + static_cast<int>(rng() % 120);
    for (int i = 0; i < length; ++i) {
      const int c = static_cast<int>(rng() % 98);
      // Values 0 to 94 become the printable characters from 32 to 126, and 95 to 97 pick carriage
      // return, line feed or tab.
      text += c < 95 ? static_cast<char>(32 + c) : "\r\n\t"[c - 95];
    }
    expectRoundTrip(text);
  }
}

TEST(Pdf417Symbols, BytesOfAllValuesAndEveryShortLength) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  expectRoundTrip(all);
  std::mt19937 rng(6);
  std::vector<int> lengths;
  // Bytes are packed in groups of six. Lengths 1 to 13 cover none, one and two full groups with
  // different remainders, and the steps of six up to 96 give full groups only.
  for (int n = 1; n <= 13; ++n) lengths.push_back(n);
  for (int n = 18; n <= 96; n += 6) lengths.push_back(n);
  for (int n : lengths) {
    std::string bytes;
    // Values of 128 and above cannot be written in the text mode, so these strings have to go
    // through byte mode.
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(128 + rng() % 128);
    expectRoundTrip(bytes);
  }
}

TEST(Pdf417Symbols, NumbersOfEveryLength) {
  std::mt19937 rng(7);
  for (int n = 1; n <= 200; ++n) {
    std::string digits;
    for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + rng() % 10);
    expectRoundTrip(digits);
  }
  // Numeric groups hold up to 44 digits with a 1 put in front, which is what keeps leading zeros.
  // These lengths stand at the end of one group and just past it.
  expectRoundTrip(std::string(44, '0'));
  expectRoundTrip(std::string(45, '0'));
  expectRoundTrip(std::string(46, '9'));
  expectRoundTrip("000000000000000000000000000000000000000000001");
  expectRoundTrip(std::string(90, '9') + "x");
}

TEST(Pdf417Symbols, MixedModes) {
  expectRoundTrip("Invoice 2024-001: 12345678901234567890 EUR \x80\x81\x82\xFF total");
  // The byte is added as a separate character because the d after it is a hex digit and would
  // become part of the escape. The split literals below do the same for B and the e of end.
  expectRoundTrip(std::string("abc") + '\xE9' + "def" + std::string(30, '7') + "\x01\x02XYZ");
  expectRoundTrip(
      "A\x80"
      "B" +
      std::string(15, '5') +
      "\xC0\xC1\xC2\xC3\xC4\xC5"
      "end");
}

TEST(Pdf417Symbols, CompactAndEveryLevelAcrossColumns) {
  const std::string data = "Compact PDF417 0123456789 \x90\x91 data";
  // The step 29 / 5 is integer division and gives 5, so the column counts are 1, 6, 11, 16, 21 and
  // 26.
  for (int columns = 1; columns <= 30; columns += 29 / 5) expectRoundTrip(data, -1, columns, true);
  for (int level = 0; level <= 8; ++level)
    for (int columns : {1, 2, 5, 13, 30}) {
      const DecodedSymbol d = encodeAndDecode(data, level, columns);
      if (d.error.rfind("zint:", 0) == 0) continue;  // too large for so few columns
      ASSERT_EQ(d.error, "") << "level " << level << " columns " << columns;
      EXPECT_EQ(d.bytes(), data);
      // An indicator is a multiple of 30 plus a part from 0 to 29. In these two rows that part is
      // the column count less one, so 13 columns give 12.
      EXPECT_EQ(d.symbol.leftIndicators[2] % 30 + 1, d.symbol.columns);
      EXPECT_EQ(d.symbol.rightIndicators[0] % 30 + 1, d.symbol.columns);
    }
}

// zint counts segments from 1 and the record from 0, so 43 becomes 00042. The file id is kept as
// three digits per codeword, so the zeros of 007 must survive.
TEST(Pdf417Symbols, MacroSegmentIndexAndFileId) {
  ZintRequest request;
  request.symbology = BARCODE_PDF417;
  request.data = "segment data";
  request.appendIndex = 43;
  request.appendCount = 99;
  request.appendId = "123456007";
  const DecodedSymbol d = decodeSymbol(encodeWithZint(request));
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.bytes(), "segment data");
  EXPECT_STREQ(d.record->segmentIndex, "00042");
  EXPECT_STREQ(d.record->fileId, "123456007");
}

// --- hand-made codeword streams -------------------------------------------------------------

struct Decoded {
  bool ok;
  std::string bytes;
  int bitLength;
  std::unique_ptr<TPDF417_CodewordData> record;
};

// The record is filled with 0x5A first, so a field the decoder fails to set, or a codeword read
// past the count, does not pass for a zero. The bytes are copied even when decoding fails, which
// lets a case check what was read before the bad codeword.
Decoded decode(const std::vector<int>& codewords, int bitMode = 0) {
  Decoded out{false, "", 0, std::make_unique<TPDF417_CodewordData>()};
  std::memset(out.record.get(), 0x5A, sizeof(TPDF417_CodewordData));
  out.record->bitMode = static_cast<uint8_t>(bitMode);
  for (size_t i = 0; i < codewords.size(); ++i) out.record->codewords[i] = codewords[i];
  out.ok = PDF417_DecodeCodewords(out.record.get(), static_cast<int>(codewords.size()));
  out.bytes.assign(reinterpret_cast<const char*>(out.record->data), out.record->dataLength);
  out.bitLength = out.record->bitLength;
  return out;
}

struct StreamCase {
  const char* name;
  std::vector<int> codewords;
  bool ok;
  std::string bytes;
};

TEST(Pdf417Stream, EdgeCases) {
  // A text codeword is 30 * first + second, so 1 stands for A and B. In byte mode five codewords
  // are one base-900 number: 0, 0, 0, 1, 1 is 901, or 0x385, hence the last bytes 03 and 85. In
  // numeric mode 902, 11 is the number 11, whose leading 1 is dropped to leave "1".
  const std::vector<StreamCase> cases = {
      {"empty array", {}, true, ""},
      {"final numeric group of one digit", {902, 15}, true, "5"},  // 15 = "15": leading 1, then 5
      {"numeric group without its leading 1 is dropped", {902, 5, 900, 1}, true, "AB"},
      {"901 with exactly five codewords gives five bytes",
       {901, 65, 66, 67, 68, 69},
       true,
       "ABCDE"},
      {"924 with five codewords gives six bytes",
       {924, 0, 0, 0, 1, 1},
       true,
       std::string("\0\0\0\0\x03\x85", 6)},
      {"901 group of five followed by more data gives six bytes",
       {901, 0, 0, 0, 1, 1, 70},
       true,
       std::string("\0\0\0\0\x03\x85", 6) + "F"},
      {"text with 913 byte shift",
       {1, 913, 200, 1},
       true,
       "AB\xC8"
       "AB"},
      {"913 as the last codeword ends the stream", {1, 913}, true, "AB"},
      {"913 in the stream after a byte run", {901, 65, 913, 66, 1}, true, "ABAB"},
      {"numeric then 913 byte", {902, 11, 913, 88}, true, "1X"},
      {"918 and 920 return to text",
       {901, 65, 918, 1, 920, 1},
       true,
       "AAB"
       "AB"},
      {"925 is unsupported", {1, 925, 1}, false, "AB"},
      {"926 is unsupported", {926}, false, ""},
      {"927 is unsupported", {1, 927}, false, "AB"},
      {"lower, shifts, mixed and punctuation",
       {27 * 30 + 0, 27 * 30 + 0, 0 * 30 + 28, 1 * 30 + 29, 10 * 30 + 28, 29 * 30 + 0, 1 * 30 + 26},
       true,
       "aAa1!;B "},
      {"punctuation latch and back", {0 * 30 + 28, 25 * 30 + 3, 29 * 30 + 0}, true, "A@A"},
      {"a text run starts in upper", {27 * 30 + 0, 901, 66, 900, 0}, true, "aBAA"},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.codewords);
    EXPECT_EQ(d.ok, c.ok) << c.name;
    EXPECT_EQ(d.bytes, c.bytes) << c.name;
    EXPECT_EQ(d.bitLength, d.record->dataLength * 8) << c.name;
    EXPECT_EQ(d.record->data[d.record->dataLength], 0) << c.name;
  }
}

TEST(Pdf417Stream, MacroBlock) {
  // The two codewords after 928 give the segment index, 0 * 900 + 42. Those up to 922 give the
  // file id, three digits each, so 7 is written as 007.
  Decoded d = decode({1, 928, 0, 42, 7, 123, 922});
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.bytes, "AB");
  EXPECT_STREQ(d.record->segmentIndex, "00042");
  EXPECT_STREQ(d.record->fileId, "007123");
  EXPECT_EQ(d.record->linkageFlag, 0);

  // two codewords reach 809,999: the five lowest digits are kept and decoding goes on
  d = decode({928, 899, 899, 5});
  EXPECT_TRUE(d.ok);
  EXPECT_STREQ(d.record->segmentIndex, "09999");
  EXPECT_STREQ(d.record->fileId, "005");

  // a 928 with fewer than two codewords after it
  for (const std::vector<int>& cw : {std::vector<int>{1, 928}, std::vector<int>{1, 928, 42}}) {
    // The index and id must be reset even though the block is too short, since the record started
    // out filled with 0x5A.
    d = decode(cw);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.bytes, "AB");
    EXPECT_STREQ(d.record->segmentIndex, "00000");
    EXPECT_STREQ(d.record->fileId, "");
  }

  // at most 100 file id codewords
  std::vector<int> longId{928, 0, 1};
  for (int i = 0; i < 150; ++i) longId.push_back(i % 900);
  d = decode(longId);
  // 100 codewords of three digits each make 300 characters; the other 50 are left out.
  EXPECT_EQ(std::strlen(d.record->fileId), 300u);
}

TEST(Pdf417Stream, BitModeAndBase928) {
  // a stream that begins with 920 in bit mode converts the whole array, 920 included
  Decoded d = decode({920, 1, 2}, 1);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.record->linkageFlag, 1);
  EXPECT_EQ(d.bitLength, 29);
  EXPECT_EQ(d.record->dataLength, 4);
  // the low 29 bits of the group, most significant first
  const uint32_t value = ((920u * 928 + 1) * 928 + 2) & ((1u << 29) - 1);
  const uint32_t bits = static_cast<uint32_t>(d.record->data[0]) << 24 | d.record->data[1] << 16 |
                        d.record->data[2] << 8 | d.record->data[3];
  // The 29 bits begin at the top of the first byte, so the three lowest of the 32 are padding and
  // are shifted out.
  EXPECT_EQ(bits >> 3, value);

  // seven codewords above 2^64: exactly the low 69 bits, then the next group at bit 69
  std::memset(d.record->data, 0xFF, sizeof(d.record->data));
  const int32_t high[] = {927, 928, 928, 928, 928, 928, 928, 5};
  std::memcpy(d.record->codewords, high, sizeof(high));
  PDF417_Base928ToBits(d.record.get(), 8);
  d.bitLength = d.record->bitLength;
  unsigned __int128 v = 0;
  for (int cw : {927, 928, 928, 928, 928, 928, 928}) v = v * 928 + cw;
  ASSERT_GT(v >> 64, 0u);
  // Seven codewords give 69 bits and the single one left over gives 9. Together they are 78 bits,
  // which need ten bytes.
  EXPECT_EQ(d.bitLength, 69 + 9);
  EXPECT_EQ(d.record->dataLength, 10);
  auto bit = [&](int i) { return (d.record->data[i / 8] >> (7 - i % 8)) & 1; };
  for (int i = 0; i < 69; ++i) ASSERT_EQ(bit(i), static_cast<int>((v >> (68 - i)) & 1)) << i;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bit(69 + i), (5 >> (8 - i)) & 1);
  for (int i = 78; i < 80; ++i) EXPECT_EQ(bit(i), 0);

  d = decode({}, 1);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.bitLength, 0);
  EXPECT_EQ(d.record->dataLength, 0);
}

TEST(Pdf417Stream, Base900ToDecimal) {
  uint8_t digits[47];
  const int32_t zero[] = {0, 0};
  // A value of zero has no leading digit and gives -1, while leading zero codewords before another
  // value are ignored.
  EXPECT_EQ(PDF417_Base900ToDecimal(zero, 2, digits), -1);
  const int32_t seven[] = {0, 7};
  ASSERT_EQ(PDF417_Base900ToDecimal(seven, 2, digits), 1);
  EXPECT_EQ(digits[0], 7);
  std::vector<int32_t> top(15, 899);
  ASSERT_EQ(PDF417_Base900ToDecimal(top.data(), 15, digits), 45);  // 900^15 - 1
  // The digits stand lowest first, so the last of the 45 is the leading 2 of 900^15 - 1. Sixteen
  // codewords are refused.
  EXPECT_EQ(digits[44], 2);
  EXPECT_EQ(PDF417_Base900ToDecimal(top.data(), 16, digits), -1);
  EXPECT_EQ(PDF417_Base900ToDecimal(nullptr, 1, digits), -1);
}

TEST(Pdf417Stream, BadInputTouchesNothingOutsideTheRecord) {
  EXPECT_FALSE(PDF417_DecodeCodewords(nullptr, 1));
  auto record = std::make_unique<TPDF417_CodewordData>();
  record->bitMode = 0;
  EXPECT_FALSE(PDF417_DecodeCodewords(record.get(), -1));
  // 1500 codewords is the limit, and the highest codeword accepted is below 929.
  EXPECT_FALSE(PDF417_DecodeCodewords(record.get(), 1501));
  record->codewords[0] = 929;
  EXPECT_FALSE(PDF417_DecodeCodewords(record.get(), 1));
  record->codewords[0] = -1;
  EXPECT_FALSE(PDF417_DecodeCodewords(record.get(), 1));
  // the largest arrays of each mode stay within the data
  for (int mode : {900, 901, 902, 924}) {
    // After the mode codeword all values lie between 1 and 899, so no later codeword changes the
    // mode and the whole array is decoded in it.
    for (int i = 0; i < 1500; ++i)
      record->codewords[i] = i == 0 ? mode : (mode == 902 ? 899 : 1 + i % 899);
    EXPECT_TRUE(PDF417_DecodeCodewords(record.get(), 1500));
    // Strictly less, because the zero after the data needs a place as well.
    EXPECT_LT(record->dataLength, kPDF417DataSize);
  }
  // Odd places hold 913 and even ones 65, so after the first codeword the stream is a chain of
  // single-byte shifts. The last 913 has nothing after it and simply ends the stream.
  for (int i = 0; i < 1500; ++i) record->codewords[i] = 913 * (i % 2) + 65 * (1 - i % 2);
  EXPECT_TRUE(PDF417_DecodeCodewords(record.get(), 1500));
  EXPECT_LT(record->dataLength, kPDF417DataSize);
}

}  // namespace
