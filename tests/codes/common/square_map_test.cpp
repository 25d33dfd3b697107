#include "codes/common/square_map.h"

#include <gtest/gtest.h>

using Map = velk::codes::UnitSquareMap<double>;
using Pt = velk::codes::SquarePoint<double>;

namespace {

// The unit square's corners land on the four points, also for a strongly tilted quadrilateral,
// and the centre lands where the diagonals cross (a projective map keeps that incidence).
TEST(UnitSquareMapTest, CornersAndDiagonalsOfATiltedQuadrilateral) {
  const Pt p0{10, 20}, p1{110, 30}, p2{5, 140}, p3{130, 160};
  const Map m = Map::fromCorners(p0, p1, p2, p3);
  ASSERT_FALSE(m.singular);
  const double uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const Pt want[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i) {
    double x = 0, y = 0;
    ASSERT_TRUE(m.map(uv[i][0], uv[i][1], x, y));
    EXPECT_NEAR(x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(y, want[i].y, 1e-9) << i;
  }
  // Intersection of p0–p3 and p1–p2.
  const double d = (p3.x - p0.x) * (p2.y - p1.y) - (p3.y - p0.y) * (p2.x - p1.x);
  const double t = ((p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x)) / d;
  double x = 0, y = 0;
  ASSERT_TRUE(m.map(0.5, 0.5, x, y));
  EXPECT_NEAR(x, p0.x + t * (p3.x - p0.x), 1e-9);
  EXPECT_NEAR(y, p0.y + t * (p3.y - p0.y), 1e-9);
}

// unmap takes mapped points back to where they came from, inside the square and beyond it.
TEST(UnitSquareMapTest, UnmapInvertsMap) {
  const Map m = Map::fromCorners({10, 20}, {110, 30}, {5, 140}, {130, 160});
  const double uv[][2] = {{0, 0}, {1, 1}, {0.3, 0.8}, {0.95, 0.05}, {-0.2, 1.3}};
  for (const auto& p : uv) {
    double x = 0, y = 0, u = 0, v = 0;
    ASSERT_TRUE(m.map(p[0], p[1], x, y));
    ASSERT_TRUE(m.unmap(x, y, u, v));
    EXPECT_NEAR(u, p[0], 1e-9) << x << "," << y;
    EXPECT_NEAR(v, p[1], 1e-9) << x << "," << y;
  }
  double u = 5, v = 5;
  EXPECT_FALSE(Map::fromCorners({0, 0}, {1, 1}, {2, 2}, {3, 3}).unmap(1, 1, u, v));
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
}

TEST(UnitSquareMapTest, ParallelogramIsAffineAndCollinearPointsAreSingular) {
  const Map affine = Map::fromCorners({0, 0}, {10, 0}, {3, 8}, {13, 8});
  ASSERT_FALSE(affine.singular);
  EXPECT_DOUBLE_EQ(affine.g, 0);
  EXPECT_DOUBLE_EQ(affine.h, 0);
  const Map flat = Map::fromCorners({0, 0}, {1, 1}, {2, 2}, {3, 3});
  EXPECT_TRUE(flat.singular);
  double x = 5, y = 5;
  EXPECT_FALSE(flat.map(0.5, 0.5, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace
