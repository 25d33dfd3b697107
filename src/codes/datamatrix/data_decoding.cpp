// ECC200 data codewords to text: headers, the six encodations, ECI, FNC1 and the symbology
// identifier in front of the text.
#include <cstring>

#include "codes/datamatrix/symbol.h"

namespace velk::codes::datamatrix {

namespace {

// The value each mode method returns tells run() which method goes on from index_. Only ascii()
// names another data mode; the others return to Ascii when they unlatch or run short of codewords.
enum class Mode { Ascii, C40, Text, X12, Edifact, Base256, End };

constexpr uint8_t kGroupSeparator = 29;
constexpr uint8_t kRecordSeparator = 30;
constexpr uint8_t kEndOfTransmission = 4;

// Character sets of the triple modes, 41 entries: a first value of 40 reads the byte 0 behind.
struct TripleSet {
  // The first value of a pair can reach 40: the pair 255, 255 gives 65534, and 65534 / 1600 = 40.
  uint8_t v[41];
};

// Entries 0 to 2 stay zero here. In C40 and Text these values select a shift before any lookup,
// and makeX12() overwrites them with characters.
constexpr TripleSet makeBasic(uint8_t firstLetter) {
  TripleSet s{};
  s.v[3] = ' ';
  for (int i = 0; i < 10; ++i) s.v[4 + i] = static_cast<uint8_t>('0' + i);
  for (int i = 0; i < 26; ++i) s.v[14 + i] = static_cast<uint8_t>(firstLetter + i);
  return s;
}
constexpr TripleSet makeX12() {
  TripleSet s = makeBasic('A');
  s.v[0] = '\r';
  s.v[1] = '*';
  s.v[2] = '>';
  return s;
}
constexpr TripleSet makeShift1() {
  TripleSet s{};
  for (int i = 0; i < 32; ++i) s.v[i] = static_cast<uint8_t>(i);
  return s;
}
// The three ranges fill entries 0 to 26: 15 characters, then 7, then 5. Value 30 is taken as the
// upper shift by triple() before the lookup, so the '*' stored there is not emitted.
constexpr TripleSet makeShift2() {
  TripleSet s{};
  int i = 0;
  for (int b = 33; b <= 47; ++b) s.v[i++] = static_cast<uint8_t>(b);
  for (int b = 58; b <= 64; ++b) s.v[i++] = static_cast<uint8_t>(b);
  for (int b = 91; b <= 95; ++b) s.v[i++] = static_cast<uint8_t>(b);
  s.v[27] = kGroupSeparator;
  for (int k = 28; k < 40; ++k) s.v[k] = '*';
  return s;
}
constexpr TripleSet makeC40Shift3() {
  TripleSet s{};
  for (int i = 0; i < 32; ++i) s.v[i] = static_cast<uint8_t>(96 + i);
  return s;
}
// Text keeps small letters in its basic set, so the capitals sit here: value 1 gives 'A', 26 gives
// 'Z', and 27 to 31 give bytes 123 to 127.
constexpr TripleSet makeTextShift3() {
  TripleSet s{};
  s.v[0] = 96;
  for (int i = 0; i < 26; ++i) s.v[1 + i] = static_cast<uint8_t>('A' + i);
  for (int i = 0; i < 5; ++i) s.v[27 + i] = static_cast<uint8_t>(123 + i);
  return s;
}

constexpr TripleSet kC40Basic = makeBasic('A');
constexpr TripleSet kTextBasic = makeBasic('a');
constexpr TripleSet kX12 = makeX12();
constexpr TripleSet kShift1 = makeShift1();
constexpr TripleSet kShift2 = makeShift2();
constexpr TripleSet kC40Shift3 = makeC40Shift3();
constexpr TripleSet kTextShift3 = makeTextShift3();

// Serves one run over one SymbolWork: index_ walks the codewords, pos_ walks the output, and both
// only move forward. The codewords and the output belong to the SymbolWork.
class DataDecoder {
 public:
  explicit DataDecoder(SymbolWork& w) : w_(w), cw_(w.codewords), count_(w.totalData) {
    // The mode methods compare index_ with count_ alone, so the count has to be within the
    // codeword buffer before any of them runs.
    if (count_ < 0) count_ = 0;
    if (count_ > kMaxCodewords) count_ = kMaxCodewords;
  }

