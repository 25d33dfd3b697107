// The perspective point grid: the image points between the four picked corners.
#include "calibration/perspective_grid.h"

#include <cstdio>

#include "calibration/calibration.h"

namespace velk::calibration {

void interpolateGrid(PerspectiveGrid& g, int n) {
  // The corners are copied first, then the edges are filled, because the interior loop reads the
  // edge points.
  const cv::Point2d a = g[0][0], b = g[n][0], c = g[0][n], d = g[n][n];
  for (int k = 1; k < n; ++k) {
    const double t = double(k) / n;
    g[0][k] = a + (c - a) * t;
    g[n][k] = b + (d - b) * t;
    g[k][0] = a + (b - a) * t;
    g[k][n] = c + (d - c) * t;
  }
  for (int i = 1; i < n; ++i)
    for (int j = 1; j < n; ++j) {
      // With n = 4, j = 1 and line ends at x = 10 and x = 30, the point gets x = 10 + 20 * 1 / 4 =
      // 15.
      g[i][j].x = g[i][0].x + (g[i][n].x - g[i][0].x) * j / n;
      g[i][j].y = g[0][j].y + (g[n][j].y - g[0][j].y) * i / n;
    }
}

namespace {

struct GridIndex {
  int i = 0, j = 0;
};

// Line a x + b y + c = 0 through p and q, kept in entry k of the line arrays.
void storeLine(PerspectiveParam& p, int k, cv::Point2d from, cv::Point2d to) {
  // From (0, 0) to (4, 2) this gives A = -2, B = 4, C = 0 and a slope of 0.5.
  p.LineA[k] = from.y - to.y;
  p.LineB[k] = to.x - from.x;
  p.LineC[k] = from.x * to.y - to.x * from.y;
  // The slope serves the parallel tests in PointCalculator. Intersections use A, B and C alone, so
  // a vertical line with B = 0 needs no special case there.
  p.LineSlope[k] = -p.LineA[k] / p.LineB[k];
  p.LineOffset[k] = -p.LineC[k] / p.LineB[k];
}

cv::Point2d intersection(const PerspectiveParam& p, int k, int m) {
  // This is Cramer's rule. The determinant is zero for parallel lines, which is why the diagonals
  // and the opposite sides have their slopes compared first.
  const double det = p.LineA[k] * p.LineB[m] - p.LineA[m] * p.LineB[k];
  return {(p.LineB[k] * p.LineC[m] - p.LineB[m] * p.LineC[k]) / det,
          (p.LineA[m] * p.LineC[k] - p.LineA[k] * p.LineC[m]) / det};
}

// Narrows the cell [p1, p1 + size] to one of its quadrants (1..4); 0 keeps it.
void narrow(GridIndex& p1, int& size, int kvadrant) {
  if (kvadrant < 1 || kvadrant > 4) return;
  // Quadrant 2 moves along i, 3 along j, 4 along both, and 1 stays. From (0, 0) with size 8,
  // quadrant 4 gives (4, 4) with size 4, and then quadrant 2 gives (6, 4) with size 2.
  size /= 2;
  if (kvadrant == 2 || kvadrant == 4) p1.i += size;
  if (kvadrant == 3 || kvadrant == 4) p1.j += size;
}

}  // namespace

}  // namespace velk::calibration

