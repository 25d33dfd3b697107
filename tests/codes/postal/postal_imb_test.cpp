// The Intelligent Mail character decoding on bar states of zint symbols: the tables, the big
// numbers, the fields of every routing length, both orientations, and the repair of damaged
// characters as far as the repair limit allows.
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "codes/postal/postal.h"
#include "postal_fixture.h"

namespace velk::codes::testing {
namespace {

using States = std::array<uint8_t, 65>;

constexpr const char* kExample = "01234567094987654321-01234567891";

States statesOf(const std::string& data) { return imbStates(zintPostal(BARCODE_USPS_IMAIL, data)); }

States turned(const States& s) {
  States out{};
  for (int k = 0; k < 65; ++k) out[64 - k] = static_cast<uint8_t>(((s[k] & 1) << 1) | (s[k] >> 1));
  return out;
}

std::string textOf(const IMB_DecodeRecord& r) {
  return std::string(r.barcodeId) + "-" + r.serviceType + "-" + r.mailerId + "-" + r.serialNumber +
         "-" + r.routingCode;
}

struct Decoded {
  bool ok = false;
  std::string text;
  bool upsideDown = false;
};

Decoded decode(const States& states, int32_t limit) {
  IMB_DecodeRecord r{};
  r.repairLimit = limit;
  Decoded out;
  out.ok = IMB_DecodeBars(&r, states.data());
  out.text = textOf(r);
  out.upsideDown = r.upsideDown != 0;
  return out;
}

// Which character bit each bar half sets, found by reading one half alone.
struct BarHalf {
  int bar, half;  // half 1 ascender, 2 descender
};
std::map<std::pair<int, int>, BarHalf> characterBits() {
  std::map<std::pair<int, int>, BarHalf> bits;
  for (int bar = 0; bar < 65; ++bar) {
    for (int half : {1, 2}) {
      IMB_DecodeRecord r{};
      r.forward[bar + 1] = static_cast<uint8_t>(half);
      IMB_BarsToCharacters(&r);
      for (int c = 0; c < 10; ++c)
        for (int b = 0; b < 13; ++b)
          if (r.characters[c] & (1 << b)) bits[{c, b}] = {bar, half};
    }
  }
  return bits;
}

TEST(ImbTables, TheCharacterTableHoldsBothCodesWithTheirComplements) {
  const uint16_t* table = IMB_CharacterTable();
  std::map<int, int> plain, complemented;
  int valid = 0;
  for (uint32_t c = 0; c < 8192; ++c) {
    if (table[c] == 0xFFFF) continue;
    ++valid;
    const int value = table[c] & 0x1FFF;
    const bool complement = (table[c] & 0x8000) != 0;
    const int bits = __builtin_popcount(c);
    // 5-of-13 for values below 1287, 2-of-13 above; complements have 8 and 11 bits.
    EXPECT_EQ(bits, value < 1287 ? (complement ? 8 : 5) : (complement ? 11 : 2)) << c;
    EXPECT_LT(value, 1365);
    ++(complement ? complemented : plain)[value];
    if (!complement) {
      EXPECT_EQ(table[~c & 0x1FFF], table[c] | 0x8000);
    }
  }
  EXPECT_EQ(valid, 2730);
  EXPECT_EQ(plain.size(), 1365u);
  EXPECT_EQ(complemented.size(), 1365u);
  // The standard's first entries: a pattern and its mirror image side by side.
  EXPECT_EQ(table[0x001F], 0);
  EXPECT_EQ(table[0x1F00], 1);
  EXPECT_EQ(table[0x0003], 1287);
  EXPECT_EQ(table[0x1800], 1288);

  // Every bar half sets one character bit, and every character bit has one bar half.
  const auto bits = characterBits();
  EXPECT_EQ(bits.size(), 130u);
  EXPECT_EQ(bits.at({7, 2}).bar, 0);  // bar 1: descender H bit 2, ascender E bit 3
  EXPECT_EQ(bits.at({7, 2}).half, 2);
  EXPECT_EQ(bits.at({4, 3}).half, 1);
  EXPECT_EQ(bits.at({6, 0}).bar, 32);  // bar 33 carries G bit 0 and J bit 6
  EXPECT_EQ(bits.at({9, 6}).bar, 32);
}

TEST(ImbBigNumbers, AgreeWithWideArithmetic) {
  using Wide = unsigned __int128;
  const auto wide = [](const int32_t* n) {
    Wide v = 0;
    for (int i = 0; i < 13; ++i) v = (v << 8) | static_cast<uint32_t>(n[i]);
    return v;
  };
  const Wide limit = Wide{1} << 104;
  std::mt19937_64 rng(45);
  for (int round = 0; round < 200; ++round) {
    int32_t n[13] = {};
    Wide ref = 0;
    for (int step = 0; step < 12; ++step) {
      const int op = static_cast<int>(rng() % 3);
      if (op == 0) {
        const int32_t factor = static_cast<int32_t>(rng() % 1400);
        const int32_t carry = IMB_BigMul(n, factor);
        ref = ref * factor;
        EXPECT_EQ(carry != 0, ref >= limit);
        ref %= limit;
      } else if (op == 1) {
        const int32_t addend = static_cast<int32_t>(rng() % 2000) - 1000;
        if (addend < 0 && ref < static_cast<Wide>(-addend)) continue;
        EXPECT_EQ(IMB_BigAdd(n, addend), 0);
        ref = addend < 0 ? ref - static_cast<Wide>(-addend) : ref + addend;
      } else {
        const int32_t divisor = static_cast<int32_t>(rng() % 1400) + 1;
        EXPECT_EQ(IMB_BigDivMod(n, divisor), static_cast<int32_t>(ref % divisor));
        ref /= divisor;
      }
      for (int i = 0; i < 13; ++i) ASSERT_TRUE(n[i] >= 0 && n[i] < 256);
      ASSERT_TRUE(wide(n) == ref) << round << " " << step;
    }
  }
  // A borrow runs through zero digits; going below zero is reported.
  int32_t n[13] = {};
  n[10] = 1;
  EXPECT_EQ(IMB_BigAdd(n, -1), 0);
  EXPECT_EQ(n[10], 0);
  EXPECT_EQ(n[11], 255);
  EXPECT_EQ(n[12], 255);
  std::memset(n, 0, sizeof n);
  EXPECT_EQ(IMB_BigAdd(n, -1), -1);
}

TEST(ImbDecodeBars, TheStandardsExampleStepByStep) {
  IMB_DecodeRecord r{};
  const States states = statesOf(kExample);
  ASSERT_TRUE(IMB_DecodeBars(&r, states.data()));
  EXPECT_STREQ(r.barcodeId, "01");
  EXPECT_STREQ(r.serviceType, "234");
  EXPECT_STREQ(r.mailerId, "567094");
  EXPECT_STREQ(r.serialNumber, "987654321");
  EXPECT_STREQ(r.routingCode, "01234567891");
  EXPECT_EQ(r.upsideDown, 0);
  EXPECT_EQ(r.repaired, 0);
  // The standard's intermediate results: the data value, its frame check sequence and the
  // codewords A ... J.
  static constexpr uint8_t kValue[13] = {0x01, 0x69, 0x07, 0xB2, 0xA2, 0x4A, 0xBC,
                                         0x16, 0xA2, 0xE5, 0xC0, 0x04, 0xB1};
  EXPECT_EQ(std::memcmp(r.value, kValue, 13), 0);
  EXPECT_EQ(IMB_Crc11(kValue), 0x751u);
  uint32_t fcs = r.fcsBit10 << 10;
  for (int i = 0; i < 10; ++i) fcs |= static_cast<uint32_t>(r.complemented[i]) << i;
  EXPECT_EQ(fcs, 0x751u);
  uint16_t codewords[10];
  IMB_BinaryToCodewords(kValue, codewords);
  const std::vector<uint16_t> kCodewords = {14, 787, 607, 1022, 861, 19, 816, 1294, 35, 301};
  EXPECT_EQ(std::vector<uint16_t>(codewords, codewords + 10), kCodewords);
  EXPECT_EQ(std::vector<uint16_t>(r.codewords, r.codewords + 10), kCodewords);
}

// zint input and the tracking and routing groups it prints as.
struct Example {
  const char* data;
  const char* text;
};
constexpr Example kExamples[] = {
    {"00270123456200800001", "00-270-123456-200800001-"},
    {"01234567094987654321-01234", "01-234-567094-987654321-01234"},
    {"01234567094987654321-012345678", "01-234-567094-987654321-012345678"},
    {kExample, "01-234-567094-987654321-01234567891"},
    {"00000000000000000000-00000", "00-000-000000-000000000-00000"},
    {"94999999999999999999-99999999999", "94-999-999999-999999999-99999999999"},
    {"53300900000000000001-000000000", "53-300-900000-000000001-000000000"},
};

TEST(ImbDecodeBars, EveryRoutingLengthReadsUprightAndUpsideDown) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.data);
    EXPECT_EQ(imbText(e.data), e.text);
    const States states = statesOf(e.data);
    for (int32_t limit : {0, 4}) {
      Decoded d = decode(states, limit);
      EXPECT_TRUE(d.ok);
      EXPECT_EQ(d.text, e.text);
      EXPECT_FALSE(d.upsideDown);
      d = decode(turned(states), limit);
      EXPECT_TRUE(d.ok);
      EXPECT_EQ(d.text, e.text);
      EXPECT_TRUE(d.upsideDown);
    }
  }
}

