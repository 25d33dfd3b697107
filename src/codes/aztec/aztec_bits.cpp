#include "codes/aztec/aztec_bits.h"

#include "codes/common/bit_reader.h"

namespace velk::codes {

void AZ_BitSetUp(AZ_BitBuffer& buffer, uint16_t* words, int32_t capacity, int32_t size,
                 uint8_t order, uint8_t fill, uint8_t destuff) {
  if (size < 1) size = 1;
  if (size > 16) size = 16;
  buffer.fill = fill;
  buffer.order = order;
  buffer.destuff = destuff;
  buffer.words = words;
  buffer.capacity = capacity < 0 ? 0 : capacity;
  buffer.size = size;
  buffer.total = 0;
  buffer.position = 0;
  buffer.word = 0;
  buffer.bit = 0;
  buffer.mask = (1 << size) - 1;
  buffer.maskHigh = buffer.mask & ~1;
  if (buffer.capacity > 0) buffer.words[0] = static_cast<uint16_t>(fill ? buffer.mask : 0);
}

void AZ_BitWrite(AZ_BitBuffer& buffer, int32_t bit) {
  if (buffer.word >= buffer.capacity) return;
  const int shift = buffer.order ? buffer.size - 1 - buffer.bit : buffer.bit;
  uint16_t& word = buffer.words[buffer.word];
  if (bit)
    word = static_cast<uint16_t>(word | (1u << shift));
  else
    word = static_cast<uint16_t>(word & ~(1u << shift));
  ++buffer.total;
  if (++buffer.bit == buffer.size) {
    buffer.bit = 0;
    if (++buffer.word < buffer.capacity)
      buffer.words[buffer.word] = static_cast<uint16_t>(buffer.fill ? buffer.mask : 0);
  }
}

void AZ_BitStartReading(AZ_BitBuffer& buffer, int32_t size, int32_t total) {
  if (size < 1) size = 1;
  if (size > 16) size = 16;
  buffer.size = size;
  buffer.mask = (1 << size) - 1;
  buffer.maskHigh = buffer.mask & ~1;
  buffer.order = 0;
  buffer.destuff = 1;
  buffer.fill = 1;
  const int64_t room = int64_t(buffer.capacity) * buffer.size;
  buffer.total = total < 0 ? 0 : (total > room ? static_cast<int32_t>(room) : total);
  buffer.position = 0;
}

int32_t AZ_BitRead(AZ_BitBuffer& buffer, int32_t n) {
  BitReader<uint16_t> reader(buffer.words, buffer.capacity, buffer.size, buffer.total);
  reader.seek(buffer.position);
  int32_t value = 0;
  for (int32_t i = 0; i < n && i < 24; ++i) {
    const int pos = reader.position();
    // A word whose other bits are all equal carries a stuffed complement as its last bit.
    if (buffer.destuff && pos < reader.bitLength() && pos % buffer.size == buffer.size - 1) {
      const int32_t rest = buffer.words[pos / buffer.size] & buffer.maskHigh;
      if (rest == 0 || rest == buffer.maskHigh) reader.seek(pos + 1);
    }
    value = (value << 1) | static_cast<int32_t>(reader.readPadded(1, buffer.fill));
  }
  buffer.position = reader.position();
  return value;
}

}  // namespace velk::codes
