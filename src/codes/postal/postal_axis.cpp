// The geometry the height-modulated postal codes share once their bars are classed: the axis
// through full bars and trackers, where each bar crosses it, turning a read end for end, and
// the corner quadrilateral of the symbol.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/linear/linear_context.h"
#include "codes/postal/four_state_work.h"

namespace velk::codes {

namespace {

// Gathers one end of each bar in the two classes as (column, row) pairs, fits a line and measures
// how far the points stray to either side. lo and hi are signed distances along the normal, so
// subtracting one from line[2] moves the line onto that outermost point.
bool fitEnds(const TL_Decoder& d, int32_t bars, bool endL, uint8_t classA, uint8_t classB,
             double line[3], double* lo, double* hi) {
  int32_t points[2 * kPostalMaxBars] = {};
  int32_t n = 0;
  for (int32_t b = 0; b < bars; ++b) {
    if (d.barClass[b] != classA && d.barClass[b] != classB) continue;
    points[2 * n] = d.barEnds[b][endL ? 0 : 2];
    points[2 * n + 1] = d.barEnds[b][endL ? 1 : 3];
    ++n;
  }
  if (Postal_FitLine(points, n, &line[0], &line[1], &line[2]) < 0) return false;
  *lo = 8000.0, *hi = -8000.0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = line[0] * points[2 * i] + line[1] * points[2 * i + 1] + line[2];
    *lo = std::min(*lo, v), *hi = std::max(*hi, v);
  }
  return true;
}

// With c <= 0 each normal points away from the image origin, so two roughly parallel lines have
// opposed normals when the origin lies between them.
bool opposite(const double p[3], const double q[3]) { return p[0] * q[0] < 0 && p[1] * q[1] < 0; }

}  // namespace

bool Postal_MeetLines(const double p[3], const double q[3], double* row, double* col) {
  const double det = p[0] * q[1] - p[1] * q[0];
  // For unit normals det is the sine of the angle between the lines; when they are parallel, row
  // and col keep the caller's values.
  if (std::fabs(det) < 1e-12) return false;
  *col = (p[1] * q[2] - p[2] * q[1]) / det;
  *row = (p[2] * q[0] - p[0] * q[2]) / det;
  return true;
}

int32_t Postal_DistanceSq(double r0, double c0, double r1, double c1) {
  return static_cast<int32_t>((r1 - r0) * (r1 - r0) + (c1 - c0) * (c1 - c0));
}

bool Postal_FitAxis(const TL_Decoder& d, int32_t bars, FourStateWork& w) {
  int32_t points[4 * kPostalMaxBars];
  int32_t n = 0;
  for (int32_t b = 0; b < bars; ++b) {
    // Full bars and trackers reach equally far to both sides, so their ends balance about the
    // axis; ascenders or descenders would pull the fit sideways.
    if (d.barClass[b] != 3 && d.barClass[b] != 0) continue;
    std::memcpy(points + 2 * n, d.barEnds[b], 4 * sizeof(int32_t));
    n += 2;
  }
  return Postal_FitLine(points, n, &w.axis[0], &w.axis[1], &w.axis[2]) == 0;
}

void Postal_AxisCrossing(const int32_t* e, const double axis[3], bool havePrevious, double* row,
                         double* col) {
  double line[3];
  Postal_LineThroughPoints(e[0], e[1], e[2], e[3], line);
  if (Postal_MeetLines(line, axis, row, col)) return;
  // A bar parallel to the axis keeps the previous crossing if there is one, else takes the foot of
  // the perpendicular from its midpoint: axis row = 50 and midpoint column 20, row 53 give s = 3
  // and the crossing (row 50, column 20).
  if (havePrevious) return;
  const double mc = (e[0] + e[2]) / 2.0, mr = (e[1] + e[3]) / 2.0;
  const double s = axis[0] * mc + axis[1] * mr + axis[2];
  *col = mc - s * axis[0];
  *row = mr - s * axis[1];
}

void Postal_TurnRead(TL_Decoder& d, FourStateWork& w, int32_t bars) {
  std::reverse(d.barClass, d.barClass + bars);
  std::reverse(w.crossRow, w.crossRow + bars);
  std::reverse(w.crossCol, w.crossCol + bars);
  std::reverse(d.barLengthSq, d.barLengthSq + bars);
  for (int32_t i = 0, j = bars - 1; i < j; ++i, --j)
    for (int32_t k = 0; k < 4; ++k) std::swap(d.barEnds[i][k], d.barEnds[j][k]);
  for (int32_t b = 0; b < bars; ++b) {
    int32_t* e = d.barEnds[b];
    std::swap(e[0], e[2]);
    std::swap(e[1], e[3]);
    // Seen from the other end, an ascender is a descender; classes 0 and 3 stay as they are.
    if (d.barClass[b] == 1)
      d.barClass[b] = 2;
    else if (d.barClass[b] == 2)
      d.barClass[b] = 1;
  }
  d.reversed = 1;
}

bool Postal_SymbolCorners(TL_Decoder& d, int32_t bars, int32_t endElement, FourStateWork& w) {
  double s[3], e[3], a[3], dl[3], aLo, aHi, dLo, dHi;
  const int32_t* first = d.barEnds[0];
  const int32_t* last = d.barEnds[bars - 1];
  Postal_LineThroughPoints(first[0], first[1], first[2], first[3], s);
  Postal_LineThroughPoints(last[2], last[3], last[0], last[1], e);
  if (!fitEnds(d, bars, true, 1, 3, a, &aLo, &aHi)) return false;
  if (!fitEnds(d, bars, false, 2, 3, dl, &dLo, &dHi)) return false;
  // Both lines move outward to enclose every fitted end. A smaller c is farther from the origin:
  // with a at -40 (aLo -1) and dl at -70 (dHi 1), they become -39 and -71.
  if (opposite(dl, a)) {
    a[2] -= aHi, dl[2] -= dHi;
  } else if (dl[2] <= a[2]) {
    a[2] -= aLo, dl[2] -= dHi;
  } else {
    a[2] -= aHi, dl[2] -= dLo;
  }
  const double wEnd = d.widths[std::clamp(endElement, 0, d.widthCount - 1)];
  // Postal_TurnRead leaves widths in scan order, so after a turn the end element belongs to the
  // first bar and s moves outward instead of e.
  if (d.reversed) {
    if (opposite(s, e))
      s[2] -= wEnd;
    else if (s[2] > e[2])
      s[2] += wEnd;
    else
      s[2] -= wEnd;
  } else {
    if (opposite(s, e))
      e[2] -= wEnd;
    else if (s[2] > e[2])
      e[2] -= wEnd;
    else
      e[2] += wEnd;
  }
  // Neighbouring sides are paired, so the corners run round the symbol in order.
  const double* pairs[4][2] = {{a, s}, {s, dl}, {dl, e}, {e, a}};
  for (int32_t k = 0; k < 4; ++k) {
    double row, col;
    if (!Postal_MeetLines(pairs[k][0], pairs[k][1], &row, &col)) return false;
    w.corners[2 * k] = static_cast<int32_t>(std::trunc(row + 0.5));
    w.corners[2 * k + 1] = static_cast<int32_t>(std::trunc(col + 0.5));
  }
  std::memcpy(w.lines[0], a, sizeof a);
  std::memcpy(w.lines[1], dl, sizeof dl);
  std::memcpy(w.lines[2], s, sizeof s);
  std::memcpy(w.lines[3], e, sizeof e);
  return true;
}

}  // namespace velk::codes
