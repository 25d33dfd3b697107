// The growable byte text the character decoder writes: always NUL-terminated, its capacity a
// multiple of 64 bytes.
#pragma once

#include <cstdint>

namespace velk::codes {

struct AZ_Text {
  char* bytes = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
};

// The text becomes bytes[0 .. n - 1] (an empty text for n <= 0). Throws std::bad_alloc.
void AZ_TextSet(AZ_Text& text, const char* bytes, int32_t n);
// Appends a zero-terminated string.
void AZ_TextAppend(AZ_Text& text, const char* string);
// Appends one byte, also 0.
void AZ_TextAppendByte(AZ_Text& text, uint8_t byte);
void AZ_TextFree(AZ_Text& text);

}  // namespace velk::codes
