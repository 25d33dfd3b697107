// Character decoding: the mode machine over the corrected data bits (5-bit codes, 4-bit in
// Digit mode), with latches, shifts, FLG(n) and byte runs.
#include <algorithm>

#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

// Control codes carry names and are never output.
const char* const kUpper[32] = {
    "CTRL_PS", " ", "A", "B", "C", "D", "E",       "F",       "G",       "H",      "I",
    "J",       "K", "L", "M", "N", "O", "P",       "Q",       "R",       "S",      "T",
    "U",       "V", "W", "X", "Y", "Z", "CTRL_LL", "CTRL_ML", "CTRL_DL", "CTRL_BS"};
const char* const kLower[32] = {
    "CTRL_PS", " ", "a", "b", "c", "d", "e",       "f",       "g",       "h",      "i",
    "j",       "k", "l", "m", "n", "o", "p",       "q",       "r",       "s",      "t",
    "u",       "v", "w", "x", "y", "z", "CTRL_US", "CTRL_ML", "CTRL_DL", "CTRL_BS"};
const char* const kMixed[32] = {"CTRL_PS", " ",       "\x01",    "\x02",   "\x03", "\x04", "\x05",
                                "\x06",    "\x07",    "\x08",    "\x09",   "\x0a", "\x0b", "\x0c",
                                "\x0d",    "\x1b",    "\x1c",    "\x1d",   "\x1e", "\x1f", "@",
                                "\\",      "^",       "_",       "`",      "|",    "~",    "\x7f",
                                "CTRL_LL", "CTRL_UL", "CTRL_PL", "CTRL_BS"};
// Code 0 is FLG(n).
const char* const kPunct[32] = {"",  "\r", "\r\n", ". ", ", ", ": ", "!", "\"", "#", "$",      "%",
                                "&", "'",  "(",    ")",  "*",  "+",  ",", "-",  ".", "/",      ":",
                                ";", "<",  "=",    ">",  "?",  "[",  "]", "{",  "}", "CTRL_UL"};
const char* const kDigit[16] = {"CTRL_PS", " ", "0", "1", "2", "3", "4",       "5",
                                "6",       "7", "8", "9", ",", ".", "CTRL_UL", "CTRL_US"};

bool atEnd(const AZ_CharDecoder& d) { return d.bits->position >= d.bits->total; }

int32_t readCode(AZ_CharDecoder& d, int32_t n) {
  const int32_t code = AZ_BitRead(*d.bits, n);
  d.bits->position = std::clamp(d.bits->position, 0, d.bits->total);
  return code;
}

// After a character: a pending shift is used up and control goes back to the caller.
bool shiftUsedUp(AZ_CharDecoder& d) {
  if (!d.shift) return false;
  d.shift = false;
  return true;
}

void shiftTo(AZ_CharDecoder& d, void (*routine)(AZ_CharDecoder&)) {
  d.shift = true;
  routine(d);
}

}  // namespace

void AZ_DecodeUpper(AZ_CharDecoder& d) {
  while (!atEnd(d)) {
    const int32_t code = readCode(d, 5);
    if (code == 0) {
      shiftTo(d, AZ_DecodePunct);
    } else if (code <= 27) {
      AZ_TextAppend(d.output, kUpper[code]);
      if (shiftUsedUp(d)) return;
    } else if (code == 31) {
      shiftTo(d, AZ_DecodeByteRun);
    } else {
      d.mode = code == 28 ? AZ_Lower : (code == 29 ? AZ_Mixed : AZ_Digit);
      return;
    }
  }
}

void AZ_DecodeLower(AZ_CharDecoder& d) {
  while (!atEnd(d)) {
    const int32_t code = readCode(d, 5);
    if (code == 0) {
      shiftTo(d, AZ_DecodePunct);
    } else if (code <= 27) {
      AZ_TextAppend(d.output, kLower[code]);
      if (shiftUsedUp(d)) return;
    } else if (code == 28) {
      shiftTo(d, AZ_DecodeUpper);
    } else if (code == 31) {
      shiftTo(d, AZ_DecodeByteRun);
    } else {
      d.mode = code == 29 ? AZ_Mixed : AZ_Digit;
      return;
    }
  }
}

void AZ_DecodeMixed(AZ_CharDecoder& d) {
  while (!atEnd(d)) {
    const int32_t code = readCode(d, 5);
    if (code == 0) {
      shiftTo(d, AZ_DecodePunct);
    } else if (code <= 27) {
      AZ_TextAppend(d.output, kMixed[code]);
      if (shiftUsedUp(d)) return;
    } else if (code == 31) {
      shiftTo(d, AZ_DecodeByteRun);
    } else {
      d.mode = code == 28 ? AZ_Lower : (code == 29 ? AZ_Upper : AZ_Punct);
      return;
    }
  }
}

void AZ_DecodePunct(AZ_CharDecoder& d) {
  while (!atEnd(d)) {
    const int32_t code = readCode(d, 5);
    if (code == 31) {
      d.mode = AZ_Upper;
      return;
    }
    if (code == 0) {  // FLG(n): FNC1, or an ECI designator of n digits that gives no text
      const int32_t n = readCode(d, 3);
      if (n == 0)
        AZ_TextAppendByte(d.output, 29);
      else
        for (int32_t i = 0; i < n; ++i) readCode(d, 4);
    } else {
      AZ_TextAppend(d.output, kPunct[code]);
    }
    if (shiftUsedUp(d)) return;
  }
}

void AZ_DecodeDigit(AZ_CharDecoder& d) {
  while (!atEnd(d)) {
    const int32_t code = readCode(d, 4);
    if (code == 0) {
      shiftTo(d, AZ_DecodePunct);
    } else if (code <= 13) {
      AZ_TextAppend(d.output, kDigit[code]);
      if (shiftUsedUp(d)) return;
    } else if (code == 15) {
      shiftTo(d, AZ_DecodeUpper);
    } else {
      d.mode = AZ_Upper;
      return;
    }
  }
}

void AZ_DecodeByteRun(AZ_CharDecoder& d) {
  int32_t count = readCode(d, 5);
  if (count == 0) count = readCode(d, 11) + 31;
  for (int32_t i = 0; i < count && !atEnd(d); ++i)
    AZ_TextAppendByte(d.output, static_cast<uint8_t>(readCode(d, 8)));
  d.shift = false;
}

void AZ_DecodeCharacters(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  const int32_t count = std::clamp(w.codewordCount, 0, kAztecCodewordRoom);
  std::reverse(w.codewords, w.codewords + count);  // word 0 is the symbol's first again
  const int64_t wanted = int64_t(w.codewordBits) * instance.result.dataCodewords;
  const int32_t delivered = w.layerBits;
  const int32_t total =
      wanted <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(wanted, delivered));
  AZ_BitStartReading(w.bits, w.codewordBits, total);

  AZ_CharDecoder& d = w.decoder;
  d.bits = &w.bits;
  AZ_TextSet(d.output, nullptr, 0);
  d.mode = AZ_Upper;
  d.shift = false;
  while (!atEnd(d)) {
    switch (d.mode) {
      case AZ_Lower:
        AZ_DecodeLower(d);
        break;
      case AZ_Mixed:
        AZ_DecodeMixed(d);
        break;
      case AZ_Punct:
        AZ_DecodePunct(d);
        break;
      case AZ_Digit:
        AZ_DecodeDigit(d);
        break;
      default:
        AZ_DecodeUpper(d);
        break;
    }
  }
}

}  // namespace velk::codes
