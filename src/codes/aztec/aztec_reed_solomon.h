// Reed-Solomon correction of Aztec codewords over the five fields the symbol's word sizes use.
// The block is the reader's word order: block[0] is the lowest power (the symbol's last word),
// so the check words are the low powers; the generator's roots are alpha^1 .. alpha^check.
#pragma once

#include <cstdint>

#include "codes/common/galois.h"
#include "codes/common/reed_solomon.h"

namespace velk::codes {

// One codeword more than the largest symbol holds: the leftover pad bits sit behind the last.
inline constexpr int32_t kAztecCodewordRoom = 1665;

// Scratch of one decoder call; overwritten by every call.
struct AZ_RSWork {
  int block[kAztecCodewordRoom];
  int scratch[rsScratchWords(kAztecCodewordRoom)];  // the decoder's polynomials and roots
};

inline constexpr int32_t kAztecUncorrectable = -13;

// Build one field's tables unless built; they run before any export can be called.
void GF16_InitTables();
void GF64_InitTables();
void GF256_InitTables();
void GF1024_InitTables();
void GF4096_InitTables();

// The fields: x^4+x+1, x^6+x+1, x^8+x^5+x^3+x^2+1, x^10+x^3+1, x^12+x^6+x^5+x^3+1.
const GaloisField& AZ_Field16();
const GaloisField& AZ_Field64();
const GaloisField& AZ_Field256();
const GaloisField& AZ_Field1024();
const GaloisField& AZ_Field4096();

// Correct block (dataWords + checkWords words) in place. 0 nothing to correct or fewer than
// one check word; k > 0 words changed; -13 uncorrectable, the block left unchanged. corrected
// gets the same value.
int32_t AZ_RSDecode16(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                      AZ_RSWork& work);
int32_t AZ_RSDecode64(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                      AZ_RSWork& work);
int32_t AZ_RSDecode256(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                       AZ_RSWork& work);
int32_t AZ_RSDecode1024(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                        AZ_RSWork& work);
int32_t AZ_RSDecode4096(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                        AZ_RSWork& work);

// The decoder for a codeword size of 6, 8, 10 or 12 bits; -13 for any other size.
int32_t AZ_RSDecodeWords(int32_t wordBits, uint16_t* block, int32_t dataWords, int32_t checkWords,
                         int32_t& corrected, AZ_RSWork& work);

}  // namespace velk::codes
