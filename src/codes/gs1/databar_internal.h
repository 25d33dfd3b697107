// What the DataBar region driver shares with the character decoders and the composite stages.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velk::codes {

struct TL_Decoder;
struct TL_Region;

// Pair sums of count elements e (taken in reading order) as whole modules 2..9 of a character of
// modules modules into pairs (count - 2 of them: elements 1+2 .. (count-2)+(count-1)), the
// sums kept in the measures under slot; w receives the character width. False when a pair
// falls outside the range or the width is not positive.
bool RSS_PairModules(TL_Decoder* decoder, const float* e, int32_t count, int32_t modules,
                     int32_t slot, int32_t* pairs, float* w);
// Writes "01", the thirteen digits 12..0 of value and the check digit as the text; keeps flag
// as the linkage flag.
void RSS_WriteGtinText(TL_Decoder* decoder, const int32_t* value, int32_t flag);

// True when the checksum of the four characters' module widths (character order 1..4, eight
// each) gives the two finder values.
bool RSS_OmniChecksumFits(const int32_t widths[4][8], int32_t leftFinder, int32_t rightFinder);
// The modulo-89 checksum of the left and right Limited characters (14 module widths each).
int32_t RSS_LimitedChecksum(const int32_t* left, const int32_t* right);

// A profile sample's grey bin, v / scale clamped to 0..255, without a division per sample: for
// v >= 0, (v + 0.5) / scale lies at least 0.5 / scale from the next whole number, far beyond the
// rounding of the product, so its truncation is v / scale exactly.
struct GreyBins {
  explicit GreyBins(int32_t scale) : scale(scale), inverse(1.0 / scale) {}
  int32_t operator()(int32_t v) const {
    const int32_t bin =
        v >= 0 ? static_cast<int32_t>((static_cast<double>(v) + 0.5) * inverse) : v / scale;
    return std::clamp(bin, 0, 255);
  }
  int32_t scale;
  double inverse;
};

// The region with its direction turned by degrees (row towards column for a positive turn), the
// larger component kept at 256 so a small turn does not round away; a zero turn or a zero
// direction leaves the region as it is.
TL_Region turnedRegion(const TL_Region& region, double degrees);

}  // namespace velk::codes
