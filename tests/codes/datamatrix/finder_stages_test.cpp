// The finder stages on libzint symbols rendered with OpenCV: the candidate handed to the
// per-candidate driver has its L corner at the symbol's, and side identification puts the two
// solid sides at C0 -> C1 -> C2.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/image_stages.h"
#include "render_fixture.h"
#include "support/zint_symbols.h"

using namespace velk::codes::datamatrix;
using velk::test::render;
using velk::test::Rendered;

namespace {

float distance(PointF a, PointF b) { return std::hypot(a.y - b.y, a.x - b.x); }

// What the probe saw of the candidates, and what the first fitting and side identification
// (as the per-candidate driver runs them) made of them.
struct Seen {
  PointF truth[4];  // L corner, top arm end, right arm end, far corner
  bool finderNearCorner = false;
  bool sidesInOrder = false;
  float bestFinder = 1e9f;
};

void probe(TDM_Decoder* d, void* context) {
  Seen& s = *static_cast<Seen*>(context);
  DM_Candidate& c = d->candidate;
  // The finder's corners come from 3 x 3 cells; which of them is the L corner is settled by
  // side identification below. Distance in cells along either axis.
  for (const PointF& p : c.corners) {
    const float cells = std::max(std::fabs(p.y - s.truth[0].y), std::fabs(p.x - s.truth[0].x)) / 3;
    s.bestFinder = std::min(s.bestFinder, cells);
    // Within 1.5 cells but for rotations where a light finder's cells round outwards (seen:
    // 1.62 at 4 px, 30 degrees); the fitted L corner below is held to 1.5 cells everywhere.
    if (cells <= 2.0f) s.finderNearCorner = true;
  }
  if (!DM_CheckCandidateBorder(d)) return;
  const float span = std::max(
      {std::fabs(c.corners[1].y - c.corners[0].y), std::fabs(c.corners[1].x - c.corners[0].x),
       std::fabs(c.corners[1].y - c.corners[2].y), std::fabs(c.corners[1].x - c.corners[2].x)});
  const float u = std::max(0.2f, span / 864), f = d->moduleFraction;
  if (DM_FitEdges(d, 1.5f, span / 8, 1.1f * f, 0) < 1) return;
  if (DM_FitEdges(d, 8 * u, span / 4, 1.1f * f, 0) < 1) return;
  if (DM_FitEdges(d, 5 * u, 20, 1.1f * f, 0) < 1) return;
  if (DM_FitEdges(d, 3 * u, 10, 1.1f * f, 0) < 1) return;
  DM_FitEdges(d, u, 0.7f, f, 0);
  if (!DM_IdentifyLSides(d)) return;
  const float tol = 4.5f;  // 1.5 cells
  const bool armsMatch =
      (distance(c.corners[0], s.truth[1]) <= tol && distance(c.corners[2], s.truth[2]) <= tol) ||
      (distance(c.corners[0], s.truth[2]) <= tol && distance(c.corners[2], s.truth[1]) <= tol);
  if (distance(c.corners[1], s.truth[0]) <= tol && armsMatch &&
      distance(c.corners[3], s.truth[3]) <= 2 * tol && c.solidSides[0] && c.solidSides[1] &&
      !c.solidSides[2] && !c.solidSides[3])
    s.sidesInOrder = true;
}

class FinderStages : public ::testing::Test {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }

  Seen run(const Rendered& r, int32_t polarity = 3, int32_t option8 = 0) {
    TDM_Decoder* d = DM_CreateDecoder(r.image.rows, r.image.cols);
    TDM_OptMode opt = {1, polarity, 1, 0, 0, 0, 0, 0, option8};
    TDM_DecOpt* o = DM_CreateDecOpt(d, &opt);
    Seen seen;
    seen.truth[0] = r.lCorner;
    seen.truth[1] = r.armTop;
    seen.truth[2] = r.armRight;
    seen.truth[3] = r.far;
    d->candidateProbe = probe;
    d->candidateProbeContext = &seen;
    std::vector<const uint8_t*> rows(r.image.rows);
    for (int y = 0; y < r.image.rows; ++y) rows[y] = r.image.ptr<uint8_t>(y);
    DM_Decode(o, r.image.rows, r.image.cols, rows.data());
    DM_DeleteDecoder(&d);
    return seen;
  }
};

