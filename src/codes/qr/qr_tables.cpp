/*
 * Answers questions about the fixed structure of QR Code versions 1 to 40 and MicroQR M1 to M4
 * from constant tables: codeword totals, block layouts, alignment coordinates and version
 * codewords. The full-size block rows are expanded at compile time from a shorter layout table,
 * and two static assertions stop the build when layouts and totals disagree or a version codeword
 * is wrong. Lookups subtract the first version number from the argument to get the index. Some
 * return 0 or null outside their range, while others rely on the caller to stay inside it. Nothing
 * here changes at run time, so returned pointers and references stay valid.
 */
#include "codes/qr/qr_tables.h"

namespace velk::codes {

namespace {

constexpr int16_t kTotalCodewords[40] = {
    26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,  581,
    655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921,
    2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};

// Error-correction codewords per block, group-1 blocks, data codewords per group-1 block and
// group-2 blocks, for levels L, M, Q, H of each version.
struct Layout {
  // Group-2 blocks hold one data codeword more than group-1 blocks, so their length needs no
  // field. Version 5 level Q is {18, 2, 15, 2}: two blocks of 18 + 15 and two of 18 + 16 make 66 +
  // 68 = 134 codewords.
  int16_t ec, g1, d1, g2;
};
// The inner index runs L, M, Q, H as 0 to 3. It is not the two-bit level code of the format
// information, where M is 00 and L is 01.
constexpr Layout kLayouts[40][4] = {
    {{7, 1, 19, 0}, {10, 1, 16, 0}, {13, 1, 13, 0}, {17, 1, 9, 0}},
    {{10, 1, 34, 0}, {16, 1, 28, 0}, {22, 1, 22, 0}, {28, 1, 16, 0}},
    {{15, 1, 55, 0}, {26, 1, 44, 0}, {18, 2, 17, 0}, {22, 2, 13, 0}},
    {{20, 1, 80, 0}, {18, 2, 32, 0}, {26, 2, 24, 0}, {16, 4, 9, 0}},
    {{26, 1, 108, 0}, {24, 2, 43, 0}, {18, 2, 15, 2}, {22, 2, 11, 2}},
    {{18, 2, 68, 0}, {16, 4, 27, 0}, {24, 4, 19, 0}, {28, 4, 15, 0}},
    {{20, 2, 78, 0}, {18, 4, 31, 0}, {18, 2, 14, 4}, {26, 4, 13, 1}},
    {{24, 2, 97, 0}, {22, 2, 38, 2}, {22, 4, 18, 2}, {26, 4, 14, 2}},
    {{30, 2, 116, 0}, {22, 3, 36, 2}, {20, 4, 16, 4}, {24, 4, 12, 4}},
    {{18, 2, 68, 2}, {26, 4, 43, 1}, {24, 6, 19, 2}, {28, 6, 15, 2}},
    {{20, 4, 81, 0}, {30, 1, 50, 4}, {28, 4, 22, 4}, {24, 3, 12, 8}},
    {{24, 2, 92, 2}, {22, 6, 36, 2}, {26, 4, 20, 6}, {28, 7, 14, 4}},
    {{26, 4, 107, 0}, {22, 8, 37, 1}, {24, 8, 20, 4}, {22, 12, 11, 4}},
    {{30, 3, 115, 1}, {24, 4, 40, 5}, {20, 11, 16, 5}, {24, 11, 12, 5}},
    {{22, 5, 87, 1}, {24, 5, 41, 5}, {30, 5, 24, 7}, {24, 11, 12, 7}},
    {{24, 5, 98, 1}, {28, 7, 45, 3}, {24, 15, 19, 2}, {30, 3, 15, 13}},
    {{28, 1, 107, 5}, {28, 10, 46, 1}, {28, 1, 22, 15}, {28, 2, 14, 17}},
    {{30, 5, 120, 1}, {26, 9, 43, 4}, {28, 17, 22, 1}, {28, 2, 14, 19}},
    {{28, 3, 113, 4}, {26, 3, 44, 11}, {26, 17, 21, 4}, {26, 9, 13, 16}},
    {{28, 3, 107, 5}, {26, 3, 41, 13}, {30, 15, 24, 5}, {28, 15, 15, 10}},
    {{28, 4, 116, 4}, {26, 17, 42, 0}, {28, 17, 22, 6}, {30, 19, 16, 6}},
    {{28, 2, 111, 7}, {28, 17, 46, 0}, {30, 7, 24, 16}, {24, 34, 13, 0}},
    {{30, 4, 121, 5}, {28, 4, 47, 14}, {30, 11, 24, 14}, {30, 16, 15, 14}},
    {{30, 6, 117, 4}, {28, 6, 45, 14}, {30, 11, 24, 16}, {30, 30, 16, 2}},
    {{26, 8, 106, 4}, {28, 8, 47, 13}, {30, 7, 24, 22}, {30, 22, 15, 13}},
    {{28, 10, 114, 2}, {28, 19, 46, 4}, {28, 28, 22, 6}, {30, 33, 16, 4}},
    {{30, 8, 122, 4}, {28, 22, 45, 3}, {30, 8, 23, 26}, {30, 12, 15, 28}},
    {{30, 3, 117, 10}, {28, 3, 45, 23}, {30, 4, 24, 31}, {30, 11, 15, 31}},
    {{30, 7, 116, 7}, {28, 21, 45, 7}, {30, 1, 23, 37}, {30, 19, 15, 26}},
    {{30, 5, 115, 10}, {28, 19, 47, 10}, {30, 15, 24, 25}, {30, 23, 15, 25}},
    {{30, 13, 115, 3}, {28, 2, 46, 29}, {30, 42, 24, 1}, {30, 23, 15, 28}},
    {{30, 17, 115, 0}, {28, 10, 46, 23}, {30, 10, 24, 35}, {30, 19, 15, 35}},
    {{30, 17, 115, 1}, {28, 14, 46, 21}, {30, 29, 24, 19}, {30, 11, 15, 46}},
    {{30, 13, 115, 6}, {28, 14, 46, 23}, {30, 44, 24, 7}, {30, 59, 16, 1}},
    {{30, 12, 121, 7}, {28, 12, 47, 26}, {30, 39, 24, 14}, {30, 22, 15, 41}},
    {{30, 6, 121, 14}, {28, 6, 47, 34}, {30, 46, 24, 10}, {30, 2, 15, 64}},
    {{30, 17, 122, 4}, {28, 29, 46, 14}, {30, 49, 24, 10}, {30, 24, 15, 46}},
    {{30, 4, 122, 18}, {28, 13, 46, 32}, {30, 48, 24, 14}, {30, 42, 15, 32}},
    {{30, 20, 117, 4}, {28, 40, 47, 7}, {30, 43, 24, 22}, {30, 10, 15, 67}},
    {{30, 19, 118, 6}, {28, 18, 47, 31}, {30, 34, 24, 34}, {30, 20, 15, 61}},
};

// Derives the error-correction total over both groups and the full length of a group-1 block: {18,
// 2, 15, 2} becomes {72, 2, 33, 15, 2}. The casts are needed because int16_t arithmetic yields
// int, which braces refuse to narrow.
constexpr QrBlockRow rowOf(const Layout& l) {
  return QrBlockRow{int16_t(l.ec * (l.g1 + l.g2)), l.g1, int16_t(l.ec + l.d1), l.d1, l.g2};
}

// A function cannot return a plain array, so the struct carries it out of makeBlockTable.
struct BlockTable {
  QrBlockRow rows[40][4];
};

constexpr BlockTable makeBlockTable() {
  BlockTable t{};
  for (int v = 0; v < 40; ++v)
    for (int l = 0; l < 4; ++l) t.rows[v][l] = rowOf(kLayouts[v][l]);
  return t;
}

constexpr BlockTable kBlocks = makeBlockTable();

// Every layout fills its version's codewords exactly.
constexpr bool layoutsFillSymbols() {
  for (int v = 0; v < 40; ++v)
    for (int l = 0; l < 4; ++l) {
      // Only the sum is compared. A slip that keeps it goes unnoticed, such as {8, 1, 18, 0} in
      // place of {7, 1, 19, 0}, since both give 26, so edited rows still need checking field by
      // field.
      const QrBlockRow& r = kBlocks.rows[v][l];
      if (r.ecTotal + r.dataTotal() != kTotalCodewords[v]) return false;
    }
  return true;
}
static_assert(layoutsFillSymbols());

constexpr int16_t kMismatchLimits[40] = {
    202,  235,  243,  251,  259,  267,  456,  464,  472,  480,  488,  496,  504,  707,
    715,  723,  731,  739,  747,  755,  1008, 1016, 1024, 1032, 1040, 1048, 1056, 1359,
    1367, 1375, 1383, 1391, 1399, 1407, 1760, 1768, 1776, 1784, 1792, 1800};

// The same coordinates serve as rows and columns of the pattern centres. Shorter rows are padded
// with zeros, which are not coordinates; qrAlignmentCoords tells how many entries count. For
// version 7, three coordinates give nine crossings, three of which fall on the finders and carry
// no alignment pattern.
constexpr uint8_t kAlignment[40][7] = {
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
};

// Entry 0 belongs to version 7, the first that carries version information.
constexpr uint32_t kVersionCodewords[34] = {
    0x07C94, 0x085BC, 0x09A99, 0x0A4D3, 0x0BBF6, 0x0C762, 0x0D847, 0x0E60D, 0x0F928,
    0x10B78, 0x1145D, 0x12A17, 0x13532, 0x149A6, 0x15683, 0x168C9, 0x177EC, 0x18EC4,
    0x191E1, 0x1AFAB, 0x1B08E, 0x1CC1A, 0x1D33F, 0x1ED75, 0x1F250, 0x209D5, 0x216F0,
    0x228BA, 0x2379F, 0x24B0B, 0x2542E, 0x26A64, 0x27541, 0x28C69};

// The codewords are the (18, 6) BCH code of the version number with generator 0x1F25.
constexpr bool versionCodewordsConsistent() {
  for (int v = 7; v <= 40; ++v) {
    uint32_t rem = uint32_t(v) << 12;
    // Long division without carries: each set bit from 17 down to 12 is cleared by the generator
    // shifted under it, leaving a remainder below bit 12. For version 7, 0x7000 ^ 0x7C94 leaves
    // 0x0C94 at bit 14, nothing remains to clear, and joining it to 0x7000 gives 0x07C94.
    for (int bit = 17; bit >= 12; --bit)
      if (rem & (1u << bit)) rem ^= 0x1F25u << (bit - 12);
    if (((uint32_t(v) << 12) | rem) != kVersionCodewords[v - 7]) return false;
  }
  return true;
}
static_assert(versionCodewordsConsistent());

constexpr int16_t kMicroTotals[4] = {5, 10, 17, 24};

// M1 L; M2 L, M; M3 L, M; M4 L, M, Q.
constexpr QrBlockRow kMicroRows[8] = {{2, 1, 5, 3, 0},    {5, 1, 10, 5, 0},  {6, 1, 10, 4, 0},
                                      {6, 1, 17, 11, 0},  {8, 1, 17, 9, 0},  {8, 1, 24, 16, 0},
                                      {10, 1, 24, 14, 0}, {14, 1, 24, 10, 0}};
// Bits rather than codewords, because the last data codeword of M1 and M3 has only four bits: M3 L
// has 11 data codewords but 10 * 8 + 4 = 84 bits. Entries must keep the order of kMicroRows, as
// both use the same index.
constexpr int16_t kMicroDataBits[8] = {20, 40, 32, 84, 68, 128, 112, 80};

// Row of kMicroRows, or -1.
int microRowIndex(int m, int levelIndex) {
  static constexpr int kFirst[4] = {0, 1, 3, 5};
  static constexpr int kLevels[4] = {1, 2, 2, 3};
  // The range of m is tested first, so kLevels is not read outside its bounds. M3 with level index
  // 1 gives 3 + 1 = 4, the row with 9 data codewords; M1 with level index 1 gives -1.
  if (m < 1 || m > 4 || levelIndex < 0 || levelIndex >= kLevels[m - 1]) return -1;
  return kFirst[m - 1] + levelIndex;
}

}  // namespace

int qrTotalCodewords(int version) {
  return version >= 1 && version <= 40 ? kTotalCodewords[version - 1] : 0;
}

// The version must be 1 to 40 and levelIndex 0 to 3; neither is checked here.
const QrBlockRow& qrBlockRow(int version, int levelIndex) {
  return kBlocks.rows[version - 1][levelIndex];
}

int qrMismatchLimit(int version) { return kMismatchLimits[version - 1]; }

const uint8_t* qrAlignmentCoords(int version, int& count) {
  // The count starts at two for version 2 and grows by one at 7, 14, 21, 28 and 35, so version 40
  // gets 2 + 5 = 7. Version 1 gets 0, and its row must then not be read.
  count = version < 2 ? 0
                      : 2 + (version >= 7) + (version >= 14) + (version >= 21) + (version >= 28) +
                            (version >= 35);
  return kAlignment[version - 1];
}

// Valid for versions 7 to 40 only, as a smaller version would index before the table.
uint32_t qrVersionCodeword(int version) { return kVersionCodewords[version - 7]; }

int microQrTotalCodewords(int m) { return m >= 1 && m <= 4 ? kMicroTotals[m - 1] : 0; }

// Null means that this symbol has no such level, for example M2 with level index 2, so callers
// must test the pointer before use.
const QrBlockRow* microQrBlockRow(int m, int levelIndex) {
  const int i = microRowIndex(m, levelIndex);
  return i < 0 ? nullptr : &kMicroRows[i];
}

int microQrDataBits(int m, int levelIndex) {
  const int i = microRowIndex(m, levelIndex);
  return i < 0 ? 0 : kMicroDataBits[i];
}

}  // namespace velk::codes
