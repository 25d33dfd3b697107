// Intelligent Mail bar states to text: the ten 13-bit characters, their codewords, the 102-bit
// data value checked by its CRC-11 and by encoding it again, the repair of characters whose bit
// count no valid character has, the reading orientation and the five fields.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "codes/postal/imb_tables.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

constexpr uint16_t kInvalid = 0xFFFF;
constexpr uint16_t kValueMask = 0x1FFF;
constexpr int32_t kA = 0, kG = 6, kJ = 9;
constexpr int32_t kSplitA = 659;       // codeword A carries FCS bit 10 above this
constexpr int32_t kGuessBound = 1272;  // above twice the largest codeword J
constexpr int32_t kRadix = 1365, kRadixJ = 636;

void readStates(IMB_DecodeRecord& r, const uint8_t* states) {
  std::fill(r.characters, r.characters + kImbCharacters, uint16_t{0});
  for (int32_t k = 0; k < kImbBars; ++k) {
    const uint8_t s = states[k + 1];
    const ImbBar& bar = kImbBarTable[k];
    if (s & 2) r.characters[bar.descender.character] |= uint16_t(1u << bar.descender.bit);
    if (s & 1) r.characters[bar.ascender.character] |= uint16_t(1u << bar.ascender.bit);
  }
  for (int32_t i = 0; i < kImbCharacters; ++i) r.bitCounts[i] = std::popcount(r.characters[i]);
}

bool convert(IMB_DecodeRecord& r) {
  return IMB_CharactersToCodewords(&r) && IMB_CodewordsToBinary(&r);
}

// Every combination of one changed bit in each of the first n suspects, bits 12 down to 0,
// the changed characters valid. One data value among the successes is applied; two are
// ambiguous.
bool repairSuspects(IMB_DecodeRecord& r, int32_t n) {
  if (n < 1 || n > kImbMaxRepairs || n != r.suspectCount) return false;
  const uint16_t* table = IMB_CharacterTable();
  int32_t which[kImbMaxRepairs];
  uint16_t saved[kImbMaxRepairs];
  int32_t bits[kImbMaxRepairs][13], bitCount[kImbMaxRepairs];
  for (int32_t i = 0; i < n; ++i) {
    which[i] = r.suspects[i];
    saved[i] = r.characters[which[i]];
    bitCount[i] = 0;
    for (int32_t b = 12; b >= 0; --b)
      if (table[saved[i] ^ (1u << b)] != kInvalid) bits[i][bitCount[i]++] = b;
    if (bitCount[i] == 0) return false;
  }
  const auto set = [&](const int32_t* at) {
    for (int32_t i = 0; i < n; ++i)
      r.characters[which[i]] = uint16_t(saved[i] ^ (1u << bits[i][at[i]]));
  };
  const auto restore = [&] {
    for (int32_t i = 0; i < n; ++i) r.characters[which[i]] = saved[i];
  };
  int32_t at[kImbMaxRepairs] = {}, found[kImbMaxRepairs] = {};
  for (;;) {
    set(at);
    if (convert(r)) {
      if (!r.repaired) {
        r.repaired = 1;
        std::memcpy(r.repairValue, r.value, kImbValueBytes);
        std::copy(at, at + n, found);
      } else if (std::memcmp(r.repairValue, r.value, kImbValueBytes) != 0) {
        restore();
        r.repaired = 0;
        return false;
      }
    }
    int32_t i = n - 1;
    while (i >= 0 && ++at[i] == bitCount[i]) at[i--] = 0;
    if (i < 0) break;
  }
  if (!r.repaired) {
    restore();
    return false;
  }
  set(found);
  return convert(r);
}

// The bit-count test, then the conversion with the repair the suspects need. The repair
// record starts afresh, so a repair of an earlier attempt never weighs on this one.
bool attempt(IMB_DecodeRecord& r) {
  r.repaired = 0;
  std::memset(r.repairValue, 0, sizeof r.repairValue);
  if (!IMB_CheckBitCounts(&r)) return false;
  switch (r.suspectCount) {
    case 0:
      return convert(r);
    case 1:
      return repairSuspects(r, 1);
    case 2:
      return IMB_Repair2(&r);
    case 3:
      return IMB_Repair3(&r);
    case 4:
      return IMB_Repair4(&r);
    default:
      return false;
  }
}

