// Grid sampling through the symbol's perspective, the version estimate and its checks against
// the timing patterns, the version information and the expected function patterns.
#include <climits>
#include <cmath>
#include <cstring>

#include "codes/qr/qr_codec.h"
#include "codes/qr/qr_tables.h"

namespace velk::codes {

namespace {

float distance(QrPoint p, QrPoint q) { return std::hypot(p.x - q.x, p.y - q.y); }

void addFunction(QrWork& w, int row, int col, uint8_t dark) {
  if (w.functionCount < kQrMaxFunctionCells) {
    w.functionCells[w.functionCount][0] = col;
    w.functionCells[w.functionCount][1] = row;
    ++w.functionCount;
  }
  w.expected[qrCell(row, col)] = dark;
}

// An 8 × 8 finder area whose finder pattern has its top-left module at (row0, col0); the
// separator lies along the sides facing the symbol.
void addFinder(QrWork& w, int areaRow, int areaCol, int row0, int col0) {
  for (int r = areaRow; r < areaRow + 8; ++r)
    for (int c = areaCol; c < areaCol + 8; ++c) {
      const int dr = r - row0, dc = c - col0;
      uint8_t dark = 0;
      if (dr >= 0 && dr < 7 && dc >= 0 && dc < 7) {
        const int ring = std::max(std::abs(dr - 3), std::abs(dc - 3));
        dark = ring != 2;
      }
      addFunction(w, r, c, dark);
    }
}

// The lowest level whose count from level 0 up exceeds an eighth of n, and the highest whose
// count from 255 down does; a quarter of their sum.
int thresholdPart(const int* hist, int n) {
  int lo = 0, hi = 0, sum = 0;
  for (int level = 0; level < 256; ++level) {
    sum += hist[level];
    if (sum * 8 > n) {
      lo = level;
      break;
    }
  }
  sum = 0;
  for (int level = 255; level >= 0; --level) {
    sum += hist[level];
    if (sum * 8 > n) {
      hi = level;
      break;
    }
  }
  return (lo + hi) / 4;
}

uint32_t readVersionBlock(const QrWork& w, int block) {
  const int n = w.size;
  uint32_t bits = 0;
  for (int i = 0; i < 18; ++i) {
    const int row = block == 1 ? i / 3 : n - 11 + i % 3;
    const int col = block == 1 ? n - 11 + i % 3 : i / 3;
    if (w.value[qrCell(row, col)]) bits |= 1u << i;
  }
  return bits;
}

// The nearest version codeword (the lower version on a tie) and its distance.
int nearestVersion(uint32_t bits, int& dist) {
  int best = 7;
  dist = 19;
  for (int v = 7; v <= 40; ++v) {
    const int d = __builtin_popcount(bits ^ qrVersionCodeword(v));
    if (d < dist) {
      dist = d;
      best = v;
    }
  }
  return best;
}

}  // namespace

void setQrCorners(QrWork& w, const QrPoint corners[4]) {
  for (int i = 0; i < 4; ++i) w.corners[i] = corners[i];
  // Origin at corner 1, u along to corner 2, v along to corner 0.
  w.map = UnitSquareMap<float>::fromCorners(corners[1], corners[2], corners[0], corners[3]);
}

void sampleQrGrid(QrWork& w, const QrImage& image, float a, float b) {
  const int n = w.size;
  const UnitSquareMap<float>& m = w.map;
  w.offsetA = a;
  w.offsetB = b;
  w.transposed = false;
  int lo = 256, hi = -1;
  long long sum = 0;
  // The mapping's products with u (per column) and v (per row), made once per grid: the same
  // floats as m.a * u and the like made per module.
  float au[kQrGridStride], du[kQrGridStride], gu[kQrGridStride];
  for (int c = 0; c < n; ++c) {
    const float u = (float(c) + a + 0.5f) / float(n);
    au[c] = m.a * u;
    du[c] = m.d * u;
    gu[c] = m.g * u;
  }
  for (int r = 0; r < n; ++r) {
    const float v = (float(r) + b + 0.5f) / float(n);
    const float bv = m.b * v, ev = m.e * v, hv = m.h * v;
    for (int c = 0; c < n; ++c) {
      const float weight = gu[c] + hv + 1.0f;
      int px = 0, py = 0;
      if (!m.singular && qrWeightMapped(weight)) {
        const float x = (au[c] + bv + m.c) / weight + 0.5f;
        const float y = (du[c] + ev + m.f) / weight + 0.5f;
        // Compared before converting: a far point must not overflow the conversion.
        px = x > -2.0f && x < float(image.cols) + 1.0f ? int(x) : -1;
        py = y > -2.0f && y < float(image.rowCount) + 1.0f ? int(y) : -1;
      }
      uint8_t g = 0;
      const bool inside = px >= 0 && px < image.cols && py >= 0 && py < image.rowCount;
      if (inside) {
        g = image.rows[py][px];
        lo = std::min(lo, int(g));
        hi = std::max(hi, int(g));
        sum += g;
      }
      w.value[qrCell(r, c)] = g;
      w.grey[qrCell(r, c)] = g;  // 0 outside the image too: graded as read
    }
  }
  w.sampleContrast = hi >= lo ? hi - lo : 0;
  w.meanGrey = uint8_t(sum / (n * n));

  int rowPart[kQrGridStride], colPart[kQrGridStride];
  int hist[256];
  for (int r = 0; r < n; ++r) {
    std::memset(hist, 0, sizeof hist);
    for (int c = 0; c < n; ++c) ++hist[w.value[qrCell(r, c)]];
    rowPart[r] = thresholdPart(hist, n);
  }
  for (int c = 0; c < n; ++c) {
    std::memset(hist, 0, sizeof hist);
    for (int r = 0; r < n; ++r) ++hist[w.value[qrCell(r, c)]];
    colPart[c] = thresholdPart(hist, n);
  }
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      uint8_t& g = w.value[qrCell(r, c)];
      g = g <= rowPart[r] + colPart[c] ? 1 : 0;
    }
}

