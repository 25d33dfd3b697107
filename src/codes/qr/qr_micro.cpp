// The MicroQR path of a single finder candidate: the finder's outer square from walks off its
// centre square, the symbol corner by the timing patterns, the format information read straight
// from the image, and the symbol corners; then the MicroQR function patterns and data masks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/qr/qr_search.h"

namespace velk::codes {

namespace {

constexpr uint16_t kMicroFormatMask = 0x4445;

QrPoint operator+(QrPoint p, QrPoint q) { return {p.x + q.x, p.y + q.y}; }
QrPoint operator-(QrPoint p, QrPoint q) { return {p.x - q.x, p.y - q.y}; }
QrPoint operator*(QrPoint p, float s) { return {p.x * s, p.y * s}; }
QrPoint operator/(QrPoint p, float s) { return {p.x / s, p.y / s}; }

QrPoint pointOf(QrOutlinePoint p) { return {float(p.x), float(p.y)}; }

// The pixel at the rounded point when it lies within [lo, size - 1] on both axes; -1 outside
// (far points are compared before converting, so nothing overflows).
int greyAt(const QrPixels& im, QrPoint p, int lo = 0) {
  if (!(p.x > float(lo) - 0.5f && p.y > float(lo) - 0.5f && p.x < float(im.cols) - 0.5f &&
        p.y < float(im.rowCount) - 0.5f))
    return -1;
  const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
  if (x < lo || y < lo || x >= im.cols || y >= im.rowCount) return -1;
  return im.rows[y][x];
}

// One outward walk from start by step u; q samples ride at offset e beside p. The first point
// beyond the finder's outer edge, or false. A rise counts over up to three steps: a blurred edge
// spreads its swing over several pixels, and no single pixel-to-pixel jump then exceeds m.
// Blur also shrinks the centre square's outline, so that the walk may start on the light ring's
// slope and need more steps than the centre's width: a rise counts only after a sample darker
// than t, and the walk goes on for twice the width.
bool walkOut(const QrPixels& im, QrPoint start, QrPoint u, QrPoint e, int width, int m, int t,
             QrPoint& edge) {
  constexpr int kSpan = 3;
  int lastP[kSpan], lastQ[kSpan];  // the samples one, two and three steps back
  lastP[0] = greyAt(im, start, 1);
  lastQ[0] = greyAt(im, start + e, 1);
  if (lastP[0] < 0 || lastQ[0] < 0) return false;
  for (int i = 1; i < kSpan; ++i) {
    lastP[i] = lastP[0];
    lastQ[i] = lastQ[0];
  }
  bool darkSeen = lastP[0] < t || lastQ[0] < t;
  for (int k = 1; k < 2 * width; ++k) {
    const QrPoint p = start + u * float(k), q = p + e;
    const int gp = greyAt(im, p, 1), gq = greyAt(im, q, 1);
    if (gp < 0 || gq < 0) return false;
    bool rise = false;
    for (int i = 0; i < kSpan; ++i) rise = rise || gp - lastP[i] > m || gq - lastQ[i] > m;
    if (darkSeen && rise && (gp > t || gq > t)) {
      edge = p;
      return true;
    }
    darkSeen = darkSeen || gp < t || gq < t;
    for (int i = kSpan - 1; i > 0; --i) {
      lastP[i] = lastP[i - 1];
      lastQ[i] = lastQ[i - 1];
    }
    lastP[0] = gp;
    lastQ[0] = gq;
  }
  return false;
}

// The crossing of the line p1-p2 with the line p3-p4; p3 when they are nearly parallel.
QrPoint crossing(QrPoint p1, QrPoint p2, QrPoint p3, QrPoint p4) {
  const QrPoint d1 = p2 - p1, d2 = p4 - p3;
  const float det = d1.x * d2.y - d1.y * d2.x;
  if (!(std::fabs(det) >= 1)) return p3;
  const QrPoint r = p3 - p1;
  const float s = (r.x * d2.y - r.y * d2.x) / det;
  return p1 + d1 * s;
}

// Each side between w² and 16·w², before and after clipping the corners to the image.
bool cornersFit(const QrPixels& im, QrPoint f[4], int width) {
  const long long lo = (long long)width * width, hi = 16 * lo;
  auto sidesFit = [&] {
    for (int i = 0; i < 4; ++i) {
      const QrPoint d = f[(i + 1) % 4] - f[i];
      const double sq = double(d.x) * d.x + double(d.y) * d.y;
      if (!(sq >= double(lo) && sq < double(hi + 1))) return false;
    }
    return true;
  };
  if (!sidesFit()) return false;
  for (int i = 0; i < 4; ++i) {
    f[i].x = std::clamp(f[i].x, 0.0f, float(im.cols - 1));
    f[i].y = std::clamp(f[i].y, 0.0f, float(im.rowCount - 1));
  }
  return sidesFit();
}

// Pixels lighter than t at the 20 points from a toward the middle of a-b, truncated, clipped.
int lightFromEnd(const QrPixels& im, QrPoint a, QrPoint b, int t) {
  int count = 0;
  for (int i = 0; i < 20; ++i) {
    const QrPoint p = (a * float(40 - i) + b * float(i)) / 40.0f;
    const float x = std::clamp(p.x, 0.0f, float(im.cols - 1));
    const float y = std::clamp(p.y, 0.0f, float(im.rowCount - 1));
    count += im.rows[int(y)][int(x)] > t;
  }
  return count;
}

// Turns each side about its middle until its two halves hold as many light pixels; the corners
// are the crossings of the refined sides.
bool refineSides(const QrPixels& im, QrPoint f[4], int width, int t) {
  QrPoint pairs[4][2];
  for (int k = 0; k < 4; ++k) {
    const QrPoint fk = f[k], fk1 = f[(k + 1) % 4];
    const QrPoint a = fk - f[(k + 3) % 4], b = fk1 - f[(k + 2) % 4];
    float la = std::max(std::fabs(a.x), std::fabs(a.y)),
          lb = std::max(std::fabs(b.x), std::fabs(b.y));
    if (!(la >= 1 && lb >= 1)) return false;
    int s = 0, best = 25600;
    pairs[k][0] = fk;
    pairs[k][1] = fk1;
    for (int round = 0; round < 3; ++round) {
      int c1 = 0, c2 = 0;
      for (int o = -1; o <= 1; ++o) {
        const float j = float(s + o);
        const QrPoint p = fk + a * (j / la), q = fk1 - b * (j / lb);
        c1 = lightFromEnd(im, p, q, t);
        c2 = lightFromEnd(im, q, p, t);
        if (std::abs(c1 - c2) <= best) {
          best = std::abs(c1 - c2);
          pairs[k][0] = p;
          pairs[k][1] = q;
        }
      }
      const int lo = std::min(c1, c2), hi = std::max(c1, c2);
      if (lo < 17 && hi >= 10) break;
      s += lo < 17 ? 1 : -1;
      la *= 0.75f;
      lb *= 0.75f;
    }
  }
  // Corner k is shared by the refined sides k - 1 and k.
  for (int k = 0; k < 4; ++k) {
    const QrPoint* before = pairs[(k + 3) % 4];
    f[k] = crossing(before[0], before[1], pairs[k][0], pairs[k][1]);
  }
  return cornersFit(im, f, width);
}

// The darkest pixel within r of the rounded point on both axes; -1 when the point itself lies
// outside the image.
int darkestNear(const QrPixels& im, QrPoint p, int r) {
  if (greyAt(im, p) < 0) return -1;
  const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
  int darkest = 255;
  for (int yy = std::max(0, y - r); yy <= std::min(im.rowCount - 1, y + r); ++yy)
    for (int xx = std::max(0, x - r); xx <= std::min(im.cols - 1, x + r); ++xx)
      darkest = std::min(darkest, int(im.rows[yy][xx]));
  return darkest;
}

// MicroQR number and level index of each symbol number.
constexpr int kMicro[8] = {1, 2, 2, 3, 3, 4, 4, 4};
constexpr int kLevel[8] = {0, 0, 1, 0, 1, 0, 1, 2};

// Symbol number (bits 4..2) and mask (bits 1..0) of the format's data bits into w.
void setMicroSymbol(QrWork& w, int data) {
  const int number = (data >> 2) & 7;
  w.version = kMicro[number];
  w.levelIndex = kLevel[number];
  w.level = "LMQ"[w.levelIndex];
  w.mask = data & 3;
  w.micro = 1;
  w.size = 9 + 2 * w.version;
}

// The symbol corner found from a finder's outer corners f, and the format word read beside it.
struct MicroOrientation {
  int corner = -1;
  uint16_t word = 0;  // corrected (or left as read) and still XORed with the format mask
  int result = -13;   // bits corrected, -13 uncorrectable
};

// The symbol corner: two modules beyond both neighbouring corner modules lie on the timing
// patterns, dark. A probe outside the image is no timing module: beside a narrow quiet zone the
// other corners' probes leave the image, and the symbol's corner is still to be found. Then the
// format information: column 8 from row 1 down to (8, 8), then row 8 back to column 1. 0, or 1
// when no corner qualifies, 2 when a probe leaves the image.
int orientMicroQr(const QrPixels& im, const QrPoint f[4], int reach, int t, int light,
                  MicroOrientation& at) {
  QrPoint mid[4];
  for (int i = 0; i < 4; ++i) mid[i] = f[i] + (f[(i + 2) % 4] - f[i]) / 14.0f;
  auto beyond = [&](int from, int to) { return mid[to] + (mid[to] - mid[from]) / 3.0f; };
  // Blur lifts a lone dark module above t (a module-wide spot keeps about half its depth), and
  // its darkest pixel lies off the probe by the corners' error, carried two modules on: in the
  // blur attempt each probe takes the darkest pixel within reach (half a module). When no corner
  // has both probes darker than t, the corner whose lighter probe is darkest is taken while that
  // probe stays below the middle of t and light. The quiet zone keeps the other corners' outward
  // probes light.
  int j = -1, fallback = -1, fallbackGrey = (t + light) / 2;
  for (int k = 0; k < 4 && j < 0; ++k) {
    const int gx = darkestNear(im, beyond(k, (k + 3) % 4), reach);
    const int gy = darkestNear(im, beyond(k, (k + 1) % 4), reach);
    if (gx < 0 || gy < 0) continue;
    if (gx < t && gy < t) j = k;
    if (std::max(gx, gy) < fallbackGrey) {
      fallback = k;
      fallbackGrey = std::max(gx, gy);
    }
  }
  if (j < 0) j = fallback;
  if (j < 0) return 1;
  const QrPoint x = beyond(j, (j + 3) % 4), y = beyond(j, (j + 1) % 4), z = beyond(j, (j + 2) % 4);
  if (greyAt(im, z) < 0) return 2;
  uint16_t bits = 0;
  for (int b = 0; b < 15; ++b) {
    const QrPoint p = b < 8 ? (x * float(7 - b) + z * float(b + 1)) / 8.0f
                            : (z * float(15 - b) + y * float(b - 7)) / 8.0f;
    const int grey = greyAt(im, p);
    if (grey < 0) return 2;
    if (grey < t) bits |= uint16_t(1u << b);
  }
  at.corner = j;
  at.word = bits ^ kMicroFormatMask;
  at.result = correctQrFormatWord(at.word);
  return 0;
}

}  // namespace

int findMicroQrGeometry(const QrPixels& im, const QrSegment& single, QrGeometry& g, QrWork& w,
                        bool blurred) {
  const int m = (int(single.light) - int(single.dark)) / 4;
  if (m < 5) return 2;
  const int width = single.width, t = single.threshold;
  for (QrPoint& c : g.corners) c = QrPoint{0, 0};
  for (QrGuidePoint& e : g.estimates) e = QrGuidePoint{0, 0};
  g.moduleSize = float(width) / 3;
  g.points[1] = QrPoint{float(single.x), float(single.y)};
  for (int k = 0; k < 4; ++k) g.widths[k] = float(width);
  g.records[1] = &single;
  if (width < 2) return 2;

  // The finder's outer edge, two points per side of the centre square.
  QrPoint o[4], edges[4][2];
  for (int i = 0; i < 4; ++i) o[i] = pointOf(single.outline[i]);
  for (int i = 0; i < 4; ++i) {
    const QrPoint oi = o[i], o1 = o[(i + 1) % 4], o2 = o[(i + 2) % 4], o3 = o[(i + 3) % 4];
    const QrPoint u = ((oi - o2) + (o1 - o3)) / float(2 * width);
    if (u.x * u.x + u.y * u.y < 0.1f) return 2;
    const QrPoint e{float(int(((oi.x - o1.x) + (o3.x - o2.x)) / 8)),
                    float(int(((oi.y - o1.y) + (o3.y - o2.y)) / 8))};
    const QrPoint s1 = oi + (oi - o3) / 2.5f, s2 = o1 + (o1 - o2) / 2.5f;
    if (!walkOut(im, s1, u, e, width, m, t, edges[i][0])) return 2;
    if (!walkOut(im, s2, u, e * -1.0f, width, m, t, edges[i][1])) return 2;
  }
  QrPoint f[4];
  for (int i = 0; i < 4; ++i) {
    const QrPoint* next = edges[(i + 1) % 4];
    f[i] = crossing(edges[i][0], edges[i][1], next[0], next[1]);
  }
  if (!cornersFit(im, f, width)) return 2;
  QrPoint walked[4];
  std::copy(f, f + 4, walked);
  if (!refineSides(im, f, width, t)) return 2;

  // Blur also draws the light count of a side's half toward the dark modules beside it, so the
  // refinement may turn a side the walks had right: a probe then leaves the timing pattern, or
  // the format bits are read from their neighbours. When the refined corners find no symbol
  // corner, the walked corners are tried; in the blur attempt also when the refined corners'
  // format word needed correcting, and they are kept when their word needs fewer corrections.
  const int reach = blurred ? std::max(1, width / 6) : 0;
  MicroOrientation at;
  const int code = orientMicroQr(im, f, reach, t, int(single.light), at);
  bool found = code == 0;
  if (code == 1 || (blurred && (!found || at.result != 0))) {
    MicroOrientation walkedAt;
    if (orientMicroQr(im, walked, reach, t, int(single.light), walkedAt) == 0 &&
        (!found || (walkedAt.result >= 0 && (at.result < 0 || walkedAt.result < at.result)))) {
      at = walkedAt;
      std::copy(walked, walked + 4, f);
      found = true;
    }
  }
  if (!found) return 2;
  const int j = at.corner;
  const uint16_t word = at.word;

  QrFormatCopy& fc = w.format[0];
  for (int b = 0; b < 15; ++b) {
    fc.row[14 - b] = uint8_t(b < 8 ? b + 1 : 8);
    fc.col[14 - b] = uint8_t(b < 8 ? 8 : 15 - b);
  }
  fc.result = at.result;  // an uncorrectable word is used as left
  fc.value = word ^ kMicroFormatMask;
  w.formatCopyUsed = 1;
  setMicroSymbol(w, word >> 10);
  const int n = w.size;

  const QrPoint fj = f[j];
  const float scale = float(n) / 7;
  g.corners[1] = fj;
  g.corners[0] = fj + (f[(j + 1) % 4] - fj) * scale;
  g.corners[2] = fj + (f[(j + 3) % 4] - fj) * scale;
  g.corners[3] = fj + (f[(j + 2) % 4] - fj) * scale;
  float sumX = 0, sumY = 0;
  for (int i = 0; i < 4; ++i) {
    const QrPoint e = g.corners[i] + (g.corners[i] - g.corners[(i + 2) % 4]) / float(n);
    const float ex = std::clamp(e.x, 0.0f, float(im.cols - 1));
    const float ey = std::clamp(e.y, 0.0f, float(im.rowCount - 1));
    g.estimates[i] = QrGuidePoint{int16_t(ex), int16_t(ey)};
    sumX += float(g.estimates[i].x);
    sumY += float(g.estimates[i].y);
  }
  g.centre = QrPoint{sumX / 4, sumY / 4};
  return 0;
}

void rereadMicroQrFormat(QrWork& w) {
  QrFormatCopy& fc = w.format[0];
  if (fc.result == 0) return;
  uint16_t bits = 0;
  for (int b = 0; b < 15; ++b)
    if (w.value[qrCell(fc.row[14 - b], fc.col[14 - b])]) bits |= uint16_t(1u << b);
  uint16_t word = bits ^ kMicroFormatMask;
  const int result = correctQrFormatWord(word);
  if (result < 0 || (fc.result >= 0 && result >= fc.result)) return;
  // Another symbol number would need other corners and another grid.
  if (9 + 2 * kMicro[(word >> 12) & 7] != w.size) return;
  setMicroSymbol(w, word >> 10);
  fc.result = result;
  fc.value = word ^ kMicroFormatMask;
}

void setMicroQrFunctions(QrWork& w) {
  const int n = w.size;
  w.micro = 1;
  w.functionCount = 0;
  auto add = [&](int row, int col, uint8_t dark) {
    if (w.functionCount < kQrMaxFunctionCells) {
      w.functionCells[w.functionCount][0] = col;
      w.functionCells[w.functionCount][1] = row;
      ++w.functionCount;
    }
    w.expected[qrCell(row, col)] = dark;
  };
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
      add(r, c, r < 7 && c < 7 && ring != 2);
    }
  for (int i = 8; i < n; ++i) add(0, i, i % 2 == 0);
  for (int i = 8; i < n; ++i) add(i, 0, i % 2 == 0);
}

void removeMicroQrMask(QrWork& w) {
  const int n = w.size;
  setQrDataMap(w);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      if (!w.dataMap[qrCell(r, c)]) continue;
      bool flip;
      switch (w.mask) {
        case 0:
          flip = r % 2 == 0;
          break;
        case 1:
          flip = (r / 2 + c / 3) % 2 == 0;
          break;
        case 2:
          flip = ((r * c) % 2 + (r * c) % 3) % 2 == 0;
          break;
        default:
          flip = ((r + c) % 2 + (r * c) % 3) % 2 == 0;
      }
      w.unmasked[qrCell(r, c)] = w.value[qrCell(r, c)] ^ uint8_t(flip);
    }
}

}  // namespace velk::codes
