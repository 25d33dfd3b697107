// Inside the calibration module: what the point grid and the homography share.
#pragma once

#include <opencv2/core.hpp>

#include "core/core.h"

namespace velk::calibration {

using PerspectiveGrid = cv::Point2d[kPerspectiveGridMax][kPerspectiveGridMax];

// Grid sizes the 34 x 34 grids hold.
inline bool validGridSize(int n) { return n >= 2 && n <= kPerspectiveGridMax; }

// Fills edges and interior of an (n + 1) x (n + 1) grid from its four corners [0][0], [n][0],
// [0][n], [n][n]: each interior point takes x from its column's edge points and y from its
// row's, independently.
void interpolateGrid(PerspectiveGrid& grid, int n);

}  // namespace velk::calibration
