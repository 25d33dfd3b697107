// PDF417 compaction modes: text (four sub-modes), byte (base 900 to base 256) and numeric
// (base 900 to decimal).
#include "codes/gs1/codeword_output.h"
#include "codes/gs1/gs1.h"

namespace velk::codes {

namespace {

constexpr char kMixed[] = "0123456789&\r\t,:#-.$/+%*=^";               // values 0..24
constexpr char kPunctuation[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";  // values 0..28
// The sizes include the NUL, so the tables hold 25 and 29 characters, matching the bounds v < 25
// and v < 29 tested before they are indexed.
static_assert(sizeof(kMixed) == 26 && sizeof(kPunctuation) == 30);

enum class SubMode { Upper, Lower, Mixed, Punctuation };

constexpr int kMaxGroupDigits = 47;

// Also refuses index == count; a refused run appends nothing and leaves index where it was.
bool validRun(const TPDF417_CodewordData* d, int32_t count, int32_t index) {
  return validCount(d, count) && index >= 0 && index < count;
}

}  // namespace

// Splits each codeword into two base-30 values and feeds them to a sub-mode machine that starts in
// Upper on every call. Codeword 810 is 27 then 0: a latch to Lower, then 'a'.
void PDF417_TextCompaction(TPDF417_CodewordData* d, int32_t count, int32_t& index) {
  if (!validRun(d, count, index)) return;
  SubMode base = SubMode::Upper;
  bool shifted = false;
  SubMode shift = SubMode::Upper;
  // One text value: a character, a latch (changes base) or a shift (the next value only).
  auto handle = [&](int v) {
    const SubMode mode = shifted ? shift : base;
    // Cleared before the value is handled, so that the value can itself set a new shift.
    shifted = false;
    switch (mode) {
      case SubMode::Upper:
      case SubMode::Lower:
        if (v < 26)
          appendDataByte(d, (mode == SubMode::Upper ? 'A' : 'a') + v);
        else if (v == 26)
          appendDataByte(d, ' ');
        else if (v == 27 && mode == SubMode::Upper)
          base = SubMode::Lower;
        else if (v == 27) {
          // Only the next value is affected: in Lower, the values 27, 0, 1 give "Ab".
          shifted = true;
          shift = SubMode::Upper;
        } else if (v == 28)
          base = SubMode::Mixed;
        else {
          shifted = true;
          shift = SubMode::Punctuation;
        }
        break;
      case SubMode::Mixed:
        if (v < 25)
          appendDataByte(d, kMixed[v]);
        else if (v == 25)
          base = SubMode::Punctuation;
        else if (v == 26)
          appendDataByte(d, ' ');
        else if (v == 27)
          base = SubMode::Lower;
        else if (v == 28)
          base = SubMode::Upper;
        else {
          shifted = true;
          shift = SubMode::Punctuation;
        }
        break;
      case SubMode::Punctuation:
        // A 29 here sets base to Upper even when punctuation was only shifted to. Codeword 899
        // (29, 29) met in Upper thus appends nothing and stays in Upper.
        if (v < 29)
          appendDataByte(d, kPunctuation[v]);
        else
          base = SubMode::Upper;
        break;
    }
  };
  while (index < count) {
    const int32_t cw = d->codewords[index];
    if (cw == 913) {
      if (index + 1 >= count) {  // a final byte shift without its byte ends the stream
        index = count;
        return;
      }
      appendDataByte(d, d->codewords[index + 1] & 0xFF);
      index += 2;
      // Drops a shift left pending by the codeword before, so it cannot act on the first text
      // value after the byte.
      shifted = false;
      continue;
    }
    if (cw < 0 || cw >= 900) return;  // left for the stream decoder
    ++index;
    handle(cw / 30);
    handle(cw % 30);
  }
}

void PDF417_ByteCompaction(TPDF417_CodewordData* d, int32_t count, int32_t& index,
                           bool sixByteGroupsOnly) {
  if (!validRun(d, count, index)) return;
  auto isData = [&](int32_t i) { return d->codewords[i] >= 0 && d->codewords[i] < 900; };
  while (index < count && isData(index)) {
    const int32_t start = index;
    while (index < count && index - start < 5 && isData(index)) ++index;
    const int32_t n = index - start;
    // Known only after the group is gathered. Ten codewords after 901 give 6 bytes for the first
    // five and one byte each for the last five, 11 in all; after 924 both groups give 6.
    const bool finalGroup = index >= count || !isData(index);
    if (n == 5 && (sixByteGroupsOnly || !finalGroup)) {
      // Five codewords form one base-900 number, written as six bytes from the highest: 0, 0, 0,
      // 1, 0 is 900, or 0x384, giving 0, 0, 0, 0, 3, 0x84. 900^5 exceeds 2^48, and bits above the
      // 48th are dropped.
      uint64_t value = 0;
      for (int32_t i = start; i < index; ++i) value = value * 900 + d->codewords[i];
      for (int shiftBits = 40; shiftBits >= 0; shiftBits -= 8)
        appendDataByte(d, static_cast<int>((value >> shiftBits) & 0xFF));
    } else {
      // A 901 final group, or a short group after 924 (malformed): one byte per codeword.
      for (int32_t i = start; i < index; ++i) appendDataByte(d, d->codewords[i] & 0xFF);
    }
  }
}

// Each group of up to 15 codewords is a decimal number with a 1 in front that protects leading
// zeros. Codewords 1, 107 give 1007, and dropping the 1 appends "007".
void PDF417_NumericCompaction(TPDF417_CodewordData* d, int32_t count, int32_t& index) {
  if (!validRun(d, count, index)) return;
  while (index < count) {
    const int32_t start = index;
    while (index < count && index - start < 15 && d->codewords[index] >= 0 &&
           d->codewords[index] < 900)
      ++index;
    const int32_t n = index - start;
    if (n == 0) return;
    uint8_t digits[kMaxGroupDigits];
    const int32_t nd = PDF417_Base900ToDecimal(&d->codewords[start], n, digits);
    if (nd < 1 || digits[nd - 1] != 1) return;  // no leading 1: the group is dropped
    for (int32_t j = nd - 2; j >= 0; --j) appendDataByte(d, '0' + digits[j]);
    // A full group lets the run go on to the next one, while a short group ends it. Byte shifts
    // right after a short group are taken here; a 913 without a following byte stays at index for
    // the stream decoder.
    if (n < 15) {
      while (count - index >= 2 && d->codewords[index] == 913) {
        appendDataByte(d, d->codewords[index + 1] & 0xFF);
        index += 2;
      }
      return;
    }
  }
}

}  // namespace velk::codes
