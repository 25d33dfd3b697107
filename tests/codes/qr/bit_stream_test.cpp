// Hand-written bit streams: every mode and indicator, identifiers, ECI, FNC1, the MicroQR
// fields, and the malformed streams that must fail.
#include <gtest/gtest.h>

#include "qr_codec_fixture.h"

using namespace velk::codes;
using namespace velk::codes::testing;

namespace {

struct Decoded {
  int code;
  std::u16string id, text;
};

Decoded run(const StreamWriter& s, int version = 1, int minCodewords = 0, bool micro = false,
            int levelIndex = 0) {
  auto w = newWork();
  loadStream(*w, s.codewords(minCodewords), version, micro, levelIndex);
  Decoded d;
  d.code = decodeQrBitStream(*w);
  d.id = identifier(*w);
  d.text = textAfterId(*w);
  EXPECT_EQ(w->text[w->textLength], 0);
  return d;
}

StreamWriter numeric(const std::string& digits, int countBits = 10) {
  StreamWriter s;
  s.put(1, 4).put(uint32_t(digits.size()), countBits);
  size_t i = 0;
  for (; i + 3 <= digits.size(); i += 3) s.put(uint32_t(std::stoi(digits.substr(i, 3))), 10);
  if (digits.size() - i == 2) s.put(uint32_t(std::stoi(digits.substr(i, 2))), 7);
  if (digits.size() - i == 1) s.put(uint32_t(digits[i] - '0'), 4);
  return s;
}

TEST(BitStream, SegmentsOfEveryMode) {
  EXPECT_EQ(run(numeric("01234567").put(0, 4)).text, u"01234567");
  EXPECT_EQ(run(numeric("0123456").put(0, 4)).text, u"0123456");  // a last single digit
  StreamWriter alnum;
  alnum.put(2, 4).put(5, 9).put(17 * 45 + 14, 11).put(21 * 45 + 21, 11).put(24, 6).put(0, 4);
  EXPECT_EQ(run(alnum).text, u"HELLO");
  StreamWriter bytes;
  bytes.put(4, 4).put(3, 8).put(0x61, 8).put(0xE9, 8).put(0x00, 8).put(0, 4);
  EXPECT_EQ(run(bytes).text, std::u16string(u"a\u00E9") + char16_t(0));
  StreamWriter kanji;  // 0x935F and 0xE4AA (点 and 茗) as 13-bit values
  kanji.put(8, 4).put(2, 8).put(0xD9F, 13).put(0x1AAA, 13).put(0, 4);
  EXPECT_EQ(run(kanji).text, u"\u70B9\u8317");
  // Segments follow each other.
  StreamWriter mixed = numeric("12");
  mixed.put(4, 4).put(1, 8).put('x', 8).put(0, 4);
  EXPECT_EQ(run(mixed).text, u"12x");
  // A stream that fills its codewords exactly needs no terminator.
  const StreamWriter exact = numeric("123");
  ASSERT_EQ(exact.size(), 24);
  EXPECT_EQ(run(exact).text, u"123");
  // Fewer than four bits left end the stream, whatever they hold.
  StreamWriter tail = numeric("12345");
  ASSERT_EQ(tail.size(), 31);
  tail.put(1, 1);
  const Decoded d = run(tail);
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.text, u"12345");
}

TEST(BitStream, KanjiValuesAtTheEndsOfTheMapping) {
  const struct {
    uint32_t value;
    char16_t unit;
  } cases[] = {{0x0000, u'\u3000'}, {0x1F24, u'\u7199'}, {0x1F25, u'\uFFFD'}, {0x001F, u'\u005C'},
               {0x0020, u'\u301C'}, {0x0021, u'\u2016'}, {0x003C, u'\u2212'}};
  for (const auto& c : cases) {
    StreamWriter s;
    s.put(8, 4).put(1, 8).put(c.value, 13).put(0, 4);
    const Decoded d = run(s);
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.text, std::u16string(1, c.unit)) << std::hex << c.value;
  }
}