TEST_F(FinderStages, LCornerAndSidesOnEveryCleanSymbol) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("Velk64 finder 0123456789");
  ASSERT_TRUE(m.ok()) << m.error;
  int failures = 0;
  for (int px = 2; px <= 12; px += (px < 4 ? 1 : 3))
    for (int angle = 0; angle < 360; angle += 15)
      for (bool light : {false, true}) {
        const Seen s = run(render(m, px, angle, light));
        EXPECT_TRUE(s.finderNearCorner)
            << px << " px " << angle << " deg light " << light << " nearest " << s.bestFinder;
        EXPECT_TRUE(s.sidesInOrder) << px << " px " << angle << " deg light " << light;
        failures += !s.finderNearCorner || !s.sidesInOrder;
      }
  EXPECT_EQ(failures, 0);
}

TEST_F(FinderStages, PolarityOptionKeepsTheOtherColourFromTheDriver) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("polarity");
  ASSERT_TRUE(m.ok());
  EXPECT_FALSE(run(render(m, 5, 30, true), 1).finderNearCorner);
  EXPECT_TRUE(run(render(m, 5, 30, true), 2).finderNearCorner);
  EXPECT_FALSE(run(render(m, 5, 30, false), 2).finderNearCorner);
  EXPECT_TRUE(run(render(m, 5, 30, false), 1).finderNearCorner);
}

}  // namespace

namespace {

TEST_F(FinderStages, SquareAndRectangularSizes) {
  // zint size numbers: 1 is 10 x 10, 10 is 32 x 32, 16 is 64 x 64, 25 is 8 x 18, 30 is 16 x 48.
  for (int size : {1, 10, 16, 25, 30}) {
    const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("12", size);
    ASSERT_TRUE(m.ok()) << size << " " << m.error;
    for (int angle = 0; angle < 360; angle += 45)
      for (bool light : {false, true}) {
        for (int option8 : {0, 1}) {
          // option8 1: the finer cell test, and the line-fit method after the probes.
          const Seen s = run(render(m, 4, angle, light), 3, option8);
          EXPECT_TRUE(s.finderNearCorner && s.sidesInOrder)
              << m.rows << "x" << m.cols << " " << angle << " deg light " << light << " option8 "
              << option8;
        }
      }
  }
}

}  // namespace

namespace {

// The fourth corner re-placed from the two timing sides stays on the symbol whatever the
// finder's colour: from the true corner, the side is turned towards the most finder-coloured
// line and not out past the symbol where a light finder's surroundings are dark.
TEST_F(FinderStages, FourthCornerStaysOnTheSymbolForBothFinderColours) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("far side 0123456789 ABC");
  ASSERT_TRUE(m.ok()) << m.error;
  for (int px : {3, 4})
    for (double angle : {20.0, 45.0, 250.0, 300.0})
      for (bool light : {false, true}) {
        SCOPED_TRACE(testing::Message() << px << " px " << angle << " deg light " << light);
        const Rendered r = render(m, px, angle, light);
        TDM_Decoder* d = DM_CreateDecoder(r.image.rows, r.image.cols);
        d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
        std::vector<const uint8_t*> rows(r.image.rows);
        for (int y = 0; y < r.image.rows; ++y) rows[y] = r.image.ptr<uint8_t>(y);
        ASSERT_EQ(DM_PrepareImage(d, r.image.rows, r.image.cols, rows.data()), 0);
        DM_TileLevels(d);
        DM_TileBinarise(d);
        DM_Candidate& c = d->candidate;
        c.cornerCount = 4;
        c.finderColour = light ? 255 : 0;
        c.spaceColour = static_cast<uint8_t>(255 - c.finderColour);
        c.corners[0] = r.armTop;
        c.corners[1] = r.lCorner;
        c.corners[2] = r.armRight;
        c.corners[3] = r.far;
        DM_RefineFourthCorner(d);
        EXPECT_LE(distance(c.corners[3], r.far), px / 2.0f)
            << c.corners[3].y << "," << c.corners[3].x << " for " << r.far.y << "," << r.far.x;
        DM_DeleteDecoder(&d);
      }
}

}  // namespace
