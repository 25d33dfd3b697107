// The bit buffer over the codeword array: the mode message and the layers are written into it
// bit by bit, and the character decoder reads it back with the stuffed bits removed.
#pragma once

#include <cstdint>

namespace velk::codes {

struct AZ_BitBuffer {
  uint8_t fill = 1;     // bits read past the end, and the first content of each new word
  uint8_t order = 1;    // writing: 1 puts a word's first bit highest, 0 lowest
  uint8_t destuff = 0;  // reading skips stuffed bits
  uint16_t* words = nullptr;
  int32_t capacity = 0;  // words the array holds: nothing is written past them
  int32_t size = 4;      // bits per word
  int32_t total = 0;     // bits written, or the bits there are to read
  int32_t position = 0;  // read position
  int32_t word = 0;      // current word and bit while writing
  int32_t bit = 0;
  int32_t mask = 15;      // 2^size - 1
  int32_t maskHigh = 14;  // the mask without bit 0
};

// An empty buffer of size-bit words over words[0 .. capacity - 1].
void AZ_BitSetUp(AZ_BitBuffer& buffer, uint16_t* words, int32_t capacity, int32_t size,
                 uint8_t order, uint8_t fill, uint8_t destuff);
// Appends one bit; dropped once the array is full.
void AZ_BitWrite(AZ_BitBuffer& buffer, int32_t bit);
// Reading of the first total bits of size-bit words from the start: highest bit of each word
// first, stuffed bits skipped, 1 past the end.
void AZ_BitStartReading(AZ_BitBuffer& buffer, int32_t size, int32_t total);
// The next n (0..24) bits as a number, the first bit read highest; past the end the fill bit.
int32_t AZ_BitRead(AZ_BitBuffer& buffer, int32_t n);

}  // namespace velk::codes
