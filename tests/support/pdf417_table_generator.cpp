// Learns the PDF417 codeword patterns from libzint symbols whose codeword stream is known in
// advance, and prints them as the C++ include of the codeword table:
//   pdf417_table_generator > src/codes/gs1/codeword_patterns.inc
// Each symbol holds 6k bytes made from chosen base-900 groups, so that its stream is the length
// descriptor, 924, the groups, 900 padding and the check codewords (computed here over GF(929));
// the row indicators follow from the symbol's size. A pattern seen with two values, or a value
// with two patterns, is reported and the program fails.
#include <zint.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/pdf417_rows.h"
#include "support/rs_encoder.h"
#include "support/zint_symbols.h"

using namespace velk::test;

namespace {

bool isText(int b) { return b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126); }

// Six bytes of one group of five base-900 codewords; false when the value needs more than 48 bits.
bool groupBytes(const int* cw, unsigned char* bytes) {
  unsigned long long v = 0;
  for (int i = 0; i < 5; ++i) v = v * 900 + static_cast<unsigned long long>(cw[i]);
  if (v >= (1ull << 48)) return false;
  for (int i = 5; i >= 0; --i, v >>= 8) bytes[i] = static_cast<unsigned char>(v & 0xFF);
  return true;
}

struct Learned {
  std::map<uint32_t, std::set<int>> byPattern;  // pattern -> (cluster << 13 | value)
  std::map<int, std::set<uint32_t>> byValue;
};

}  // namespace

int main(int argc, char** argv) {
  const int symbols = argc > 1 ? std::atoi(argv[1]) : 400;
  std::mt19937 rng(20240611);
  Learned learned;
  int used = 0;
  for (int s = 0; s < symbols; ++s) {
    const int level = 2 + static_cast<int>(rng() % 7);  // 8 .. 512 check codewords
    const int ec = 2 << level;
    const int cols = 3 + static_cast<int>(rng() % 28);
    const int maxTotal = (928 / cols) * cols < 90 * cols ? (928 / cols) * cols : 90 * cols;
    const int room = maxTotal - ec - 2;
    if (room < 5) continue;
    const int groups = 1 + static_cast<int>(rng() % (room / 5));
    const int used0 = 2 + 5 * groups + ec;
    int rows = (used0 + cols - 1) / cols;
    if (rows < 3) rows = 3;
    if (rows > 90 || rows * cols > 928) continue;

    std::vector<int> stream{0, 924};
    std::string bytes;
    for (int g = 0; g < groups; ++g) {
      int cw[5];
      unsigned char b[6];
      for (;;) {  // no runs of text bytes, so that the encoder keeps one byte-compaction block
        cw[0] = static_cast<int>(rng() % 428);
        for (int i = 1; i < 5; ++i) cw[i] = static_cast<int>(rng() % 900);
        if (!groupBytes(cw, b)) continue;
        bool textRun = false;
        for (int i = 0; i < 6 && !textRun; ++i) {
          int run = 0;
          for (int j = i; j >= 0 && isText(b[j]); --j) ++run;
          if (i == run - 1 && !bytes.empty())
            for (int j = static_cast<int>(bytes.size()) - 1;
                 j >= 0 && isText(static_cast<unsigned char>(bytes[j])); --j)
              ++run;
          if (run >= 3) textRun = true;
        }
        if (!textRun) break;
      }
      stream.insert(stream.end(), cw, cw + 5);
      bytes.append(reinterpret_cast<const char*>(b), 6);
    }
    const int descriptor = rows * cols - ec;
    stream[0] = descriptor;
    while (static_cast<int>(stream.size()) < descriptor) stream.push_back(900);
    const std::vector<int> check = gf929CheckWords(stream, ec);
    stream.insert(stream.end(), check.begin(), check.end());

    ZintRequest request;
    request.symbology = BARCODE_PDF417;
    request.data = bytes;
    request.option1 = level;
    request.option2 = cols;
    request.option3 = rows;
    request.inputMode = DATA_MODE | FAST_MODE;
    const ModuleMatrix m = encodeWithZint(request);
    const Pdf417RowPatterns p = pdf417RowPatterns(m);
    if (!p.error.empty() || static_cast<int>(p.rows.size()) != rows ||
        static_cast<int>(p.rows[0].size()) != cols + 2) {
      std::fprintf(stderr, "symbol %d: unexpected shape (%s)\n", s, p.error.c_str());
      continue;
    }
    ++used;
    for (int r = 0; r < rows; ++r) {
      const int k = r % 3;
      const int base = 30 * (r / 3);
      const int left[3] = {base + (rows - 1) / 3, base + level * 3 + (rows - 1) % 3,
                           base + cols - 1};
      const int right[3] = {base + cols - 1, base + (rows - 1) / 3,
                            base + level * 3 + (rows - 1) % 3};
      auto learn = [&](uint32_t pattern, int value) {
        const int key = (k * 3) << 13 | value;
        learned.byPattern[pattern].insert(key);
        learned.byValue[key].insert(pattern);
      };
      learn(p.rows[r][0], left[k]);
      for (int c = 0; c < cols; ++c) learn(p.rows[r][1 + c], stream[r * cols + c]);
      learn(p.rows[r][cols + 1], right[k]);
    }
  }
  int conflicts = 0;
  for (const auto& [pattern, keys] : learned.byPattern)
    if (keys.size() > 1) ++conflicts;
  for (const auto& [key, patterns] : learned.byValue)
    if (patterns.size() > 1) ++conflicts;
  const int known = static_cast<int>(learned.byValue.size());
  std::fprintf(stderr, "%d symbols used, %d codewords learned, %d conflicts\n", used, known,
               conflicts);
  if (conflicts > 0 || known != 3 * 929) return 1;
  std::printf(
      "// Generated by pdf417_table_generator from libzint symbols; do not edit.\n"
      "// Modules 2..16 of each codeword pattern, by cluster (0, 3, 6) and value.\n"
      "constexpr uint16_t kClusterPatterns[3][929] = {\n");
  for (int k = 0; k < 3; ++k) {
    std::printf("    {");
    for (int v = 0; v < 929; ++v) {
      const uint32_t pattern = *learned.byValue[(k * 3) << 13 | v].begin();
      std::printf("%s%s0x%04X", v == 0 ? "" : ",", v % 10 == 0 ? "\n        " : " ",
                  (pattern >> 1) & 0x7FFF);
    }
    std::printf("},\n");
  }
  std::printf("};\n");
  return 0;
}
