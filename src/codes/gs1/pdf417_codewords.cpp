// PDF417 stream decoding: mode latches, the macro control block, base-900 and base-928 numbers.
#include <cstring>

#include "codes/gs1/codeword_output.h"
#include "codes/gs1/gs1.h"

namespace velk::codes {

namespace {

constexpr int kAccumulatorDigits = 47;  // 15 base-900 codewords give at most 45 digits
constexpr int kMaxFileIdCodewords = 100;

// A bit stream has already set bitLength, which need not be a multiple of 8, so it is derived from
// the bytes only while it is 0. The closing zero lies outside dataLength, which therefore has to
// stay below kPDF417DataSize.
void finishData(TPDF417_CodewordData* d) {
  if (d->bitLength == 0) d->bitLength = d->dataLength * 8;
  d->data[d->dataLength] = 0;
}

// 928: segment index from the next two codewords, then the file identifier.
void readMacroBlock(TPDF417_CodewordData* d, int32_t count, int32_t index) {
  if (count - index < 2) return;  // segmentIndex stays "00000"
  uint8_t digits[kAccumulatorDigits];
  // Codewords 1 and 5 give 905, stored as "00905". A zero value returns -1, so the loop below does
  // not run and the preset "00000" stands.
  const int32_t n = PDF417_Base900ToDecimal(&d->codewords[index], 2, digits);
  // Two codewords reach six digits; the field holds five, so the lowest five are kept.
  for (int32_t j = 0; j < n && j < 5; ++j)
    d->segmentIndex[4 - j] = static_cast<char>('0' + digits[j]);
  index += 2;
  int length = 0;
  // Each codeword gives three digits with its leading zeros kept, 7 becoming "007". The limit of
  // 100 codewords fills 300 characters and leaves the last byte of fileId for the NUL.
  for (int k = 0; k < kMaxFileIdCodewords && index < count && d->codewords[index] < 900;
       ++k, ++index) {
    const int32_t v = d->codewords[index];
    d->fileId[length++] = static_cast<char>('0' + v / 100);
    d->fileId[length++] = static_cast<char>('0' + v / 10 % 10);
    d->fileId[length++] = static_cast<char>('0' + v % 10);
  }
  d->fileId[length] = 0;
}

}  // namespace

// Works in a local accumulator, so digits is untouched whenever -1 is returned.
int32_t PDF417_Base900ToDecimal(const int32_t* codewords, int32_t n, uint8_t* digits) {
  if (codewords == nullptr || digits == nullptr || n < 1 || n > 15) return -1;
  uint8_t acc[kAccumulatorDigits] = {};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t cw = codewords[i];
    if (cw < 0 || cw > 928) return -1;
    int32_t carry = cw;
    // Multiplies the decimal number by 900 and adds the codeword in one pass. For 1 then 5, the
    // second pass computes 1 * 900 + 5 = 905, leaves digit 5 and carries 90, which spreads as 0
    // and 9: digits 5, 0, 9 and a result of 3.
    for (int j = 0; j < kAccumulatorDigits; ++j) {
      const int32_t t = acc[j] * 900 + carry;
      acc[j] = static_cast<uint8_t>(t % 10);
      carry = t / 10;
    }
  }
  int top = kAccumulatorDigits - 1;
  while (top >= 0 && acc[top] == 0) --top;
  if (top < 0) return -1;
  for (int j = 0; j <= top; ++j) digits[j] = acc[j];
  return top + 1;
}