// 1 upside down, 0 upright, -1 no guess: codeword J is even when read the right way round.
int32_t orientationGuess(const IMB_DecodeRecord& r) {
  const uint16_t* table = IMB_CharacterTable();
  const auto guess = [&](uint32_t character) {
    const uint16_t e = table[character & kValueMask];
    if (e == kInvalid || (e & kValueMask) >= kGuessBound) return -1;
    return (e & kValueMask) & 1;
  };
  const int32_t first = guess(r.characters[kJ]);
  if (first >= 0) return first;
  // Bar 33 carries bit 6 of J as its ascender and bit 0 of G as its descender.
  const uint32_t j = (r.characters[kJ] & ~(1u << 6)) | ((r.characters[kG] & 1u) << 6);
  return guess(j);
}

void clearFields(IMB_DecodeRecord& r) {
  r.barcodeId[0] = r.serviceType[0] = r.mailerId[0] = r.serialNumber[0] = r.routingCode[0] = 0;
}

void loadValue(const uint8_t value[kImbValueBytes], int32_t big[kImbValueBytes]) {
  for (int32_t i = 0; i < kImbValueBytes; ++i) big[i] = value[i];
}

void writeDigits(char* out, const int32_t* digits, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>('0' + digits[i]);
  out[n] = 0;
}

}  // namespace

void IMB_BarsToCharacters(IMB_DecodeRecord* record) { readStates(*record, record->forward); }

void IMB_ReadReversed(IMB_DecodeRecord* record) { readStates(*record, record->reversed); }

bool IMB_CheckBitCounts(IMB_DecodeRecord* record) {
  IMB_DecodeRecord& r = *record;
  r.suspectCount = 0;
  for (int32_t i = kJ; i >= kA; --i) {
    const int32_t bits = r.bitCounts[i];
    if (bits == 0 || bits == 13) return false;
    if (bits == 2 || bits == 5 || bits == 8 || bits == 11) continue;
    r.suspects[r.suspectCount++] = i;
  }
  return r.suspectCount <= r.repairLimit;
}

bool IMB_CharactersToCodewords(IMB_DecodeRecord* record) {
  IMB_DecodeRecord& r = *record;
  const uint16_t* table = IMB_CharacterTable();
  for (int32_t i = kJ; i >= kA; --i) {
    const uint16_t e = table[r.characters[i] & kValueMask];
    if (e == kInvalid) return false;
    const uint16_t value = e & kValueMask;
    r.complemented[i] = e >> 15;
    if (i == kJ) {
      if (value & 1) return false;
      r.codewords[i] = value / 2;
    } else {
      r.codewords[i] = value;
    }
  }
  r.fcsBit10 = 0;
  if (r.codewords[kA] >= kSplitA) {
    r.codewords[kA] -= kSplitA;
    r.fcsBit10 = 1;
  }
  return true;
}

bool IMB_CodewordsToBinary(IMB_DecodeRecord* record) {
  IMB_DecodeRecord& r = *record;
  if (r.codewords[kA] >= kSplitA || r.codewords[kJ] >= kRadixJ) return false;
  for (int32_t i = kA + 1; i < kJ; ++i)
    if (r.codewords[i] >= kRadix) return false;
  uint32_t fcs = static_cast<uint32_t>(r.fcsBit10) << 10;
  for (int32_t i = kA; i <= kJ; ++i) fcs |= static_cast<uint32_t>(r.complemented[i] & 1) << i;

  int32_t big[kImbValueBytes] = {};
  int32_t carry = IMB_BigAdd(big, r.codewords[kA]);
  for (int32_t i = kA + 1; i < kJ; ++i) {
    carry |= IMB_BigMul(big, kRadix);
    carry |= IMB_BigAdd(big, r.codewords[i]);
  }
  carry |= IMB_BigMul(big, kRadixJ);
  carry |= IMB_BigAdd(big, r.codewords[kJ]);
  if (carry != 0) return false;
  uint8_t value[kImbValueBytes];
  for (int32_t i = 0; i < kImbValueBytes; ++i) value[i] = static_cast<uint8_t>(big[i]);
  if (IMB_Crc11(value) != fcs) return false;
  uint16_t again[kImbCharacters];
  IMB_BinaryToCodewords(value, again);
  if (!std::equal(again, again + kImbCharacters, r.codewords)) return false;
  std::memcpy(r.value, value, kImbValueBytes);
  return true;
}

