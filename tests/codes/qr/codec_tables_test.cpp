// Format information and its BCH code, the copy choice, the version-information blocks and the
// Kanji mapping.
#include <gtest/gtest.h>

#include "codes/qr/qr_kanji.h"
#include "codes/qr/qr_tables.h"
#include "qr_codec_fixture.h"

using namespace velk::codes;
using namespace velk::codes::testing;

namespace {

// The (15, 5) BCH codeword of 5 data bits, generator x^10 + x^8 + x^5 + x^4 + x^2 + x + 1.
uint16_t formatCodeword(int data) {
  uint32_t rem = uint32_t(data) << 10;
  for (int bit = 14; bit >= 10; --bit)
    if (rem & (1u << bit)) rem ^= 0x537u << (bit - 10);
  return uint16_t((data << 10) | rem);
}

TEST(FormatCode, ThirtyTwoWordsWithUpToThreeFlippedBitsAreCorrected) {
  for (int data = 0; data < 32; ++data) {
    const uint16_t good = formatCodeword(data);
    for (uint32_t flips = 0; flips < 0x8000; ++flips) {
      const int count = __builtin_popcount(flips);
      if (count > 3) continue;
      uint16_t word = uint16_t(good ^ flips);
      ASSERT_EQ(correctQrFormatWord(word), count) << data << " " << flips;
      ASSERT_EQ(word, good);
    }
  }
}

TEST(FormatCode, FourFlippedBitsNeverGiveTheOriginal) {
  for (int data = 0; data < 32; data += 3) {
    const uint16_t good = formatCodeword(data);
    for (int a = 0; a < 15; a += 2)
      for (int b = a + 1; b < 15; b += 3) {
        const uint16_t f =
            uint16_t(1u << a | 1u << b | 1u << ((b + 3) % 15) | 1u << ((a + 7) % 15));
        if (__builtin_popcount(f) != 4) continue;
        uint16_t word = good ^ f;
        const int result = correctQrFormatWord(word);
        EXPECT_TRUE(result == -13 || word != good) << data << " " << f;
      }
  }
}

// A version-1 grid whose two format copies hold the given 15-bit values (before unmasking).
void writeFormat(QrWork& w, uint16_t copy1, uint16_t copy2) {
  static const int kCopy1[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                                    {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
  const int n = w.size;
  for (int k = 0; k < 15; ++k) {
    const int bit = 14 - k;
    w.value[kCopy1[k][0] * kQrGridStride + kCopy1[k][1]] = (copy1 >> bit) & 1;
    const int row = k < 7 ? n - 1 - k : 8, col = k < 7 ? 8 : n - 8 + (k - 7);
    w.value[row * kQrGridStride + col] = (copy2 >> bit) & 1;
  }
}

uint16_t masked(int level, int mask) {
  static const int kBits[4] = {1, 0, 3, 2};  // L 01, M 00, Q 11, H 10
  return formatCodeword(kBits[level] << 3 | mask) ^ 0x5412;
}

TEST(FormatCopies, ChoiceBetweenTheTwoCopies) {
  auto w = newWork();
  setQrVersion(*w, 1);
  struct Case {
    uint16_t copy1, copy2;
    int code, used, level, mask;
  };
  const uint16_t q5 = masked(2, 5), h1 = masked(3, 1);
  const Case cases[] = {
      {q5, h1, 0, 1, 'Q', 5},                     // both clean: copy 1 on the tie
      {uint16_t(q5 ^ 0x7800), h1, 0, 2, 'H', 1},  // copy 1 uncorrectable (or worse)
      {q5, uint16_t(h1 ^ 0x000F), 0, 1, 'Q', 5},  // copy 2 uncorrectable (or worse)
      {uint16_t(q5 ^ 0x0003), uint16_t(h1 ^ 0x0001), 0, 2, 'H', 1},  // fewer flips wins
      {uint16_t(q5 ^ 0x0001), uint16_t(h1 ^ 0x0001), 0, 1, 'Q', 5},
      {0x5412, 0x5412, 0, 1, 'M', 0},  // all-zero data: M, mask 0
  };
  for (const Case& c : cases) {
    writeFormat(*w, c.copy1, c.copy2);
    ASSERT_EQ(readQrFormat(*w, 0), c.code) << std::hex << c.copy1 << " " << c.copy2;
    EXPECT_EQ(w->formatCopyUsed, c.used) << std::hex << c.copy1 << " " << c.copy2;
    EXPECT_EQ(w->level, c.level);
    EXPECT_EQ(w->mask, c.mask);
  }
  // The stored values are the module values each copy should show.
  writeFormat(*w, uint16_t(q5 ^ 0x0100), h1);
  ASSERT_EQ(readQrFormat(*w, 0), 0);
  EXPECT_EQ(w->format[0].value, q5);
  EXPECT_EQ(w->format[0].result, 1);
  EXPECT_EQ(w->format[1].value, h1);
  EXPECT_EQ(w->format[1].result, 0);
  EXPECT_EQ(w->format[1].row[0], 20);
  EXPECT_EQ(w->format[1].col[14], 20);
}

TEST(FormatCopies, BothUncorrectableFail) {
  auto w = newWork();
  setQrVersion(*w, 1);
  // Seven flipped bits sit at least as far from every codeword as 4: search a pair that is
  // uncorrectable in both copies.
  uint16_t bad = 0;
  for (uint16_t candidate = 1; candidate < 0x7FFF && !bad; ++candidate) {
    uint16_t word = candidate;
    if (correctQrFormatWord(word) == -13) bad = candidate;
  }
  ASSERT_NE(bad, 0);
  writeFormat(*w, bad ^ 0x5412, bad ^ 0x5412);
  EXPECT_EQ(readQrFormat(*w, 0), 3);
  EXPECT_EQ(w->formatCopyUsed, 0);
}

// A version-7 grid with both version blocks written, block 1 with e1 and block 2 with e2 bits
// flipped.
int versionWith(QrWork& w, int errors1, int errors2) {
  setQrVersion(w, 7);
  const int n = w.size;
  const uint32_t word = qrVersionCodeword(7);
  for (int i = 0; i < 18; ++i) {
    const uint8_t bit = (word >> i) & 1;
    w.value[(i / 3) * kQrGridStride + n - 11 + i % 3] = bit ^ (i < errors1);
    w.value[(n - 11 + i % 3) * kQrGridStride + i / 3] = bit ^ (i >= 18 - errors2);
  }
  return readQrVersionInfo(w);
}

TEST(VersionBlocks, ChoiceBetweenTheTwoBlocks) {
  auto w = newWork();
  EXPECT_EQ(versionWith(*w, 0, 9), 7);  // block 2 not read at all
  EXPECT_EQ(w->versionBlockUsed, 1);
  EXPECT_EQ(w->versionBlockCodeword[1], 0u);
  EXPECT_EQ(versionWith(*w, 4, 1), 7);
  EXPECT_EQ(w->versionBlockUsed, 2);
  EXPECT_EQ(versionWith(*w, 2, 9), 7);  // block 2 unreadable: block 1 stays
  EXPECT_EQ(w->versionBlockUsed, 1);
  EXPECT_EQ(versionWith(*w, 9, 2), 7);  // block 1 unreadable
  EXPECT_EQ(w->versionBlockUsed, 2);
  EXPECT_EQ(versionWith(*w, 2, 2), 7);  // equal distances keep block 1
  EXPECT_EQ(w->versionBlockUsed, 1);
  // Both unreadable: a value at least 7 bits from every codeword in both blocks.
  uint32_t far = 0;
  for (uint32_t v = 0; v < (1u << 18) && !far; ++v) {
    int nearest = 18;
    for (int version = 7; version <= 40; ++version)
      nearest = std::min(nearest, __builtin_popcount(v ^ qrVersionCodeword(version)));
    if (nearest >= 7) far = v;
  }
  ASSERT_NE(far, 0u);
  setQrVersion(*w, 7);
  for (int i = 0; i < 18; ++i) {
    const int n = w->size;
    w->value[(i / 3) * kQrGridStride + n - 11 + i % 3] = (far >> i) & 1;
    w->value[(n - 11 + i % 3) * kQrGridStride + i / 3] = (far >> i) & 1;
  }
  EXPECT_EQ(readQrVersionInfo(*w), 0);
  EXPECT_EQ(w->versionBlockUsed, 0);
}

TEST(CodecTables, LayoutsOfKnownSymbols) {
  EXPECT_EQ(qrTotalCodewords(1), 26);
  EXPECT_EQ(qrTotalCodewords(40), 3706);
  const QrBlockRow& h1 = qrBlockRow(1, 3);
  EXPECT_EQ(h1.ecTotal, 17);
  EXPECT_EQ(h1.g1Data, 9);
  const QrBlockRow& q5 = qrBlockRow(5, 2);
  EXPECT_EQ(q5.g1Blocks, 2);
  EXPECT_EQ(q5.g1Data, 15);
  EXPECT_EQ(q5.g2Blocks, 2);
  EXPECT_EQ(qrMismatchLimit(1), 202);
  EXPECT_EQ(qrMismatchLimit(40), 1800);
  EXPECT_EQ(qrVersionCodeword(7), 0x07C94u);
  EXPECT_EQ(microQrDataBits(1, 0), 20);
  EXPECT_EQ(microQrDataBits(4, 2), 80);
  EXPECT_EQ(microQrBlockRow(1, 1), nullptr);
  EXPECT_EQ(microQrBlockRow(3, 1)->ecTotal, 8);
}

TEST(Kanji, MappingOfTheNamedCodes) {
  EXPECT_EQ(kanjiToUnicode(0x8140), 0x3000);
  EXPECT_EQ(kanjiToUnicode(0x815F), 0x005C);
  EXPECT_EQ(kanjiToUnicode(0x8160), 0x301C);
  EXPECT_EQ(kanjiToUnicode(0x8161), 0x2016);
  EXPECT_EQ(kanjiToUnicode(0x817C), 0x2212);
  EXPECT_EQ(kanjiToUnicode(0x889F), 0x4E9C);
  EXPECT_EQ(kanjiToUnicode(0xEAA4), 0x7199);
  EXPECT_EQ(kanjiToUnicode(0xEAA5), 0xFFFD);
  EXPECT_EQ(kanjiToUnicode(0x817F), 0xFFFD);  // no trail byte 0x7F
  EXPECT_EQ(kanjiToUnicode(0x0041), 0xFFFD);
  EXPECT_EQ(kanjiToUnicode(0xF040), 0xFFFD);
}

}  // namespace