// Flips the bar half that carries bit `bit` of character `character`.
void flip(States& s, const std::map<std::pair<int, int>, BarHalf>& bits, int character, int bit) {
  const BarHalf& h = bits.at({character, bit});
  s[h.bar] ^= static_cast<uint8_t>(h.half);
}

TEST(ImbDecodeBars, ValidCharactersWithAWrongFrameCheckAreRefused) {
  const auto bits = characterBits();
  const States good = statesOf(kExample);
  int tried = 0;
  for (int character = 1; character < 9; ++character) {
    // Two bits of one character exchanged: the same bit count, another valid character.
    IMB_DecodeRecord r{};
    std::copy(good.begin(), good.end(), r.forward + 1);
    IMB_BarsToCharacters(&r);
    const uint16_t c = r.characters[character];
    int set = -1, clear = -1;
    for (int b = 0; b < 13; ++b) (c & (1 << b) ? set : clear) = b;
    States bad = good;
    flip(bad, bits, character, set);
    flip(bad, bits, character, clear);
    std::copy(bad.begin(), bad.end(), r.forward + 1);
    IMB_BarsToCharacters(&r);
    r.repairLimit = 0;
    ASSERT_TRUE(IMB_CheckBitCounts(&r));
    EXPECT_EQ(r.suspectCount, 0);
    ASSERT_TRUE(IMB_CharactersToCodewords(&r));
    EXPECT_FALSE(IMB_CodewordsToBinary(&r));
    for (int32_t limit : {0, 4}) EXPECT_FALSE(decode(bad, limit).ok) << character;
    ++tried;
  }
  EXPECT_EQ(tried, 8);
}

