// Capacity tables, the mode message, the data bits of the layers and the corner points.
#include <algorithm>

#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

constexpr int32_t kFullRadius[32] = {9,  11, 13, 15, 18, 20, 22, 24, 26, 28, 30,
                                     33, 35, 37, 39, 41, 43, 45, 47, 50, 52, 54,
                                     56, 58, 60, 62, 65, 67, 69, 71, 73, 75};
constexpr int32_t kCompactCodewords[4] = {17, 40, 51, 76};

bool validCompact(int32_t layers) { return layers >= 1 && layers <= 4; }
bool validFull(int32_t layers) { return layers >= 1 && layers <= 32; }

// Reads the mode ring into 4-bit words and corrects them: words in reading order, or false.
bool readModeWords(TAZ_DecOpt& instance, const int32_t (*modules)[2], int32_t count,
                   int32_t dataWords, uint16_t* out) {
  // The shared codeword array serves as scratch space, so whatever it held is overwritten. All
  // words, check words included, are copied to out, which needs room for count / 4 of them: 10 for
  // the 40 full-range modules, 7 for the 28 compact ones.
  AztecWork& w = *instance.work;
  AZ_BitSetUp(w.bits, w.codewords, kAztecCodewordRoom, 4, 1, 1, 0);
  for (int32_t i = 0; i < count; ++i)
    AZ_BitWrite(w.bits, AZ_SampleModule(instance, modules[i][0], modules[i][1]));
  const int32_t words = count / 4;
  std::reverse(w.codewords, w.codewords + words);  // the last word is the lowest power
  int32_t corrected = 0;
  if (AZ_RSDecode16(w.codewords, dataWords, words - dataWords, corrected, w.rsWork) < 0)
    return false;
  // Back to reading order, so that the callers find the first word read in out[0].
  std::reverse(w.codewords, w.codewords + words);
  std::copy(w.codewords, w.codewords + words, out);
  return true;
}

// The mode ring at distance d, clockwise from the top-left; a centre line (full-range) skipped.
int32_t modeRing(int32_t d, int32_t half, bool skipCentre, int32_t (*modules)[2]) {
  int32_t n = 0;
  auto add = [&](int32_t u, int32_t v) {
    modules[n][0] = u;
    modules[n][1] = v;
    ++n;
  };
  // Each side runs from -half to half with half below d, so the ring's corner modules are never
  // visited. Full-range gives 4 * (11 - 1) = 40 modules, the whole of the caller's array.
  for (int32_t u = -half; u <= half; ++u)
    if (!skipCentre || u != 0) add(u, -d);
  for (int32_t v = -half; v <= half; ++v)
    if (!skipCentre || v != 0) add(d, v);
  for (int32_t u = half; u >= -half; --u)
    if (!skipCentre || u != 0) add(u, d);
  for (int32_t v = half; v >= -half; --v)
    if (!skipCentre || v != 0) add(-d, v);
  return n;
}

// Full-range symbols keep their reference grid lines on every multiple of 16.
bool usable(bool compact, int32_t c) { return compact || c % 16 != 0; }

}  // namespace

int32_t AZ_CompactRadius(int32_t layers) { return validCompact(layers) ? 2 * layers + 5 : 0; }
int32_t AZ_FullRadius(int32_t layers) { return validFull(layers) ? kFullRadius[layers - 1] : 0; }
int32_t AZ_CompactBits(int32_t layers) {
  return validCompact(layers) ? (88 + 16 * layers) * layers : 0;
}
int32_t AZ_FullBits(int32_t layers) { return validFull(layers) ? (112 + 16 * layers) * layers : 0; }
int32_t AZ_CompactCodewords(int32_t layers) {
  return validCompact(layers) ? kCompactCodewords[layers - 1] : 0;
}
int32_t AZ_FullWordBits(int32_t layers) {
  if (!validFull(layers)) return 0;
  return layers <= 2 ? 6 : (layers <= 8 ? 8 : (layers <= 22 ? 10 : 12));
}
int32_t AZ_FullCodewords(int32_t layers) {
  // The validity test also keeps the division from a zero word size. Leftover bits are dropped:
  // one layer has 128 bits in 6-bit words, giving 21 codewords and 2 spare bits.
  return validFull(layers) ? AZ_FullBits(layers) / AZ_FullWordBits(layers) : 0;
}
int32_t AZ_CompactWordBits(int32_t layers) {
  // Integer division recovers the word size from the table: 104 / 17 gives 6 for one layer, 608 /
  // 76 gives 8 for four.
  return validCompact(layers) ? AZ_CompactBits(layers) / AZ_CompactCodewords(layers) : 0;
}

