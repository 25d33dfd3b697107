// GS1 DataBar Expanded tables: character groups, finder reference points, finder sequences and
// checksum weight rows of the symbology.
#pragma once

#include <cstdint>

namespace velk::codes::expanded {

// Character groups by odd-element module total: value offset, even total, widest odd and even
// element, and the number of even combinations (the odd value's multiplier).
struct CharacterGroup {
  int32_t oddModules, evenModules, widestOdd, widestEven, evenCombinations, offset;
};
inline constexpr CharacterGroup kGroups[5] = {
    {12, 5, 7, 2, 4, 0},      {10, 7, 5, 4, 20, 348},   {8, 9, 4, 5, 52, 1388},
    {6, 11, 3, 6, 104, 2948}, {4, 13, 1, 8, 204, 3988},
};

// Finder reference points (e1 + e2, e2 + e3 in modules of 14): patterns A..F as values 0..5,
// the same read in the other orientation as 6..11.
inline constexpr int32_t kFinderPoints[12][2] = {
    {9, 12}, {9, 10}, {7, 10}, {5, 10}, {8, 11}, {4, 11},
    {12, 9}, {10, 9}, {10, 7}, {10, 5}, {11, 8}, {11, 4},
};

inline constexpr int32_t kMinFinders = 2;
inline constexpr int32_t kMaxFinders = 11;

// Finder values of the sequence of each finder count (2..11), as read: a finder at an odd
// position stands mirrored and is read in the other orientation.
inline constexpr int32_t kA1 = 0, kB1 = 1, kC1 = 2, kD1 = 3, kE1 = 4, kF1 = 5;
inline constexpr int32_t kA2 = 6, kB2 = 7, kC2 = 8, kD2 = 9, kE2 = 10, kF2 = 11;
inline constexpr int32_t kSequences[10][kMaxFinders] = {
    {kA1, kA2},
    {kA1, kB2, kB1},
    {kA1, kC2, kB1, kD2},
    {kA1, kE2, kB1, kD2, kC1},
    {kA1, kE2, kB1, kD2, kD1, kF2},
    {kA1, kE2, kB1, kD2, kE1, kF2, kF1},
    {kA1, kA2, kB1, kB2, kC1, kC2, kD1, kD2},
    {kA1, kA2, kB1, kB2, kC1, kC2, kD1, kE2, kE1},
    {kA1, kA2, kB1, kB2, kC1, kC2, kD1, kE2, kF1, kF2},
    {kA1, kA2, kB1, kB2, kC1, kD2, kD1, kE2, kE1, kF2, kF1},
};

// Checksum weights: symbol character i stands left (i even) or right (i odd) of finder i / 2;
// the character on side t of the finder with pattern p (0..5) in orientation o (0, 1) takes
// weight row 2 * (2p + o) + t - 1 (the first data character takes row 0), whose weights are 3^(8 *
// row + j) mod 211 for elements j = 0..7. Finders of a symbol of n symbol characters (check
// character included).
constexpr int32_t findersOf(int32_t n) { return (n - 3) / 2 + 2; }

// The weight of element j of symbol character i (1..) in a symbol of finders finders.
int32_t weight(int32_t finders, int32_t i, int32_t j);
// Checksum (mod 211) of the module widths of symbol characters 1..count (eight each, the
// character i at widths + i * stride) in a symbol of finders finders.
int32_t checksum(int32_t finders, const int32_t* widths, int32_t stride, int32_t count);

}  // namespace velk::codes::expanded