TEST(ImbDecodeBars, StatesOutsideTheFourAndCharactersOfNoOrAllBitsAreRefused) {
  const auto bits = characterBits();
  States s = statesOf(kExample);
  s[30] = 4;
  EXPECT_FALSE(decode(s, 4).ok);
  for (int character : {0, 4, 9}) {
    for (bool on : {false, true}) {
      States bad = statesOf(kExample);
      IMB_DecodeRecord r{};
      std::copy(bad.begin(), bad.end(), r.forward + 1);
      IMB_BarsToCharacters(&r);
      for (int b = 0; b < 13; ++b)
        if (((r.characters[character] >> b) & 1) != on) flip(bad, bits, character, b);
      std::copy(bad.begin(), bad.end(), r.forward + 1);
      IMB_BarsToCharacters(&r);
      EXPECT_EQ(r.bitCounts[character], on ? 13 : 0);
      r.repairLimit = 4;
      EXPECT_FALSE(IMB_CheckBitCounts(&r));
      EXPECT_FALSE(decode(bad, 4).ok) << character << on;
    }
  }
}

// Every value the single-bit changes of one suspect character convert to.
std::set<std::vector<uint8_t>> singleChangeValues(const States& states, int character) {
  std::set<std::vector<uint8_t>> values;
  IMB_DecodeRecord r{};
  std::copy(states.begin(), states.end(), r.forward + 1);
  IMB_BarsToCharacters(&r);
  const uint16_t c = r.characters[character];
  for (int b = 12; b >= 0; --b) {
    r.characters[character] = static_cast<uint16_t>(c ^ (1 << b));
    if (IMB_CharactersToCodewords(&r) && IMB_CodewordsToBinary(&r))
      values.insert(std::vector<uint8_t>(r.value, r.value + 13));
  }
  return values;
}

