// Code region localisation on rendered libzint symbols, the region result box, and the DataBar
// and postal paths through their stand-ins.
#include <zint.h>

#include <cmath>
#include <memory>
#include <numeric>

#include "linear_image_fixture.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

using velk::test::LinearRenderStyle;
using velk::test::renderLinear;

// A bare context on an image: all the finder needs.
struct RegionFinder {
  // The row pointers lead into the caller's pixels and nothing is copied, so the image must
  // outlive the finder. The decoder in turn points at the rows vector, which must not be resized
  // afterwards.
  explicit RegionFinder(const cv::Mat& image) : rows(image.rows) {
    for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
    d->rows = image.rows;
    d->cols = image.cols;
    d->rowPointers = rows.data();
  }
  // The bounds are inclusive and go column before row, so the whole image ends at cols - 1 and
  // rows - 1.
  int32_t find(int32_t limit = 80) { return find(0, 0, d->cols - 1, d->rows - 1, limit); }
  int32_t find(int32_t c0, int32_t r0, int32_t c1, int32_t r1, int32_t limit) {
    return L_FindCodeRegions(d.get(), c0, r0, c1, r1, limit);
  }
  std::unique_ptr<TL_Decoder> d = std::make_unique<TL_Decoder>();
  std::vector<const uint8_t*> rows;
};

// Angle between the region's axis and the symbol's reading direction, in degrees 0..90.
double axisError(const TL_Region& g, double symbolDeg) {
  // Rows grow downwards while the symbol's angle is measured upwards, hence the minus sign on
  // dirRow.
  const double regionDeg = std::atan2(-g.dirRow, g.dirCol) * 180.0 / M_PI;
  // An axis has no forward or backward, so angles 180 degrees apart are equal. A region at -85
  // against a symbol at 90 differs by 175, which folds to an error of 5.
  double e = std::fmod(std::fabs(regionDeg - symbolDeg), 180.0);
  return e > 90.0 ? 180.0 - e : e;
}

// Bars one tile high, on one row of tiles (216..239) when horizontal.
cv::Mat code128(double angle, cv::Point2f* centre = nullptr, double* length = nullptr) {
  LinearRenderStyle style;
  style.modulePx = 3.0;  // 101 modules: about 300 pixels
  style.heightPx = 24.0;
  style.angleDeg = angle;
  const auto r = renderLinear(BARCODE_CODE128, "V64reg", style, 640, 456);
  if (centre) *centre = (r.corners[0] + r.corners[1] + r.corners[2] + r.corners[3]) * 0.25f;
  if (length) *length = cv::norm(r.corners[2] - r.corners[1]);
  return r.image;
}

TEST(LinearRegions, UniformImageAndAreasOffTheTilesGiveNone) {
  const cv::Mat grey(456, 640, CV_8UC1, cv::Scalar(128));
  EXPECT_EQ(RegionFinder(grey).find(), 0);
  const cv::Mat image = code128(0);
  RegionFinder f(image);
  // The finder must succeed once first. The zeros below then come from the areas asked for, and
  // the final regionCount shows that nothing of this first list remains.
  ASSERT_GT(f.find(), 0);
  EXPECT_EQ(f.find(100, 218, 500, 238, 80), 0);  // less than one tile high
  EXPECT_EQ(f.find(300, 0, 310, 455, 80), 0);    // less than one tile wide
  EXPECT_EQ(f.find(0, 0, 640, 455, 80), 0);      // last column outside
  EXPECT_EQ(f.find(0, 0, 639, 456, 80), 0);      // last row outside
  EXPECT_EQ(f.find(-1, 0, 639, 455, 80), 0);
  EXPECT_EQ(f.find(0, -1, 639, 455, 80), 0);
  EXPECT_EQ(f.d->regionCount, 0);
}

