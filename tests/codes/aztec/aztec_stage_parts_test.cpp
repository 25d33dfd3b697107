// The stage's building blocks at their edges, the whole run on images without a symbol, and
// random input through correction, characters and the run from the mode message on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "aztec_symbol_fixture.h"
#include "support/grey_image.h"

namespace velk::codes::testing {
namespace {

TEST(AztecBitBuffer, WritesBothOrdersAndNeverPastTheArray) {
  // The fourth word lies outside the three handed to the buffer and serves as a guard value.
  uint16_t words[4] = {0, 0, 0, 0xABCD};
  AZ_BitBuffer bits;
  AZ_BitSetUp(bits, words, 3, 4, 1, 1, 0);
  // Four bits fill the first word as 1000. The last two, 01, start the second, whose open places
  // read as ones: 0111 is 7.
  for (int bit : {1, 0, 0, 0, 0, 1}) AZ_BitWrite(bits, bit);
  EXPECT_EQ(words[0], 0x8);  // MSB first
  EXPECT_EQ(words[1], 0x7);  // 01 then the fill's ones
  AZ_BitSetUp(bits, words, 3, 4, 0, 0, 0);
  for (int bit : {1, 0, 0, 0}) AZ_BitWrite(bits, bit);
  EXPECT_EQ(words[0], 0x1);  // LSB first
  // Four bits are already in, so the buffer has room for eight more out of these hundred; the
  // total stops at 3 * 4 = 12.
  for (int i = 0; i < 100; ++i) AZ_BitWrite(bits, 1);
  EXPECT_EQ(bits.total, 12);
  EXPECT_EQ(words[3], 0xABCD);  // untouched behind the array
}

TEST(AztecBitBuffer, ReadsPastTheEndAsOnesAndStaysThere) {
  uint16_t words[2] = {};
  AZ_BitBuffer bits;
  AZ_BitSetUp(bits, words, 2, 6, 1, 1, 0);
  words[0] = 0x2A;  // 101010 010101
  words[1] = 0x15;
  // The limit of 10 bits falls inside the second word, leaving 101010 0101 readable. Eight bits
  // give 10101001, or 0xA9; the next read finds just 01, fills up with ones to 0111, and the
  // position stays at 10.
  AZ_BitStartReading(bits, 6, 10);
  EXPECT_EQ(AZ_BitRead(bits, 8), 0xA9);
  EXPECT_EQ(AZ_BitRead(bits, 4), 0x7);  // 01 then two fill bits
  EXPECT_EQ(bits.position, 10);
  AZ_BitStartReading(bits, 6, 1000);  // never more than the array holds
  EXPECT_EQ(bits.total, 12);
}

TEST(AztecText, GrowsInSteps_of64OnlyWhenNeeded) {
  AZ_Text text;
  AZ_TextSet(text, nullptr, 0);
  EXPECT_EQ(text.capacity, 64);
  EXPECT_EQ(text.bytes[0], 0);
  char* first = text.bytes;
  // The terminator needs a byte of its own, so 63 characters fill the capacity of 64 and the next
  // append must grow the buffer.
  for (int i = 0; i < 63; ++i) AZ_TextAppendByte(text, 'a');
  EXPECT_EQ(text.bytes, first);  // 63 bytes and the NUL fit
  // A zero byte counts as data and adds to the length, so the text can't be measured with strlen.
  AZ_TextAppendByte(text, 0);
  EXPECT_EQ(text.capacity, 128);
  EXPECT_EQ(text.length, 64);
  AZ_TextAppend(text, "xyz");
  EXPECT_EQ(text.length, 67);
  // Compares five bytes: the zero at index 63, then x, y, z and the terminator behind them.
  EXPECT_EQ(std::memcmp(text.bytes + 63, "\0xyz", 5), 0);
  // A shorter text reuses the memory, so the capacity stays at 128.
  AZ_TextSet(text, "ab", 2);
  EXPECT_EQ(text.length, 2);
  EXPECT_EQ(text.capacity, 128);
  AZ_TextFree(text);
  EXPECT_EQ(text.bytes, nullptr);
}

TEST(AztecMap, UnitSquareCornersOrientationAndDegeneratePoints) {
  AZ_SymbolMap map;
  // Corners come in the order top left, top right, bottom left, bottom right. The point (-3, 3) is
  // therefore the third one, (10, 80); with the axes swapped it becomes (3, -3), the second one,
  // (70, 20).
  const float x[4] = {10, 70, 10, 70}, y[4] = {20, 20, 80, 80};
  AZ_SetSymbolMap(map, x, y, -3, -3, 3, 3, 1, 0, 0, 1);
  float px = 0, py = 0;
  AZ_MapPoint(map, -3, 3, px, py);
  EXPECT_FLOAT_EQ(px, 10);
  EXPECT_FLOAT_EQ(py, 80);
  map.r00 = 0, map.r01 = 1, map.r10 = 1, map.r11 = 0;  // (v, u)
  AZ_MapPoint(map, -3, 3, px, py);
  EXPECT_FLOAT_EQ(px, 70);
  EXPECT_FLOAT_EQ(py, 20);
  map.diamond = 6;
  AZ_MapPoint(map, 0, -6, px, py);  // s = 1, t = 0
  EXPECT_FLOAT_EQ(px, 70);
  EXPECT_FLOAT_EQ(py, 20);
  // Four points on one line span no area, so no projective map exists. The map is marked unusable
  // and gives (0, 0) instead of dividing by zero.
  const float line[4] = {0, 1, 2, 3};
  AZ_SetSymbolMap(map, line, line, -3, -3, 3, 3, 1, 0, 0, 1);
  EXPECT_EQ(map.projective, 0);
  AZ_MapPoint(map, 1, 1, px, py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
}

TEST(AztecSampler, PointsOffTheImageOrNotFiniteReadLight) {
  AztecInstance reader(100, 100);
  AztecWork& w = reader.work();
  // Converting such a float to an integer is undefined in C++, so the sampler has to sort these
  // points out before it forms a pixel index.
  for (float far : {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    // Painted again in each round, because the steps below spoil both the grid point and the map.
    reader.paint(encodeAztec("A"));
    ASSERT_EQ(AZ_SampleModule(reader.instance(), 0, 0), 1);  // the dark centre
    w.grid[kAztecGridRadius][kAztecGridRadius] = AZ_Point{far, 5};
    EXPECT_EQ(AZ_SampleModule(reader.instance(), 0, 0), 1);  // the grid point is passed over
    AZ_SymbolMap& map = w.compactMap;
    const float x[4] = {far, 60, 10, 60}, y[4] = {10, 10, 60, 60};
    AZ_SquareToQuad(map, x, y);
    EXPECT_EQ(AZ_SampleModule(reader.instance(), -3, -3), 0);
  }
  EXPECT_EQ(AZ_SampleModule(reader.instance(), 1000, -1000), 0);
}

TEST(AztecRun, ImagesWithoutASymbolGiveNothing) {
  AztecInstance reader(64, 80);
  velk::testing::GreyImage noise(64, 80);
  velk::testing::GreyImage blank(60, 70);
  // One even grey level, at a size below the reader's own, so the run has no edge to work with.
  std::fill(blank.pixels.begin(), blank.pixels.end(), 255);
  for (auto* image : {&noise, &blank}) {
    EXPECT_EQ(AZ_Decode(&reader.instance(), image->rows, image->cols, image->table()), -1);
    EXPECT_EQ(AZ_GetImageInfo(&reader.instance())->count, 0);
    EXPECT_EQ(AZ_GetImageInfo(&reader.instance())->error, -1);
    EXPECT_EQ(AZ_GetInfo(&reader.instance(), 0), nullptr);
  }
}

TEST(AztecRandomInput, CorrectionAndCharactersStayInTheirArrays) {
  std::mt19937 rng(1234);
  AztecInstance reader(64, 64);
  AztecWork& w = reader.work();
  for (int trial = 0; trial < 400; ++trial) {
    const int bitsTable[4] = {6, 8, 10, 12};
    const int b = bitsTable[trial % 4];
    // Keeps the length within the field: up to 63 words for 6 bits, 255 for 8 bits and 1664 for
    // the two larger sizes.
    const int count = 1 + int(rng() % (b == 6 ? 63 : (b == 8 ? 255 : 1664)));
    // Ranges from -1 to count, so a negative data count and a block without check words both turn
    // up.
    const int data = int(rng() % (count + 2)) - 1;
    // Every third trial stores raw 16-bit values, which may not fit the word size; the others are
    // masked to b bits.
    for (int i = 0; i < kAztecCodewordRoom; ++i)
      w.codewords[i] = uint16_t(trial % 3 ? rng() & ((1 << b) - 1) : rng());
    int32_t corrected = 0;
    const int32_t result =
        AZ_RSDecodeWords(b, w.codewords, data, count - data, corrected, w.rsWork);
    EXPECT_TRUE(result == kAztecUncorrectable || (result >= 0 && result <= (count - data) / 2));
    w.codewordBits = b;
    w.codewordCount = count;
    // Adds 0 to b - 1 spare bits, fewer than would make another codeword.
    w.layerBits = count * b + int(rng() % b);
    // Every seventh trial claims 5000 data words, more than the count can reach, so the character
    // decoder has to limit itself.
    reader.instance().result.dataCodewords = trial % 7 ? data : 5000;
    AZ_DecodeCharacters(reader.instance());
    // Bounds the output at one byte per two bits plus two: 10 words of 6 bits may give 32 bytes at
    // most.
    EXPECT_LE(w.decoder.output.length, count * b / 2 + 2);
    EXPECT_EQ(w.decoder.output.bytes[w.decoder.output.length], 0);
  }
}

TEST(AztecRandomInput, RandomModulesThroughTheRunFromTheModeMessageOn) {
  std::mt19937 rng(99);
  AztecInstance reader(400, 400);
  const velk::test::ModuleMatrix shape = encodeAztec("shape", -1, 6);
  // The painted symbol only lends a plausible map and size. About a quarter of its pixels are then
  // overwritten with random black or white, so the later steps meet broken mode messages and data.
  for (int trial = 0; trial < 60; ++trial) {
    Placement placement;
    placement.moduleSize = 2.0f;
    placement.angle = float(rng() % 100) / 50.0f;
    reader.paint(shape, placement);
    AztecWork& w = reader.work();
    for (int y = 0; y < reader.instance().rows; ++y)
      for (int x = 0; x < reader.instance().cols; ++x)
        if (rng() % 4 == 0) w.ternary.rows[y][x] = uint8_t(rng() & 1 ? 255 : 0);
    // Mixes huge, tiny and ordinary corner values, so sampling has to cope with points far off the
    // image.
    if (trial % 5 == 0) {  // a wild map
      const float x[4] = {float(rng() % 4000) - 2000, 1e20f, 3, float(rng() % 7)};
      const float y[4] = {float(rng() % 400), -5, 1e-20f, 3};
      AZ_SquareToQuad(w.fullMap, x, y);
    }
    // Overrides what paint found, so in every third trial the compact path is offered with
    // whatever map the reset left there.
    w.compactFound = trial % 3 == 0;
    const int32_t result = reader.decode();
    EXPECT_TRUE(result == 1 || result == 0 || result == -7 || result == -8 ||
                result == kAztecNoSymbolKind)
        << result;
    // A reported success must come with a text that isn't empty.
    if (result == 1) {
      EXPECT_GT(reader.instance().result.length, 0);
      EXPECT_NE(reader.instance().result.text, nullptr);
    }
  }
}

}  // namespace
}  // namespace velk::codes::testing