TEST(ImbDecodeBars, DamagedCharactersAreRepairedUpToTheLimitOrRefusedAsAmbiguous) {
  const auto bits = characterBits();
  std::mt19937 rng(4245);
  int repaired[5] = {}, cases[5] = {}, ambiguousSingles = 0;
  for (const Example& e : kExamples) {
    const States good = statesOf(e.data);
    for (int trial = 0; trial < 24; ++trial) {
      for (int n = 1; n <= 4; ++n) {
        // One bar half flipped in each of n different characters.
        std::vector<int> characters = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::shuffle(characters.begin(), characters.end(), rng);
        States bad = good;
        for (int i = 0; i < n; ++i) flip(bad, bits, characters[i], static_cast<int>(rng() % 13));
        SCOPED_TRACE(std::string(e.data) + " damaged " + std::to_string(n));
        ++cases[n];
        for (int32_t limit = 0; limit < n; ++limit) EXPECT_FALSE(decode(bad, limit).ok) << limit;
        bool any = false;
        for (int32_t limit = n; limit <= 4; ++limit) {
          const Decoded d = decode(bad, limit);
          if (!d.ok) continue;
          EXPECT_EQ(d.text, e.text) << limit;  // never a wrong text
          EXPECT_FALSE(d.upsideDown);
          any = true;
        }
        repaired[n] += any;
        if (n == 1) {
          // Repaired exactly when every single-bit change that converts gives one value.
          const size_t values = singleChangeValues(bad, characters[0]).size();
          EXPECT_EQ(decode(bad, 1).ok, values == 1);
          ambiguousSingles += values > 1;
        }
      }
    }
  }
  // Fewer damaged characters leave fewer other candidates that happen to pass the CRC-11.
  EXPECT_EQ(repaired[1] + ambiguousSingles, cases[1]);
  EXPECT_GE(repaired[2] * 10, cases[2] * 9);
  EXPECT_GE(repaired[3] * 10, cases[3] * 7);
  EXPECT_GE(repaired[4] * 10, cases[4] * 2);
}

TEST(ImbDecodeBars, OneDamagedCharacterWithTwoRepairsIsRefused) {
  // The ascender of bar 16 flipped: two single-bit changes of its character pass the CRC-11.
  States bad = statesOf("12360711992198204664-88449");
  bad[15] ^= 1;
  IMB_DecodeRecord r{};
  std::copy(bad.begin(), bad.end(), r.forward + 1);
  IMB_BarsToCharacters(&r);
  r.repairLimit = 1;
  ASSERT_TRUE(IMB_CheckBitCounts(&r));
  ASSERT_EQ(r.suspectCount, 1);
  EXPECT_EQ(singleChangeValues(bad, r.suspects[0]).size(), 2u);
  for (int32_t limit : {0, 1, 4}) EXPECT_FALSE(decode(bad, limit).ok) << limit;
  // Another bar of the same symbol repairs.
  bad = statesOf("12360711992198204664-88449");
  bad[20] ^= 1;
  EXPECT_TRUE(decode(bad, 1).ok);
  EXPECT_FALSE(decode(bad, 0).ok);
}

}  // namespace
}  // namespace velk::codes::testing
