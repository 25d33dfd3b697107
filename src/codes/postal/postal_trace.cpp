// Following postal bars from the scan line to their two ends, and the straight lines the
// decoders fit through those ends.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

struct Point {
  int32_t row, col;
};

int32_t pixel(const TL_Decoder& d, int32_t row, int32_t col) { return d.rowPointers[row][col]; }

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// A one-pixel step along (vRow, vCol): each component 0 or +-1.
Point pixelStep(int32_t vRow, int32_t vCol) {
  const int32_t len = std::max(std::abs(vRow), std::abs(vCol));
  if (len == 0) return {0, 0};
  int32_t r = 2 * vRow / len, c = 2 * vCol / len;
  if (std::abs(r) == 2) r /= 2;
  if (std::abs(c) == 2) c /= 2;
  return {r, c};
}

// Whole-pixel line-drawing steps along (vRow, vCol).
struct LineWalk {
  int32_t majorSteps, minorSteps;
  int32_t majorRow, majorCol, minorRow, minorCol;
  int32_t error = 0;
  LineWalk(int32_t vRow, int32_t vCol) {
    const bool rowMajor = std::abs(vRow) >= std::abs(vCol);
    majorSteps = rowMajor ? std::abs(vRow) : std::abs(vCol);
    minorSteps = rowMajor ? std::abs(vCol) : std::abs(vRow);
    majorRow = rowMajor ? sign(vRow) : 0, majorCol = rowMajor ? 0 : sign(vCol);
    minorRow = rowMajor ? 0 : sign(vRow), minorCol = rowMajor ? sign(vCol) : 0;
  }
  void step(Point& p) {
    p.row += majorRow, p.col += majorCol;
    error += minorSteps;
    if (2 * error >= majorSteps) p.row += minorRow, p.col += minorCol, error -= majorSteps;
  }
};

struct TraceStyle {
  bool sevenPoints;    // the point and one step either side besides the 1.5 and 2 pixel points
  bool sideBounds;     // side candidates and their neighbours must stay inside 4..dim-5
  bool endBeforeStop;  // the end is the point before the one the stop rule ended at
};

// Mean along the walk's unit vector (uRow, uCol) around p.
int32_t walkMean(const TL_Decoder& d, Point p, double uRow, double uCol, bool seven) {
  static constexpr double kSeven[] = {0.0, -1.0, 1.0, -1.5, 1.5, -2.0, 2.0};
  static constexpr double kFive[] = {0.0, -1.5, 1.5, -2.0, 2.0};
  const double* at = seven ? kSeven : kFive;
  const int32_t count = seven ? 7 : 5;
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t r = p.row + static_cast<int32_t>(std::lround(at[i] * uRow));
    const int32_t c = p.col + static_cast<int32_t>(std::lround(at[i] * uCol));
    sum += pixel(d, r, c);
  }
  return sum / count;
}

// Walks from start along (vRow, vCol) while the bar continues; the end reached.
// barSide: a pixel step from the start's edge into the bar.
Point traceBar(const TL_Decoder& d, Point start, int32_t vRow, int32_t vCol, Point barSide,
               const TraceStyle& s) {
  if (vRow == 0 && vCol == 0) return start;
  const double length = std::sqrt(double(vRow) * vRow + double(vCol) * vCol);
  const double uRow = vRow / length, uCol = vCol / length;
  const Point across = pixelStep(vCol, -vRow);
  const auto inBand = [&](Point p, int32_t margin) {
    return p.row >= margin && p.row < d.rows - margin && p.col >= margin && p.col < d.cols - margin;
  };
  LineWalk walk(vRow, vCol);
  Point p = start, before = start;
  int32_t runMax = 0, runContrast = 0;
  // The walk keeps to the bar's edge, the bar on one side of it and the space on the other.
  const bool barOnSide2 = across.row * barSide.row + across.col * barSide.col >= 0;
  for (int32_t steps = 0; steps < 2 * kLinearMaxSide; ++steps) {
    if (!inBand(p, 3)) return before;
    const Point side1{p.row - across.row, p.col - across.col};
    const Point side2{p.row + across.row, p.col + across.col};
    if (s.sideBounds) {
      const Point step = pixelStep(vRow, vCol);
      for (const Point q : {side1, side2}) {
        if (!inBand(q, 4) || !inBand({q.row - step.row, q.col - step.col}, 4) ||
            !inBand({q.row + step.row, q.col + step.col}, 4))
          return before;
      }
    } else if (!inBand(side1, 2) || !inBand(side2, 2)) {
      return before;
    }
    const int32_t v0 = walkMean(d, p, uRow, uCol, s.sevenPoints);
    const int32_t v1 = walkMean(d, side1, uRow, uCol, s.sevenPoints);
    const int32_t v2 = walkMean(d, side2, uRow, uCol, s.sevenPoints);
    const int32_t hi = std::max({v0, v1, v2}), lo = std::min({v0, v1, v2});
    runMax = std::max(runMax, hi);
    runContrast = std::max(runContrast, hi - lo);
    // The start has no contrast to measure against yet.
    if (steps > 0 && lo >= runMax - runContrast / 3) return s.endBeforeStop ? before : p;
    before = p;
    const Point bar = barOnSide2 ? side2 : side1, space = barOnSide2 ? side1 : side2;
    const int32_t vSpace = barOnSide2 ? v1 : v2;
    if ((5 * hi + 3 * lo) / 8 < v0) {
      p = bar;  // too light: onto the bar
    } else if (vSpace - lo <= runContrast / 4) {
      p = space;  // inside the bar: back to its edge
    }
    walk.step(p);
  }
  return before;
}

}  // namespace

