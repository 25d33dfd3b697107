// The full-ASCII table of Code 39, which Code 93 shares.
#include "codes/linear/linear_full_ascii.h"

#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

constexpr char kDel = 127;

// The letter must be 'A' to 'Z', which the caller checks; any shift other than '$', '%' and '/' is
// taken as '+'.
char combine(char shift, char letter) {
  const int k = letter - 'A';  // 0..25
  switch (shift) {
    case '$':
      return static_cast<char>(k + 1);
    case '%':
      if (k < 5) return static_cast<char>(27 + k);
      if (k < 10) return ";<=>?"[k - 5];
      if (k < 15) return "[\\]^_"[k - 10];
      if (k < 19) return "{|}~"[k - 15];
      if (k == 19) return kDel;
      // %U puts a zero byte inside the text, so textLength, not the first zero, tells where it
      // ends.
      if (k == 20) return 0;
      if (k == 21) return '@';
      if (k == 22) return '`';
      return kDel;
    case '/':
      if (k < 15) return static_cast<char>(33 + k);
      // 'R' has k = 17, so /R gives '0' + 17 - 15 = '2'.
      if (k < 25) return static_cast<char>('0' + k - 15);
      return ':';
    default:  // '+'
      return static_cast<char>('a' + k);
  }
}

}  // namespace

bool L_WriteFullAscii(TL_Decoder* d, const FullAsciiChar* chars, int32_t count,
                      bool keepLoneShifts) {
  int32_t n = 0;
  bool fits = true;
  const auto put = [&](char c) {
    if (n < kLinearTextSize)
      d->text[n++] = c;
    else
      fits = false;
  };
  char pending = 0;
  for (int32_t i = 0; i < count; ++i) {
    const FullAsciiChar& ch = chars[i];
    if (ch.shift) {
      // A second shift displaces the first: "$$A" gives '$' and byte 1 with keepLoneShifts, byte 1
      // alone without.
      if (pending && keepLoneShifts) put(pending);
      pending = ch.c;
    } else if (ch.c >= 'A' && ch.c <= 'Z') {
      put(pending ? combine(pending, ch.c) : ch.c);
      pending = 0;
    } else {
      if (pending && keepLoneShifts) put(pending);
      pending = 0;
      put(ch.c);
    }
  }
  if (pending && keepLoneShifts) put(pending);
  // n stops at kLinearTextSize, so after a full or cut text the terminator lands at that index.
  d->text[n] = 0;
  d->textLength = n;
  return fits;
}

}  // namespace velk::codes