bool qrTimingPasses(const QrWork& w) {
  const int n = w.size;
  int rowErrors = 0, colErrors = 0;
  for (int i = 8; i <= n - 9; ++i) {
    const uint8_t dark = i % 2 == 0;
    rowErrors += w.value[qrCell(6, i)] != dark;
    colErrors += w.value[qrCell(i, 6)] != dark;
  }
  return !(rowErrors * 4 > n - 16 && colErrors * 4 > n - 16);
}

int readQrVersionInfo(QrWork& w) {
  w.versionBlockUsed = 0;
  w.versionBlockCodeword[0] = w.versionBlockCodeword[1] = 0;
  w.versionBlockDistance[0] = w.versionBlockDistance[1] = 19;
  int dist1 = 0;
  const int v1 = nearestVersion(readVersionBlock(w, 1), dist1);
  w.versionBlockCodeword[0] = qrVersionCodeword(v1);
  w.versionBlockDistance[0] = dist1;
  int version = dist1 < 7 ? v1 : 0;
  int used = dist1 < 7 ? 1 : 0;
  int usedDist = dist1;
  if (dist1 != 0) {
    int dist2 = 0;
    const int v2 = nearestVersion(readVersionBlock(w, 2), dist2);
    w.versionBlockCodeword[1] = qrVersionCodeword(v2);
    w.versionBlockDistance[1] = dist2;
    if (dist2 < 7 && (used == 0 || dist2 < usedDist)) {
      version = v2;
      used = 2;
    }
  }
  w.versionBlockUsed = used;
  return version;
}

