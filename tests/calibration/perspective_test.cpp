// The perspective point grid, the homography to the ideal square, its scale and the live record.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration.h"

namespace {

// Places four corners in the global TempParam, lets Calc_Point fill ImageGrid from them, and
// compares the points with positions worked out separately. Homograph then reads that grid, so
// Calc_Point has to run first; it writes TargetGrid, the homography and the scale in
// calibration.Correlation_mm_px. Refused input is recognised by printed output and by values that
// stay as they were. All this state is global, which is why the same reset runs before and after a
// test.
class Perspective : public testing::Test {
 protected:
  void SetUp() override {
    TempParam = PerspectiveParam();
    calibrationPerspective = PerspectiveParam();
    calibration.SquareLenght = 100;
    // Tests of refused sizes rely on this 1: a scale still equal to 1 shows that Homograph did not
    // write it.
    calibration.Correlation_mm_px = 1;
    cameraSetting.WidthFrame = 1280;
    cameraSetting.HeightFrame = 1024;
  }
  void TearDown() override { SetUp(); }

  // A is grid point [0][0], B the far end of the first index, C the far end of the second, D the
  // corner opposite A. The count n is in points per side, so 5 gives 4 cells.
  static void corners(cv::Point2d a, cv::Point2d b, cv::Point2d c, cv::Point2d d, int n) {
    TempParam.PointA = a;
    TempParam.PointB = b;
    TempParam.PointC = c;
    TempParam.PointD = d;
    TempParam.GridSize = n;
  }
  // Largest distance between the image grid and expected(i / n, j / n).
  template <class Fn>
  static double gridGap(Fn expected) {
    // The last index is one below the point count, and it is also the divisor, so GridSize must be
    // at least 2 here.
    const int n = TempParam.GridSize - 1;
    double gap = 0;
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j)
        gap = std::max(
            gap, cv::norm(TempParam.ImageGrid[i][j] - expected(double(i) / n, double(j) / n)));
    return gap;
  }
};

// No two edges parallel, and corners far from the axes.
const cv::Point2d kA(130, 95), kB(1110, 160), kC(60, 930), kD(1210, 830);

class SubdividedSizes : public Perspective, public testing::WithParamInterface<int> {};