void PointCalculator(int32_t depth, int32_t kvadrant1, int32_t kvadrant2, int32_t kvadrant3,
                     int32_t depthR) {
  using namespace velk::calibration;
  PerspectiveParam& p = TempParam;
  if (!validGridSize(p.GridSize) || depthR < 0 || depthR > 3) {
    std::printf("Perspective grid: grid size %d or depth %d out of range\n", p.GridSize, depthR);
    return;
  }
  PerspectiveGrid& g = p.SubdivGrid;
  const int n = p.GridSize - 1;

  GridIndex c1;
  int size = n;
  narrow(c1, size, kvadrant1);
  narrow(c1, size, kvadrant2);
  narrow(c1, size, kvadrant3);
  // The four corners must already be in SubdivGrid: Calc_Point puts in the outermost ones, and
  // each level writes those of the next.
  const cv::Point2d p1 = g[c1.i][c1.j], p2 = g[c1.i + size][c1.j];
  const cv::Point2d p3 = g[c1.i][c1.j + size], p4 = g[c1.i + size][c1.j + size];

  storeLine(p, 0, p1, p2);
  storeLine(p, 1, p3, p4);
  storeLine(p, 2, p1, p3);
  storeLine(p, 3, p2, p4);
  storeLine(p, 4, p1, p4);
  storeLine(p, 5, p2, p3);

  // Exactly equal slopes (two verticals are both infinite) count as parallel.
  const cv::Point2d centre =
      p.LineSlope[4] == p.LineSlope[5] ? cv::Point2d(0, 0) : intersection(p, 4, 5);
  const cv::Point2d v1 =
      p.LineSlope[0] == p.LineSlope[1] ? (centre + (p2 + p4) * 0.5) * 0.5 : intersection(p, 0, 1);
  const cv::Point2d v2 =
      p.LineSlope[2] == p.LineSlope[3] ? (centre + (p1 + p2) * 0.5) * 0.5 : intersection(p, 2, 3);
  storeLine(p, 6, v2, centre);
  storeLine(p, 7, v1, centre);

  // A cell that does not match the depth would write past the grid.
  const int s = n >> (depthR + 1);
  // The step s is half the cell: for n = 8 it is 4, 2 and 1 at depths 0, 1 and 2.
  if (s < 1 || c1.i + 2 * s > n || c1.j + 2 * s > n) return;
  g[c1.i + s][c1.j + s] = centre;
  g[c1.i + s][c1.j] = intersection(p, 6, 0);
  g[c1.i + s][c1.j + 2 * s] = intersection(p, 6, 1);
  g[c1.i][c1.j + s] = intersection(p, 7, 2);
  g[c1.i + 2 * s][c1.j + s] = intersection(p, 7, 3);

  // The centre and edge points are written before the recursion because the four quadrants read
  // them as corners. The first zero quadrant argument is the one filled in at each level.
  if (depth <= depthR) return;
  for (int q = 1; q <= 4; ++q) {
    if (kvadrant1 == 0)
      PointCalculator(depth, q, 0, 0, depthR + 1);
    else if (kvadrant2 == 0)
      PointCalculator(depth, kvadrant1, q, 0, depthR + 1);
    else if (kvadrant3 == 0)
      PointCalculator(depth, kvadrant1, kvadrant2, q, depthR + 1);
  }
}

void Calc_Point() {
  using namespace velk::calibration;
  PerspectiveParam& p = TempParam;
  if (!validGridSize(p.GridSize)) {
    std::printf("Perspective grid: grid size %d outside 2..%d\n", p.GridSize, kPerspectiveGridMax);
    return;
  }
  const int n = p.GridSize - 1;
  for (PerspectiveGrid* g : {&p.ImageGrid, &p.SubdivGrid}) {
    (*g)[0][0] = p.PointA;
    (*g)[n][0] = p.PointB;
    (*g)[0][n] = p.PointC;
    (*g)[n][n] = p.PointD;
  }
  int depth = -1;
  // These sizes are a power of two plus one, so the cells halve down to single steps. Any other
  // size, 33 included, gets evenly spaced points with no perspective correction.
  switch (p.GridSize) {
    case 3:
      depth = 0;
      break;
    case 5:
      depth = 1;
      break;
    case 9:
      depth = 2;
      break;
    case 17:
      depth = 3;
      break;
    default:
      break;
  }
  if (depth < 0) {
    interpolateGrid(p.ImageGrid, n);
    return;
  }
  PointCalculator(depth, 0, 0, 0, 0);
  // The subdivision works in SubdivGrid, and ImageGrid takes over its result only once the
  // recursion is done.
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) p.ImageGrid[i][j] = p.SubdivGrid[i][j];
}
