// Helpers for the QR codec suites: a heap work area, zint matrices written into its grid,
// hand-written bit streams and UTF-8 texts as 16-bit units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codes/qr/qr_codec.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {

inline std::unique_ptr<QrWork> newWork() {
  auto work = std::make_unique<QrWork>();
  resetQrSymbol(*work);
  return work;
}

// The matrix's version set up and its modules written into the value grid as bits.
inline void loadMatrix(QrWork& w, const velk::test::ModuleMatrix& m, bool transposed = false) {
  resetQrSymbol(w);
  setQrVersion(w, (m.rows - 17) / 4);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      w.value[r * kQrGridStride + c] = transposed ? m.at(c, r) : m.at(r, c);
}

// A zint QR Code symbol of a version and level (1 L .. 4 H).
inline velk::test::ModuleMatrix qrSymbol(int version, int level, const std::string& data) {
  velk::test::QrSymbolRequest q;
  q.version = version;
  q.level = level;
  q.data = data;
  return velk::test::encodeQr(q);
}

// The decoded text after the identifier.
inline std::u16string textAfterId(const QrWork& w) {
  return w.textLength < 3 ? std::u16string() : std::u16string(w.text + 3, w.text + w.textLength);
}
inline std::u16string identifier(const QrWork& w) {
  return std::u16string(w.text, w.text + std::min(3, int(w.textLength)));
}

inline std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    uint32_t cp = b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra) cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    out.push_back(char16_t(cp));
  }
  return out;
}

// Bytes as units one by one (a byte segment without conversion).
inline std::u16string units(const std::string& bytes) {
  std::u16string out;
  for (char ch : bytes) out.push_back(char16_t(uint8_t(ch)));
  return out;
}

// Most-significant-bit-first stream writer for hand-written codeword streams.
class StreamWriter {
 public:
  StreamWriter& put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  int size() const { return int(bits_.size()); }
  // Codewords, zero-padded to a whole count (at least minCodewords).
  std::vector<uint8_t> codewords(int minCodewords = 0) const {
    std::vector<uint8_t> out(std::max<size_t>((bits_.size() + 7) / 8, minCodewords), 0);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<uint8_t> bits_;
};

// Puts the codewords in as corrected data of a QR Code version (or MicroQR number).
inline void loadStream(QrWork& w, const std::vector<uint8_t>& data, int version, bool micro = false,
                       int levelIndex = 0) {
  resetQrSymbol(w);
  w.version = version;
  w.micro = micro;
  w.levelIndex = levelIndex;
  w.dataCodewords = int(data.size());
  std::copy(data.begin(), data.end(), w.blockOrder);
}

}  // namespace velk::codes::testing
