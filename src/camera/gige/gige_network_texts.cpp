// IPv4 and MAC texts and numbers of the GigE network properties and interface lists.
#include <cstdio>

#include "camera/gige/gige.h"

uint32_t IP_string_to_uint(const std::string& text) {
  // Each field counts by its leading digits; arithmetic wraps at 32 bits.
  uint32_t accumulator = 0;
  uint32_t field = 0;
  bool inDigits = true;
  for (char c : text) {
    if (c == '.') {
      accumulator = (accumulator + field) * 256u;
      field = 0;
      inDigits = true;
    } else if (inDigits && c >= '0' && c <= '9') {
      field = field * 10u + static_cast<uint32_t>(c - '0');
    } else {
      inDigits = false;
    }
  }
  return accumulator + field;
}

std::string IP_uint_to_String(int64_t value) {
  const uint64_t v = static_cast<uint64_t>(value);
  return std::to_string((v >> 24) & 0xFF) + "." + std::to_string((v >> 16) & 0xFF) + "." +
         std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

uint64_t Mac_string_to_uint(std::string text) {
  unsigned int f[6];
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6)
    return ~uint64_t{0};
  uint64_t result = 0;
  for (unsigned int part : f) result = result * 256u + part;
  return result;
}
