// Print-quality grades of a QR Code or MicroQR result: symbol contrast, axial and grid
// non-uniformity, unused error correction, modulation, fixed pattern damage, format and version
// information and decode, on the sampled grid and the image through the symbol's perspective.
// Everything lives on the stack: grading allocates nothing.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/qr/qr_search.h"
#include "codes/qr/qr_tables.h"

namespace velk::codes {

namespace {

// Grades 0 (F) to 4 (A).
enum Grade { kF = 0, kD = 1, kC = 2, kB = 3, kA = 4 };

struct Grader {
  const QrPixels& im;
  const QrWork& w;
  int sc;  // sample contrast
  int g;   // mean sampled grey: the global threshold
  int n;

  // The image grey at module position (col, row) of the grid (module units from the origin
  // corner), or -1 when it maps outside the image. rounded: nearest pixel, else truncated.
  int reread(float col, float row, bool rounded) const {
    const UnitSquareMap<float>& m = w.map;
    const float u = (col + w.offsetA) / float(n), v = (row + w.offsetB) / float(n);
    const float weight = m.g * u + m.h * v + 1.0f;
    if (m.singular || !qrWeightMapped(weight)) return im.rows[0][0];
    const float x = (m.a * u + m.b * v + m.c) / weight;
    const float y = (m.d * u + m.e * v + m.f) / weight;
    if (!(x >= 0 && y >= 0 && x < float(im.cols - 1) && y < float(im.rowCount - 1))) return -1;
    return rounded ? im.rows[int(y + 0.5f)][int(x + 0.5f)] : im.rows[int(y)][int(x)];
  }

  // The grey at the centre of module (row, col), as rereading for the fixed patterns does.
  int moduleGrey(int row, int col) const {
    return reread(float(col) + 0.5f, float(row) + 0.5f, true);
  }

  // Modulation class of one module against its expected colour.
  int moduleClass(int grey, bool dark) const {
    const int r = dark ? g - grey : grey - g;
    if (r >= 5 * sc / 20) return kA;
    if (r >= 4 * sc / 20) return kB;
    if (r >= 3 * sc / 20) return kC;
    if (r >= 2 * sc / 20) return kD;
    return kF;
  }