int32_t Postal_TraceBarEnds(TL_Decoder* decoder) {
  TL_Decoder& d = *decoder;
  const int32_t bars = std::min((d.widthCount + 1) / 2, kPostalMaxBars);
  if (bars < 1 || d.profileLength < 1) return 0;
  const auto sampleAt = [&](float position) {
    Point p;
    Postal_SamplePoint(decoder, position, &p.row, &p.col);
    return p;
  };
  const Point first = sampleAt(d.barEdges[0]);
  const Point last = sampleAt(d.barEdges[std::min(2 * bars - 1, d.widthCount)]);
  const int32_t dRow = last.row - first.row, dCol = last.col - first.col;
  static constexpr TraceStyle kStyle{true, true, true};
  for (int32_t b = 0; b < bars; ++b) {
    const Point start = sampleAt(d.barEdges[2 * b]);
    const Point intoBar = pixelStep(dRow, dCol);
    const Point endL = traceBar(d, start, -dCol, dRow, intoBar, kStyle);
    const Point endR = traceBar(d, start, dCol, -dRow, intoBar, kStyle);
    int32_t* e = d.barEnds[b];
    e[0] = endL.col, e[1] = endL.row, e[2] = endR.col, e[3] = endR.row;
    const int32_t lr = endL.row - endR.row, lc = endL.col - endR.col;
    d.barLengthSq[b] = lr * lr + lc * lc;
  }
  return bars;
}

void POSTNET_TraceBarHeight(const TL_Decoder* decoder, int32_t col, int32_t row, int32_t towardRow,
                            int32_t towardCol, int32_t side, int32_t* endRow, int32_t* endCol) {
  const int32_t vRow = towardRow - row, vCol = towardCol - col;
  // Right-hand side of (vRow, vCol) with rows growing downward is (vCol, -vRow).
  const int32_t pRow = side == 0 ? vCol : -vCol, pCol = side == 0 ? -vRow : vRow;
  static constexpr TraceStyle kStyle{false, false, false};
  const Point end = traceBar(*decoder, {row, col}, pRow, pCol, pixelStep(vRow, vCol), kStyle);
  *endRow = end.row;
  *endCol = end.col;
}

void Postal_LineThroughPoints(int32_t col0, int32_t row0, int32_t col1, int32_t row1,
                              double line[3]) {
  double s =
      1.0 / std::sqrt(double(col1 - col0) * (col1 - col0) + double(row1 - row0) * (row1 - row0));
  if ((double(col0) * row1 - double(row0) * col1) * s > 0) s = -s;
  line[0] = -(row1 - row0) * s;
  line[1] = (col1 - col0) * s;
  line[2] = (double(col0) * row1 - double(row0) * col1) * s;
}

int32_t Postal_FitLine(const int32_t* points, int32_t n, double* a, double* b, double* c) {
  double sc = 0, sr = 0, scc = 0, srr = 0, scr = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = points[2 * i], y = points[2 * i + 1];
    sc += x, sr += y, scc += x * x, srr += y * y, scr += x * y;
  }
  const double spreadCols = n * scc - sc * sc, spreadRows = n * srr - sr * sr;
  if (n < 1 || (spreadCols <= 0 && spreadRows <= 0)) return -1;
  double la, lb, lc;
  if (spreadCols > spreadRows) {
    const double slope = (n * scr - sc * sr) / spreadCols;
    const double intercept = (sr - slope * sc) / n;
    la = -slope, lb = 1, lc = -intercept;
  } else {
    const double slope = (n * scr - sc * sr) / spreadRows;
    const double intercept = (sc - slope * sr) / n;
    la = 1, lb = -slope, lc = -intercept;
  }
  double norm = 1.0 / std::sqrt(la * la + lb * lb);
  if (lc * norm > 0) norm = -norm;
  *a = la * norm, *b = lb * norm, *c = lc * norm;
  return 0;
}

}  // namespace velk::codes