void PDF417_Base928ToBits(TPDF417_CodewordData* d, int32_t count) {
  if (d == nullptr) return;
  // The bits are ORed in below, so the buffer has to start at zero; bytes decoded earlier are
  // lost.
  std::memset(d->data, 0, sizeof(d->data));
  d->bitLength = 0;
  d->dataLength = 0;
  if (!validCount(d, count)) return;
  for (int32_t start = 0, group = 0; start < count; start += 7, ++group) {
    const int32_t k = count - start < 7 ? count - start : 7;
    // Seven codewords reach 928^7 > 2^69: only the low 10k - 1 bits are written.
    unsigned __int128 value = 0;
    for (int32_t i = 0; i < k; ++i) {
      const int32_t cw = d->codewords[start + i];
      value = value * 928 + static_cast<unsigned>(cw < 0 ? 0 : cw);
    }
    // A short last group follows the same rule: 2 codewords give 19 bits, so 9 codewords make 69 +
    // 19 = 88 bits, or 11 bytes.
    const int32_t bits = 10 * k - 1;
    // Holds because only the last group can be shorter than seven codewords.
    const int32_t offset = 69 * group;
    for (int32_t b = 0; b < bits; ++b) {
      if (((value >> (bits - 1 - b)) & 1) == 0) continue;
      // Group 1 starts at bit 69, which is mask 0x04 of data[8].
      const int32_t pos = offset + b;
      d->data[pos / 8] |= static_cast<uint8_t>(0x80u >> (pos % 8));
    }
    d->bitLength += bits;
  }
  d->dataLength = (d->bitLength + 7) / 8;
}

// Runs a mode machine over the array: a codeword below 900 starts a run of the current mode, which
// moves index past what it consumed, and the codeword that stopped the run is then judged here as
// a latch or control.
bool PDF417_DecodeCodewords(TPDF417_CodewordData* d, int32_t count) {
  if (d == nullptr) return false;
  std::memcpy(d->segmentIndex, "00000", 6);
  std::memset(d->fileId, 0, sizeof(d->fileId));
  d->dataLength = 0;
  d->bitLength = 0;
  d->bitsExhausted = 0;
  d->bitPos = 0;
  d->linkageFlag = 0;
  d->data[0] = 0;
  if (!validCount(d, count)) return false;
  // Checked before any decoding, so a bad codeword late in the array still leaves dataLength at 0.
  for (int32_t i = 0; i < count; ++i)
    if (d->codewords[i] < 0 || d->codewords[i] > 928) return false;

  enum class Mode { Text, Byte, ByteSix, Numeric, Bits };
  const Mode defaultMode = d->bitMode == 1 ? Mode::Bits : Mode::Text;
  Mode mode = defaultMode;
  int32_t index = 0;
  while (index < count) {
    const int32_t cw = d->codewords[index];
    if (cw < 900) {
      switch (mode) {
        case Mode::Bits:
          PDF417_Base928ToBits(d, count);  // the whole array, latches before it included
          finishData(d);
          return true;
        case Mode::Text:
          PDF417_TextCompaction(d, count, index);
          break;
        case Mode::Byte:
          PDF417_ByteCompaction(d, count, index, false);
          break;
        case Mode::ByteSix:
          PDF417_ByteCompaction(d, count, index, true);
          break;
        case Mode::Numeric:
          PDF417_NumericCompaction(d, count, index);
          break;
      }
      continue;
    }
    switch (cw) {
      case 900:
        mode = Mode::Text;
        ++index;
        break;
      case 901:
        mode = Mode::Byte;
        ++index;
        break;
      case 924:
        mode = Mode::ByteSix;
        ++index;
        break;
      case 902:
        mode = Mode::Numeric;
        ++index;
        break;
      // index stays on the 913 because the text run consumes it together with its byte; the mode
      // is not changed.
      case 913:  // byte shift: the text run reads the shifted byte itself
        PDF417_TextCompaction(d, count, index);
        break;
      case 920:
        d->linkageFlag = 1;
        [[fallthrough]];
      case 918:
        mode = defaultMode;
        ++index;
        break;
      // The macro block ends the data: nothing after it is decoded into bytes, and a block too
      // short to hold an index still counts as success.
      case 928:
        readMacroBlock(d, count, index + 1);
        finishData(d);
        return true;
      default:
        finishData(d);
        return false;
    }
  }
  finishData(d);
  return true;
}

}  // namespace velk::codes
