// Full-ASCII pairs of Code 39 and Code 93: a shift character and a letter stand for one byte.
#pragma once

#include <cstdint>

namespace velk::codes {

struct TL_Decoder;

// One decoded character: its table character, and whether it acts as a shift ('$', '%', '/'
// or '+' as the shift it is).
struct FullAsciiChar {
  char c;
  bool shift;
};

// Writes the converted text of chars into the decoder's text buffer. With keepLoneShifts a
// shift that combines with nothing is written as itself (Code 39, whose shift characters are
// also data); otherwise it produces nothing (Code 93's own shift characters). False when the
// text does not fit a result: a cut text would be another symbol's.
bool L_WriteFullAscii(TL_Decoder* decoder, const FullAsciiChar* chars, int32_t count,
                      bool keepLoneShifts);

}  // namespace velk::codes
