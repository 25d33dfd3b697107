// Character decoding: zint symbols of every mode and kind of data, read through the run from the
// mode message on, and hand-written bit streams made valid with the test encoder.
#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

#include "aztec_symbol_fixture.h"
#include "codes/common/galois.h"
#include "support/rs_encoder.h"

namespace velk::codes::testing {
namespace {

using velk::test::ModuleMatrix;
using velk::test::ZintRequest;

std::string readSymbol(const ModuleMatrix& matrix) {
  AztecInstance reader;
  reader.paint(matrix);
  EXPECT_EQ(reader.decode(), 1);
  return reader.text();
}

std::string roundTrip(const std::string& data, int ecc = -1, int size = 0) {
  const ModuleMatrix matrix = encodeAztec(data, ecc, size);
  EXPECT_TRUE(matrix.ok()) << matrix.error;
  if (!matrix.ok()) return {};
  return readSymbol(matrix);
}

TEST(AztecCharacters, EveryModeOfZintSymbols) {
  const std::string cases[] = {
      "HELLO WORLD",                                   // Upper
      "hello world",                                   // Lower
      "Hello World, Aztec",                            // shifts and latches between them
      "@\\^_`|~\x7f\x01\x02\x0d\x1b\x1c\x1d\x1e\x1f",  // Mixed
      "!\"#$%&'()*+,-./:;<=>?[]{}",                    // Punct
      "0123456789,.",                                  // Digit
      "ab12cd34EF56.,gh",                              // Digit among the letters
      "A. B, C: D\r\nE\rF",                            // Punct's pairs
      "12345 67890 12345 67890 ABCDEF",
  };
  for (const std::string& text : cases) EXPECT_EQ(roundTrip(text), text);
}

TEST(AztecCharacters, BytesAndByteRuns) {
  const std::string zeros("A\0B\x80\xff\0", 6);
  const std::string read = roundTrip(zeros);
  EXPECT_EQ(read.size(), zeros.size());  // the zero bytes count in the length
  EXPECT_EQ(read, zeros);

  std::string run30, run31, run200;
  for (int i = 0; i < 30; ++i) run30 += char(0x80 + i);
  for (int i = 0; i < 31; ++i) run31 += char(0xC0 + i);
  for (int i = 0; i < 200; ++i) run200 += char(0x80 + i % 100);
  EXPECT_EQ(roundTrip(run30), run30);
  EXPECT_EQ(roundTrip(run31), run31);  // the 11-bit length
  EXPECT_EQ(roundTrip(run200), run200);
  EXPECT_EQ(roundTrip("Digits 1234\x80\x81 then 5678"), "Digits 1234\x80\x81 then 5678");
}

TEST(AztecCharacters, ByteRunFillingTheLargestSymbol) {
  std::string bytes;
  for (int i = 0; i < 1600; ++i) bytes += char(0x80 | (i * 37 % 128));
  const ModuleMatrix matrix = encodeAztec(bytes, 1, 36);
  ASSERT_TRUE(matrix.ok()) << matrix.error;
  AztecInstance reader;
  reader.paint(matrix);
  ASSERT_EQ(reader.decode(), 1);
  EXPECT_EQ(reader.instance().result.layers, 32);
  EXPECT_EQ(reader.work().codewordCount, 1664);
  EXPECT_EQ(reader.text(), bytes);
}

TEST(AztecCharacters, Gs1PutsGroupSeparatorAtEveryFnc1) {
  const ModuleMatrix matrix = encodeAztec("[01]09501101530003[10]ABC123[21]42", -1, 0, GS1_MODE);
  ASSERT_TRUE(matrix.ok()) << matrix.error;
  EXPECT_EQ(readSymbol(matrix),
            "\x1d"
            "0109501101530003"
            "10ABC123\x1d"
            "2142");
}

TEST(AztecCharacters, EciDesignatorGivesNoText) {
  ZintRequest request;
  request.symbology = BARCODE_AZTEC;
  request.data = "\xc1\xc2 abc";
  request.eci = 9;
  const ModuleMatrix matrix = velk::test::encodeWithZint(request);
  ASSERT_TRUE(matrix.ok()) << matrix.error;
  EXPECT_EQ(readSymbol(matrix), "\xc1\xc2 abc");
}

TEST(AztecCharacters, StructuredAppendHeaderLeadsTheText) {
  ZintRequest request;
  request.symbology = BARCODE_AZTEC;
  request.data = "part two";
  request.appendIndex = 2;
  request.appendCount = 3;
  const ModuleMatrix matrix = velk::test::encodeWithZint(request);
  ASSERT_TRUE(matrix.ok()) << matrix.error;
  EXPECT_EQ(readSymbol(matrix), "BCpart two");  // position and count letters
}

// Hand-written streams: codes packed into 6-bit codewords with stuffing and padding, made a
// valid block with five check words, and decoded from the reader's word order.
struct Code {
  int value;
  int bits;
};

std::vector<int> packStuffed(const std::vector<Code>& codes, int b) {
  std::vector<int> bits;
  for (const Code& c : codes)
    for (int i = c.bits - 1; i >= 0; --i) bits.push_back(c.value >> i & 1);
  std::vector<int> words;
  size_t next = 0;
  auto take = [&] { return next < bits.size() ? bits[next++] : 1; };
  while (next < bits.size()) {
    int word = 0;
    for (int i = 0; i < b - 1; ++i) word = word << 1 | take();
    const int high = (1 << (b - 1)) - 1;
    if (word == 0)
      word = 1;
    else if (word == high)
      word = word << 1;
    else
      word = word << 1 | take();
    words.push_back(word);
  }
  return words;
}

std::string decodeWords(std::vector<int> data, int b = 6) {
  const GaloisField field(b, b == 6 ? 0x43 : 0x12D);
  const std::vector<int> check = velk::test::rsCheckWords(field, data, 5, 1);
  std::vector<int> symbol = data;
  symbol.insert(symbol.end(), check.begin(), check.end());
  AztecInstance reader;
  TAZ_DecOpt& instance = reader.instance();
  AztecWork& w = reader.work();
  const int n = static_cast<int>(symbol.size());
  for (int i = 0; i < n; ++i) w.codewords[i] = uint16_t(symbol[n - 1 - i]);
  w.codewords[0] ^= 1;  // one damaged check word on the way
  w.codewordBits = b;
  w.codewordCount = n;
  w.layerBits = n * b;
  instance.result.dataCodewords = static_cast<int32_t>(data.size());
  int32_t corrected = 0;
  EXPECT_EQ(AZ_RSDecodeWords(b, w.codewords, int32_t(data.size()), 5, corrected, w.rsWork), 1);
  AZ_DecodeCharacters(instance);
  return std::string(w.decoder.output.bytes, size_t(w.decoder.output.length));
}

std::string decodeStream(const std::vector<Code>& codes) {
  return decodeWords(packStuffed(codes, 6));
}

constexpr int U(int code) { return code; }

TEST(AztecCharacterStreams, UpperPunctShiftGivesCommaSpaceAndStaysUpper) {
  // P/S, Punct 4, 'A': the P/S at a word's start is followed by a stuffed 1.
  EXPECT_EQ(decodeStream({{0, 5}, {4, 5}, {U(2), 5}}), ", A");
}

TEST(AztecCharacterStreams, DigitUpperShiftThenByteRunGoesOnInUpper) {
  // D/L '1' U/S B/S(1) 'x', then Upper goes on: 'A', D/L returns to Digit: '2', U/L, 'B'.
  EXPECT_EQ(decodeStream({{30, 5},
                          {3, 4},
                          {15, 4},
                          {31, 5},
                          {1, 5},
                          {'x', 8},
                          {2, 5},
                          {30, 5},
                          {4, 4},
                          {14, 4},
                          {3, 5}}),
            "1xA2B");
}

TEST(AztecCharacterStreams, UpperShiftThenLatchLetsTheCallerFinishOneCharacter) {
  // L/L 'a' U/S M/L 'b' '@': Lower decodes 'b', then Mixed.
  EXPECT_EQ(decodeStream({{28, 5}, {2, 5}, {28, 5}, {29, 5}, {3, 5}, {20, 5}}), "ab@");
}

TEST(AztecCharacterStreams, TrailingOneBitsAddNothing) {
  EXPECT_EQ(decodeStream({{2, 5}, {3, 5}}), "AB");  // padded with 1 bits in its last word
  std::vector<int> words = packStuffed({{2, 5}, {3, 5}, {4, 5}}, 6);
  words.push_back(0x3E);  // a whole word of 1 bits with its stuffed 0
  EXPECT_EQ(decodeWords(words), "ABC");
  EXPECT_EQ(decodeStream({{30, 5}, {5, 4}}), "3");           // Digit pads into U/S
  EXPECT_EQ(decodeStream({{29, 5}, {30, 5}, {6, 5}}), "!");  // Punct pads into U/L
}

TEST(AztecCharacterStreams, StuffedBitsAreSkipped) {
  // B/S at a word's start (11111 + stuffed 0), one byte 0xFF (stuffed again), 'A'.
  EXPECT_EQ(decodeStream({{31, 5}, {1, 5}, {0xFF, 8}, {2, 5}}),
            "\xff"
            "A");
  EXPECT_EQ(packStuffed({{31, 5}}, 6)[0], 0x3E);
}

TEST(AztecCharacterStreams, FlagsAndByteRunLengths) {
  // P/S FLG(0) 'A'; P/S FLG(2) 2 digits (an ECI) 'B'; M/L P/L FLG(0) U/L 'C'.
  EXPECT_EQ(decodeStream({{0, 5}, {0, 5}, {0, 3}, {2, 5}}),
            "\x1d"
            "A");
  EXPECT_EQ(decodeStream({{0, 5}, {0, 5}, {2, 3}, {4, 4}, {5, 4}, {3, 5}}), "B");
  EXPECT_EQ(decodeStream({{29, 5}, {30, 5}, {0, 5}, {0, 3}, {31, 5}, {4, 5}}),
            "\x1d"
            "C");
  // B/S with the 11-bit length: 0 then m = 2 gives 33 bytes.
  std::vector<Code> codes{{31, 5}, {0, 5}, {2, 11}};
  std::string bytes;
  for (int i = 0; i < 33; ++i) {
    codes.push_back({0x41 + i % 26, 8});
    bytes += char(0x41 + i % 26);
  }
  codes.push_back({1, 5});
  EXPECT_EQ(decodeStream(codes), bytes + " ");
}

}  // namespace
}  // namespace velk::codes::testing