TEST(LinearRegions, HorizontalCode128GroupsItsTilesOnItsRow) {
  cv::Point2f centre;
  double length = 0;
  const cv::Mat image = code128(0, &centre, &length);
  // Checks the rendering itself, so that a change in the drawn symbol is not mistaken for a fault
  // of the finder.
  ASSERT_NEAR(length, 300.0, 15.0);
  RegionFinder f(image);
  const int32_t found = f.find();
  ASSERT_GT(found, 0);
  const TL_Region& best = f.d->regions[0];
  EXPECT_NEAR(best.centreRow, centre.y, 24.0);
  EXPECT_NEAR(best.centreCol, centre.x, 40.0);
  // Directions are scaled to 256, so (0, 256) is exactly horizontal. A dirRow of 20 still allows a
  // tilt of about 4.5 degrees.
  EXPECT_EQ(best.dirCol, 256);
  EXPECT_LE(std::abs(best.dirRow), 20);
  EXPECT_EQ(best.lead, 0);
  for (int32_t w : best.trailing) EXPECT_EQ(w, 0);
  // Most of the symbol's tile score is in its best region.
  int32_t onSymbol = 0;
  // Adds up the tiles near the symbol. The window of 160 columns either side is a little more than
  // half of its 300 pixels, and doubling the best score below tests for more than half of this
  // sum.
  for (int32_t i = 0; i < f.d->tileCount; ++i) {
    const TL_TileCandidate& t = f.d->tiles[i];
    if (std::fabs(t.centreRow - centre.y) < 60 && std::fabs(t.centreCol - centre.x) < 160)
      onSymbol += t.score;
  }
  EXPECT_GT(2 * best.score, onSymbol);
  // Regions come best first.
  for (int32_t i = 1; i < found; ++i) EXPECT_GE(f.d->regions[i - 1].score, f.d->regions[i].score);
  // The first tile has no earlier tile: it stands alone, without a direction.
  const TL_TileCandidate& first = f.d->tiles[0];
  bool alone = false;
  // The list is sorted by score, so the lone tile may stand at any rank and the whole list is
  // searched for it.
  for (int32_t i = 0; i < found; ++i) {
    const TL_Region& g = f.d->regions[i];
    alone |= g.centreRow == first.centreRow && g.centreCol == first.centreCol &&
             g.score == first.score && g.dirRow == 0 && g.dirCol == 0;
  }
  EXPECT_TRUE(alone);
}

// At 90 degrees the symbol reads along the rows, so the direction must come from the tiles and not
// from an assumed horizontal.
TEST(LinearRegions, TurnedSymbolsKeepTheirAxis) {
  for (double angle : {30.0, 90.0}) {
    SCOPED_TRACE(angle);
    cv::Point2f centre;
    const cv::Mat image = code128(angle, &centre);
    RegionFinder f(image);
    ASSERT_GT(f.find(), 0);
    const TL_Region& best = f.d->regions[0];
    EXPECT_LE(axisError(best, angle), 8.0) << best.dirRow << "," << best.dirCol;
    EXPECT_LT(std::hypot(best.centreRow - centre.y, best.centreCol - centre.x), 60.0);
  }
}

TEST(LinearRegions, AFrameFullOfBarsKeepsTheListLimits) {
  cv::Mat bars(480, 640, CV_8UC1, cv::Scalar(255));
  // The fixed seed gives the same bars on every run, which the exact counts below depend on.
  // Widths run from 2 to 8 because the upper bound of uniform is exclusive, and the last bar is
  // cut at the image edge.
  cv::RNG rng(21);
  for (int x = 0; x < 640;) {
    const int w = rng.uniform(2, 9);
    if (rng.uniform(0, 2)) bars.colRange(x, std::min(x + w, 640)).setTo(0);
    x += w;
  }
  RegionFinder f(bars);
  // The regions returned stop two short of the limit: 80 gives 78, 32 gives 30, 15 gives 13 and 2
  // gives none. The order is checked before the next call, because each call rebuilds the list.
  EXPECT_EQ(f.find(80), 78);
  EXPECT_EQ(f.d->tileCount, 89);
  for (int32_t i = 1; i < 78; ++i) EXPECT_GE(f.d->regions[i - 1].score, f.d->regions[i].score);
  EXPECT_EQ(f.find(15), 13);
  EXPECT_EQ(f.find(32), 30);
  EXPECT_EQ(f.find(2), 0);
}

