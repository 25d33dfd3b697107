// Code 128: characters of six elements and eleven modules, told apart by their four
// edge-to-similar-edge sums and their bar modules; start and stop have a stricter recogniser.
// Read in both directions; the text is converted through the code sets A, B and C.
#include <algorithm>
#include <array>
#include <cmath>

#include "codes/linear/linear_characters.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

// Element modules of the 107 patterns by value, bar first; the stop's termination bar is left
// out (its first six elements).
constexpr char kPatterns[107][7] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "233111"};

constexpr int32_t kStartA = 103, kStartB = 104, kStartC = 105, kStop = 106;
constexpr int32_t kShift = 98, kCodeC = 99, kCodeB = 100, kCodeA = 101, kFnc1 = 102;
constexpr int32_t kMinWidths = 25;

struct Row {
  int8_t e[4];
  int8_t bars;
  int8_t value;
};

// The patterns by (e1, e2), with the first and one past the last row of each of the 36 pairs.
struct PatternTable {
  std::array<Row, 107> rows;
  int16_t first[36], end[36];
};

const PatternTable& patternTable() {
  static const PatternTable table = [] {
    PatternTable t{};
    for (int32_t v = 0; v < 107; ++v) {
      int32_t m[6];
      for (int32_t i = 0; i < 6; ++i) m[i] = kPatterns[v][i] - '0';
      Row& r = t.rows[v];
      for (int32_t i = 0; i < 4; ++i) r.e[i] = static_cast<int8_t>(m[i] + m[i + 1]);
      r.bars = static_cast<int8_t>(m[0] + m[2] + m[4]);
      r.value = static_cast<int8_t>(v);
    }
    std::stable_sort(t.rows.begin(), t.rows.end(), [](const Row& a, const Row& b) {
      return a.e[0] != b.e[0] ? a.e[0] < b.e[0] : a.e[1] < b.e[1];
    });
    std::fill(t.first, t.first + 36, -1);
    std::fill(t.end, t.end + 36, -1);
    for (int32_t k = 0; k < 107; ++k) {
      const int32_t pair = (t.rows[k].e[0] - 2) * 6 + t.rows[k].e[1] - 2;
      if (t.first[pair] < 0) t.first[pair] = static_cast<int16_t>(k);
      t.end[pair] = static_cast<int16_t>(k + 1);
    }
    return t;
  }();
  return table;
}

int32_t expectedBars(int32_t value) {
  const char* m = kPatterns[value];
  return m[0] + m[2] + m[4] - 3 * '0';
}

// One character measured in modules, six widths from `at` forward or (step -1) backward.
struct Measure {
  float p;
  float e[4];
  float bars;
};

Measure measureAt(const float* w, int32_t at, int32_t step) {
  float x[6];
  Measure m{};
  for (int32_t i = 0; i < 6; ++i) m.p += x[i] = w[at + step * i];
  const float module = m.p / 11;
  for (int32_t i = 0; i < 4; ++i) m.e[i] = (x[i] + x[i + 1]) / module;
  m.bars = (x[0] + x[2] + x[4]) / module;
  return m;
}

// The class of an edge-to-similar-edge sum: closed at the bottom, or at the top.
int32_t sumClass(float e, bool closedTop) {
  if (closedTop ? (e <= 1.4f || e > 7.6f) : (e < 1.4f || e >= 7.6f)) return -1;
  if (closedTop) return e <= 2.5f ? 2 : std::min(7, static_cast<int32_t>(std::ceil(e - 0.5f)));
  return e < 2.5f ? 2 : std::min(7, static_cast<int32_t>(std::floor(e - 0.5f)) + 1);
}

int32_t decodeGeneral(const Measure& m) {
  const PatternTable& t = patternTable();
  for (bool closedTop : {false, true}) {
    int32_t c[4];
    bool ok = true;
    for (int32_t i = 0; i < 4 && ok; ++i) ok = (c[i] = sumClass(m.e[i], closedTop)) > 0;
    if (!ok) continue;
    const int32_t pair = (c[0] - 2) * 6 + c[1] - 2;
    for (int32_t k = t.first[pair]; k >= 0 && k < t.end[pair]; ++k) {
      const Row& r = t.rows[k];
      if (r.e[2] != c[2] || r.e[3] != c[3]) continue;
      if (std::fabs(m.bars - r.bars) < 1.75f) return r.value;
      break;
    }
  }
  return -1;
}