TEST(BitStream, EciAndFnc1Identifiers) {
  StreamWriter eci;
  eci.put(7, 4).put(26, 8).put(4, 4).put(1, 8).put('A', 8).put(0, 4);
  Decoded d = run(eci);
  EXPECT_EQ(d.id, u"]Q2");
  EXPECT_EQ(d.text, u"\\000026A");
  StreamWriter twoBytes;
  twoBytes.put(7, 4).put(0b10, 2).put(1000, 14).put(0, 4);
  d = run(twoBytes);
  EXPECT_EQ(d.text, u"\\001000");
  StreamWriter threeBytes;
  threeBytes.put(7, 4).put(0b110, 3).put(1234567, 21).put(0, 4);
  EXPECT_EQ(run(threeBytes, 2).text, u"\\234567");
  StreamWriter fnc1ThenEci;
  fnc1ThenEci.put(5, 4).put(7, 4).put(3, 8).put(0, 4);
  EXPECT_EQ(run(fnc1ThenEci).id, u"]Q4");
  StreamWriter eciThenFnc2;
  eciThenFnc2.put(7, 4).put(3, 8).put(9, 4).put(37, 8).put(0, 4);
  d = run(eciThenFnc2);
  EXPECT_EQ(d.id, u"]Q6");
  EXPECT_EQ(d.text, u"\\000003");  // the application indicator is not text
  StreamWriter fnc2;
  fnc2.put(9, 4).put(37, 8).put(0, 4);
  EXPECT_EQ(run(fnc2).id, u"]Q5");
  StreamWriter eciOff;  // 1111 clears the flag and nothing else
  eciOff.put(15, 4).put(4, 4).put(1, 8).put('z', 8).put(0, 4);
  d = run(eciOff);
  EXPECT_EQ(d.id, u"]Q1");
  EXPECT_EQ(d.text, u"z");
}

TEST(BitStream, Fnc1FirstPercentHandling) {
  // "A%%B%C" in alphanumeric under FNC1 in first position: "%%" is '%', '%' alone is 29.
  const char* chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
  auto value = [&](char ch) { return uint32_t(std::string(chars).find(ch)); };
  const std::string text = "A%%B%C";
  for (bool fnc1 : {true, false}) {
    StreamWriter s;
    if (fnc1) s.put(5, 4);
    s.put(2, 4).put(uint32_t(text.size()), 9);
    for (size_t i = 0; i < text.size(); i += 2) s.put(value(text[i]) * 45 + value(text[i + 1]), 11);
    s.put(4, 4).put(1, 8).put('%', 8).put(0, 4);  // a byte '%' stays
    const Decoded d = run(s);
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.text, fnc1 ? std::u16string(u"A%B") + char16_t(29) + u"C%" : u"A%%B%C%");
    EXPECT_EQ(d.id, fnc1 ? u"]Q3" : u"]Q1");
  }
}

TEST(BitStream, ByteSegmentsReadExactlyTheirCountBackslashesIncluded) {
  for (bool eci : {false, true}) {
    StreamWriter s;
    if (eci) s.put(7, 4).put(3, 8);
    s.put(4, 4).put(4, 8).put('\\', 8).put('\\', 8).put('a', 8).put('\\', 8);
    s.put(4, 4).put(1, 8).put('b', 8).put(0, 4);
    const Decoded d = run(s);
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.text, std::u16string(eci ? u"\\000003" : u"") + u"\\\\a\\b");
  }
}

TEST(BitStream, MalformedStreamsFail) {
  struct Case {
    const char* name;
    StreamWriter stream;
    int code;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, StreamWriter s, int code) { cases.push_back({name, s, code}); };
  add("structured append", StreamWriter().put(3, 4).put(0x0112, 16), 10);
  add("unknown mode 0110", StreamWriter().put(6, 4), 5);
  add("unknown mode 1010", StreamWriter().put(10, 4), 5);
  add("alphanumeric single 45", StreamWriter().put(2, 4).put(1, 9).put(45, 6), 5);
  add("alphanumeric pair 2025", StreamWriter().put(2, 4).put(2, 9).put(2025, 11), 5);
  add("alphanumeric pair 2024", StreamWriter().put(2, 4).put(2, 9).put(2024, 11).put(0, 4), 0);
  add("byte count past the end", StreamWriter().put(4, 4).put(40, 8), 5);
  add("count field past the end", numeric("1").put(4, 4), 5);
  add("application indicator past the end", numeric("1").put(9, 4), 5);
  for (const Case& c : cases) EXPECT_EQ(run(c.stream, 1, 0).code, c.code) << c.name;
}