  bool wrongSide(int grey, bool dark) const { return dark ? grey >= g : grey <= g; }
};

// The level rule over per-class counts: levels 0..3 fail classes up to F, D, C, B in turn.
template <typename Table>
int levelRule(const int classes[5], Table table) {
  int failing = 0, last = kA;
  for (int level = 0; level < 4; ++level) {
    failing += classes[level];
    last = table(failing);
    if (last < level) return level - 1;
  }
  return last;
}

int countTable(int failing) { return failing >= 4 ? kF : kA - failing; }

int thresholdGrade(double value, const double (&atLeast)[4]) {
  for (int k = 0; k < 4; ++k)
    if (value >= atLeast[k]) return kA - k;
  return kF;
}

int axialGrade(int p) { return p < 7 ? kA : p < 9 ? kB : p < 11 ? kC : p < 13 ? kD : kF; }
int gridGrade(int p) { return p <= 38 ? kA : p <= 50 ? kB : p <= 63 ? kC : p <= 75 ? kD : kF; }

int modulationGrade(const Grader& q) {
  const QrWork& w = q.w;
  const int t = w.blockCapacity;
  if (w.blockCount < 1 || w.codewordCount < 1) return kA;
  if (t < 1) return kF;
  const bool half = w.micro && (w.version == 1 || w.version == 3);
  const bool transposed = w.transposed;
  int worst = kA;
  for (int b = 1; b <= w.blockCount; ++b) {
    int classes[5] = {};
    for (int i = 0; i < w.codewordCount; ++i) {
      if (w.blockOf[i] != b) continue;
      const int bits = half && i == w.dataCodewords - 1 ? 4 : 8;
      int least = 255;
      for (int k = 0; k < bits; ++k) {
        const int r = w.bitRow[i * 8 + k], c = w.bitCol[i * 8 + k];
        const int grey = w.grey[transposed ? qrCell(c, r) : qrCell(r, c)];
        least = std::min(least, std::abs(grey - q.g));
      }
      const double m = 2.0 * least / q.sc;
      ++classes[m >= 0.5 ? kA : m >= 0.4 ? kB : m >= 0.3 ? kC : m >= 0.2 ? kD : kF];
    }
    int grade = kF, failing = 0;
    for (int level = 1; level <= 4; ++level) {
      failing += classes[level - 1];
      if (t - failing < 0) break;
      const int u = (t - failing) * 100 / t;
      const int gu = u >= 62 ? kA : u >= 50 ? kB : u >= 37 ? kC : u >= 25 ? kD : kF;
      grade = std::max(grade, std::min(level, gu));
    }
    worst = std::min(worst, grade);
  }
  return worst;
}

// Finder regions, timing and alignment patterns; the worst part.
int fixedPatternGrade(const Grader& q) {
  const QrWork& w = q.w;
  const int n = q.n;
  if (w.blockCapacity < 1) return kF;
  int grade = kA;

  // Finder regions with the band of quiet zone around them.
  const int lo = w.micro ? -2 : -4, hi = w.micro ? 8 : 10;
  const int finders = w.micro ? 1 : 3;
  for (int f = 0; f < finders; ++f) {
    int wrong = 0;
    for (int i = lo; i <= hi; ++i)
      for (int j = lo; j <= hi; ++j) {
        if (!(i < 0 || j < 0 || (i <= 7 && j <= 7))) continue;
        const int row = f == 2 ? n - 1 - i : i, col = f == 1 ? n - 1 - j : j;
        const bool dark =
            i >= 0 && j >= 0 && i < 7 && j < 7 && std::max(std::abs(i - 3), std::abs(j - 3)) != 2;
        const int grey = q.moduleGrey(row, col);
        if (grey >= 0 && q.wrongSide(grey, dark)) ++wrong;
      }
    grade = std::min(grade, countTable(wrong));
  }

  // Timing patterns: two wrong modules among the last five read fail the symbol at once.
  const int line = w.micro ? 0 : 6, first = 8, last = w.micro ? n - 1 : n - 9;
  int classes[5] = {}, recent = 0, wrongBits = 0;
  for (int axis = 0; axis < 2; ++axis)
    for (int k = first; k <= last; ++k) {
      const bool dark = k % 2 == 0;
      const int grey = axis == 0 ? q.moduleGrey(line, k) : q.moduleGrey(k, line);
      if (grey < 0) continue;
      ++classes[q.moduleClass(grey, dark)];
      wrongBits = ((wrongBits << 1) | int(q.wrongSide(grey, dark))) & 0x1F;
      recent = __builtin_popcount(unsigned(wrongBits));
      if (recent >= 2) return kF;
    }
  const int span = n - 16;
  grade = std::min(grade, levelRule(classes, [&](int failing) {
                     if (failing == 0) return int(kA);
                     if (w.micro) return failing * 100 <= 30 * (n - 8) ? int(kC) : int(kF);
                     if (failing * 100 <= 7 * span) return int(kB);
                     if (failing * 100 <= 11 * span) return int(kC);
                     if (failing * 100 <= 14 * span) return int(kD);
                     return int(kF);
                   }));

  // Alignment patterns other than the three at the finders.
  if (!w.micro && w.version >= 2) {
    int count = 0, patterns = 0;
    const uint8_t* at = qrAlignmentCoords(w.version, count);
    int aligned[5] = {};
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < count; ++j) {
        const int end = count - 1;
        if ((i == 0 && j == 0) || (i == 0 && j == end) || (i == end && j == 0)) continue;
        ++patterns;
        for (int dr = -2; dr <= 2; ++dr)
          for (int dc = -2; dc <= 2; ++dc) {
            const int grey = q.moduleGrey(at[i] + dr, at[j] + dc);
            if (grey < 0) continue;
            ++aligned[q.moduleClass(grey, std::max(std::abs(dr), std::abs(dc)) != 1)];
          }
      }
    grade = std::min(grade, levelRule(aligned, [&](int failing) {
                       if (failing == 0) return int(kA);
                       if (failing * 100 <= 175 * patterns) return int(kB);
                       if (failing * 100 <= 275 * patterns) return int(kC);
                       if (failing * 100 <= 350 * patterns) return int(kD);
                       return int(kF);
                     }));
  }
  return grade;
}

// The mean count of wrong probe positions of the worst timing modules, as a fraction.
float gridNonUniformity(const Grader& q) {
  const QrWork& w = q.w;
  const int n = q.n;
  const int line = w.micro ? 0 : 6, first = 7, last = w.micro ? n - 1 : n - 8;
  int hist[9] = {};
  static constexpr float kAcross[3] = {0.3f, 0.5f, 0.7f};
  for (int axis = 0; axis < 2; ++axis)
    for (int k = first; k <= last; ++k) {
      int wrong = 0;
      for (int s = 0; s < 8; ++s) {
        const float along = float(k) + float(s) / 8;
        int lighter = 0, darker = 0;
        for (float a : kAcross) {
          const float across = float(line) + a;
          const int grey =
              axis == 0 ? q.reread(along, across, false) : q.reread(across, along, false);
          if (grey < 0) return 1.0f;
          lighter += grey > q.g;
          darker += grey < q.g;
        }
        wrong += k % 2 == 0 ? lighter == 3 : darker == 3;
      }
      ++hist[wrong];
    }
  int modules = 0, sum = 0;
  for (int c = 8; c >= 0 && modules < 5; --c) {
    modules += hist[c];
    sum += c * hist[c];
  }
  return modules < 5 ? 0.0f : float(sum) / float(modules) / 8;
}

// The modules at (rows, cols) reread (truncated) against the bits of value, by the level rule.
int infoGrade(const Grader& q, const uint8_t* rows, const uint8_t* cols, int count, uint32_t value,
              bool transposed) {
  int classes[5] = {};
  for (int k = 0; k < count; ++k) {
    const bool dark = (value >> (count - 1 - k)) & 1;
    const int row = transposed ? cols[k] : rows[k], col = transposed ? rows[k] : cols[k];
    const int grey = q.reread(float(col) + 0.5f, float(row) + 0.5f, false);
    if (grey < 0) continue;
    ++classes[q.moduleClass(grey, dark)];
  }
  return levelRule(classes, countTable);
}

int formatGrade(const Grader& q) {
  const QrWork& w = q.w;
  const int copies = w.micro ? 1 : 2;
  int grades[2] = {kF, kF}, readable = 0;
  for (int c = 0; c < copies; ++c) {
    const QrFormatCopy& f = w.format[c];
    if (f.result < 0) continue;
    ++readable;
    grades[c] = infoGrade(q, f.row, f.col, 15, f.value, w.transposed);
  }
  if (readable == 0) return kF;
  return w.micro ? grades[0] : (grades[0] + grades[1] + 1) / 2;
}

int versionGrade(const Grader& q) {
  const QrWork& w = q.w;
  if (w.micro || w.version < 7) return kA;
  if (w.versionBlockUsed < 1 || w.versionBlockUsed > 2) return kF;
  const int block = w.versionBlockUsed;
  uint8_t rows[18], cols[18];
  for (int i = 0; i < 18; ++i) {  // bit 17 - k at position k: bits from 17 down
    const int bit = 17 - i;
    const int r = block == 1 ? bit / 3 : q.n - 11 + bit % 3;
    const int c = block == 1 ? q.n - 11 + bit % 3 : bit / 3;
    rows[i] = uint8_t(r);
    cols[i] = uint8_t(c);
  }
  // The version blocks are read before a mirrored reading transposes the grid.
  return infoGrade(q, rows, cols, 18, w.versionBlockCodeword[block - 1], false);
}

}  // namespace