void IMB_BinaryToCodewords(const uint8_t value[kImbValueBytes],
                           uint16_t codewords[kImbCharacters]) {
  int32_t big[kImbValueBytes];
  loadValue(value, big);
  codewords[kJ] = static_cast<uint16_t>(IMB_BigDivMod(big, kRadixJ));
  for (int32_t i = kJ - 1; i >= kA; --i)
    codewords[i] = static_cast<uint16_t>(IMB_BigDivMod(big, kRadix));
}

bool IMB_BinaryToFields(IMB_DecodeRecord* record) {
  IMB_DecodeRecord& r = *record;
  clearFields(r);
  int32_t big[kImbValueBytes];
  loadValue(r.value, big);
  int32_t tracking[18];
  for (int32_t k = 17; k >= 0; --k) tracking[k] = IMB_BigDivMod(big, 10);
  int32_t id[2];
  id[1] = IMB_BigDivMod(big, 5);
  id[0] = IMB_BigDivMod(big, 10);
  // What is left is the routing value, well inside 64 bits for any valid codewords.
  uint64_t routing = 0;
  for (int32_t i = 0; i < kImbValueBytes; ++i) {
    if (routing >> 56) return false;
    routing = (routing << 8) | static_cast<uint32_t>(big[i]);
  }
  // A routing value beyond the 11-digit range has no text: codewords A ... J reach a little
  // further than the routing codes do.
  int32_t digits = 0;
  if (routing >= 1000100001u) {
    routing -= 1000100001u, digits = 11;
    if (routing >= 100000000000u) return false;
  } else if (routing >= 100001u) {
    routing -= 100001u, digits = 9;
  } else if (routing >= 1u) {
    routing -= 1u, digits = 5;
  }
  writeDigits(r.barcodeId, id, 2);
  writeDigits(r.serviceType, tracking, 3);
  writeDigits(r.mailerId, tracking + 3, 6);
  writeDigits(r.serialNumber, tracking + 9, 9);
  for (int32_t k = digits - 1; k >= 0; --k, routing /= 10)
    r.routingCode[k] = static_cast<char>('0' + routing % 10);
  r.routingCode[digits] = 0;
  return true;
}

bool IMB_Repair2(IMB_DecodeRecord* record) { return repairSuspects(*record, 2); }
bool IMB_Repair3(IMB_DecodeRecord* record) { return repairSuspects(*record, 3); }
bool IMB_Repair4(IMB_DecodeRecord* record) { return repairSuspects(*record, 4); }

bool IMB_DecodeBars(IMB_DecodeRecord* record, const uint8_t* states) {
  IMB_DecodeRecord& r = *record;
  clearFields(r);
  r.upsideDown = 0;
  r.repairLimit = std::clamp(r.repairLimit, 0, kImbMaxRepairs);
  for (int32_t k = 0; k < kImbBars; ++k)
    if (states[k] > 3) return false;
  r.forward[0] = r.reversed[0] = 0;
  for (int32_t k = 1; k <= kImbBars; ++k) {
    const uint8_t s = states[k - 1];
    r.forward[k] = s;
    r.reversed[kImbBars + 1 - k] = static_cast<uint8_t>(((s & 1) << 1) | (s >> 1));
  }
  IMB_BarsToCharacters(&r);

  // First attempt: the orientation codeword J suggests.
  const int32_t guess = orientationGuess(r);
  if (guess >= 0) {
    r.upsideDown = static_cast<uint8_t>(guess);
    if (guess == 1) IMB_ReadReversed(&r);
    if (attempt(r) && IMB_BinaryToFields(&r)) return true;
  }
  // Second attempt: the bars read forward again. A reading that converts the other way round
  // as well is refused.
  r.upsideDown = 0;
  IMB_BarsToCharacters(&r);
  if (attempt(r) && IMB_BinaryToFields(&r)) {
    const IMB_DecodeRecord forward = r;
    IMB_ReadReversed(&r);
    const bool both = convert(r);
    r = forward;
    if (both) clearFields(r);
    return !both;
  }
  // Third attempt: upside down.
  r.upsideDown = 1;
  IMB_ReadReversed(&r);
  if (attempt(r) && IMB_BinaryToFields(&r)) return true;
  clearFields(r);
  return false;
}

}  // namespace velk::codes