  void run() {
    std::memset(w_.output, 0, sizeof(w_.output));
    std::memcpy(w_.output, "]d1", kIdentifierLength);
    // Text starts behind the identifier, whose last character setModifier() may still change
    // later. outputLength therefore counts the identifier too.
    pos_ = kIdentifierLength;
    limit_ = kOutputLimit - 1;  // room for the terminating zero
    w_.outputLength = 0;
    w_.outputTruncated = false;
    w_.readerProgramming = 0;
    w_.appendCount = w_.appendPosition = w_.fileId1 = w_.fileId2 = -1;

    bool macro = false;
    int start = 0;
    if (count_ > 0) {
      const int c0 = cw_[0];
      if (c0 == 234) {
        w_.readerProgramming = 1;
        start = 1;
      } else if (c0 == 236 || c0 == 237) {
        // Codeword 236 puts "[)>", byte 30, "05" and byte 29 in front of the text, and bytes 30
        // and 4 behind it. The trailer is written however the loop below ends.
        macro = true;
        limit_ -= 2;  // the trailer always fits
        put("[)>", 3);
        put(kRecordSeparator);
        put(c0 == 236 ? "05" : "06", 2);
        put(kGroupSeparator);
        start = 1;
      } else if (c0 == 233) {
        structuredAppend_ = true;
        if (count_ < 4) {
          start = count_;  // header cut short: nothing to decode
        } else {
          // The high four bits hold the position counted from 0, the low four hold 17 minus the
          // number of symbols. Codeword 0x1D gives position 1 + 1 = 2 and count 17 - 13 = 4.
          w_.appendPosition = (cw_[1] >> 4) + 1;
          w_.appendCount = 17 - (cw_[1] & 15);
          w_.fileId1 = cw_[2];
          w_.fileId2 = cw_[3];
          start = 4;
        }
      }
    }

    index_ = start;
    Mode mode = Mode::Ascii;
    while (mode != Mode::End && index_ < count_) {
      switch (mode) {
        case Mode::Ascii:
          mode = ascii();
          break;
        case Mode::C40:
          mode = triple(kC40Basic, kC40Shift3, true);
          break;
        case Mode::Text:
          mode = triple(kTextBasic, kTextShift3, true);
          break;
        case Mode::X12:
          // With shifts off, triple() never reads its second set, so kX12 only fills the
          // parameter.
          mode = triple(kX12, kX12, false);
          break;
        case Mode::Edifact:
          mode = edifact();
          break;
        case Mode::Base256:
          mode = base256();
          break;
        case Mode::End:
          break;
      }
    }
    if (macro) {
      limit_ += 2;
      put(kRecordSeparator);
      put(kEndOfTransmission);
    }
    w_.output[pos_] = 0;
    w_.outputLength = pos_;
  }

 private:
  // Bytes past the limit are dropped and flagged while decoding carries on, so the codewords
  // behind them can still change the identifier.
  void put(uint8_t byte) {
    if (pos_ >= limit_) {
      w_.outputTruncated = true;
      return;
    }
    w_.output[pos_++] = static_cast<char>(byte);
  }
  void put(const char* text, int n) {
    for (int i = 0; i < n; ++i) put(static_cast<uint8_t>(text[i]));
  }
  void setModifier(char digit) { w_.output[2] = digit; }