TEST_P(SubdividedSizes, GridIsThePerspectiveImageOfTheUnitGrid) {
  corners(kA, kB, kC, kD, GetParam());
  Calc_Point();
  const cv::Point2f unit[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const cv::Point2f quad[4] = {kA, kB, kC, kD};
  // The corners are whole numbers, so storing them as float loses nothing and the 1e-6 bound can
  // hold.
  const cv::Matx33d h = cv::getPerspectiveTransform(unit, quad);
  EXPECT_LT(gridGap([&](double u, double v) {
              // The third coordinate changes across the quadrilateral. Dividing by it gives the
              // uneven spacing of a perspective view, which plain interpolation between the
              // corners would miss.
              const cv::Vec3d p = h * cv::Vec3d(u, v, 1);
              return cv::Point2d(p[0] / p[2], p[1] / p[2]);
            }),
            1e-6);
}

TEST_P(SubdividedSizes, AxisAlignedSquareGivesTheRegularGrid) {
  // Both vanishing points take the parallel fallbacks.
  corners({100, 100}, {500, 100}, {100, 500}, {500, 500}, GetParam());
  Calc_Point();
  // For 5 points, i = 1 gives u = 0.25 and so x = 200.
  EXPECT_LT(gridGap([](double u, double v) { return cv::Point2d(100 + 400 * u, 100 + 400 * v); }),
            1e-9);
}

// These sizes have 2, 4, 8 and 16 cells, so halving the cells repeatedly reaches each of them.
// Sizes such as 6 and 7 follow the interpolation rule tested below.
INSTANTIATE_TEST_SUITE_P(N, SubdividedSizes, testing::Values(3, 5, 9, 17));

TEST_F(Perspective, OtherSizesInterpolateEachCoordinate) {
  // D equals B + C - A, (700, 550), which makes this a parallelogram.
  const cv::Point2d a(100, 100), b(600, 150), c(200, 500), d(700, 550);
  corners(a, b, c, d, 7);
  Calc_Point();
  // For a parallelogram that is bilinear interpolation.
  EXPECT_LT(gridGap([&](double u, double v) { return a + (b - a) * u + (c - a) * v; }), 1e-9);

  // For a general quadrilateral x follows the column and y the row, independently.
  corners(kA, kB, kC, kD, 6);
  Calc_Point();
  const auto& g = TempParam.ImageGrid;
  // Two fifths of the way from A to B: 130 + 980 * 0.4 = 522 and 95 + 65 * 0.4 = 121.
  EXPECT_EQ(g[2][0], kA + (kB - kA) * (2.0 / 5));
  EXPECT_EQ(g[0][3], kA + (kC - kA) * (3.0 / 5));
  // The end points come from the grid itself, so this checks the rule inside the grid, while the
  // two lines above check it on the edges.
  EXPECT_DOUBLE_EQ(g[2][3].x, g[2][0].x + (g[2][5].x - g[2][0].x) * 3 / 5);
  EXPECT_DOUBLE_EQ(g[2][3].y, g[0][3].y + (g[5][3].y - g[0][3].y) * 2 / 5);
}

TEST_F(Perspective, GridSizesOutsideTheGridAreRefused) {
  for (int n : {1, 0, -3, 35}) {
    corners(kA, kB, kC, kD, n);
    // A marker that none of the corners could produce; if it survives, the refused calls left the
    // grid alone.
    TempParam.ImageGrid[0][0] = {-7, -7};
    testing::internal::CaptureStdout();
    Calc_Point();
    PointCalculator(1, 0, 0, 0, 0);
    Homograph(true, 1280, 1024);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty()) << n;
    EXPECT_EQ(TempParam.ImageGrid[0][0], cv::Point2d(-7, -7)) << n;
    EXPECT_TRUE(TempParam.Homograph.empty()) << n;
    EXPECT_FALSE(TempParam.Homograph_enable) << n;
  }
}

// In the corner names the first character stands for index i and the second for j, with n as the
// last index. The side is the pixel length that the square's size in mm is divided by.
struct IdealCase {
  int w, h;
  cv::Point2d c00, cn0, c0n, cnn;
  double side;
  double fitTolerance;
};

class IdealSquare : public Perspective, public testing::WithParamInterface<IdealCase> {};

TEST_P(IdealSquare, CornersScaleAndFit) {
  const IdealCase c = GetParam();
  // The factor 0.3 keeps the corners inside the 480 by 640 case too: D becomes (363, 249).
  corners(kA * 0.3, kB * 0.3, kC * 0.3, kD * 0.3, 5);
  TempParam.over_size_x = TempParam.over_size_y = 0;
  calibration.SquareLenght = 110;
  Calc_Point();
  Homograph(true, c.w, c.h);
  const auto& t = TempParam.TargetGrid;
  EXPECT_EQ(t[0][0], c.c00);
  EXPECT_EQ(t[4][0], c.cn0);
  EXPECT_EQ(t[0][4], c.c0n);
  EXPECT_EQ(t[4][4], c.cnn);
  // For the landscape case this is 110 / 1023, about 0.1075 mm per pixel.
  EXPECT_DOUBLE_EQ(calibration.Correlation_mm_px, 110 / c.side);
  ASSERT_TRUE(TempParam.Homograph_enable);
  ASSERT_EQ(TempParam.Homograph.size(), cv::Size(3, 3));
  double worst = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      std::vector<cv::Point2d> in{TempParam.ImageGrid[i][j]}, out;
      cv::perspectiveTransform(in, out, TempParam.Homograph);
      worst = std::max(worst, cv::norm(out[0] - t[i][j]));
    }
  EXPECT_LT(worst, c.fitTolerance);

  // The preview fit leaves the stored homography alone.
  TempParam.Homograph = cv::Mat();
  TempParam.Homograph_enable = false;
  Homograph(false, c.w, c.h);
  EXPECT_TRUE(TempParam.Homograph.empty());
  EXPECT_FALSE(TempParam.Homograph_enable);
  EXPECT_EQ(TempParam.PreviewHomograph.size(), cv::Size(3, 3));
}