TEST(BitStream, BoundsOfOneSymbol) {
  // A count that would take the text past its bound fails before any character is read.
  StreamWriter tooMany;
  tooMany.put(1, 4).put(7093 - 3, 14);
  EXPECT_EQ(run(tooMany, 40, 3000).code, 5);
  StreamWriter eciFill;  // room for the digits but not for the marker after them
  eciFill.put(1, 4).put(7083, 14);
  for (int i = 0; i < 7083 / 3; ++i) eciFill.put(123, 10);
  eciFill.put(7, 4).put(26, 8);
  EXPECT_EQ(run(eciFill, 40, 3000).code, 5);
  // 4000 mode indicators end the stream.
  StreamWriter segments;
  for (int i = 0; i < 3999; ++i) segments.put(15, 4);
  EXPECT_EQ(run(StreamWriter(segments).put(0, 4), 40, 2100).code, 5);
  StreamWriter fewer;
  for (int i = 0; i < 3998; ++i) fewer.put(15, 4);
  EXPECT_EQ(run(fewer.put(0, 4), 40, 2100).code, 0);
  // Versions outside 1..40 have no count widths.
  EXPECT_EQ(run(numeric("1"), 41).code, 5);
}

TEST(BitStream, CountWidthsFollowTheVersionBands) {
  for (int version : {9, 10, 26, 27}) {
    const int width = version <= 9 ? 10 : version <= 26 ? 12 : 14;
    EXPECT_EQ(run(numeric("4711", width).put(0, 4), version, 8).text, u"4711") << version;
  }
}

TEST(MicroStream, FieldsOfEachSymbol) {
  // M1: numeric only, no mode indicator, 3-bit count, 3-bit terminator, 20 bits in all.
  StreamWriter m1;
  m1.put(2, 3).put(12, 7).put(0, 3).put(0x7F, 7);
  EXPECT_EQ(run(m1, 1, 3, true).text, u"12");
  StreamWriter m1full;  // ends at its 20-bit capacity with no terminator
  m1full.put(5, 3).put(678, 10).put(90, 7);
  m1full.put(0b1111, 4);  // the half codeword's low bits are not data
  EXPECT_EQ(run(m1full, 1, 3, true).text, u"67890");
  // M2-L: 1-bit mode, alphanumeric count of 3 bits.
  StreamWriter m2;
  m2.put(1, 1).put(2, 3).put(10 * 45 + 11, 11).put(0, 5);
  EXPECT_EQ(run(m2, 2, 5, true, 0).text, u"AB");
  // M3-M: 2-bit mode, byte count of 4 bits.
  StreamWriter m3;
  m3.put(2, 2).put(2, 4).put('o', 8).put('k', 8).put(0, 7);
  EXPECT_EQ(run(m3, 3, 9, true, 1).text, u"ok");
  StreamWriter m3kanji;
  m3kanji.put(3, 2).put(1, 3).put(0x1F24, 13).put(0, 7);
  EXPECT_EQ(run(m3kanji, 3, 9, true, 1).text, u"\u7199");
  // M4: 3-bit mode; 4..7 are no mode at all.
  StreamWriter m4;
  m4.put(0, 3).put(3, 6).put(314, 10).put(5, 3).put(4, 3);
  const Decoded d4 = run(m4, 4, 16, true, 0);
  EXPECT_EQ(d4.code, -5);
  EXPECT_EQ(d4.text, u"314");  // the partial text stays
}

TEST(MicroStream, CountsAndDataPastTheEnd) {
  // M3 numeric counts have 5 bits.
  StreamWriter m3;
  m3.put(0, 2).put(2, 5).put(42, 7).put(0, 7);
  EXPECT_EQ(run(m3, 3, 11, true, 0).text, u"42");
  // An M1 stream whose digits pass its codewords.
  StreamWriter m1;
  m1.put(7, 3).put(999, 10).put(999, 10);
  EXPECT_EQ(run(m1, 1, 3, true).code, 5);
}

}  // namespace