  Mode ascii() {
    while (index_ < count_) {
      // The position is taken before index_ moves, because the meaning of codeword 232 depends on
      // where it stands.
      const int at = index_;
      const int c = cw_[index_++];
      if (c <= 128) {
        put(static_cast<uint8_t>(c - 1));
      } else if (c == 129) {
        index_ = count_;  // pad: end of data
        return Mode::End;
      } else if (c <= 229) {
        // Codewords 130 to 229 hold two digits, leading zero included: 142 gives 12 and writes
        // "12", 135 writes "05".
        const int v = c - 130;
        put(static_cast<uint8_t>('0' + v / 10));
        put(static_cast<uint8_t>('0' + v % 10));
      } else if (c == 230) {
        return Mode::C40;
      } else if (c == 231) {
        return Mode::Base256;
      } else if (c == 238) {
        return Mode::X12;
      } else if (c == 239) {
        return Mode::Text;
      } else if (c == 240) {
        return Mode::Edifact;
      } else if (c == 232) {
        // In the first data position 232 turns the identifier into "]d2", in the second into
        // "]d3", and neither writes text. Behind a structured append header these positions are 4
        // and 5. Anywhere later it is a field separator.
        const int first = structuredAppend_ ? 4 : 0;
        if (at == first)
          setModifier('2');
        else if (at == first + 1)
          setModifier('3');
        else
          put(kGroupSeparator);
      } else if (c == 235) {
        // The upper shift adds 128 to the character of the next codeword: 66 stands for 65, so
        // 235, 66 writes byte 193. A follower that is no single character ends the text.
        if (index_ >= count_ || cw_[index_] > 128) return Mode::End;
        put(static_cast<uint8_t>(cw_[index_++] + 127));
      } else if (c == 241) {
        if (!eci()) return Mode::End;
      } else {
        return Mode::End;  // a header or undefined codeword inside the data
      }
    }
    return Mode::Ascii;
  }