// The square spans the shorter image side and is centred on the longer one: (1280 - 1024) / 2 =
// 128 and (640 - 480) / 2 = 80. The scale divides by that side less one, 1023 and 479.
INSTANTIATE_TEST_SUITE_P(
    Orientations, IdealSquare,
    testing::Values(IdealCase{1280, 1024, {128, 0}, {1152, 0}, {127, 1023}, {1151, 1023}, 1023, 1},
                    IdealCase{480, 640, {0, 80}, {480, 80}, {0, 560}, {480, 560}, 479, 0.01}));

TEST_F(Perspective, MarginsTooLargeKeepTheScale) {
  corners(kA, kB, kC, kD, 5);
  // Half of the 1024 px height, so taken from both ends it leaves no side to divide by.
  TempParam.over_size_x = TempParam.over_size_y = 512;
  // Differs from the 1 of SetUp, so a scale that was reset instead of kept would be noticed.
  calibration.Correlation_mm_px = 0.25;
  Calc_Point();
  testing::internal::CaptureStdout();
  Homograph(true, 1280, 1024);
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
  EXPECT_EQ(calibration.Correlation_mm_px, 0.25);
}

TEST_F(Perspective, ImageSizesOfZeroOrLessAreRefused) {
  corners(kA, kB, kC, kD, 5);
  Calc_Point();
  for (auto [w, h] : {std::pair{0, 1024}, {1280, 0}, {-5, -5}}) {
    testing::internal::CaptureStdout();
    Homograph(true, w, h);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    EXPECT_TRUE(TempParam.Homograph.empty());
    EXPECT_EQ(calibration.Correlation_mm_px, 1);
  }
}

TEST_F(Perspective, DegenerateCornersStoreNoWarp) {
  // Coincident corners give a grid of not-a-number points: the fit is stored empty.
  corners({300, 300}, {300, 300}, {300, 300}, {300, 300}, 5);
  TempParam.over_size_x = TempParam.over_size_y = 0;
  Calc_Point();
  Homograph(true, 1280, 1024);
  EXPECT_TRUE(TempParam.Homograph.empty());
}

TEST_F(Perspective, ResetHomoGivesIdentitiesAndSwitchesTheWarpOff) {
  // The matrices are reset in TempParam but the switch in the live record, so the switch is turned
  // on there first.
  calibrationPerspective.Homograph_enable = true;
  ResetHomo();
  EXPECT_LT(cv::norm(TempParam.Homograph, cv::Mat::eye(3, 3, CV_64F), cv::NORM_INF), 1e-9);
  EXPECT_LT(cv::norm(TempParam.PreviewHomograph, cv::Mat::eye(3, 3, CV_64F), cv::NORM_INF), 1e-9);
  EXPECT_FALSE(calibrationPerspective.Homograph_enable);
}

TEST_F(Perspective, HomoSizeReadsTheLiveVisibleArea) {
  EXPECT_EQ(HomoSize(true), -1);
  EXPECT_EQ(HomoSize(false), -1);
  // The wizard's finish copies its working record in.
  TempParam.visible_area_width_mm = 110;
  TempParam.visible_area_height_mm = 90;
  TempParam.Homograph = cv::Mat::eye(3, 3, CV_64F);
  velk::calibration::applyPerspective(TempParam);
  EXPECT_EQ(HomoSize(true), 110);
  EXPECT_EQ(HomoSize(false), 90);
  // The live record must own its pixels; with a shared buffer, later edits to the working record
  // would change the running warp.
  EXPECT_NE(calibrationPerspective.Homograph.data, TempParam.Homograph.data);
}

}  // namespace
