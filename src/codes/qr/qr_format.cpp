// The format information (level and mask) with its BCH(15, 5) code, and the data mask.
#include <algorithm>
#include <utility>

#include "codes/common/galois.h"
#include "codes/qr/qr_codec.h"

namespace velk::codes {

namespace {

// Recovers the error correction level and data mask from the two printed copies of the format
// word, then lifts that mask from the data modules. readQrFormat reads both copies off the sampled
// grid, xors away the fixed pattern, has each word corrected by up to three bits through
// arithmetic in GF(16), and keeps the better one. removeQrMask needs the mask number and the list
// of function cells to be in QrWork already, since it derives the data map from them.
const GaloisField& gf16() {
  static const GaloisField field(4, 0x13);
  return field;
}

constexpr uint16_t kFormatGenerator = 0x537;  // x^10 + x^8 + x^5 + x^4 + x^2 + x + 1
constexpr uint16_t kFormatMask = 0x5412;

// Horner's rule from bit 14 down, so bit i is the coefficient of x^i; xor is addition in this
// field.
int evaluate(const GaloisField& f, uint16_t word, int x) {
  int v = 0;
  for (int i = 14; i >= 0; --i) v = f.mul(v, x) ^ ((word >> i) & 1);
  return v;
}

bool divisibleByGenerator(uint16_t word) {
  uint32_t rem = word;
  // Long division over GF(2): each step clears one of bits 14 to 10, leaving the remainder in the
  // low ten bits.
  for (int bit = 14; bit >= 10; --bit)
    if (rem & (1u << bit)) rem ^= uint32_t(kFormatGenerator) << (bit - 10);
  return rem == 0;
}

uint8_t maskBit(int mask, int r, int c) {
  switch (mask) {
    case 0:
      return (r + c) % 2 == 0;
    case 1:
      return r % 2 == 0;
    case 2:
      return c % 3 == 0;
    case 3:
      return (r + c) % 3 == 0;
    case 4:
      return (r / 2 + c / 3) % 2 == 0;
    case 5:
      return (r * c) % 2 + (r * c) % 3 == 0;
    case 6:
      return ((r * c) % 2 + (r * c) % 3) % 2 == 0;
    default:
      return ((r + c) % 2 + (r * c) % 3) % 2 == 0;
  }
}

void readCopy(QrWork& w, int copy, uint16_t& bits) {
  // Column 6 of row 8 and row 6 of column 8 are passed over, because the timing patterns run
  // there.
  static constexpr int kCopy1[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4},
                                        {8, 5}, {8, 7}, {8, 8}, {7, 8}, {5, 8},
                                        {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
  const int n = w.size;
  QrFormatCopy& f = w.format[copy];
  bits = 0;
  for (int k = 0; k < 15; ++k) {  // k-th module read holds bit 14 - k
    int row, col;
    if (copy == 0) {
      row = kCopy1[k][0];
      col = kCopy1[k][1];
    } else if (k < 7) {
      // With n = 21, k = 0 to 6 climbs column 8 from row 20 to row 14, and k = 7 to 14 follows row
      // 8 from column 13 to column 20.
      row = n - 1 - k;
      col = 8;
    } else {
      row = 8;
      col = n - 8 + (k - 7);
    }
    f.row[k] = uint8_t(row);
    f.col[k] = uint8_t(col);
    if (w.value[qrCell(row, col)]) bits |= uint16_t(1u << (14 - k));
  }
}

}  // namespace

// Returns the number of bits corrected, 0 to 3, or -13 when no codeword is found; word may already
// be altered in that case.
int correctQrFormatWord(uint16_t& word) {
  const GaloisField& f = gf16();
  word &= 0x7FFF;
  const int s1 = evaluate(f, word, f.exp(1));
  const int s3 = evaluate(f, word, f.exp(3));
  const int s5 = evaluate(f, word, f.exp(5));
  if (s1 == 0 && s3 == 0 && s5 == 0) return 0;
  const int s2 = f.mul(s1, s1), s4 = f.mul(s2, s2);
  // Peterson: sigma1 = S1; S2 s1 + S1 s2 + s3 = S3; S4 s1 + S3 s2 + S2 s3 = S5.
  int m[3][4] = {{1, 0, 0, s1}, {s2, s1, 1, s3}, {s4, s3, s2, s5}};
  int pivotCol[3] = {-1, -1, -1};
  int rank = 0;
  for (int col = 0; col < 3 && rank < 3; ++col) {
    int p = rank;
    while (p < 3 && m[p][col] == 0) ++p;
    // A column without a pivot is normal with few errors. If only bit 4 is wrong, the rank is 2,
    // sigma becomes (exp(4), 0, 0), and the search below flips just bit 4.
    if (p == 3) continue;
    std::swap(m[p], m[rank]);
    const int inv = f.inv(m[rank][col]);
    for (int k = 0; k < 4; ++k) m[rank][k] = f.mul(m[rank][k], inv);
    for (int r = 0; r < 3; ++r) {
      if (r == rank || m[r][col] == 0) continue;
      // Copied first, since the loop overwrites m[r][col] with 0.
      const int factor = m[r][col];
      for (int k = 0; k < 4; ++k) m[r][k] ^= f.mul(factor, m[rank][k]);
    }
    pivotCol[rank++] = col;
  }
  for (int r = rank; r < 3; ++r)
    if (m[r][3] != 0) return -13;
  int sigma[3] = {0, 0, 0};  // unknowns beyond the rank stay 0
  for (int r = 0; r < rank; ++r) sigma[pivotCol[r]] = m[r][3];

  int flips = 0;
  for (int i = 0; i < 15 && flips < 3; ++i) {
    const int x = f.exp(i);
    const int x2 = f.mul(x, x);
    const int value = f.mul(x2, x) ^ f.mul(sigma[0], x2) ^ f.mul(sigma[1], x) ^ sigma[2];
    if (value == 0) {
      word ^= uint16_t(1u << i);
      ++flips;
    }
  }
  // The cubic may have too few roots in the field, so only the division proves that the flips gave
  // a codeword.
  return divisibleByGenerator(word) ? flips : -13;
}

int readQrFormat(QrWork& w, int mirror) {
  const int n = w.size;
  // Swaps the grid in place, so a second call with mirror 1 would turn it back.
  if (mirror == 1) {
    for (int r = 0; r < n; ++r)
      for (int c = r + 1; c < n; ++c) std::swap(w.value[qrCell(r, c)], w.value[qrCell(c, r)]);
    w.transposed = !w.transposed;
  }
  uint16_t data[2] = {0, 0};
  for (int copy = 0; copy < 2; ++copy) {
    uint16_t bits = 0;
    readCopy(w, copy, bits);
    uint16_t word = bits ^ kFormatMask;
    QrFormatCopy& f = w.format[copy];
    f.result = correctQrFormatWord(word);
    // The pattern goes back on, so that value matches the printed modules.
    f.value = word ^ kFormatMask;
    data[copy] = uint16_t(word >> 10);
  }
  const int r1 = w.format[0].result, r2 = w.format[1].result;
  if (r1 < 0 && r2 < 0) {
    w.formatCopyUsed = 0;
    return 3;
  }
  // The second copy wins only if the first failed or needed more flips; a tie keeps the first.
  const int used = r1 < 0 || (r2 >= 0 && r2 < r1) ? 1 : 0;
  w.formatCopyUsed = used + 1;
  static constexpr int kLevelOfBits[4] = {1, 0, 3, 2};  // 00 M, 01 L, 10 H, 11 Q
  // For data 01101 the upper two bits, 01, give index 0, level L, and the lower three give mask 5.
  w.levelIndex = kLevelOfBits[(data[used] >> 3) & 3];
  w.level = "LMQH"[w.levelIndex];
  w.mask = data[used] & 7;
  return 0;
}

void setQrDataMap(QrWork& w) {
  const int n = w.size;
  for (int r = 0; r < n; ++r) std::fill_n(w.dataMap + qrCell(r, 0), n, uint8_t(1));
  for (int i = 0; i < w.functionCount; ++i)
    w.dataMap[qrCell(w.functionCells[i][1], w.functionCells[i][0])] = 0;
  for (int i = 0; i <= 8; ++i) {
    w.dataMap[qrCell(i, 8)] = 0;
    w.dataMap[qrCell(8, i)] = 0;
  }
  if (w.micro) return;
  // Row n - 8 of column 8 is no format bit but the fixed dark module, which carries no data
  // either.
  for (int i = n - 8; i < n; ++i) {
    w.dataMap[qrCell(i, 8)] = 0;
    w.dataMap[qrCell(8, i)] = 0;
  }
}

void removeQrMask(QrWork& w) {
  const int n = w.size;
  setQrDataMap(w);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (w.dataMap[qrCell(r, c)])
        w.unmasked[qrCell(r, c)] = w.value[qrCell(r, c)] ^ maskBit(w.mask, r, c);
}

}  // namespace velk::codes
