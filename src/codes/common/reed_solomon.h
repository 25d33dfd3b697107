// Reed-Solomon error correction over a GaloisField, shared by the two-dimensional readers.
// A block of n codewords is the polynomial whose coefficient of x^(n-1-k) is codeword k;
// the generator's roots are alpha^firstRoot .. alpha^(firstRoot + syndromes - 1).
#pragma once

#include <cstdint>

#include "codes/common/galois.h"

namespace velk::codes {

inline constexpr int kRsMaxSyndromes = 4095;

struct RsBlockSpec {
  int length;     // n, at most field size - 1
  int syndromes;  // number of syndromes to use, at most kRsMaxSyndromes
  int firstRoot;  // exponent of the first generator root (1 for DataMatrix, 0 for QR)
  int maxErrors;  // stop the error search after this many roots (usually syndromes / 2)
};

// Syndromes S_j = block(alpha^(firstRoot + j)), j = 0..count-1; true when all are zero.
bool rsSyndromes(const GaloisField& field, const int* block, int length, int firstRoot, int count,
                 int* syndromes);

// Words of scratch one decode with this many syndromes needs.
constexpr int rsScratchWords(int syndromes) {
  return 5 * (syndromes + 1) + 2 * (syndromes / 2 + 1);
}

// Corrects block in place. Returns the number of codewords changed (0 or more), or -1 when the
// block cannot be corrected; the block is then left unchanged. Small blocks use a few KB of
// stack (hosts may call from threads with small stacks); larger ones take a heap buffer.
int rsDecode(const GaloisField& field, int* block, const RsBlockSpec& shape);

// The same with the caller's scratch of at least rsScratchWords(shape.syndromes) words.
int rsDecode(const GaloisField& field, int* block, const RsBlockSpec& shape, int* scratch);

}  // namespace velk::codes
