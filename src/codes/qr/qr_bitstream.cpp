// The data bit stream: mode indicators, character counts and segments of QR Code and MicroQR,
// with ECI markers and the FNC1 modes, into 16-bit text units behind the "]Qn" identifier.
#include <algorithm>

#include "codes/common/bit_reader.h"
#include "codes/qr/qr_codec.h"
#include "codes/qr/qr_kanji.h"
#include "codes/qr/qr_tables.h"

namespace velk::codes {

namespace {

// Parses corrected data codewords as a run of segments and appends their characters to the text in
// the shared QrWork record. The constructor writes the three identifier units, then run picks the
// QR Code or the MicroQR loop, which reads a mode and hands over to segment. That reads the count,
// checks the room once and calls the reader for the mode. Code 0 means a normal end; any other
// code stops the loop at once and travels up to decodeQrBitStream.
constexpr char kAlphanumericSet[46] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr uint16_t kGroupSeparator = 29;

// The order matters: the values index the rows of both width tables, and they equal the MicroQR
// mode indicators that runMicro casts to this type.
enum Mode { kNumeric, kAlphanumeric, kByte, kKanji };

class StreamDecoder {
 public:
  explicit StreamDecoder(QrWork& w)
      : w_(w), bits_(w.blockOrder, w.dataCodewords, 8, w.dataCodewords * 8) {
    w_.textLength = 0;
    w_.eci = false;
    w_.segments = 0;
    put(']');
    put('Q');
    put('1');
  }

  // The bit position is stored after a failure too, so it shows where parsing stopped.
  int run() {
    const int code = w_.micro ? runMicro() : runQr();
    w_.bitPosition = bits_.position();
    return code;
  }

 private:
  // Has no bound check of its own; fits must have covered the units beforehand.
  void put(uint16_t unit) { w_.text[w_.textLength++] = unit; }

  bool read(int n, uint32_t& value) { return bits_.read(n, value); }

  // The identifier modifier: an odd one becomes the next even one (ECI), or FNC1's pair.
  void setModifier(int odd, int even) {
    // The parity of the modifier records whether an ECI was seen. FNC1 in first position passes 3
    // and 4, so '1' becomes '3', but '2' becomes '4'.
    const int current = w_.text[2] - '0';
    w_.text[2] = uint16_t('0' + (current % 2 ? odd : even));
  }

  // Room for count more units, the bound of one symbol's text.
  bool fits(int count) const { return w_.textLength + count < kQrTextUnits; }

  int runQr() {
    const int end = bits_.bitLength();
    bool pending = false;
    for (;;) {
      // A stream with fewer than four bits left may omit the terminator, so this is a normal end.
      if (bits_.position() + 4 > end) return 0;
      // The designator is read one pass after its mode indicator, once the check above has shown
      // that at least four bits remain.
      if (pending) {
        pending = false;
        const int code = readEciDesignator();
        if (code) return code;
      }
      uint32_t mode = 0;
      if (!read(4, mode)) return 5;
      // Counts each mode indicator read, markers and terminator included, which bounds the number
      // of passes.
      if (++w_.segments >= kQrMaxSegments) return 5;
      int code = 0;
      switch (mode) {
        case 0x0:
          return 0;
        case 0x1:
          code = segment(kNumeric);
          break;
        case 0x2:
          code = segment(kAlphanumeric);
          break;
        case 0x3:
          return 10;
        case 0x4:
          code = segment(kByte);
          break;
        case 0x5:
          setModifier(3, 4);
          fnc1First_ = true;
          break;
        case 0x7:
        case 0xE:
          pending = true;
          w_.eci = true;
          break;
        case 0x8:
          code = segment(kKanji);
          break;
        case 0x9: {
          uint32_t indicator = 0;
          // The application indicator must be consumed, or the next mode would be read from its
          // bits.
          if (!read(8, indicator)) return 5;
          setModifier(5, 6);
          break;
        }
        case 0xF:
          w_.eci = false;
          pending = false;
          break;
        default:
          return 5;
      }
      if (code) return code;
    }
  }

  // 0xxxxxxx, 10 + 14 bits, 110 + 21 bits; 111 gives 0 and takes nothing. Three bits are
  // always there: the loop leaves at least four.
  int readEciDesignator() {
    const int p = bits_.position();
    int total = 0;
    if (bits_.bitAt(p) == 0)
      total = 8;
    else if (bits_.bitAt(p + 1) == 0)
      total = 16;
    else if (bits_.bitAt(p + 2) == 0)
      total = 24;
    uint32_t value = 0;
    if (total > 0) {
      if (!read(total, value)) return 5;
      // Drops the length prefix: one, two or three bits for 8, 16 or 24, which leaves 7, 14 or 21
      // bits of value.
      value &= (1u << (total - total / 8)) - 1;
    }
    if (!fits(7)) return 5;
    put('\\');
    uint16_t six[6];
    // Written as a backslash and six digits with leading zeros, so 26 becomes \000026.
    uint32_t digits = value % 1000000;
    for (int i = 5; i >= 0; --i, digits /= 10) six[i] = uint16_t('0' + digits % 10);
    for (uint16_t u : six) put(u);
    const int modifier = w_.text[2] - '0';
    setModifier(modifier + 1, modifier);
    return 0;
  }

