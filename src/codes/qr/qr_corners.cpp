// Symbol corners from a finder triplet: estimates beyond the finders, edge points of the four
// borders between guide lines, a straight line per border by a cluster-pair search, and their
// intersections.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codes/qr/qr_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::codes {

namespace {

QrGuidePoint clipped(const QrPixels& im, int x, int y) {
  return QrGuidePoint{int16_t(std::clamp(x, 0, im.cols - 1)),
                      int16_t(std::clamp(y, 0, im.rowCount - 1))};
}

// P moved by s along the direction from the centre to P, truncated and clipped.
QrGuidePoint outwardFrom(const QrPixels& im, QrPoint p, QrPoint centre, float s) {
  const float dx = p.x - centre.x, dy = p.y - centre.y;
  const float len = std::hypot(dx, dy);
  const float ux = len > 0 ? dx / len : 0, uy = len > 0 ? dy / len : 0;
  const float x = p.x + s * ux, y = p.y + s * uy;
  const float cx = std::clamp(x, -1.0f, float(im.cols)),
              cy = std::clamp(y, -1.0f, float(im.rowCount));
  return clipped(im, int(cx), int(cy));
}

int finderThreshold(const QrGeometry& g, int point, int other) {
  const QrSegment* r = g.records[point] ? g.records[point] : g.records[other];
  return r ? r->threshold : 128;
}

// The outward walk of the alternative rules: each side of the cycle A, C, B, D is pushed out
// until its two halves hold the fewest dark pixels.
void walkCornersOut(const QrPixels& im, QrGeometry& g) {
  QrGuidePoint walking[4], best[4];
  for (int k = 0; k < 4; ++k) {
    walking[k] = outwardFrom(im, g.points[k], g.centre, 1.7f * g.widths[k]);
    best[k] = walking[k];
  }
  const QrPoint *A = &g.points[0], *C = &g.points[1], *B = &g.points[2], *D = &g.points[3];
  const float raw[4][2] = {{(A->x - D->x) + (C->x - B->x), (A->y - D->y) + (C->y - B->y)},
                           {(B->x - A->x) + (C->x - D->x), (B->y - A->y) + (C->y - D->y)},
                           {(B->x - C->x) + (D->x - A->x), (B->y - C->y) + (D->y - A->y)},
                           {(A->x - B->x) + (D->x - C->x), (A->y - B->y) + (D->y - C->y)}};
  float step[4][2];
  int lowest[4][2], lowSum[4], total[4];
  for (int s = 0; s < 4; ++s) {
    const float len = std::hypot(raw[s][0], raw[s][1]);
    const float want = std::max(0.5f, (g.widths[s] + g.widths[(s + 1) % 4]) / 16);
    step[s][0] = len > 0 ? raw[s][0] * want / len : 0;
    step[s][1] = len > 0 ? raw[s][1] * want / len : 0;
    lowest[s][0] = lowest[s][1] = 9999;
    lowSum[s] = 0;
    total[s] = 1;
  }
  float pos[4][2];
  for (int k = 0; k < 4; ++k) pos[k][0] = walking[k].x, pos[k][1] = walking[k].y;
  for (int round = 0; round < 16; ++round)
    for (int s = 0; s < 4; ++s) {
      if (total[s] < 1) continue;
      const int i1 = s, i2 = (s + 1) % 4;
      const QrGuidePoint P = walking[i1], Q = walking[i2];
      const int L = std::max(std::abs(Q.x - P.x), std::abs(Q.y - P.y));
      const int t1 = finderThreshold(g, i1, i2), t2 = finderThreshold(g, i2, i1);
      int first = 0, second = 0;
      for (int t = 0; t < L; ++t) {
        const int x = (P.x * (L - t) + Q.x * t) / L, y = (P.y * (L - t) + Q.y * t) / L;
        if (!qrInside(im, x, y)) {
          first = second = 999;
          break;
        }
        if (2 * t < L)
          first += im.rows[y][x] < t1;
        else
          second += im.rows[y][x] < t2;
      }
      total[s] = first + second;
      if (first < lowest[s][0]) {
        lowest[s][0] = first;
        best[i1] = P;
      }
      if (second < lowest[s][1]) {
        lowest[s][1] = second;
        best[i2] = Q;
      }
      lowSum[s] = lowest[s][0] + lowest[s][1];
      const int mover = first > second ? i1 : i2;
      pos[mover][0] += step[s][0];
      pos[mover][1] += step[s][1];
      walking[mover] = clipped(im, int(pos[mover][0]), int(pos[mover][1]));
      pos[mover][0] = walking[mover].x + (pos[mover][0] - int(pos[mover][0]));
      pos[mover][1] = walking[mover].y + (pos[mover][1] - int(pos[mover][1]));
    }
  // Each point takes its best place when one of its two sides found a clearly lighter one.
  for (int k = 0; k < 4; ++k) {
    const int before = (k + 3) % 4, after = k;
    const bool clear = 2 * lowSum[before] < total[before] || 2 * lowSum[after] < total[after];
    g.estimates[k] = clear ? best[k] : walking[k];
  }
}

// The edge detector of one walk across the symbol.
struct Walker {
  int c0, c;
  float quietZone;  // four modules, in pixels; 0 for none
  int steps, edges;
  bool inside, hasNear, hasFar;
  // Ground beyond a narrow quiet zone: a walk that begins dark takes its first falling edge at
  // its start. When the light run after that dark is longer than groundRun steps (longer than a
  // finder's one-module light ring, which a walk begun in the finder's dark crosses), the dark
  // was ground and the next falling edge is the symbol's. 0 for none. The run counts the
  // samples above the middle of the ground's level and the highest since.
  float groundRun;
  bool darkStart;
  int groundLo, groundHi, lightSteps;
  QrGuidePoint nearPoint, farPoint;
  // How far the edge lies beyond each point, toward the light sample of its step, in steps.
  float nearOutward, farOutward;
  // offGround: the near point moved off the ground to the symbol's edge; startPoint and
  // startOutward are the walk's first falling edge, which it replaced.
  bool offGround;
  QrGuidePoint startPoint;
  float startOutward;
  int hist[256];
};

// Where the grey crosses the middle of lo and hi between the dark sample and the light one of
// a step, as a fraction of the step from the dark sample: 0.5 on a sharp edge between pixels,
// near 0 or 1 when one of the two samples is itself half dark.
float crossingFromDark(int dark, int light, int lo, int hi) {
  if (light <= dark) return 0.5f;
  const float f = (float(lo + hi) / 2 - float(dark)) / float(light - dark);
  return std::clamp(f, 0.0f, 1.0f);
}

// Walks from p toward q (and beyond while inside a dark run) and records its border points.
void walkAcross(const QrPixels& im, QrGuidePoint p, QrGuidePoint q, Walker& k) {
  k.steps = 0;
  k.edges = 0;
  k.inside = false;
  k.hasNear = k.hasFar = false;
  k.darkStart = false;
  k.offGround = false;
  std::memset(k.hist, 0, sizeof k.hist);
  const int dx = q.x - p.x, dy = q.y - p.y;
  const int L = std::max(std::abs(dx), std::abs(dy));
  const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int minor = xMajor ? std::abs(dy) : std::abs(dx);
  int x = p.x, y = p.y, acc = 0;
  int prev = im.rows[y][x];
  ++k.hist[prev];
  int hi = prev, lo = prev, rise = 0, fall = 0;
  int riseFrom = prev, fallFrom = prev;  // the first sample of the steepest rise and fall
  QrGuidePoint risePos = p, fallPos = p, prevPos = p, runStart = p;
  for (int n = 0;; ++n) {
    if (n >= L && !k.inside) return;
    if (L == 0) return;
    // Going on beyond q follows a symbol that q fell inside. A dark run that began a quiet
    // zone or more beyond the walk's last rising edge is something printed beyond the symbol.
    if (n >= L && k.hasFar && k.quietZone > 0 &&
        std::max(std::abs(runStart.x - k.farPoint.x), std::abs(runStart.y - k.farPoint.y)) >=
            k.quietZone)
      return;
    // One step along the line.
    acc += minor;
    if (xMajor) {
      x += sx;
      if (acc >= L) acc -= L, y += sy;
    } else {
      y += sy;
      if (acc >= L) acc -= L, x += sx;
    }
    // Up to q the walk stays between p and q, both inside the image; beyond q it may leave.
    if (n >= L && !qrInside(im, x, y)) return;
    const int cur = im.rows[y][x];
    const QrGuidePoint here{int16_t(x), int16_t(y)};
    ++k.hist[cur];
    ++k.steps;
    if (hi - lo > k.c) {
      if (!k.inside) {
        if (prev >= lo) {
          if (!k.hasNear) {
            k.nearPoint = fallPos;
            k.nearOutward = crossingFromDark(fallFrom + fall, fallFrom, lo, hi);
            k.hasNear = true;
            // Risen above the middle with no steep fall before: the walk began dark (a dark
            // module of one pixel also ends above the middle, after its fall).
            k.darkStart = k.groundRun > 0 && 2 * (prev - lo) > hi - lo && -4 * fall < hi - lo;
            k.groundLo = lo;
            k.groundHi = std::max(hi, prev);
            k.lightSteps = 2 * prev > k.groundLo + k.groundHi;
          } else if (k.darkStart) {
            k.darkStart = false;
            if (float(k.lightSteps) > k.groundRun) {
              k.offGround = true;
              k.startPoint = k.nearPoint;
              k.startOutward = k.nearOutward;
              k.nearPoint = fallPos;
              k.nearOutward = crossingFromDark(fallFrom + fall, fallFrom, lo, hi);
            }
          }
          runStart = fallPos;
          k.inside = true;
          hi = lo;
          ++k.edges;
          rise = fall = 0;
        }
      } else if (prev <= hi) {
        k.farPoint = risePos;
        k.farOutward = crossingFromDark(riseFrom, riseFrom + rise, lo, hi);
        k.hasFar = true;
        k.inside = false;
        lo = hi;
        ++k.edges;
        rise = fall = 0;
      }
    }
    if (k.darkStart) {
      k.groundHi = std::max(k.groundHi, cur);
      k.lightSteps += 2 * cur > k.groundLo + k.groundHi;
    }
    const int d = cur - prev;
    if (d > rise) {
      rise = d;
      risePos = prevPos;
      riseFrom = prev;
    } else if (d < fall) {
      fall = d;
      fallPos = here;
      fallFrom = prev;
    }
    lo = std::min(lo, prev);  // lo <= hi throughout: at most one of the two moves
    hi = std::max(hi, prev);
    prev = cur;
    prevPos = here;
    if (n + 1 >= L && k.inside && (x == 0 || y == 0 || x == im.cols - 1 || y == im.rowCount - 1)) {
      if (hi - lo > k.c) {
        k.farPoint = risePos;
        k.farOutward = crossingFromDark(riseFrom, riseFrom + rise, lo, hi);
        k.hasFar = true;
      }
      return;
    }
  }
}

void nextContrast(Walker& k) {
  if (k.edges < 2) {
    k.c = k.c0;
    return;
  }
  int lo = 0, hi = 0, sum = 0;
  for (int level = 0; level < 256; ++level) {
    sum += k.hist[level];
    if (8 * sum > k.steps) {
      lo = level;
      break;
    }
  }
  sum = 0;
  for (int level = 255; level >= 0; --level) {
    sum += k.hist[level];
    if (8 * sum > k.steps) {
      hi = level;
      break;
    }
  }
  const int h = hi > lo + 12 ? hi - lo : 12;
  k.c = (k.c0 + h / 2) / 2;
}

// The crossing of two lines, clipped to the image; false for parallel lines.
bool intersect(const QrPixels& im, const float* l1, const float* l2, QrPoint& out) {
  const float det = l1[0] * l2[1] - l1[1] * l2[0];
  if (det == 0) return false;
  const float x = (l1[1] * l2[2] - l2[1] * l1[2]) / det;
  const float y = (l2[0] * l1[2] - l1[0] * l2[2]) / det;
  out.x = std::isfinite(x) ? std::clamp(x, 0.0f, float(im.cols - 1)) : 0.0f;
  out.y = std::isfinite(y) ? std::clamp(y, 0.0f, float(im.rowCount - 1)) : 0.0f;
  return true;
}

}  // namespace

