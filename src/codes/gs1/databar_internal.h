// What the DataBar region driver's acceptance shares with the character decoders.
#pragma once

#include <cstdint>

namespace velk::codes {

// True when the checksum of the four characters' module widths (character order 1..4, eight
// each) gives the two finder values.
bool RSS_OmniChecksumFits(const int32_t widths[4][8], int32_t leftFinder, int32_t rightFinder);
// The modulo-89 checksum of the left and right Limited characters (14 module widths each).
int32_t RSS_LimitedChecksum(const int32_t* left, const int32_t* right);

}  // namespace velk::codes