// ---- Region result box ----

TL_RegionBlock blockWith(int32_t dirRow, int32_t dirCol, std::vector<TL_Point> points) {
  TL_RegionBlock b{};
  b.dirRow = dirRow;
  b.dirCol = dirCol;
  // Every four points form one hit, and a remainder of fewer than four is left out. Six points
  // therefore make a single hit.
  for (size_t i = 0; i + 3 < points.size(); i += 4) {
    std::copy(points.begin() + i, points.begin() + i + 4, b.hits[b.hitCount]);
    ++b.hitCount;
  }
  // Non-zero values, so that a test can see L_ResultBoundingBox clear them.
  b.scanCount = 3;
  b.scan.contrast = 7;
  return b;
}

TEST(LinearRegionBox, HorizontalExampleThenTheEmptiedList) {
  TL_RegionBlock b = blockWith(0, 256, {{-2, 0}, {3, 4}, {0, 10}, {1, 5}, {2, 2}, {-1, 9}});
  int32_t out[8];
  L_ResultBoundingBox(&b, out);
  // Corners are (row, column) pairs. The hit spans rows -2 to 3 and columns 0 to 10, which gives
  // (3, 0), (-2, 0), (-2, 10) and (3, 10).
  const int32_t expected[8] = {3, 0, -2, 0, -2, 10, 3, 10};
  EXPECT_TRUE(std::equal(out, out + 8, expected));
  EXPECT_EQ(b.hitCount, 0);
  EXPECT_EQ(b.scanCount, 0);
  EXPECT_EQ(b.scan.contrast, 0);
  // A second call sees no hits: the start values give the corners.
  L_ResultBoundingBox(&b, out);
  // Each minimum starts at 100000 and each maximum at -100000. With no hit to move them, the first
  // corner, highest row and lowest column, comes out as (-100000, 100000). A caller has to look at
  // hitCount before the call, since the call itself sets it to 0.
  const int32_t empty[8] = {-100000, 100000, 100000, 100000, 100000, -100000, -100000, -100000};
  EXPECT_TRUE(std::equal(out, out + 8, empty)) << out[0] << "," << out[1];
}

TEST(LinearRegionBox, FortyFiveDegreesEnclosesEveryHit) {
  std::vector<TL_Point> points;
  cv::RNG rng(45);
  for (int i = 0; i < 40; ++i) {
    const int t = rng.uniform(-60, 60), s = rng.uniform(-12, 12);
    // t moves the point along the 45 degree axis and s across it, both around the reference point
    // (200, 300).
    points.push_back({200 + t + s, 300 + t - s});
  }
  TL_RegionBlock b = blockWith(256, 256, points);
  b.refRow = 200, b.refCol = 300;
  int32_t out[8];
  L_ResultBoundingBox(&b, out);
  // In the box's own frame every hit lies between the corners' extremes (a pixel for rounding).
  const auto u = [](double r, double c) { return (r - c) / std::sqrt(2.0); };
  const auto v = [](double r, double c) { return (r + c) / std::sqrt(2.0); };
  double uMin = 1e9, uMax = -1e9, vMin = 1e9, vMax = -1e9;
  // The corners are taken in no particular order, so their extremes are found before any hit is
  // compared.
  for (int k = 0; k < 4; ++k) {
    uMin = std::min(uMin, u(out[2 * k], out[2 * k + 1]));
    uMax = std::max(uMax, u(out[2 * k], out[2 * k + 1]));
    vMin = std::min(vMin, v(out[2 * k], out[2 * k + 1]));
    vMax = std::max(vMax, v(out[2 * k], out[2 * k + 1]));
  }
  for (const TL_Point& p : points) {
    EXPECT_GE(u(p.row, p.col), uMin - 1.5);
    EXPECT_LE(u(p.row, p.col), uMax + 1.5);
    EXPECT_GE(v(p.row, p.col), vMin - 1.5);
    EXPECT_LE(v(p.row, p.col), vMax + 1.5);
  }
  // Along the axis v is (500 + 2t) / sqrt(2). With t from -60 to 59 the hits can span at most
  // about 168, hence the limits of 150 and 175. Across it, s from -12 to 11 gives at most about
  // 33, below the 40 allowed.
  EXPECT_GT(vMax - vMin, 150.0);  // the box spans the hits, not more
  EXPECT_LT(vMax - vMin, 175.0);
  EXPECT_LT(uMax - uMin, 40.0);
}