// Strict test of one sum against a class of width one module ([lo, hi], both bounds in).
struct Strict {
  bool atLower = false, atUpper = false;
  bool in(float e, float lo, float hi) {
    if (e < lo || e > hi) return false;
    atLower |= e == lo;
    atUpper |= e == hi;
    return true;
  }
  bool in(float e, int32_t modules) {
    return modules == 2 ? in(e, 1.4f, 2.5f) : in(e, modules - 0.5f, modules + 0.5f);
  }
};

// A start character (103 to 105), or the stop read from its termination bar (106), or -1.
int32_t startOrStop(const Measure& m, bool stop) {
  Strict s;
  if (!s.in(m.e[0], 3) || !s.in(m.e[1], 2)) return -1;
  int32_t value = -1;
  if (stop) {
    if (s.in(m.e[2], 2) && s.in(m.e[3], 4)) value = kStop;
  } else {
    const bool three = s.in(m.e[2], 3) || s.in(m.e[2], 5);
    if (!three || !(s.in(m.e[3], 3) || s.in(m.e[3], 5))) return -1;
    const bool e3Five = m.e[2] > 4.0f, e4Five = m.e[3] > 4.0f;
    value = e3Five ? (e4Five ? kStartA : -1) : (e4Five ? kStartC : kStartB);
  }
  if (value < 0 || (s.atLower && s.atUpper)) return -1;
  if (!(std::fabs(m.bars - (stop ? 6.0f : expectedBars(value))) < 1.75f)) return -1;
  return value;
}

float margin(const Measure& m, float bars) {
  float v = (1.75f - std::fabs(m.bars - bars)) / 1.75f;
  for (float e : m.e) {
    const float nearest = std::clamp(std::floor(e) + 0.5f, 1.5f, 7.5f);
    v = std::min(v, std::fabs(e - nearest) / 0.5f);
  }
  return v;
}

// Writes the data characters as text, starting in the start character's code set. False when
// the text does not fit a result.
bool convert(TL_Decoder& d, const int32_t* values, int32_t n, int32_t start) {
  int32_t set = start - kStartA;  // 0 A, 1 B, 2 C
  int32_t length = 0;
  bool extendedLatch = false;
  int32_t pendingFnc4 = 0;  // FNC4 characters just before this one
  bool shiftNext = false;
  bool fits = true;
  const auto put = [&](int32_t byte) {
    if (length < kLinearTextSize)
      d.text[length++] = static_cast<char>(byte);
    else
      fits = false;
  };
  for (int32_t k = 0; k < n; ++k) {
    const int32_t v = values[k];
    const int32_t here = shiftNext ? 1 - set : set;
    shiftNext = false;
    if (here == 2) {
      pendingFnc4 = 0;
      if (v < 100) {
        put('0' + v / 10);
        put('0' + v % 10);
      } else if (v == kCodeB || v == kCodeA) {
        set = v == kCodeB ? 1 : 0;
      } else if (v == kFnc1 && k > 0) {
        put(29);
      }
      continue;
    }
    const bool fnc4 = (here == 0 && v == kCodeA) || (here == 1 && v == kCodeB);
    if (fnc4) {
      // Two in a row latch (or unlatch) extended ASCII; one shifts the next character.
      if (++pendingFnc4 == 2) {
        extendedLatch = !extendedLatch;
        pendingFnc4 = 0;
      }
      continue;
    }
    if (v < 96) {
      const int32_t base = here == 0 ? (v < 64 ? v + 32 : v - 64) : v + 32;
      put(base + ((extendedLatch != (pendingFnc4 == 1)) ? 128 : 0));
    } else if (v == kShift) {
      shiftNext = true;
      continue;  // the FNC4 before a shift still applies to the shifted character
    } else if (v == kCodeC) {
      set = 2;
    } else if (v == kCodeB || v == kCodeA) {
      set = v == kCodeB ? 1 : 0;
    } else if (v == kFnc1 && k > 0) {
      put(29);
    }
    pendingFnc4 = 0;
  }
  d.text[length] = 0;
  d.textLength = length;
  return fits;
}

