/*
 * Keeps a heap-allocated byte string that grows as it is written. Setting and appending first go
 * through one reserve step, which may move the buffer, so pointers into it do not outlive a write.
 * Length is tracked separately from the NUL, so zero bytes can be part of the text.
 */
#include "codes/aztec/aztec_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace velk::codes {

namespace {

// Room for n bytes and the NUL; grows to the next multiple of 64 only when it is short.
void reserve(AZ_Text& text, int32_t n) {
  if (text.capacity >= n + 1) return;
  // Leaves room for the NUL: n = 63 gives 64 bytes, n = 64 gives 128.
  const int32_t capacity = (n / 64) * 64 + 64;
  char* bytes = static_cast<char*>(std::malloc(size_t(capacity)));
  // Thrown before the old buffer is released, so the text stays intact.
  if (!bytes) throw std::bad_alloc();
  if (text.bytes) std::memcpy(bytes, text.bytes, size_t(text.length) + 1);
  std::free(text.bytes);
  text.bytes = bytes;
  text.capacity = capacity;
}

}  // namespace

void AZ_TextSet(AZ_Text& text, const char* bytes, int32_t n) {
  if (n < 0 || !bytes) n = 0;
  reserve(text, n < 63 ? 63 : n);
  if (n > 0) std::memmove(text.bytes, bytes, size_t(n));
  text.length = n;
  text.bytes[n] = 0;
}

void AZ_TextAppend(AZ_Text& text, const char* string) {
  const int32_t n = static_cast<int32_t>(std::strlen(string));
  reserve(text, text.length + n);
  std::memcpy(text.bytes + text.length, string, size_t(n) + 1);
  text.length += n;
}

void AZ_TextAppendByte(AZ_Text& text, uint8_t byte) {
  reserve(text, text.length + 1);
  text.bytes[text.length++] = static_cast<char>(byte);
  text.bytes[text.length] = 0;
}

void AZ_TextFree(AZ_Text& text) {
  std::free(text.bytes);
  text = AZ_Text{};
}

}  // namespace velk::codes