  // The designator after an ECI codeword; false when it is invalid or cut short.
  bool eci() {
    auto next = [&](int& v) {
      if (index_ >= count_) return false;
      v = cw_[index_++];
      return true;
    };
    int c1 = 0, c2 = 0, c3 = 0;
    if (!next(c1) || c1 == 0) return false;
    long value;
    if (c1 <= 127) {
      value = c1 - 1;
    } else if (c1 <= 191) {
      if (!next(c2) || c2 < 1 || c2 > 254) return false;
      // The three forms join without a gap: one codeword covers 0 to 126, two cover 127 to 16382,
      // three start at 16383. The pair 128, 1 gives 0 + 0 + 127 = 127.
      value = (c1 - 128) * 254L + (c2 - 1) + 127;
    } else if (c1 <= 207) {
      if (!next(c2) || c2 < 1 || c2 > 254 || !next(c3) || c3 < 1 || c3 > 254) return false;
      value = (c1 - 192) * 64516L + (c2 - 1) * 254L + (c3 - 1) + 16383;
    } else {
      return false;
    }
    // Three codewords can exceed the limit: 207, 254, 254 would give 1048638.
    if (value > 999999) return false;  // ECI numbers have six digits
    put('\\');
    char digits[7];
    // Filled from the last digit back, so leading zeros stay: 26 is written as 000026 behind the
    // backslash.
    for (int i = 5; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    put(digits, 6);
    // The first ECI raises the modifier from 1, 2 or 3 to 4, 5 or 6. The test keeps a second ECI
    // from raising it again.
    if (w_.output[2] < '4') setModifier(static_cast<char>(w_.output[2] + 3));
    return true;
  }

  // C40, Text and X12: three values per codeword pair.
  Mode triple(const TripleSet& basic, const TripleSet& shift3, bool shifts) {
    // The state lives outside the pair loop because a shift may be the last value of one pair and
    // apply to the first value of the next.
    enum State { Basic, Shift1, Shift2, Shift3, UpperPending } state = Basic;
    bool upper = false;
    // A shift and the upper flag last for one character, so writing it resets both.
    auto emit = [&](const TripleSet& set, int value) {
      put(static_cast<uint8_t>(set.v[value] + (upper ? 128 : 0)));
      upper = false;
      state = Basic;
    };
    // A single codeword left over cannot form a pair; it stays unread for ascii().
    while (count_ - index_ >= 2) {
      const int c1 = cw_[index_++];
      if (c1 == 254) return Mode::Ascii;
      const int c2 = cw_[index_++];
      // The pair 89, 233 gives v = 23016 and the values 14, 15 and 16, which are "ABC" in the C40
      // basic set.
      const int v = c1 * 256 + c2 - 1;
      const int values[3] = {v / 1600, (v % 1600) / 40, v % 40};
      for (int value : values) {
        if (!shifts) {
          emit(basic, value);
          continue;
        }
        switch (state) {
          case Basic:
            // Values 0, 1 and 2 map to Shift1, Shift2 and Shift3 by addition, so the order of the
            // State names matters.
            if (value <= 2)
              state = static_cast<State>(Shift1 + value);
            else
              emit(basic, value);
            break;
          case Shift1:
            emit(kShift1, value);
            break;
          case Shift2:
            if (value == 30)
              state = UpperPending;
            else
              emit(kShift2, value);
            break;
          case Shift3:
            emit(shift3, value);
            break;
          case UpperPending:
            // An upper shift can be followed by another shift. The flag is then held until that
            // shifted value is emitted, and 128 is added to it.
            if (value <= 2) {
              state = static_cast<State>(Shift1 + value);
              upper = true;
            } else {
              upper = true;
              emit(basic, value);
            }
            break;
        }
      }
    }
    return Mode::Ascii;
  }

  Mode edifact() {
    while (count_ - index_ >= 3) {
      const uint32_t bits =
          (uint32_t{cw_[index_]} << 16) | (uint32_t{cw_[index_ + 1]} << 8) | cw_[index_ + 2];
      for (int i = 0; i < 4; ++i) {
        const int value = (bits >> (18 - 6 * i)) & 63;
        if (value == 31) {
          // Skips the codewords up to the one that holds the last bit of the unlatch value; the
          // rest of that codeword is filler. An unlatch in the second value ends at bit 12, so two
          // codewords are consumed.
          index_ += i == 0 ? 1 : i == 1 ? 2 : 3;
          return Mode::Ascii;
        }
        // Values below 32 stand for 64 to 94, the others for themselves: 1 gives 'A', 48 gives
        // '0'.
        put(static_cast<uint8_t>(value < 32 ? value + 64 : value));
      }
      index_ += 3;
    }
    return Mode::Ascii;
  }

  // The mask depends on the position in the whole symbol counted from 1, headers included. At
  // index 1 it is 298 % 255 + 1 = 44, so codeword 50 gives 6 and codeword 10 wraps round to 222.
  uint8_t unrandomise(int index) const {
    const int p = index + 1;
    return static_cast<uint8_t>((cw_[index] - ((149 * p) % 255 + 1)) & 0xFF);
  }

  Mode base256() {
    if (count_ - index_ < 2) return Mode::Ascii;
    const int d1 = unrandomise(index_++);
    long length;
    // A length of 0 means that the bytes run to the end of the data.
    if (d1 == 0) {
      length = count_ - index_;
    } else if (d1 <= 249) {
      length = d1;
    } else {
      if (index_ >= count_) return Mode::End;
      const int d2 = unrandomise(index_++);
      // Lengths from 250 on take two codewords: 250 followed by 5 gives 250 + 5 = 255.
      length = 250L * (d1 - 249) + d2;
    }
    // A length beyond the data is cut to what is there instead of being refused.
    if (length > count_ - index_) length = count_ - index_;
    for (long i = 0; i < length; ++i) put(unrandomise(index_++));
    return Mode::Ascii;
  }

  SymbolWork& w_;
  const uint8_t* cw_;
  int count_;
  int index_ = 0;
  int pos_ = 0;
  int limit_ = 0;
  // Set for codeword 233 at the start; it moves the positions in which ascii() treats 232 as a
  // modifier behind the four header codewords.
  bool structuredAppend_ = false;
};

}  // namespace

// There is no error result: a codeword that cannot be decoded ends the text just as padding does,
// and what was written before it stays.
void DM_DecodeData(SymbolWork& work) { DataDecoder(work).run(); }

}  // namespace velk::codes::datamatrix