// Finds start and stop; fills the reading direction, the symbol's first width and its length.
bool findSymbol(const TL_Decoder& d, int32_t lastStart, bool* backward, int32_t* first,
                int32_t* length) {
  const float* w = d.widths;
  const int32_t count = d.widthCount;
  for (int32_t p = 0; p <= lastStart; ++p) {
    const Measure m = measureAt(w, p, 1);
    const bool start = startOrStop(m, false) > 0;
    if (!start && startOrStop(m, true) != kStop) continue;
    const int32_t low = std::max(p + 24, count - lastStart - 1);
    for (int32_t q = count - 1; q >= low; --q) {
      if ((q - p) % 6 != 0) continue;
      const Measure end = measureAt(w, q, -1);
      if (start ? startOrStop(end, true) == kStop : startOrStop(end, false) > 0) {
        *backward = !start;
        *first = p;
        *length = q + 1 - p;
        return true;
      }
    }
    return false;
  }
  return false;
}

int32_t read(TL_Decoder& d, int32_t lastStart, float* quality, uint8_t* checkOk) {
  bool backward;
  int32_t first, length;
  if (!findSymbol(d, lastStart, &backward, &first, &length) || (length - 1) % 6 != 0) return -1;
  // Characters in reading order: at reading position r, six widths in the read direction.
  const float* w = d.widths;
  const int32_t step = backward ? -1 : 1;
  const int32_t origin = backward ? first + length - 1 : first;
  const auto charAt = [&](int32_t r) { return measureAt(w, origin + step * r, step); };
  const int32_t slots = (length - 1) / 6;
  const int32_t between = slots - 2;
  if (between < 2 || between > kLinearMaxChars) return -1;
  const Measure startM = charAt(0);
  const int32_t start = startOrStop(startM, false);
  int32_t values[kLinearMaxChars];
  float v = margin(startM, static_cast<float>(expectedBars(start)));
  for (int32_t k = 0; k < between; ++k) {
    const Measure m = charAt(6 * (k + 1));
    values[k] = decodeGeneral(m);
    if (values[k] < 0 || values[k] > kFnc1) return -1;
    v = std::min(v, margin(m, static_cast<float>(expectedBars(values[k]))));
  }
  const Measure stopM = charAt(6 * (between + 1));
  if (decodeGeneral(stopM) != kStop) return -1;
  // The stop's other measure, from its termination bar.
  const Measure stopEnd = measureAt(w, backward ? first : first + length - 1, -step);
  v = std::min({v, margin(stopM, 6.0f), margin(stopEnd, 6.0f)});

  int32_t sum = start;
  for (int32_t k = 0; k + 1 < between; ++k) sum += (k + 1) * values[k];
  if (sum % 103 != values[between - 1]) *checkOk = 0;
  if (d.gradeOn) *quality = std::min(v, 10000.0f);
  if (!convert(d, values, between - 1, start)) return -1;
  d.reversed = backward ? 1 : 0;
  d.readFirstElement = first;
  d.readElementCount = length;
  d.charCount = slots + 1;
  return static_cast<int32_t>(LinearSymbology::Code128) | (values[0] == kFnc1 ? 0x100 : 0);
}

}  // namespace

int32_t L_DecodeCode128(TL_Decoder* decoder, int32_t, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  const int32_t count = d.widthCount;
  if (count < kMinWidths || (d.option7 == 0 && (count - 1) % 6 != 0)) return -1;
  const int32_t lastStart = lastStartPosition(d.option7, count, kMinWidths);
  if (lastStart < 0) return -1;
  const int32_t r = read(d, lastStart, quality, checkOk);
  if (r < 0) {
    *quality = -1.0f;
    *checkOk = 1;
    d.reversed = 0;
  }
  return r;
}

}  // namespace velk::codes