int32_t AZ_ReadModeMessage(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  TAZ_Info& result = instance.result;
  int32_t modules[40][2];
  uint16_t words[10];
  if (w.fullFound) {
    const int32_t n = modeRing(7, 5, true, modules);
    if (!readModeWords(instance, modules, n, 4, words)) {
      instance.info.error = -7;
      return -7;
    }
    // Five bits hold layers - 1 and the next eleven hold the data codewords - 1. Words 1, 8, 3, 4
    // give 1 * 2 + 1 + 1 = 4 layers and (0 * 16 + 3) * 16 + 4 + 1 = 53 data codewords.
    const int32_t layers = words[0] * 2 + (words[1] >> 3 & 1) + 1;
    result.compact = 0;
    result.layers = layers;
    result.dataCodewords = ((words[1] & 7) * 16 + words[2]) * 16 + words[3] + 1;
    w.codewordBits = AZ_FullWordBits(layers);
    w.codewordCount = AZ_FullCodewords(layers);
  }
  if (w.compactFound) {
    const int32_t n = modeRing(5, 3, false, modules);
    if (!readModeWords(instance, modules, n, 2, words)) {
      instance.info.error = -7;
      return -7;
    }
    // Two bits for layers - 1, then six for the data codewords - 1: words 9, 3 give 2 + 1 = 3
    // layers and 1 * 16 + 3 + 1 = 20 data codewords.
    const int32_t layers = (words[0] >> 2 & 3) + 1;
    result.compact = 1;
    result.layers = layers;
    result.dataCodewords = (words[0] & 3) * 16 + words[1] + 1;
    w.codewordBits = AZ_CompactWordBits(layers);
    w.codewordCount = AZ_CompactCodewords(layers);
  }
  return 0;
}

void AZ_ReadLayer(TAZ_DecOpt& instance, int32_t layer) {
  AztecWork& w = *instance.work;
  const bool compact = instance.result.compact != 0;
  const int32_t outer = compact ? AZ_CompactRadius(layer + 1) : AZ_FullRadius(layer + 1);
  if (outer == 0) return;
  // The layer's inner ring must not lie on a reference grid line: with outer 33, inner steps from
  // 32 down to 31.
  int32_t inner = outer - 1;
  while (!usable(compact, inner)) --inner;
  auto pair = [&](int32_t u0, int32_t v0, int32_t u1, int32_t v1) {
    AZ_BitWrite(w.bits, AZ_SampleModule(instance, u0, v0));
    AZ_BitWrite(w.bits, AZ_SampleModule(instance, u1, v1));
  };
  // The four sides form a pinwheel: each starts past the corner block the left or previous side
  // covers and runs through to its own far corner, so no module is read twice. Compact layer 0 has
  // outer 7 and inner 6, so x runs from -5 to 7: 13 pairs a side, 104 bits in all, which agrees
  // with AZ_CompactBits(1).
  for (int32_t x = -inner + 1; x <= outer; ++x)  // top side
    if (usable(compact, x)) pair(x, -inner, x, -outer);
  for (int32_t y = -inner + 1; y <= outer; ++y)  // right side
    if (usable(compact, y)) pair(inner, y, outer, y);
  for (int32_t x = inner - 1; x >= -outer; --x)  // bottom side
    if (usable(compact, x)) pair(x, inner, x, outer);
  for (int32_t y = inner - 1; y >= -outer; --y)  // left side
    if (usable(compact, y)) pair(-inner, y, -outer, y);
}

void AZ_CornerPoints(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  TAZ_Info& result = instance.result;
  const AZ_SymbolMap* map = nullptr;
  int32_t radius = 0;
  if (result.compact && w.compactFound) {
    map = &w.compactMap;
    radius = AZ_CompactRadius(result.layers);
  } else if (!result.compact && w.fullFound) {
    map = &w.fullMap;
    radius = AZ_FullRadius(result.layers);
  }
  // Without a map for the kind in result, the corners stay as they were.
  if (!map) return;
  const float r = float(radius);
  const float corners[4][2] = {{-r, -r}, {-r, r}, {r, r}, {r, -r}};
  for (int i = 0; i < 4; ++i) {
    float x = 0, y = 0;
    AZ_MapPoint(*map, corners[i][0], corners[i][1], x, y);
    // Stored as row, then column, for the centres of the corner modules in the order top-left,
    // bottom-left, bottom-right, top-right of the symbol's own axes.
    result.corners[2 * i] = y;
    result.corners[2 * i + 1] = x;
  }
}

}  // namespace velk::codes
