// Finder triplets: the resumable proposal over the candidate list, the ordering of the three
// finders, the shape test and the quiet-zone test.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/qr/qr_search.h"

namespace velk::codes {

namespace {

long long sq(long long v) { return v * v; }
long long dist2(const QrSegment& p, const QrSegment& q) { return sq(p.x - q.x) + sq(p.y - q.y); }

bool widthsPair(int w, int v) { return 2 * w <= 3 * v && 2 * v <= 3 * w; }

// The three widths pairwise within a factor of 2.5.
bool widthsWithin(int a, int b, int c) {
  auto pair = [](int w, int v) { return 2 * w <= 5 * v && 2 * v <= 5 * w; };
  return pair(a, b) && pair(a, c) && pair(b, c);
}

int isqrt(long long v) { return v <= 0 ? 0 : int(std::sqrt(double(v))); }

int pixelOrZero(const QrPixels& im, int x, int y) { return qrInside(im, x, y) ? im.rows[y][x] : 0; }

// Outward offsets from one finder: k · w · (P - N) / (8 · |P - N|), integer arithmetic.
struct Outward {
  int dx, dy, dist;
  int along(int k, int w, int& oy) const {
    oy = k * w * dy / (8 * dist);
    return k * w * dx / (8 * dist);
  }
};

}  // namespace

void orderQrTriplet(const QrSegment& p, const QrSegment& q, const QrSegment& r, QrTriplet& out,
                    bool runnerUp) {
  const QrSegment* m[3] = {&p, &q, &r};
  long long sums[3];
  int corner = 0;
  for (int i = 0; i < 3; ++i) {
    sums[i] = dist2(*m[i], *m[(i + 1) % 3]) + dist2(*m[i], *m[(i + 2) % 3]);
    if (sums[i] < sums[corner]) corner = i;
  }
  if (runnerUp) {
    int next = -1;
    for (int i = 0; i < 3; ++i)
      if (i != corner && (next < 0 || sums[i] < sums[next])) next = i;
    corner = next;
  }
  const QrSegment& c = *m[corner];
  const QrSegment& o1 = *m[(corner + 1) % 3];
  const QrSegment& o2 = *m[(corner + 2) % 3];
  // The member that is listed first of the other two is tried as A.
  const QrSegment& first = corner == 1 ? o2 : o1;
  const QrSegment& second = corner == 1 ? o1 : o2;
  const long long turn =
      (long long)(first.x - c.x) * (second.y - c.y) - (long long)(second.x - c.x) * (first.y - c.y);
  out.c = c;
  out.a = turn <= 0 ? first : second;
  out.b = turn <= 0 ? second : first;
}

bool qrShapePasses(const QrTriplet& t, int option9) {
  const QrSegment &a = t.a, &b = t.b, &c = t.c;
  const long long cax = a.x - c.x, cay = a.y - c.y, cbx = b.x - c.x, cby = b.y - c.y;
  const long long cross =
      (long long)(c.y - b.y) * (a.x - c.x) - (long long)(a.y - c.y) * (c.x - b.x);
  if (cross < 2 * std::llabs(cax * cbx + cay * cby)) return false;
  const long long ca2 = cax * cax + cay * cay, cb2 = cbx * cbx + cby * cby;
  if (ca2 > 4 * cb2 || cb2 > 4 * ca2) return false;
  if (option9 == 1 && (ca2 > 3 * cb2 || cb2 > 3 * ca2)) return false;
  const long long floor2 = sq(c.width + (option9 == 1 ? 6 : 0));
  if (ca2 <= floor2 || dist2(a, b) <= floor2 || cb2 <= floor2) return false;
  const QrOutlinePoint* o = c.outline;
  auto mid = [](QrOutlinePoint p, QrOutlinePoint q, int& x, int& y) {
    x = (p.x + q.x) / 2;
    y = (p.y + q.y) / 2;
  };
  int m34x, m34y, m12x, m12y, m41x, m41y, m32x, m32y;
  mid(o[2], o[3], m34x, m34y);
  mid(o[0], o[1], m12x, m12y);
  mid(o[3], o[0], m41x, m41y);
  mid(o[2], o[1], m32x, m32y);
  const double axes[2][2] = {{double(m34x - m12x), double(m34y - m12y)},
                             {double(m41x - m32x), double(m41y - m32y)}};
  const double legs[2][2] = {{double(cax), double(cay)}, {double(cbx), double(cby)}};
  for (const auto& ax : axes) {
    const double len = std::hypot(ax[0], ax[1]);
    if (len < 2) return false;
    bool parallel = false;
    for (const auto& leg : legs) {
      const double legLen = std::hypot(leg[0], leg[1]);
      if (0.97 * len * legLen <= std::fabs(ax[0] * leg[0] + ax[1] * leg[1])) parallel = true;
    }
    if (!parallel) return false;
  }
  return true;
}

bool qrQuietZonePasses(const QrPixels& im, const QrTriplet& t) {
  const int dX = t.a.x + t.b.x - t.c.x, dY = t.a.y + t.b.y - t.c.y;
  struct P {
    int x, y;
  };
  const P cycle[4] = {{t.a.x, t.a.y}, {t.c.x, t.c.y}, {t.b.x, t.b.y}, {dX, dY}};
  const QrSegment* rec[3] = {&t.a, &t.c, &t.b};
  int darkHits = 0;
  for (int k = 0; k < 3; ++k) {
    const P p = cycle[k], prev = cycle[(k + 3) % 4], next = cycle[(k + 1) % 4];
    const int w = rec[k]->width, thr = rec[k]->threshold;
    Outward dir[2] = {{p.x - prev.x, p.y - prev.y, 0}, {p.x - next.x, p.y - next.y, 0}};
    for (Outward& d : dir) {
      d.dist = isqrt((long long)d.dx * d.dx + (long long)d.dy * d.dy);
      if (d.dist < 10) return false;
    }
    int edge[2] = {6, 6};
    P q[2];
    for (int u = 0; u < 2; ++u) {
      const Outward &du = dir[u], &dv = dir[1 - u];
      int vy = 0;
      const int vx = dv.along(2, w, vy);  // a quarter of w across
      int previous = 0;
      for (int s = 6; s <= 12; ++s) {
        int oy = 0;
        const int ox = du.along(s, w, oy);
        const int qx = p.x + ox, qy = p.y + oy;
        const int sum = pixelOrZero(im, qx, qy) + pixelOrZero(im, qx + vx, qy + vy) +
                        pixelOrZero(im, qx - vx, qy - vy);
        q[u] = P{qx, qy};
        if (sum < previous - 10 && sum < 3 * thr) {
          edge[u] = s;
          break;
        }
        previous = sum;
      }
    }
    for (int u = 0; u < 2; ++u) {
      const Outward &du = dir[u], &dv = dir[1 - u];
      for (int s = 5; s <= 8; ++s) {
        int oy = 0;
        const int ox = du.along(s, w, oy);
        for (int r = 0; r <= edge[1 - u] + 4; ++r) {
          int vy = 0;
          const int vx = dv.along(r, w, vy);
          const int x = q[u].x + ox + vx, y = q[u].y + oy + vy;
          if (qrInside(im, x, y) && im.rows[y][x] < thr) ++darkHits;
        }
      }
    }
  }
  return darkHits < 13;
}

bool proposeQrTriplet(QrCandidates& cands, int option9, QrTriplet& out) {
  for (;;) {
    if (cands.count < 3) return false;
    const QrSegment& first = cands.slots[0];
    for (int i = cands.nextI; i < cands.count - 1; ++i) {
      for (int j = std::max(cands.nextJ, i + 1); j < cands.count; ++j) {
        const QrSegment &p = cands.slots[i], &q = cands.slots[j];
        const bool close = widthsPair(first.width, p.width) && widthsPair(first.width, q.width) &&
                           widthsPair(p.width, q.width);
        // The second sweep takes only what the first left for its widths.
        if (cands.wideSweep ? close || !widthsWithin(first.width, p.width, q.width) : !close)
          continue;
        orderQrTriplet(first, p, q, out);
        // Seen at a steep angle, the corner finder need not be the one nearest the other two:
        // when the nearest fails the shape, the next nearest is tried as the corner.
        if (!qrShapePasses(out, option9)) {
          orderQrTriplet(first, p, q, out, true);
          if (!qrShapePasses(out, option9)) continue;
        }
        cands.nextI = i;
        cands.nextJ = j + 1;
        return true;
      }
      cands.nextI = i + 1;
      cands.nextJ = i + 2;
    }
    cands.nextI = 1;
    cands.nextJ = 2;
    // A tilted symbol shows its near finders larger than its far one: before candidate 0 is
    // given up, its pairs with finders up to 2.5 times apart in width are tried.
    cands.wideSweep = !cands.wideSweep;
    if (!cands.wideSweep) parkQrCandidate(cands, 0);
  }
}

}  // namespace velk::codes
