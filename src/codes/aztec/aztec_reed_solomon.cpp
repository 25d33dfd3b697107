#include "codes/aztec/aztec_reed_solomon.h"

#include <optional>

#include "codes/common/reed_solomon.h"

namespace velk::codes {

namespace {

// Constant-initialised, so they are empty before any initialiser of the load runs.
std::optional<GaloisField> field16, field64, field256, field1024, field4096;

void build(std::optional<GaloisField>& field, int bits, int primitive) {
  if (!field) field.emplace(bits, primitive);
}

const GaloisField& built(std::optional<GaloisField>& field, void (*init)()) {
  if (!field) init();  // only a caller running before the load's initialisers gets here
  return *field;
}

// The tables are built when the library loads.
[[maybe_unused]] const bool tablesBuilt = [] {
  GF16_InitTables();
  GF64_InitTables();
  GF256_InitTables();
  GF1024_InitTables();
  GF4096_InitTables();
  return true;
}();

int32_t decodeBlock(const GaloisField& field, uint16_t* block, int32_t dataWords,
                    int32_t checkWords, int32_t& corrected, AZ_RSWork& work) {
  corrected = 0;
  if (checkWords < 1) return 0;  // nothing to check against
  const int32_t n = dataWords + checkWords;
  if (dataWords < 0 || n > kAztecCodewordRoom || n > field.size() - 1) {
    corrected = kAztecUncorrectable;
    return corrected;
  }
  // Words wider than the field cannot belong to a codeword.
  for (int32_t i = 0; i < n; ++i) {
    if (block[i] >= field.size()) {
      corrected = kAztecUncorrectable;
      return corrected;
    }
  }
  // The shared decoder takes the highest power first.
  for (int32_t i = 0; i < n; ++i) work.block[n - 1 - i] = block[i];
  const int t = checkWords / 2;
  int result = 0;
  if (t > 0) result = rsDecode(field, work.block, RsBlockSpec{n, 2 * t, 1, t}, work.scratch);
  // An unpaired last check word takes no part in the correction, but a block that does not
  // satisfy it is damaged: a lone check word would otherwise pass anything.
  if (result >= 0 && checkWords % 2 == 1) {
    int last = 0;
    if (!rsSyndromes(field, work.block, n, checkWords, 1, &last)) result = -1;
  }
  if (result < 0) {
    corrected = kAztecUncorrectable;
    return corrected;
  }
  for (int32_t i = 0; i < n; ++i) block[i] = static_cast<uint16_t>(work.block[n - 1 - i]);
  corrected = result;
  return result;
}

}  // namespace

void GF16_InitTables() { build(field16, 4, 0x13); }
void GF64_InitTables() { build(field64, 6, 0x43); }
void GF256_InitTables() { build(field256, 8, 0x12D); }
void GF1024_InitTables() { build(field1024, 10, 0x409); }
void GF4096_InitTables() { build(field4096, 12, 0x1069); }

const GaloisField& AZ_Field16() { return built(field16, GF16_InitTables); }
const GaloisField& AZ_Field64() { return built(field64, GF64_InitTables); }
const GaloisField& AZ_Field256() { return built(field256, GF256_InitTables); }
const GaloisField& AZ_Field1024() { return built(field1024, GF1024_InitTables); }
const GaloisField& AZ_Field4096() { return built(field4096, GF4096_InitTables); }

int32_t AZ_RSDecode16(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                      AZ_RSWork& work) {
  return decodeBlock(AZ_Field16(), block, dataWords, checkWords, corrected, work);
}

int32_t AZ_RSDecode64(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                      AZ_RSWork& work) {
  return decodeBlock(AZ_Field64(), block, dataWords, checkWords, corrected, work);
}

int32_t AZ_RSDecode256(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                       AZ_RSWork& work) {
  return decodeBlock(AZ_Field256(), block, dataWords, checkWords, corrected, work);
}

int32_t AZ_RSDecode1024(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                        AZ_RSWork& work) {
  return decodeBlock(AZ_Field1024(), block, dataWords, checkWords, corrected, work);
}

int32_t AZ_RSDecode4096(uint16_t* block, int32_t dataWords, int32_t checkWords, int32_t& corrected,
                        AZ_RSWork& work) {
  return decodeBlock(AZ_Field4096(), block, dataWords, checkWords, corrected, work);
}

int32_t AZ_RSDecodeWords(int32_t wordBits, uint16_t* block, int32_t dataWords, int32_t checkWords,
                         int32_t& corrected, AZ_RSWork& work) {
  switch (wordBits) {
    case 6:
      return AZ_RSDecode64(block, dataWords, checkWords, corrected, work);
    case 8:
      return AZ_RSDecode256(block, dataWords, checkWords, corrected, work);
    case 10:
      return AZ_RSDecode1024(block, dataWords, checkWords, corrected, work);
    case 12:
      return AZ_RSDecode4096(block, dataWords, checkWords, corrected, work);
    default:
      corrected = kAztecUncorrectable;
      return corrected;
  }
}

}  // namespace velk::codes
