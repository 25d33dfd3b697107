#include "codes/common/reed_solomon.h"

#include <algorithm>
#include <memory>
#include <new>

namespace velk::codes {

namespace {

using U8x16 = uint8_t __attribute__((vector_size(16)));

// Fields of at most 256 elements evaluate 16 points per vector: a product v * p is the XOR of
// p * x^b over the bits b of v, so each Horner step is masks and XORs without table look-ups.
struct Points16 {
  U8x16 timesX[8];  // lane l: point l times x^b
};

Points16 pointsOf(const GaloisField& field, const int (&points)[16]) {
  Points16 p;
  for (int l = 0; l < 16; ++l) p.timesX[0][l] = static_cast<uint8_t>(points[l]);
  // x * v: a shift, reduced by the field polynomial when the top bit leaves the field (for 256
  // elements the bit falls off the byte and the polynomial's low byte does the rest).
  const uint8_t top = static_cast<uint8_t>(field.size() >> 1);
  const uint8_t reduce = static_cast<uint8_t>(field.primitive());
  for (int b = 1; b < 8; ++b) {
    const U8x16 v = p.timesX[b - 1];
    p.timesX[b] = (v + v) ^ (reinterpret_cast<U8x16>((v & top) == top) & reduce);
  }
  return p;
}

// The polynomial with coeffs[0..count-1], highest power first, at the 16 points.
U8x16 horner16(const Points16& p, const int* coeffs, int count) {
  U8x16 value = {};
  for (int k = 0; k < count; ++k) {
    U8x16 part[8];
    for (int b = 0; b < 8; ++b) {
      const uint8_t bit = static_cast<uint8_t>(1 << b);
      part[b] = p.timesX[b] & reinterpret_cast<U8x16>((value & bit) == bit);
    }
    // A balanced tree keeps the step's chain short.
    value = ((part[0] ^ part[1]) ^ (part[2] ^ part[3])) ^
            ((part[4] ^ part[5]) ^ (part[6] ^ part[7])) ^ static_cast<uint8_t>(coeffs[k]);
  }
  return value;
}

bool smallField(const GaloisField& field) { return field.size() <= 256; }

}  // namespace

bool rsSyndromes(const GaloisField& field, const int* block, int length, int firstRoot, int count,
                 int* syndromes) {
  bool allZero = true;
  if (smallField(field)) {
    for (int j0 = 0; j0 < count; j0 += 16) {
      const int m = std::min(16, count - j0);
      int roots[16] = {};
      roots[0] = field.exp(firstRoot + j0);
      for (int i = 1; i < m; ++i) roots[i] = field.mul(roots[i - 1], 2);  // 2 is alpha
      const U8x16 value = horner16(pointsOf(field, roots), block, length);
      for (int i = 0; i < m; ++i) {
        syndromes[j0 + i] = value[i];
        if (value[i] != 0) allZero = false;
      }
    }
    return allZero;
  }
  // Horner's rule for up to kChains syndromes side by side: each one's table look-ups wait on
  // its previous step, so independent chains let them overlap.
  constexpr int kChains = 16;
  for (int j0 = 0; j0 < count; j0 += kChains) {
    const int m = std::min(kChains, count - j0);
    int root[kChains], value[kChains] = {};
    for (int i = 0; i < m; ++i) root[i] = field.exp(firstRoot + j0 + i);
    for (int k = 0; k < length; ++k)
      for (int i = 0; i < m; ++i) value[i] = field.mul(value[i], root[i]) ^ block[k];
    for (int i = 0; i < m; ++i) {
      syndromes[j0 + i] = value[i];
      if (value[i] != 0) allZero = false;
    }
  }
  return allZero;
}

namespace {

// Every QR, DataMatrix and four-state block fits this on the stack (about 6 KB).
constexpr int kRsStackSyndromes = 256;

bool validShape(const GaloisField& field, const RsBlockSpec& shape) {
  const int n = shape.length;
  const int s = shape.syndromes;
  return n > 0 && n <= field.size() - 1 && s >= 0 && s <= kRsMaxSyndromes && s <= n;
}

}  // namespace

int rsDecode(const GaloisField& field, int* block, const RsBlockSpec& shape) {
  if (!validShape(field, shape)) return -1;
  if (shape.syndromes == 0) return 0;
  if (shape.syndromes <= kRsStackSyndromes) {
    int scratch[rsScratchWords(kRsStackSyndromes)];
    return rsDecode(field, block, shape, scratch);
  }
  std::unique_ptr<int[]> scratch(new (std::nothrow) int[rsScratchWords(shape.syndromes)]);
  if (!scratch) return -1;
  return rsDecode(field, block, shape, scratch.get());
}

int rsDecode(const GaloisField& field, int* block, const RsBlockSpec& shape, int* scratch) {
  if (!validShape(field, shape)) return -1;
  const int n = shape.length;
  const int s = shape.syndromes;
  if (s == 0) return 0;

  int* const syn = scratch;
  int* const sigma = syn + (s + 1);
  int* const prev = sigma + (s + 1);
  int* const temp = prev + (s + 1);
  int* const omega = temp + (s + 1);
  int* const positions = omega + (s + 1);
  int* const values = positions + (s / 2 + 1);

  if (rsSyndromes(field, block, n, shape.firstRoot, s, syn)) return 0;

  // Berlekamp-Massey: sigma(x) = 1 + sigma_1 x + ... , with the syndromes as the sequence.
  std::fill(sigma, sigma + s + 1, 0);
  std::fill(prev, prev + s + 1, 0);
  sigma[0] = 1;
  prev[0] = 1;
  int degree = 0;  // L
  int shift = 1;   // m
  int prevDiscrepancy = 1;
  // No coefficient past these can be non-zero, so the updates stop there (a zero of prev adds
  // nothing).
  int sigmaTop = 0, prevTop = 0;
  auto update = [&](int scale) {
    const int last = std::min(prevTop, s - shift);
    for (int i = 0; i <= last; ++i) sigma[i + shift] ^= field.mul(scale, prev[i]);
    sigmaTop = std::max(sigmaTop, last + shift);
  };
  for (int r = 0; r < s; ++r) {
    int d = syn[r];
    for (int i = 1; i <= degree; ++i) d ^= field.mul(sigma[i], syn[r - i]);
    if (d == 0) {
      ++shift;
      continue;
    }
    const int scale = field.div(d, prevDiscrepancy);
    if (2 * degree <= r) {
      std::copy(sigma, sigma + s + 1, temp);
      const int top = sigmaTop;
      update(scale);
      degree = r + 1 - degree;
      std::copy(temp, temp + s + 1, prev);
      prevTop = top;
      prevDiscrepancy = d;
      shift = 1;
    } else {
      update(scale);
      ++shift;
    }
  }
  const int maxErrors = std::min(shape.maxErrors, s / 2);
  if (degree == 0 || degree > maxErrors) return -1;

  // Chien search over the block positions: position i (coefficient of x^i) is in error when
  // sigma(alpha^-i) = 0. The error values wait until every root is found: a locator with fewer
  // roots in the block is refused whatever they are.
  int found = 0;
  const int order = field.size() - 1;
  if (smallField(field)) {
    // Highest power first, in the scratch that Berlekamp-Massey no longer needs.
    int* const coeffs = temp;
    for (int j = 0; j <= degree; ++j) coeffs[j] = sigma[degree - j];
    // Lane l holds alpha^-(i0 + l); each group of positions steps them by alpha^-16.
    int points[16];
    for (int l = 0; l < 16; ++l) points[l] = field.exp((order - l % order) % order);
    const int step = field.exp((order - 16 % order) % order);
    for (int i0 = 0; i0 < n && found < degree; i0 += 16) {
      const int m = std::min(16, n - i0);
      const U8x16 v = horner16(pointsOf(field, points), coeffs, degree + 1);
      for (int l = 0; l < 16; ++l) points[l] = field.mul(points[l], step);
      for (int l = 0; l < m && found < degree; ++l)
        if (v[l] == 0) positions[found++] = i0 + l;
    }
  } else {
    for (int i = 0; i < n && found < degree; ++i) {
      const int xInv = field.exp((order - i % order) % order);
      int v = 0;
      for (int j = degree; j >= 0; --j) v = field.mul(v, xInv) ^ sigma[j];
      if (v == 0) positions[found++] = i;
    }
  }
  if (found != degree) return -1;

  // Omega(x) = S(x) sigma(x) mod x^s with S(x) = S_0 + S_1 x + ... (the x factor of the
  // locator convention is folded into the Forney step below).
  for (int i = 0; i < s; ++i) {
    int v = 0;
    for (int j = 0; j <= std::min(i, degree); ++j) v ^= field.mul(sigma[j], syn[i - j]);
    omega[i] = v;
  }
  for (int f = 0; f < found; ++f) {
    const int i = positions[f];
    const int xInv = field.exp((order - i % order) % order);
    // Forney: e = X^(1-firstRoot) Omega(X^-1) / sigma'(X^-1).
    int num = 0;
    for (int j = s - 1; j >= 0; --j) num = field.mul(num, xInv) ^ omega[j];
    // sigma'(x): in characteristic 2 only the odd terms survive, sigma_(2k+1) x^(2k).
    const int xInv2 = field.mul(xInv, xInv);
    int den = 0;
    for (int j = (degree % 2 ? degree : degree - 1); j >= 1; j -= 2)
      den = field.mul(den, xInv2) ^ sigma[j];
    if (den == 0) return -1;
    int e = field.div(num, den);
    const int xPow = field.exp(i);  // X = alpha^i
    for (int p = 0; p < 1 - shape.firstRoot; ++p) e = field.mul(e, xPow);
    for (int p = 0; p < shape.firstRoot - 1; ++p) e = field.div(e, xPow);
    values[f] = e;
  }

  int changed = 0;
  for (int f = 0; f < found; ++f) {
    if (values[f] == 0) continue;
    block[n - 1 - positions[f]] ^= values[f];
    ++changed;
  }
  // A locator whose roots were not all inside the block, or a miscorrection, leaves non-zero
  // syndromes: undo and refuse. The corrected block's syndromes are the first ones plus those
  // of the error pattern, e X^(firstRoot + j) for each error e at X = alpha^i.
  for (int f = 0; f < found; ++f) {
    if (values[f] == 0) continue;
    const int i = positions[f];
    const int x = field.exp(i);
    int term = field.mul(values[f], field.exp(i * shape.firstRoot));
    for (int j = 0; j < s; ++j) {
      syn[j] ^= term;
      term = field.mul(term, x);
    }
  }
  bool allZero = true;
  for (int j = 0; j < s; ++j)
    if (syn[j] != 0) allZero = false;
  if (!allZero) {
    for (int f = 0; f < found; ++f) block[n - 1 - positions[f]] ^= values[f];
    return -1;
  }
  return changed;
}

}  // namespace velk::codes