int qrIntegerLine(QrGuidePoint from, QrGuidePoint to, QrGuidePoint* out, int capacity) {
  const int dx = to.x - from.x, dy = to.y - from.y;
  const int L = std::max(std::abs(dx), std::abs(dy));
  const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int minor = xMajor ? std::abs(dy) : std::abs(dx);
  int x = from.x, y = from.y, acc = 0, n = 0;
  for (int i = 0; i <= L && n < capacity; ++i) {
    out[n++] = QrGuidePoint{int16_t(x), int16_t(y)};
    acc += minor;
    if (xMajor) {
      x += sx;
      if (acc > L) acc -= L, y += sy;
    } else {
      y += sy;
      if (acc > L) acc -= L, x += sx;
    }
  }
  return n;
}

void estimateQrCorners(const QrPixels& im, QrGeometry& g, int option9, float farReach) {
  if (option9 == 1) return walkCornersOut(im, g);
  for (int k = 0; k < 4; ++k)
    g.estimates[k] = outwardFrom(im, g.points[k], g.centre, 2.64f * g.widths[k]);
  g.reachingFar = farReach > 0;
  if (farReach > 0) {
    const float far = std::hypot(g.points[3].x - g.centre.x, g.points[3].y - g.centre.y);
    g.estimates[3] = outwardFrom(im, g.points[3], g.centre, 2.64f * g.widths[3] + farReach * far);
  }
}