// Without a direction there is nothing to project on, so the positions of the hits do not matter
// and all four corners fall on (40, 70). The lists are emptied all the same.
TEST(LinearRegionBox, ZeroDirectionGivesTheReferencePoint) {
  TL_RegionBlock b = blockWith(0, 0, {{1, 1}, {50, 60}, {7, 8}, {9, 9}});
  b.refRow = 40, b.refCol = 70;
  int32_t out[8];
  L_ResultBoundingBox(&b, out);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[2 * k], 40);
    EXPECT_EQ(out[2 * k + 1], 70);
  }
  EXPECT_EQ(b.hitCount, 0);
  EXPECT_EQ(b.scanCount, 0);
}

// ---- The DataBar and postal paths ----

TEST_F(LinearImageTest, DataBarAndThePostalCodesRead) {
  LinearRenderStyle style;
  style.modulePx = 3;
  const auto databar = renderLinear(BARCODE_DBAR_OMN, "0950110153000", style, 640, 480);
  ASSERT_TRUE(databar.ok());
  const std::vector<LinearRead> reads = read(databar.image, optionsDataBar());
  ASSERT_EQ(reads.size(), 1u);
  // The text is the prefix 01, the 13 digits given and their check digit: the weighted sum is 3 *
  // 11 + 14 = 47, so the check digit is 3.
  EXPECT_EQ(reads[0].text, "0109501101530003");
  EXPECT_EQ(lastStatus, 0);

  velk::test::RenderOptions render;
  render.modulePx = 3;
  render.quiet = 10;
  // Postal codes carry their data in the heights of the bars, so the symbol's row heights have to
  // be drawn.
  render.rowHeights = true;
  const auto draw = [&](int symbology, const char* data) {
    velk::test::ZintRequest request;
    request.symbology = symbology;
    request.data = data;
    return velk::test::renderModules(velk::test::encodeWithZint(request), render).image;
  };
  const cv::Mat postnet = draw(BARCODE_POSTNET, "12345");
  const cv::Mat imail = draw(BARCODE_USPS_IMAIL, "01234567094987654321-01234567891");
  TL_OptMode options = optionsAll();
  options.symbology = 8;
  const auto postnetReads = read(postnet, options);
  ASSERT_EQ(postnetReads.size(), 1u);
  // The digits of 12345 add up to 15, and the check digit 5 brings the sum to a multiple of ten.
  EXPECT_EQ(postnetReads[0].text, "123455");
  options.symbology = 9;
  const auto imailReads = read(imail, options);
  ASSERT_EQ(imailReads.size(), 1u);
  // The 20 digits before the hyphen come back split into groups of 2, 3, 6 and 9, followed by the
  // 11 routing digits.
  EXPECT_EQ(imailReads[0].text, "01-234-567094-987654321-01234567891");
  EXPECT_EQ(imailReads[0].ident, "]X0");
  // Each postal symbology reads only its own code.
  EXPECT_TRUE(read(postnet, options).empty());
  // options still selects symbology 9 from the read before, so the POSTNET image gives neither a
  // record nor a value.
  EXPECT_EQ(lastValue, 0);
}

}  // namespace
}  // namespace velk::codes::testing