void setQrVersion(QrWork& w, int version) {
  const int n = 17 + 4 * version;
  w.version = version;
  w.size = n;
  w.micro = 0;
  w.functionCount = 0;
  addFinder(w, 0, 0, 0, 0);
  addFinder(w, 0, n - 8, 0, n - 7);
  addFinder(w, n - 8, 0, n - 7, 0);
  for (int i = 8; i <= n - 9; ++i) addFunction(w, 6, i, i % 2 == 0);
  for (int i = 8; i <= n - 9; ++i) addFunction(w, i, 6, i % 2 == 0);
  int count = 0;
  const uint8_t* at = qrAlignmentCoords(version, count);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) {
      const int last = count - 1;
      if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0)) continue;
      for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc)
          addFunction(w, at[i] + dr, at[j] + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
    }
  if (version >= 7) {
    const uint32_t word = qrVersionCodeword(version);
    for (int i = 0; i < 18; ++i) addFunction(w, i / 3, n - 11 + i % 3, (word >> i) & 1);
    for (int i = 0; i < 18; ++i) addFunction(w, n - 11 + i % 3, i / 3, (word >> i) & 1);
  }
}

int countQrMismatches(const QrWork& w) {
  int count = 0;
  for (int i = 0; i < w.functionCount; ++i) {
    const int at = qrCell(w.functionCells[i][1], w.functionCells[i][0]);
    count += w.value[at] != w.expected[at];
  }
  return count;
}

int findQrVersion(QrWork& w, const QrImage& image, QrPoint a, QrPoint c, QrPoint b) {
  w.level = '?';
  w.mask = -1;
  const double d = (double(distance(c, b)) + distance(c, a)) / 2;
  const double s =
      (double(distance(w.corners[2], w.corners[1])) + distance(w.corners[0], w.corners[1])) / 2;
  const double m = (s - d) / 7;
  if (!(m > 0)) return 3;
  w.moduleSize = float(m);
  // Under perspective the modules near one corner are wider than near the opposite one, and the
  // finders' distance over their mean width miscounts the modules between them (by a tenth
  // when one corner lies half as far again from the camera). Through the mapping the finders'
  // distance is a fraction of the sides whatever the perspective; without perspective that
  // fraction is d / s and the estimate is the same.
  double modules = d / m;
  float uc, vc, ub, vb, ua, va;
  if (w.map.unmap(c.x, c.y, uc, vc) && w.map.unmap(b.x, b.y, ub, vb) &&
      w.map.unmap(a.x, a.y, ua, va)) {
    const double mapped = (double(ub - uc) + double(va - vc)) / 2 * s;
    if (mapped > 0 && mapped < s) modules = 7 * mapped / (s - mapped);
  }
  const double estimate = std::floor((modules - 10) / 4 + 0.5);
  if (!(estimate >= double(INT_MIN) && estimate <= double(INT_MAX))) return 3;
  int e = int(estimate);
  if (e >= 43) return 3;
  if (e >= 40) e = 40;
  if (e < 2) e = 1;
  static constexpr int kSteps[7] = {0, -1, 1, -2, 2, -3, 3};
  for (int step : kSteps) {
    const int v = e + step;
    if (v < 1 || v > 40) continue;
    setQrVersion(w, v);
    sampleQrGrid(w, image, 0, 0);
    if (!qrTimingPasses(w)) continue;
    if (v >= 7 && readQrVersionInfo(w) != v) continue;
    w.mismatches = countQrMismatches(w);
    if (3 * w.mismatches <= qrMismatchLimit(v)) return 0;
  }
  w.version = 0;
  w.size = 0;
  return 3;
}

void resampleQrAtBestOffset(QrWork& w, const QrImage& image) {
  static constexpr int kOffsets[12][2] = {{-2, -1}, {-2, 0}, {-2, 1}, {-1, -2}, {-1, 2}, {0, -2},
                                          {0, 2},   {1, -2}, {1, 2},  {2, -1},  {2, 0},  {2, 1}};
  int bestA = 0, bestB = 0, best = w.mismatches;
  for (const auto& o : kOffsets) {
    sampleQrGrid(w, image, o[0] / 8.0f, o[1] / 8.0f);
    const int count = countQrMismatches(w);
    if (count < best) {
      best = count;
      bestA = o[0];
      bestB = o[1];
      if (count == 0) {
        w.mismatches = 0;
        return;
      }
    }
  }
  sampleQrGrid(w, image, bestA / 8.0f, bestB / 8.0f);
  w.mismatches = best;
}

}  // namespace velk::codes
