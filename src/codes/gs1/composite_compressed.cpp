// GS1 Composite compressed data: the encodation methods and the general-purpose field read from
// the bit stream of a corrected component, written as a GS1 element string (FNC1 = 0x0F).
#include "codes/common/bit_reader.h"
#include "codes/gs1/gs1.h"

namespace velk::codes {

namespace {

constexpr char kFnc1 = 0x0F;
constexpr char kAI90Letters[] = "BDHIJKLNPQRSTVWZ";
constexpr char kAlphanumericPunctuation[] = "*,-./";
constexpr char kIso646Punctuation[] = "!\"%&'()*+,-./:;<=>?_ ";  // values 232..252
static_assert(sizeof(kIso646Punctuation) == 22);

void emit(TPDF417_CodewordData* d, char c) {
  if (d->out != nullptr && d->outLength >= 0 && d->outLength + 1 < d->outSize)
    d->out[d->outLength++] = c;
  else
    d->outOverflow = 1;
}

void emitText(TPDF417_CodewordData* d, const char* text) {
  for (; *text; ++text) emit(d, *text);
}

void emitNumber(TPDF417_CodewordData* d, int value, int digits) {
  char text[8];
  for (int i = digits - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  text[digits] = 0;
  emitText(d, text);
}

int remainingBits(const TPDF417_CodewordData* d) {
  return d->bitPos < d->bitLength ? d->bitLength - d->bitPos : 0;
}

// Removes count characters of the output from position at on.
void eraseOutput(TPDF417_CodewordData* d, int32_t at, int32_t count) {
  if (at < 0 || count <= 0 || at + count > d->outLength) return;
  for (int32_t i = at; i + count < d->outLength; ++i) d->out[i] = d->out[i + count];
  d->outLength -= count;
}

void decodeGeneralField(TPDF417_CodewordData* d, int32_t startAlphanumeric,
                        const char* afterFirstFnc1, bool expandedForm = false);

}  // namespace

int32_t CC_ReadBits(TPDF417_CodewordData* d, int32_t value, int32_t n) {
  if (d == nullptr || n < 1) return value;
  if (n > 24) n = 24;
  BitReader<uint8_t> reader(d->data, kPDF417DataSize, 8, d->bitLength);
  reader.seek(d->bitPos);
  const uint32_t bits = reader.readPadded(n, 0);
  d->bitPos = reader.position();
  if (d->bitPos >= reader.bitLength()) d->bitsExhausted = 1;
  return static_cast<int32_t>((static_cast<uint32_t>(value) << n) | bits);
}

void CC_DateToDigits(TPDF417_CodewordData* d, int32_t value) {
  if (d == nullptr) return;
  if (value < 0) value = 0;
  emitNumber(d, value / 384 % 100, 2);
  emitNumber(d, value % 384 / 32 + 1, 2);
  emitNumber(d, value % 32, 2);
}

void CC_DecodeGeneralField(TPDF417_CodewordData* d, int32_t startAlphanumeric) {
  if (d == nullptr) return;
  decodeGeneralField(d, startAlphanumeric, nullptr);
}

void CC_DecodeGeneralField(TPDF417_CodewordData* d, int32_t startAlphanumeric, bool expandedForm) {
  if (d == nullptr) return;
  decodeGeneralField(d, startAlphanumeric, nullptr, expandedForm);
}

namespace {

// afterFirstFnc1: the digits of an AI that the header announced, written after the FNC1 that
// ends the element before it. The DataBar Expanded form reads a value only when all its bits
// are there (the 4-bit final digit is such a value), writes nothing for FNC1 and nothing for
// ISO/IEC 646 values above 252.
void decodeGeneralField(TPDF417_CodewordData* d, int32_t startAlphanumeric,
                        const char* afterFirstFnc1, bool expandedForm) {
  // The Expanded form ends the field where the next part of a value is missing.
  auto missing = [&](int bits) { return expandedForm && remainingBits(d) < bits; };
  auto fnc1 = [&] {
    if (expandedForm) return;
    emit(d, kFnc1);
    if (afterFirstFnc1 != nullptr) emitText(d, afterFirstFnc1);
    afterFirstFnc1 = nullptr;
  };
  auto digit = [&](int value) {
    if (value == 10)
      fnc1();
    else
      emit(d, static_cast<char>('0' + value));
  };
  enum class Encodation { Numeric, Alphanumeric, Iso646 };
  Encodation mode = startAlphanumeric == 1 ? Encodation::Alphanumeric : Encodation::Numeric;
  // The values alphanumeric and ISO/IEC 646 share: 000 (numeric latch), then the 5-bit latch
  // to the other one, FNC1 and the digits. Returns the 5-bit value when it needs more bits,
  // else 0.
  auto readLeadingValue = [&](Encodation other) {
    if (missing(5)) {
      // Only a numeric latch still fits.
      if (!missing(3) && CC_ReadBits(d, 0, 3) == 0) mode = Encodation::Numeric;
      d->bitsExhausted = 1;
      return 0;
    }
    int v = CC_ReadBits(d, 0, 3);
    if (v == 0) {
      mode = Encodation::Numeric;
      return 0;
    }
    v = CC_ReadBits(d, v, 2);
    if (v == 4) {
      mode = other;
    } else if (v == 15) {
      fnc1();
      mode = Encodation::Numeric;
    } else if (v >= 5 && v <= 14) {
      emit(d, static_cast<char>('0' + v - 5));
    }
    return v > 15 ? v : 0;
  };
  while (!d->bitsExhausted) {
    switch (mode) {
      case Encodation::Numeric: {
        const int left = remainingBits(d);
        if (missing(4)) {
          d->bitsExhausted = 1;
          break;
        }
        const int v = CC_ReadBits(d, 0, 4);
        if (v == 0) {
          mode = Encodation::Alphanumeric;
        } else if (left < 7) {
          // Fewer than 7 bits left: a 4-bit value is a lone final digit plus one.
          if (v - 1 <= 10) digit(v - 1);
        } else {
          const int v7 = CC_ReadBits(d, v, 3);
          digit((v7 - 8) / 11);
          digit((v7 - 8) % 11);
        }
        break;
      }
      case Encodation::Alphanumeric: {
        int v = readLeadingValue(Encodation::Iso646);
        if (v <= 15) break;
        if (missing(1)) {
          d->bitsExhausted = 1;
          break;
        }
        v = CC_ReadBits(d, v, 1);
        if (v >= 32 && v <= 57)
          emit(d, static_cast<char>('A' + v - 32));
        else if (v >= 58 && v <= 62)
          emit(d, kAlphanumericPunctuation[v - 58]);
        break;
      }
      case Encodation::Iso646: {
        int v = readLeadingValue(Encodation::Alphanumeric);
        if (v <= 15) break;
        if (missing(2)) {
          d->bitsExhausted = 1;
          break;
        }
        v = CC_ReadBits(d, v, 2);
        if (v >= 64 && v <= 89) {
          emit(d, static_cast<char>('A' + v - 64));
        } else if (v >= 90 && v <= 115) {
          emit(d, static_cast<char>('a' + v - 90));
        } else if (v > 115) {
          if (missing(1)) {
            d->bitsExhausted = 1;
            break;
          }
          v = CC_ReadBits(d, v, 1);
          if (v >= 232 && v <= 252)
            emit(d, kIso646Punctuation[v - 232]);
          else if (v == 253 && !expandedForm)
            mode = Encodation::Numeric;
        }
        break;
      }
    }
  }
}

}  // namespace

void CC_DecodeDateLotMethod(TPDF417_CodewordData* d) {
  if (d == nullptr) return;
  const int first = CC_ReadBits(d, 0, 2);
  const bool dated = first != 3;
  if (dated) {
    const int date = CC_ReadBits(d, first, 14);
    emitText(d, CC_ReadBits(d, 0, 1) == 0 ? "11" : "17");
    CC_DateToDigits(d, date);
  } else {
    emitText(d, "10");
  }
  // Nine bits 000001111 (alphanumeric latch, FNC1) say that nothing follows.
  const int32_t saved = d->bitPos;
  if (CC_ReadBits(d, 0, 9) == 15) return;
  d->bitPos = saved;
  d->bitsExhausted = saved >= d->bitLength ? 1 : 0;
  if (!dated) {
    CC_DecodeGeneralField(d, 0);
    return;
  }
  // After a date the lot number's AI 10 is implied; a field that starts with FNC1 has no lot
  // (the date is fixed-length, so that FNC1 is not part of the element string).
  const int32_t start = d->outLength;
  emitText(d, "10");
  CC_DecodeGeneralField(d, 0);
  if (d->outLength > start + 2 && d->out[start + 2] == kFnc1) eraseOutput(d, start, 3);
}

void CC_DecodeAI90Method(TPDF417_CodewordData* d) {
  if (d == nullptr) return;
  emitText(d, "90");
  enum class Remainder { Alphanumeric, Numeric, UpperCase };
  Remainder remainder = Remainder::Alphanumeric;
  if (CC_ReadBits(d, 0, 1) == 1)
    remainder = CC_ReadBits(d, 0, 1) == 0 ? Remainder::Numeric : Remainder::UpperCase;
  // The announced AI follows the AI 90 data (after its FNC1), not the "90".
  const char* followingAI = nullptr;
  if (CC_ReadBits(d, 0, 1) == 1) followingAI = CC_ReadBits(d, 0, 1) == 0 ? "21" : "8004";
  const int n = CC_ReadBits(d, 0, 5);
  if (n < 31) {
    if (n >= 11)
      emitNumber(d, n, 2);
    else if (n >= 1)
      emitNumber(d, n % 10, 1);
    emit(d, kAI90Letters[CC_ReadBits(d, 0, 4)]);
  } else {
    const int m = CC_ReadBits(d, 0, 10);
    const int digits = m <= 10 ? 1 : m <= 100 ? 2 : m <= 1000 ? 3 : 4;
    if (m > 0) emitNumber(d, m, digits);  // 0: the data starts with its letter
    const int letter = CC_ReadBits(d, 0, 5);
    if (letter <= 25) emit(d, static_cast<char>('A' + letter));
  }
  switch (remainder) {
    case Remainder::Alphanumeric:
      decodeGeneralField(d, 1, followingAI);
      break;
    case Remainder::Numeric:
      decodeGeneralField(d, 0, followingAI);
      break;
    case Remainder::UpperCase: {
      while (!d->bitsExhausted) {
        const int v = CC_ReadBits(d, 0, 5);
        if (v <= 25) {
          emit(d, static_cast<char>('A' + v));
          continue;
        }
        if (v == 31) break;
        const int w = CC_ReadBits(d, v, 1);
        if (w < 52 || w > 61) break;
        emit(d, static_cast<char>('0' + w - 52));
      }
      // The rest of the data follows in the general-purpose field, after the FNC1 that ends
      // the AI 90 element; only padding there means nothing follows.
      const int32_t start = d->outLength;
      emit(d, kFnc1);
      if (followingAI != nullptr) emitText(d, followingAI);
      const int32_t body = d->outLength;
      CC_DecodeGeneralField(d, 0);
      if (followingAI == nullptr && d->outLength == body) eraseOutput(d, start, 1);
      break;
    }
  }
}

bool CC_DecodeCompressedData(TPDF417_CodewordData* d, char* out, int32_t& outLength,
                             int32_t outSize) {
  if (d == nullptr || out == nullptr || outSize < 1 || outLength < 0 || outLength >= outSize)
    return false;
  d->out = out;
  d->outLength = outLength;
  d->outSize = outSize;
  d->outOverflow = 0;
  if (!d->linkageFlag && !d->bitMode) {
    const int32_t n = d->dataLength < 0                 ? 0
                      : d->dataLength > kPDF417DataSize ? kPDF417DataSize
                                                        : d->dataLength;
    for (int32_t i = 0; i < n; ++i) emit(d, static_cast<char>(d->data[i]));
  } else if (CC_ReadBits(d, 0, 1) == 0) {
    CC_DecodeGeneralField(d, 0);
  } else if (CC_ReadBits(d, 0, 1) == 1) {
    CC_DecodeAI90Method(d);
  } else {
    CC_DecodeDateLotMethod(d);
  }
  out[d->outLength] = 0;
  outLength = d->outLength;
  return d->outOverflow == 0;
}

}  // namespace velk::codes
