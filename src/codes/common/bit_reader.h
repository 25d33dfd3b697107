// Most-significant-bit-first reader over an array of code words (bytes, or the 6- to 12-bit words
// of Aztec). It never reads past the last valid bit: each reader puts its own end-of-data rule
// (failure, zero fill, one fill) on top of `read` and `readPadded`.
#pragma once

#include <cstdint>

namespace velk::codes {

template <typename Word>
class BitReader {
 public:
  // bitLength: valid bits from the first word's top bit on; at most count × wordBits.
  BitReader(const Word* words, int wordCount, int wordBits, int bitLength)
      : words_(words), wordBits_(wordBits) {
    const long long capacity = static_cast<long long>(wordCount < 0 ? 0 : wordCount) * wordBits;
    bitLength_ =
        bitLength < 0 ? 0 : (bitLength > capacity ? static_cast<int>(capacity) : bitLength);
  }

  int position() const { return pos_; }
  int bitLength() const { return bitLength_; }
  int remaining() const { return bitLength_ - pos_; }
  void seek(int pos) { pos_ = pos < 0 ? 0 : (pos > bitLength_ ? bitLength_ : pos); }

  // The bit at an absolute position; 0 outside the valid bits.
  int bitAt(int pos) const {
    if (pos < 0 || pos >= bitLength_) return 0;
    const Word word = words_[pos / wordBits_];
    return (static_cast<uint32_t>(word) >> (wordBits_ - 1 - pos % wordBits_)) & 1u;
  }

  // The next n bits (0..32) as a number, first bit highest; false and nothing consumed when fewer
  // than n bits remain.
  bool read(int n, uint32_t& value) {
    value = 0;
    if (n < 0 || n > 32 || n > remaining()) return false;
    for (int i = 0; i < n; ++i) value = (value << 1) | static_cast<uint32_t>(bitAt(pos_ + i));
    pos_ += n;
    return true;
  }

  // The next n bits (0..32), the bits past the end read as `fill` (0 or 1); the position stops at
  // the end.
  uint32_t readPadded(int n, int fill = 0) {
    uint32_t value = 0;
    if (n < 0 || n > 32) return 0;
    for (int i = 0; i < n; ++i) {
      const int bit = pos_ < bitLength_ ? bitAt(pos_++) : (fill & 1);
      value = (value << 1) | static_cast<uint32_t>(bit);
    }
    return value;
  }

 private:
  const Word* words_;
  int wordBits_;
  int bitLength_ = 0;
  int pos_ = 0;
};

}  // namespace velk::codes
