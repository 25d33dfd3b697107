#include "codes/common/bit_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

using velk::codes::BitReader;

namespace {

// Bytes read as one MSB-first stream, across byte boundaries, and never past the valid bits.
TEST(BitReaderTest, ReadsMsbFirstAndStopsAtTheEnd) {
  const uint8_t bytes[] = {0xA5, 0x3C};  // 1010 0101 0011 1100
  BitReader<uint8_t> r(bytes, 2, 8, 14);
  uint32_t v = 0;
  ASSERT_TRUE(r.read(3, v));
  EXPECT_EQ(v, 0b101u);
  ASSERT_TRUE(r.read(7, v));
  EXPECT_EQ(v, 0b0010100u);
  EXPECT_EQ(r.remaining(), 4);
  EXPECT_FALSE(r.read(5, v));  // one bit short: nothing consumed
  EXPECT_EQ(r.position(), 10);
  ASSERT_TRUE(r.read(4, v));
  EXPECT_EQ(v, 0b1111u);
  EXPECT_FALSE(r.read(1, v));
  EXPECT_EQ(r.bitAt(14), 0);  // the byte's last two bits lie past the stream
}

TEST(BitReaderTest, PaddedReadsFillAndStayAtTheEnd) {
  const uint8_t bytes[] = {0xFF};
  BitReader<uint8_t> r(bytes, 1, 8, 3);
  EXPECT_EQ(r.readPadded(5, 0), 0b11100u);
  EXPECT_EQ(r.position(), 3);
  EXPECT_EQ(r.readPadded(2, 1), 0b11u);
  EXPECT_EQ(r.position(), 3);
}

// Words narrower than their storage (Aztec's 6- to 12-bit codewords) and a bit length beyond the
// array, which is cut to what the array holds.
TEST(BitReaderTest, NarrowWordsAndOverlongLengths) {
  const uint16_t words[] = {0b101101, 0b000111};
  BitReader<uint16_t> r(words, 2, 6, 100);
  EXPECT_EQ(r.bitLength(), 12);
  uint32_t v = 0;
  ASSERT_TRUE(r.read(8, v));
  EXPECT_EQ(v, 0b10110100u);
  ASSERT_TRUE(r.read(4, v));
  EXPECT_EQ(v, 0b0111u);
  BitReader<uint16_t> empty(words, -1, 6, 5);
  EXPECT_EQ(empty.bitLength(), 0);
  EXPECT_FALSE(empty.read(1, v));
}

}  // namespace