void estimateQrFarCornerBeyond(const QrPixels& im, QrGeometry& g, QrPoint corner) {
  g.estimates[3] = outwardFrom(im, corner, g.centre, 2 * g.moduleSize);
}

bool qrFarCornerBeyondGuides(const QrGeometry& g) {
  const QrGuidePoint d = g.estimates[3];
  const QrPoint& far = g.corners[3];
  for (int k : {0, 2}) {
    const QrGuidePoint e = g.estimates[k];
    auto side = [&](QrPoint p) { return (d.x - e.x) * (p.y - e.y) - (d.y - e.y) * (p.x - e.x); };
    if (side(far) * side(g.centre) < 0) return true;
  }
  return false;
}

void countQrLineSides(const float* xs, const float* ys, int n, float a, float b, float c,
                      float band, int& on, int& outside) {
#if defined(__SSE2__)
  // Four points at a time: v = (a·x + b·y) + c per lane, the same floats as one at a time; the
  // lanes that count become bits, and a table counts the bits.
  static constexpr int8_t kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b), vc = _mm_set1_ps(c);
  const __m128 above = _mm_set1_ps(band), below = _mm_set1_ps(-band);
  for (int i = 0; i < n; i += 4) {
    const __m128 v = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(va, _mm_loadu_ps(xs + i)), _mm_mul_ps(vb, _mm_loadu_ps(ys + i))), vc);
    const __m128 out = _mm_cmpgt_ps(v, above);
    outside += kBits[_mm_movemask_ps(out)];
    on += kBits[_mm_movemask_ps(_mm_andnot_ps(out, _mm_cmpge_ps(v, below)))];
  }
