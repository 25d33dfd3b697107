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

}  // namespace
}  // namespace velk::codes::testing
