// What the EAN/UPC decoders and their add-on readers share: the digit decoder, the guard
// tests and the main-symbol reads.
#pragma once

#include <cstdint>

#include "codes/linear/linear_context.h"

namespace velk::codes {

// One digit of four elements as the decoder measured it.
struct EanDigit {
  int32_t value;  // 0 to 9
  bool setB;
  float p;       // width sum, samples
  float t1, t2;  // edge-to-similar-edge sums, modules
  float bars;    // bar modules
};

// Decodes the digit whose four elements start at width at, read from its right end or from its
// left end. False when the elements match no character.
bool eanReadDigit(const float* widths, int32_t at, bool fromRightEnd, EanDigit* digit);

// True when 7 times the pair sum measures two modules of a digit of width sum p.
bool eanTwoModules(float pair, float p);

// Reads an EAN-13 symbol whose guards pass at width s: 13 digits into the text, direction,
// checkOk and, with gradeOn, the decodability. False when it is not one.
bool eanReadEan13At(TL_Decoder& d, int32_t s, float* quality, uint8_t* checkOk);
bool eanGuards13(const float* w, int32_t s);

// Reads a UPC-E symbol at width s in the given direction: the 12 expanded digits into the
// text. Answers 1 with a correct check digit, 0 with a wrong one, -1 when it is not one; the
// decodability goes to quality when asked for.
int32_t eanReadUpcEAt(TL_Decoder& d, int32_t s, bool backward, float* quality);

// The widths (in modules) that the edge stage measures on n elements of the given modules, the
// first a bar, between light quiet zones, under a Gaussian blur of sigma modules with every
// bar grown by growth modules. False when the blur merges elements.
bool eanPredictWidths(const int8_t* modules, int32_t n, float sigma, float growth, float* out);

}  // namespace velk::codes