#else
  for (int i = 0; i < n; ++i) {
    const float v = a * xs[i] + b * ys[i] + c;
    if (v > band)
      ++outside;
    else if (v >= -band)
      ++on;
  }
#endif
}

int fitQrBorderLine(const QrGuidePoint* pts, int n, const QrGeometry& g, QrCluster* clusters,
                    float line[3]) {
  if (n < 10) return 3;
  const float m = g.moduleSize, t = m / 2;
  const int alongTol = std::max(2, int(t));
  const bool rowMain = std::abs(pts[2].y - pts[n - 3].y) >= std::abs(pts[2].x - pts[n - 3].x);
  const int capacity = 2 * int(g.widths[3]);
  const int keep = std::min(int(t + 1), 5);
  int count = 0;  // clusters begun
  QrCluster* cur = &clusters[0];
  std::memset(cur, 0, sizeof *cur);
  cur->capacity = capacity;
  auto continues = [&](const QrCluster& cl, QrGuidePoint p) {
    if (cl.count == 0) return true;
    const int16_t* last = cl.points[std::max(0, cl.stored - 1)];
    const int along = rowMain ? std::abs(p.y - last[1]) : std::abs(p.x - last[0]);
    const int across = rowMain ? std::abs(p.x - last[0]) : std::abs(p.y - last[1]);
    return along <= alongTol && across <= t;
  };
  // Stored points stop advancing at 35 and at twice the capacity; then the last one is replaced.
  const int slots = std::clamp(2 * capacity, 1, kQrClusterPoints);
  auto add = [&](QrCluster& cl, QrGuidePoint p) {
    cl.sumX += p.x;
    cl.sumY += p.y;
    ++cl.count;
    const int slot = std::min(cl.stored, slots - 1);
    cl.points[slot][0] = p.x;
    cl.points[slot][1] = p.y;
    if (cl.stored < slots)
      ++cl.stored;
    else
      cl.full = true;
  };
  for (int i = 0; i < n; ++i) {
    const QrGuidePoint p = pts[i];
    if (!continues(*cur, p)) {
      if (cur->count < keep) {
        if (cur->count <= 2 && count > 0 && continues(clusters[count - 1], p)) {
          cur = &clusters[--count];
        } else {
          std::memset(cur, 0, sizeof *cur);
          cur->capacity = capacity;
        }
      } else {
        if (++count >= kQrMaxClusters - 1) return 3;
        cur = &clusters[count];
        std::memset(cur, 0, sizeof *cur);
        cur->capacity = capacity;
      }
    }
    add(*cur, p);
  }
  const int total = cur->count >= t ? count + 1 : count;
  if (total < 1) return 2;
  int largest = 0;
  for (int i = 0; i < total; ++i) {
    QrCluster& cl = clusters[i];
    cl.meanX = float(cl.sumX) / float(cl.count) - g.centre.x;
    cl.meanY = float(cl.sumY) / float(cl.count) - g.centre.y;
    for (int s = 0; s < cl.stored; ++s) {
      cl.shiftedX[s] = cl.points[s][0] - g.centre.x;
      cl.shiftedY[s] = cl.points[s][1] - g.centre.y;
    }
    for (int s = cl.stored; s % 4 != 0; ++s)
      cl.shiftedX[s] = cl.shiftedY[s] = std::numeric_limits<float>::quiet_NaN();
    largest = std::max(largest, cl.count);
  }
  const float band = 0.2f * m, outLimit = (g.micro ? 3.0f : 4.0f) * m;
  const int apart = total / 3;
  bool found = false;
  int bestScore = 0;
  float best[3] = {0, 0, 0};
  for (int i = 0; i + 1 < total; ++i) {
    if (4 * clusters[i].count < largest) continue;
    for (int j = 0; j < total; ++j) {
      if (j == i || std::abs(i - j) < apart) continue;
      const float dx = clusters[j].meanX - clusters[i].meanX;
      const float dy = clusters[j].meanY - clusters[i].meanY;
      const float len = std::hypot(dx, dy);
      if (!(len > 0)) continue;  // coincident means give no line
      float a = -dy / len, b = dx / len;
      float c = -(a * clusters[i].meanX + b * clusters[i].meanY);
      if (c > 0) a = -a, b = -b, c = -c;
      if (std::fabs(c) < 5) continue;
      int on = 0, outside = 0;
      for (int k = total - 1; k >= 0; --k) {
        const QrCluster& cl = clusters[k];
        countQrLineSides(cl.shiftedX, cl.shiftedY, (cl.stored + 3) / 4 * 4, a, b, c, band, on,
                         outside);
        if (outside > outLimit && outside > on) break;
      }
      const int score = on - outside;
      if (!found || score > bestScore) {
        found = true;
        bestScore = score;
        best[0] = a;
        best[1] = b;
        best[2] = c - a * g.centre.x - b * g.centre.y;
      }
    }
  }
  if (!found) return 2;
  std::copy(best, best + 3, line);
  return 0;
}