  int countWidth(Mode mode) const {
    if (w_.micro) {
      // A 0 marks a mode that the version does not have; segment turns it into code 5. M1, for
      // instance, has only numeric.
      static constexpr int kWidths[4][4] = {{3, 4, 5, 6}, {0, 3, 4, 5}, {0, 0, 4, 5}, {0, 0, 3, 4}};
      return w_.version >= 1 && w_.version <= 4 ? kWidths[mode][w_.version - 1] : 0;
    }
    static constexpr int kWidths[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
    if (w_.version < 1 || w_.version > 40) return 0;
    return kWidths[mode][w_.version <= 9 ? 0 : (w_.version <= 26 ? 1 : 2)];
  }

  int segment(Mode mode) {
    const int width = countWidth(mode);
    if (width == 0) return 5;
    uint32_t count = 0;
    if (!read(width, count)) return 5;
    // One check covers the whole segment, since each counted character yields one unit at most.
    if (!fits(int(count))) return 5;
    switch (mode) {
      case kNumeric:
        return numeric(int(count));
      case kAlphanumeric:
        return alphanumeric(int(count));
      case kByte:
        return bytes(int(count));
      default:
        return kanji(int(count));
    }
  }

  // Three digits take 10 bits, a remaining pair 7 and a single digit 4, so eight digits take 10 +
  // 10 + 7 bits.
  int numeric(int count) {
    uint32_t v = 0;
    for (; count >= 3; count -= 3) {
      if (!read(10, v)) return 5;
      put(uint16_t('0' + v / 100));
      put(uint16_t('0' + v / 10 % 10));
      put(uint16_t('0' + v % 10));
    }
    if (count == 2) {
      if (!read(7, v)) return 5;
      put(uint16_t('0' + v / 10));
      put(uint16_t('0' + v % 10));
    } else if (count == 1) {
      if (!read(4, v)) return 5;
      put(uint16_t('0' + v));
    }
    return 0;
  }

  int alphanumeric(int count) {
    const int start = w_.textLength;
    uint32_t v = 0;
    for (int left = count; left > 0; left -= 2) {
      if (left >= 2) {
        // A pair is stored as 45 * a + b: 462 gives 10 and 12, "AC". Eleven bits reach 2047, so
        // values from 2025 up are refused.
        if (!read(11, v) || v >= 45 * 45) return 5;
        put(uint16_t(kAlphanumericSet[v / 45]));
        put(uint16_t(kAlphanumericSet[v % 45]));
      } else {
        if (!read(6, v) || v >= 45) return 5;
        put(uint16_t(kAlphanumericSet[v]));
      }
    }
    if (fnc1First_) {
      // "%%" stands for '%', a single '%' for the group separator.
      int out = start;
      // Works in place because out never overtakes i. "A%%B%C" becomes A, %, B, separator, C;
      // pairs are only matched within this segment.
      for (int i = start; i < w_.textLength; ++i) {
        if (w_.text[i] != '%') {
          w_.text[out++] = w_.text[i];
        } else if (i + 1 < w_.textLength && w_.text[i + 1] == '%') {
          w_.text[out++] = '%';
          ++i;
        } else {
          w_.text[out++] = kGroupSeparator;
        }
      }
      w_.textLength = out;
    }
    return 0;
  }

  int bytes(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      if (!read(8, v)) return 5;
      put(uint16_t(v));
    }
    return 0;
  }

  int kanji(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      if (!read(13, v)) return 5;
      // Undoes the packing of a two-byte Shift JIS code into 13 bits. 193 gives 0x0101 and then
      // 0x8241; 5952 gives 0x1F00, which is past the gap, and then 0xE040.
      const uint32_t parts = (v / 0xC0) * 256 + v % 0xC0;
      put(kanjiToUnicode(parts + (parts <= 0x1EBC ? 0x8140 : 0xC140)));
    }
    return 0;
  }

  int runMicro() {
    const int m = w_.version;
    const int capacity = microQrDataBits(m, w_.levelIndex);
    if (capacity == 0) return 5;
    const int modeBits = m - 1;
    // Equals the mode bits plus the numeric count width, (m - 1) + (m + 2). An all-zero stretch
    // would otherwise read as a numeric segment of length 0, so it is tested before the mode.
    const int terminatorBits = 2 * m + 1;
    for (;;) {
      const int p = bits_.position();
      if (p + modeBits >= capacity || p + terminatorBits >= capacity) return 0;
      bool allZero = true;
      for (int i = 0; i < terminatorBits; ++i) allZero = allZero && bits_.bitAt(p + i) == 0;
      if (allZero) return 0;
      uint32_t mode = 0;
      if (!read(modeBits, mode)) return 5;
      if (++w_.segments >= kQrMaxSegments) return 5;
      // Only the three mode bits of M4 can exceed 3.
      if (mode > 3) return -5;
      const int code = segment(Mode(mode));
      if (code) return code;
    }
  }

  QrWork& w_;
  BitReader<uint8_t> bits_;
  bool fnc1First_ = false;
};

}  // namespace

// Needs the codewords in block order with dataCodewords set. The text is terminated after a
// failure too, so the units decoded so far remain readable.
int decodeQrBitStream(QrWork& w) {
  StreamDecoder decoder(w);
  const int code = decoder.run();
  w.text[w.textLength] = 0;
  return code;
}

}  // namespace velk::codes