void gradeQrSymbol(const QrPixels& im, const QrWork& w, float out[14]) {
  std::fill(out, out + 14, 0.0f);
  // A candidate that was never sampled has no contrast: every grade is 0.
  const int sc = w.size > 0 ? w.sampleContrast : 0;
  const float percent = 100.0f * float(sc) / 255.0f;
  out[0] = percent;
  out[4] = float(thresholdGrade(percent, {70, 55, 40, 20}));
  if (sc <= 0 || im.cols < 1 || im.rowCount < 1) return;
  const Grader q{im, w, sc, w.meanGrey, w.size};

  // Axial non-uniformity from the two sides at the origin.
  const float d1 = std::hypot(w.corners[0].x - w.corners[1].x, w.corners[0].y - w.corners[1].y);
  const float d2 = std::hypot(w.corners[2].x - w.corners[1].x, w.corners[2].y - w.corners[1].y);
  int axial = -99, axialG = kF;
  if (d1 >= 1 && d2 >= 1) {
    const double an = std::fabs(double(d1) - d2) / ((double(d1) + d2) / 2);
    axial = int(std::floor(100 * an + 0.5));
    axialG = axialGrade(axial);
  }
  out[1] = float(axial) / 100;
  out[5] = float(axialG);

  const float grid = gridNonUniformity(q);
  const int gridP = int(std::floor(100 * double(grid) + 0.5));
  out[2] = float(gridP) / 100;
  out[6] = float(gridGrade(gridP));

  const int t = w.blockCapacity, e = w.largestCorrection;
  int unused = 0, uecG = kF;
  if (t > 0 && e >= 0) {
    unused = int(std::floor(100 * (1 - double(e) / t) + 0.5));
    uecG = thresholdGrade(unused, {62, 50, 37, 25});
  }
  out[3] = float(unused) / 100;
  out[7] = float(uecG);

  out[8] = float(modulationGrade(q));
  out[9] = float(fixedPatternGrade(q));
  out[10] = float(formatGrade(q));
  out[11] = float(versionGrade(q));
  out[12] = float(w.correctedTotal >= 0 ? kA : kF);
  float overall = out[4];
  for (int i = 5; i <= 12; ++i) overall = std::min(overall, out[i]);
  out[13] = overall;
}

}  // namespace velk::codes
