// A finder region grown from a seed cell, its L corners, and the finder's colour.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codes/datamatrix/finder.h"

namespace velk::codes::datamatrix {

namespace {

struct CellXY {
  int32_t r, c;
};

// Corner value: large for a right-angled corner with long arms.
int32_t cornerValue(const CellXY* p, int k) {
  const CellXY& o = p[k];
  const CellXY& n = p[(k + 1) % 4];
  const CellXY& b0 = p[(k + 3) % 4];
  const int32_t ar = n.r - o.r, ac = n.c - o.c, br = b0.r - o.r, bc = b0.c - o.c;
  const int32_t x = ar * bc - ac * br;
  const int32_t dot = ar * br + ac * bc;
  return x - std::abs(dot);
}

// Least and greatest of a value over the cells popped, with the row of the first cell that
// reached each; kept as the low end and the width, so that one unsigned test finds a value
// inside both ends.
struct Extent {
  int32_t min, span, minRow, maxRow;
  [[gnu::always_inline]] void take(int32_t v, int32_t r) {
    if (static_cast<uint32_t>(v - min) <= static_cast<uint32_t>(span)) return;
    if (v < min) {
      span += min - v;
      min = v;
      minRow = r;
    } else {
      span = v - min;
      maxRow = r;
    }
  }
};

}  // namespace

int32_t DM_GrowRegion(TDM_Decoder* d, int32_t row, int32_t col, int32_t mask) {
  DM_Candidate& cand = d->candidate;
  cand.cornerCount = 0;
  cand.regionCells = 0;
  const uint8_t m = static_cast<uint8_t>(mask & 7);
  uint16_t* sr = d->regionRows.get();
  uint16_t* sc = d->regionCols.get();
  if (row < 0 || col < 0 || row >= d->cellRows || col >= d->cellCols) return 0;
  // The map's rows lie one after another, and a ring of cells without seed bits (the scan
  // writes one) stops the region before the map's edge: neighbours are read unchecked.
  uint8_t* const map = d->cellMap.get();
  const ptrdiff_t stride = d->cellCols;
  map[row * stride + col] &= static_cast<uint8_t>(~m);
  int32_t top = 0;
  sr[0] = static_cast<uint16_t>(row);
  sc[0] = static_cast<uint16_t>(col);
  // Axis extremes (greatest column, smallest row, smallest column, greatest row) with the
  // other coordinate of the first cell pushed there.
  int32_t cMax = col, cMaxRow = row, rMin = row, rMinCol = col;
  int32_t cMin = col, cMinRow = row, rMax = row, rMaxCol = col;
  // Diagonal extremes: greatest c - r, smallest r + c, smallest c - r, greatest r + c.
  Extent sum{row + col, 0, row, row}, dif{col - row, 0, row, row};
  int32_t cells = 0;
  const uint8_t keep = static_cast<uint8_t>(~m);
  // The cell on top of the stack and its map entry, also kept in registers: the next cell's
  // tests need not wait for the stack and the row product.
  int32_t nextR = row, nextC = col;
  uint8_t* next = map + row * stride + col;
  for (;;) {
    if (static_cast<uint32_t>(top) >= static_cast<uint32_t>(kRegionStackLimit)) {
      if (top < 0) break;
      return 0;
    }
    const int32_t r = nextR, c = nextC;
    --top;
    ++cells;
    sum.take(r + c, r);
    dif.take(c - r, r);
    // Right, left, below, above, each pushed when it carries a mask bit; the last one pushed
    // is the next popped.
    uint8_t* const mid = next;
    bool pushed = false;
    if (mid[1] & m) {
      mid[1] &= keep;
      ++top;
      sr[top] = static_cast<uint16_t>(r);
      sc[top] = static_cast<uint16_t>(c + 1);
      if (c + 1 > cMax) {
        cMax = c + 1;
        cMaxRow = r;
      }
      nextC = c + 1;
      next = mid + 1;
      pushed = true;
    }
    if (mid[-1] & m) {
      mid[-1] &= keep;
      ++top;
      sr[top] = static_cast<uint16_t>(r);
      sc[top] = static_cast<uint16_t>(c - 1);
      if (c - 1 < cMin) {
        cMin = c - 1;
        cMinRow = r;
      }
      nextC = c - 1;
      next = mid - 1;
      pushed = true;
    }
    if (mid[stride] & m) {
      mid[stride] &= keep;
      ++top;
      sr[top] = static_cast<uint16_t>(r + 1);
      sc[top] = static_cast<uint16_t>(c);
      if (r + 1 > rMax) {
        rMax = r + 1;
        rMaxCol = c;
      }
      nextR = r + 1;
      nextC = c;
      next = mid + stride;
      pushed = true;
    }
    if (mid[-stride] & m) {
      mid[-stride] &= keep;
      ++top;
      sr[top] = static_cast<uint16_t>(r - 1);
      sc[top] = static_cast<uint16_t>(c);
      if (r - 1 < rMin) {
        rMin = r - 1;
        rMinCol = c;
      }
      nextR = r - 1;
      nextC = c;
      next = mid - stride;
      pushed = true;
    }
    if (!pushed && top >= 0) {
      nextR = sr[top];
      nextC = sc[top];
      next = map + nextR * stride + nextC;
    }
  }
  cand.regionCells = cells;
  if (3 * cells < 40) return 0;
  const CellXY axis[4] = {{cMaxRow, cMax}, {rMin, rMinCol}, {cMinRow, cMin}, {rMax, rMaxCol}};
  const CellXY diag[4] = {{dif.maxRow, dif.min + dif.span + dif.maxRow},
                          {sum.minRow, sum.min - sum.minRow},
                          {dif.minRow, dif.min + dif.minRow},
                          {sum.maxRow, sum.min + sum.span - sum.maxRow}};
  int32_t va[4], vd[4], vmax = INT32_MIN, sa = 0, sd = 0;
  for (int k = 0; k < 4; ++k) {
    va[k] = cornerValue(axis, k);
    vd[k] = cornerValue(diag, k);
    vmax = std::max({vmax, va[k], vd[k]});
    sa += va[k];
    sd += vd[k];
  }
  if (vmax < 20) return 0;
  const CellXY* set = sa > sd ? axis : diag;
  const int32_t* v = sa > sd ? va : vd;
  int32_t best = -1;
  for (int k = 0; k < 4; ++k)
    if (v[k] > 0 && (best < 0 || v[k] > v[best])) best = k;
  // No positive corner in the chosen set: no L to speak of.
  if (best < 0) return 0;
  auto f = [](CellXY p) { return PointF{static_cast<float>(p.r), static_cast<float>(p.c)}; };
  cand.corners[1] = f(set[best]);
  cand.corners[0] = f(set[(best + 3) % 4]);
  cand.corners[2] = f(set[(best + 1) % 4]);
  cand.cornerCount = 3;
  if (v[(best + 2) % 4] >= (2 * vmax) / 3) {
    cand.corners[3] = f(set[(best + 2) % 4]);
    cand.cornerCount = 4;
  }
  return 0;
}

bool DM_PrepareCorners(TDM_Decoder* d, int32_t mask) {
  DM_Candidate& cand = d->candidate;
  PointF* c = cand.corners;
  if (cand.cornerCount == 3) {
    c[3] = {c[0].y + c[2].y - c[1].y, c[0].x + c[2].x - c[1].x};
    cand.cornerCount = 4;
  }
  auto cell = [&](float y, float x) {
    return d->cellMapRows[clampi(static_cast<int32_t>(y) / 2, 0, d->cellRows - 1)]
                         [clampi(static_cast<int32_t>(x) / 2, 0, d->cellCols - 1)];
  };
  if (cell(c[0].y + c[2].y, c[0].x + c[2].x) == 0 && cell(c[3].y + c[1].y, c[3].x + c[1].x) == 0)
    return false;
  for (int k = 0; k < 4; ++k) {
    c[k].y = 3 * c[k].y + 0.5f;
    c[k].x = 3 * c[k].x + 0.5f;
    const float rows = static_cast<float>(d->workRowsCount), cols = static_cast<float>(d->workCols);
    if (c[k].y < 1) c[k].y = 1;
    if (c[k].y >= rows - 1) c[k].y = rows - 2;
    if (c[k].x < 1) c[k].x = 1;
    if (c[k].x >= cols - 1) c[k].x = cols - 2;
  }
  if (mask == 4) {
    const uint8_t colour = DM_FinderPolarity(d);
    if (colour != 0 && colour != 255) return false;
  } else {
    cand.finderColour = mask == 1 ? 0 : 255;
  }
  cand.spaceColour = static_cast<uint8_t>(255 - cand.finderColour);
  return true;
}

uint8_t DM_FinderPolarity(TDM_Decoder* d) {
  DM_Candidate& cand = d->candidate;
  cand.finderColour = 127;
  const PointF c0 = cand.corners[0], c1 = cand.corners[1], c2 = cand.corners[2];
  const float ay = c0.y - c1.y, ax = c0.x - c1.x, by = c2.y - c1.y, bx = c2.x - c1.x;
  const int32_t la = static_cast<int32_t>(std::sqrt(ay * ay + ax * ax));
  const int32_t lb = static_cast<int32_t>(std::sqrt(by * by + bx * bx));
  if (la < 13 || lb < 13) return 127;
  const float uay = ay / la, uax = ax / la, uby = by / lb, ubx = bx / lb;
  uint8_t* const* rows = d->workRows.get();
  // Light samples along both arms, shifted by t pixels across the other arm.
  auto light = [&](float t, int32_t* samples) {
    const Segment alongA{c1.y + t * uby, c1.x + t * ubx, ay, ax};
    const Segment alongB{c1.y + t * uay, c1.x + t * uax, by, bx};
    *samples += la + lb;
    return DM_CountOnLine(d, rows, alongA, 128, 255, la) +
           DM_CountOnLine(d, rows, alongB, 128, 255, lb);
  };
  int32_t nOut = 0, nIn = 0;
  const int32_t lout = light(-3, &nOut) + light(-6, &nOut);
  const int32_t dout = nOut - lout;
  uint8_t colour = lout > dout ? 0 : (lout < dout ? 255 : 127);
  if (lout <= 2 * dout && dout <= 2 * lout) {
    const int32_t lin = light(1, &nIn) + light(4, &nIn);
    const int32_t din = nIn - lin;
    const int32_t h = (lout + 1 + dout) / 2;
    if (lin > std::max(5 * lout / 4, h))
      colour = 255;
    else if (din > std::max(5 * dout / 4, h))
      colour = 0;
  }
  cand.finderColour = colour;
  return colour;
}

int32_t DM_CountOnLine(TDM_Decoder* d, uint8_t* const* rows, const Segment& s, int32_t low,
                       int32_t high, int32_t n) {
  if (n < 11) return 0;
  const PointF a = clampInside(d, {s.y0, s.x0});
  const PointF b = clampInside(d, {s.y0 + s.dy, s.x0 + s.dx});
  const int64_t y0 = static_cast<int64_t>(a.y * 64), x0 = static_cast<int64_t>(a.x * 64);
  const int64_t y1 = static_cast<int64_t>(b.y * 64), x1 = static_cast<int64_t>(b.x * 64);
  // Sample k is (y0 * n + k * (y1 - y0)) / (64 n) and likewise in x. The numerators stay
  // non-negative, so each quotient is carried from one sample to the next with its remainder;
  // between the clamped ends every sample lies inside the image.
  const int64_t w = 64 * static_cast<int64_t>(n);
  struct Axis {
    int64_t q, rem, stepQ, stepRem;
  };
  auto axis = [&](int64_t from, int64_t to) {
    const int64_t dq = (to - from) / w - ((to - from) % w < 0 ? 1 : 0);
    return Axis{from / 64, (from % 64) * n, dq, (to - from) - dq * w};
  };
  Axis ay = axis(y0, y1), ax = axis(x0, x1);
  // The carries and the range test follow the line and the grey values, hard to predict:
  // they are added, not branched on.
  auto step = [w](Axis& t) {
    const int64_t over = t.rem + t.stepRem - w;
    t.q += t.stepQ + (over >= 0);
    t.rem = over >= 0 ? over : over + w;
  };
  int32_t count = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t v = rows[ay.q][ax.q];
    count += (v >= low) & (v <= high);
    step(ay);
    step(ax);
  }
  return count;
}

}  // namespace velk::codes::datamatrix