int intersectQrBorders(const QrPixels& im, QrGeometry& g) {
  for (int i = 0; i < 4; ++i)
    if (!intersect(im, g.lines[i], g.lines[(i + 1) % 4], g.corners[(i + 1) % 4])) return 3;
  for (int k = 0; k < 4; ++k) {
    const QrPoint& p = g.corners[k];
    const QrPoint& nx = g.corners[(k + 1) % 4];
    const QrPoint& pv = g.corners[(k + 3) % 4];
    const float cross = (nx.x - p.x) * (pv.y - p.y) - (nx.y - p.y) * (pv.x - p.x);
    if (!(cross >= 1)) return 3;
  }
  return 0;
}

int fitQrBorderLines(const QrPixels& im, QrGeometry& g, QrGeometryWork& work) {
  // Guides: pass 0 C'→A' and B'→D' (left and right), pass 1 C'→B' and A'→D' (top and bottom).
  static constexpr int kGuides[2][2][2] = {{{1, 0}, {2, 3}}, {{1, 2}, {0, 3}}};
  static constexpr int kLines[2][2] = {{0, 2}, {1, 3}};
  Walker k;
  k.c0 = (g.light - g.dark) / 3;
  // Not for the estimate reaching further out for a far corner beyond the finders'
  // parallelogram, nor for a MicroQR symbol's estimates, which come from its own geometry: their
  // walks need to go on into the symbol past light runs as long as that (the modules near the
  // far corner can be larger than the finders give, and a blurred M1 turned 20 degrees reads
  // only so).
  k.quietZone = g.micro || g.reachingFar ? 0 : 4 * g.moduleSize;
  k.groundRun = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int s = 0; s < 2; ++s)
      work.guideCount[s] =
          qrIntegerLine(g.estimates[kGuides[pass][s][0]], g.estimates[kGuides[pass][s][1]],
                        work.guides[s], kQrGuidePoints);
    work.edgeCount[0] = work.edgeCount[1] = 0;
    float outward[2] = {0, 0}, startOutward = 0;
    bool offGround = false;
    k.c = k.c0;
    const int lines = std::min(work.guideCount[0], work.guideCount[1]);
    for (int i = 0; i < lines; ++i) {
      const QrGuidePoint p = clipped(im, work.guides[0][i].x, work.guides[0][i].y);
      const QrGuidePoint q = clipped(im, work.guides[1][i].x, work.guides[1][i].y);
      // The module size beside the near border, between the finders the first guide joins
      // (their widths are three modules): ground lies more than a module and a quarter away.
      if (!g.micro) {
        const float w0 = g.widths[kGuides[pass][0][0]], w1 = g.widths[kGuides[pass][0][1]];
        k.groundRun = (w0 + (w1 - w0) * float(i) / float(lines)) * 5 / 12;
      }
      walkAcross(im, p, q, k);
      if (k.hasNear) {
        work.startEdges[work.edgeCount[0]] = k.offGround ? k.startPoint : k.nearPoint;
        work.edges[0][work.edgeCount[0]++] = k.nearPoint;
        outward[0] += k.nearOutward;
        startOutward += k.offGround ? k.startOutward : k.nearOutward;
        offGround = offGround || k.offGround;
        // A walk without a far point keeps its near point and adds no far point.
        if (k.hasFar) {
          work.edges[1][work.edgeCount[1]++] = k.farPoint;
          outward[1] += k.farOutward;
        }
      }
      nextContrast(k);
    }
    for (int s = 0; s < 2; ++s) {
      float* line = g.lines[kLines[pass][s]];
      int code = fitQrBorderLine(work.edges[s], work.edgeCount[s], g, work.clusters, line);
      // Where the points moved off the ground give no line (the light run told ground from a
      // finder's ring wrongly on some walks, as when a steep view changes the module size along
      // the guide), the walks' first falling edges stand, as without a ground beside.
      if (code == 2 && s == 0 && offGround) {
        code = fitQrBorderLine(work.startEdges, work.edgeCount[0], g, work.clusters, line);
        outward[0] = startOutward;
      }
      if (code) return code;
      // The points are the dark samples beside each edge, so the line through them runs inside
      // the symbol's outer edge, which at two or three pixels per module samples the outer
      // module rows in their neighbours. A QR Code border moves out to the edge: by the mean
      // crossing beyond its points, in steps of one pixel along the walks' major axis (about
      // across the border, so 1 / max(|a|, |b|) pixels across the line per step).
      if (!g.micro && !g.onDarkPoints)
        line[2] -= outward[s] / float(work.edgeCount[s]) /
                   std::max(std::fabs(line[0]), std::fabs(line[1]));
    }
  }
  return 0;
}

int fitQrBorders(const QrPixels& im, QrGeometry& g, QrGeometryWork& work) {
  const int code = fitQrBorderLines(im, g, work);
  return code ? code : intersectQrBorders(im, g);
}

void replaceQrCornersFromLines(const QrPixels& im, QrGeometry& g) {
  for (int i = 0; i < 4; ++i) {
    QrPoint corner;
    if (!intersect(im, g.lines[i], g.lines[(i + 1) % 4], corner)) return;
    g.corners[(i + 1) % 4] = corner;
  }
}

}  // namespace velk::codes
