// The finder search's stages on hand-made lines, lists and candidates: the window test and its
// 13/8 rule, the swing bounds, merging of hits, the list cap, preparation, candidate thinning,
// the shape and quiet-zone tests, the resumable proposal with parking, and the border fit.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "codes/qr/qr_search.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

using namespace velk::codes;

namespace {

struct Picture {
  cv::Mat image;
  std::vector<const uint8_t*> rows;
  explicit Picture(cv::Mat m) : image(std::move(m)) {
    for (int y = 0; y < image.rows; ++y) rows.push_back(image.ptr<uint8_t>(y));
  }
  QrPixels pixels() const { return QrPixels{rows.data(), image.cols, image.rows}; }
};

std::unique_ptr<QrSegmentList> newList(int kind = 0) {
  auto list = std::make_unique<QrSegmentList>();
  list->count = 0;
  list->kind = kind;
  return list;
}

// One row: 20 light pixels, dark and light runs of the given widths, 20 light pixels.
Picture lineOf(const std::vector<int>& runs, int dark = 0, int light = 255) {
  int width = 40;
  for (int r : runs) width += r;
  cv::Mat m(3, width, CV_8UC1, cv::Scalar(light));
  int x = 20;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i % 2 == 0) m(cv::Rect(x, 0, runs[i], 3)) = dark;
    x += runs[i];
  }
  return Picture(m);
}

int hitsOn(const Picture& p, int32_t swing = 12) {
  auto list = newList();
  return scanQrLine(p.pixels(), 0, 1, 1, 0, p.image.cols - 1, swing, *list);
}

TEST(FinderLineScan, WindowRatiosAndTheSideRule) {
  struct Case {
    std::vector<int> runs;
    int hits;
    const char* why;
  };
  const Case cases[] = {
      {{4, 4, 12, 4, 4}, 1, "exact 1:1:3:1:1"},
      {{4, 4, 10, 4, 4}, 1, "centre 2.5 modules: half a module off passes"},
      {{4, 4, 6, 4, 4}, 0, "centre far too narrow"},
      {{4, 9, 12, 4, 4}, 0, "one light run more than half a module wide"},
      {{4, 4, 12, 6, 6}, 1, "sides 8 and 12 within 13/8"},
      {{3, 3, 12, 5, 5}, 0, "sides 6 and 10 beyond 13/8"},
      {{1, 1, 3, 1, 0}, 0, "too few edges"},
  };
  for (const Case& c : cases) EXPECT_EQ(hitsOn(lineOf(c.runs)), c.hits) << c.why;
}

TEST(FinderLineScan, SwingFollowsTheLinesBetweenItsBounds) {
  // A contrast of 12 never exceeds the starting swing: no edges, swing unchanged.
  int32_t swing = 12;
  auto list = newList();
  const Picture weak = lineOf({4, 4, 12, 4, 4}, 120, 132);
  EXPECT_EQ(scanQrLine(weak.pixels(), 0, 1, 1, 0, weak.image.cols - 1, swing, *list), 0);
  EXPECT_EQ(swing, 12);
  // Full contrast pulls it up toward 48 (integer steps settle at 33), a swing of 40 down
  // toward 14.
  const Picture strong = lineOf({4, 4, 12, 4, 4});
  for (int i = 0; i < 200; ++i)
    scanQrLine(strong.pixels(), 0, 1, 1, 0, strong.image.cols - 1, swing, *list);
  EXPECT_EQ(swing, 33);
  const Picture low = lineOf({4, 4, 12, 4, 4}, 100, 140);
  for (int i = 0; i < 200; ++i)
    scanQrLine(low.pixels(), 0, 1, 1, 0, low.image.cols - 1, swing, *list);
  EXPECT_GE(swing, 14);
  EXPECT_LE(swing, 15);
}

TEST(FinderLineScan, RowsOverOneFinderMergeIntoOneRecord) {
  velk::test::ModuleMatrix finder;
  finder.rows = finder.cols = 7;
  finder.modules.assign(49, 0);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) finder.at(r, c) = std::max(std::abs(r - 3), std::abs(c - 3)) != 2;
  velk::test::RenderOptions o;
  o.modulePx = 6;
  const Picture p(velk::test::renderModules(finder, o).image);
  auto rows = newList(0), cols = newList(2);
  scanQrRows(p.pixels(), *rows);
  // The 18 rows through the 18-pixel centre square (9 scanned, each with its neighbour) merge
  // into the records of one spot, which clustering joins with the columns into one candidate.
  ASSERT_GE(rows->count, 1);
  ASSERT_LE(rows->count, 2);
  int hits = 0;
  for (int i = 0; i < rows->count; ++i) hits += rows->records[i].count;
  EXPECT_GE(hits, 16);
  scanQrColumns(p.pixels(), *cols);
  auto cands = std::make_unique<QrCandidates>();
  clusterQrCandidates(*rows, *cols, *cands, 10, 0);
  ASSERT_EQ(cands->count, 1);
  EXPECT_GE(cands->slots[0].count, 32);
  const cv::Point2d centre = velk::test::renderModules(finder, o).pixelAt(3.5, 3.5);
  EXPECT_NEAR(cands->slots[0].x, centre.x, 2);
  EXPECT_NEAR(cands->slots[0].y, centre.y, 2);
  EXPECT_NEAR(cands->slots[0].width, 18, 2);
}

TEST(FinderLineScan, FullListTakesNothing) {
  auto list = newList();
  list->count = kQrSegmentFull;
  QrLineHit hit{{10, 14, 25, 30}, {5, 5, 5, 5}};
  addQrHit(*list, hit);
  EXPECT_EQ(list->count, kQrSegmentFull);
  list->count = kQrSegmentFull - 1;
  addQrHit(*list, hit);
  EXPECT_EQ(list->count, kQrSegmentFull);
  EXPECT_EQ(list->records[kQrSegmentFull - 1].count, 1);
  EXPECT_EQ(list->records[kQrSegmentFull - 1].outline[0].x, 0);  // a fresh record
}

TEST(FinderPreparation, SmallAndFlatImagesStayAsTheyAre) {
  cv::Mat narrow(40, 19, CV_8UC1), shallow(19, 40, CV_8UC1), flat(60, 60, CV_8UC1);
  cv::randu(narrow, 0, 256);
  cv::randu(shallow, 0, 256);
  flat = 128;
  for (cv::Mat* m : {&narrow, &shallow, &flat}) {
    const cv::Mat before = m->clone();
    std::vector<uint8_t*> rows;
    for (int y = 0; y < m->rows; ++y) rows.push_back(m->ptr<uint8_t>(y));
    EXPECT_EQ(prepareQrImage(rows.data(), m->rows, m->cols), 0);
    EXPECT_EQ(cv::norm(*m, before, cv::NORM_INF), 0);
  }
}

TEST(FinderPreparation, SharpenedPixelsStayAtMost249) {
  velk::test::QrSymbolRequest q;
  q.data = "PREPARE";
  velk::test::RenderOptions o;
  o.modulePx = 3;
  for (double sigma : {0.0, 1.2}) {
    cv::Mat m = velk::test::renderModules(velk::test::encodeQr(q), o).image;
    if (sigma > 0) cv::GaussianBlur(m, m, cv::Size(), sigma);
    std::vector<uint8_t*> rows;
    for (int y = 0; y < m.rows; ++y) rows.push_back(m.ptr<uint8_t>(y));
    // A sharp rendering is left alone; a blurred one is sharpened.
    const int filter = prepareQrImage(rows.data(), m.rows, m.cols);
    if (sigma == 0) {
      EXPECT_EQ(filter, 0);
      continue;
    }
    EXPECT_NE(filter, 0);
    double top = 0;
    cv::minMaxLoc(m(cv::Rect(0, 0, m.cols - 4, m.rows - 4)), nullptr, &top);
    EXPECT_LE(top, 249);
  }
}

QrSegment candidate(int x, int y, int width, int count) {
  QrSegment s{};
  s.x = int16_t(x);
  s.y = int16_t(y);
  s.width = uint16_t(width);
  s.count = uint16_t(count);
  s.sumX = x * count;
  s.sumY = y * count;
  s.sumWidth = width * count;
  // An upright centre square of the given width.
  const int h = width / 2;
  s.outline[0] = {int16_t(x - h), int16_t(y - h)};
  s.outline[1] = {int16_t(x - h), int16_t(y + h)};
  s.outline[2] = {int16_t(x + h), int16_t(y + h)};
  s.outline[3] = {int16_t(x + h), int16_t(y - h)};
  s.threshold = 128;
  return s;
}

TEST(FinderCandidates, ClusteringThinsDuplicatesWeakOnesAndCuts) {
  auto rows = newList(0), cols = newList(2);
  auto cands = std::make_unique<QrCandidates>();
  // A strong finder, a weaker duplicate within its width, two more, and weak extras.
  const QrSegment listed[] = {candidate(100, 100, 12, 30), candidate(110, 100, 12, 10),
                              candidate(300, 100, 12, 25), candidate(100, 300, 12, 20),
                              candidate(500, 500, 12, 5),  candidate(600, 100, 12, 14)};
  for (const QrSegment& s : listed) rows->records[rows->count++] = s;
  cols->records[cols->count++] = candidate(300, 101, 12, 6);  // joins the finder at (300, 100)
  clusterQrCandidates(*rows, *cols, *cands, 10, 0);
  ASSERT_EQ(cands->count, 4);  // the duplicate and the extra with count below width removed
  EXPECT_EQ(cands->slots[0].count, 31);  // (300, 100) with its column hits, strongest first
  EXPECT_EQ(cands->slots[0].x, 300);
  EXPECT_EQ(cands->slots[1].count, 30);
  EXPECT_EQ(cands->slots[2].count, 20);
  EXPECT_EQ(cands->slots[3].count, 14);

  // With one symbol at most nine candidates are kept.
  auto many = newList(0);
  for (int i = 0; i < 20; ++i) many->records[many->count++] = candidate(50 + 40 * i, 50, 12, 40);
  cols->count = 0;
  clusterQrCandidates(*many, *cols, *cands, 1, 0);
  EXPECT_EQ(cands->count, 9);

  // Exactly three candidates are kept whatever their counts.
  auto three = newList(0);
  for (int i = 0; i < 3; ++i) three->records[three->count++] = candidate(50 + 100 * i, 50, 20, 2);
  clusterQrCandidates(*three, *cols, *cands, 10, 0);
  EXPECT_EQ(cands->count, 3);
}

TEST(FinderTriplets, ShapeTest) {
  struct Case {
    QrSegment a, c, b;
    bool passes;
    const char* why;
  };
  const QrSegment c = candidate(100, 100, 12, 20);
  const Case cases[] = {
      {candidate(100, 200, 12, 20), c, candidate(200, 100, 12, 20), true, "right isosceles"},
      {candidate(150, 187, 12, 20), c, candidate(200, 100, 12, 20), false, "60 degrees at C"},
      {candidate(100, 350, 12, 20), c, candidate(200, 100, 12, 20), false, "one leg 2.5 times"},
      {candidate(100, 108, 12, 20), c, candidate(108, 100, 12, 20), false, "legs within C's width"},
  };
  for (const Case& k : cases) {
    QrTriplet t;
    orderQrTriplet(k.a, k.c, k.b, t);
    EXPECT_EQ(qrShapePasses(t, 0), k.passes) << k.why;
  }
  // A leg ratio of 1.9 passes, and fails the stricter rule of the alternative geometry.
  QrTriplet t;
  orderQrTriplet(candidate(100, 290, 12, 20), c, candidate(200, 100, 12, 20), t);
  EXPECT_TRUE(qrShapePasses(t, 0));
  EXPECT_FALSE(qrShapePasses(t, 1));
  // The corner finder's outline turned by 45 degrees lies along neither leg.
  QrTriplet turned = t;
  turned.c.outline[0] = {100, 94};
  turned.c.outline[1] = {94, 100};
  turned.c.outline[2] = {100, 106};
  turned.c.outline[3] = {106, 100};
  EXPECT_FALSE(qrShapePasses(turned, 0));
}

TEST(FinderTriplets, OrderingPutsTheCornerFirstAndABottomLeft) {
  QrTriplet t;
  orderQrTriplet(candidate(200, 100, 12, 20), candidate(100, 200, 12, 20),
                 candidate(100, 100, 12, 20), t);
  EXPECT_EQ(t.c.x, 100);
  EXPECT_EQ(t.c.y, 100);
  EXPECT_EQ(t.a.y, 200);  // bottom-left
  EXPECT_EQ(t.b.x, 200);  // top-right
}

// The finders of a rendered symbol as a triplet, at their true centres.
QrTriplet trueTriplet(const velk::test::RenderedModules& r, int n, int px) {
  auto at = [&](double col, double row) {
    const cv::Point2d p = r.pixelAt(col, row);
    return candidate(int(p.x), int(p.y), 3 * px, 20);
  };
  QrTriplet t;
  t.a = at(3.5, n - 3.5);
  t.c = at(3.5, 3.5);
  t.b = at(n - 3.5, 3.5);
  return t;
}

TEST(FinderTriplets, QuietZoneTest) {
  velk::test::QrSymbolRequest q;
  q.data = "QUIET ZONE";
  q.version = 2;
  const velk::test::ModuleMatrix m = velk::test::encodeQr(q);
  velk::test::RenderOptions o;
  o.modulePx = 5;
  const velk::test::RenderedModules clean = velk::test::renderModules(m, o);
  const Picture open(clean.image);
  EXPECT_TRUE(qrQuietZonePasses(open.pixels(), trueTriplet(clean, m.rows, 5)));
  // The same symbol inside a larger dark-and-light pattern: no quiet zone.
  cv::Mat busy = clean.image.clone();
  for (int y = 0; y < busy.rows; ++y)
    for (int x = 0; x < busy.cols; ++x)
      if (((x / 5) + (y / 5)) % 2 == 0) busy.at<uint8_t>(y, x) = 0;
  const cv::Point2d tl = clean.pixelAt(0, 0);
  clean.image(cv::Rect(int(tl.x), int(tl.y), m.cols * 5, m.rows * 5))
      .copyTo(busy(cv::Rect(int(tl.x), int(tl.y), m.cols * 5, m.rows * 5)));
  const Picture crowded(busy);
  const QrTriplet t = trueTriplet(clean, m.rows, 5);
  EXPECT_FALSE(qrQuietZonePasses(crowded.pixels(), t));

  // The proposal hands the triplet out (its shape is right); only the quiet-zone test, which
  // the alternative geometry skips, refuses it.
  auto cands = std::make_unique<QrCandidates>();
  cands->count = 3;
  cands->slots[0] = t.c;
  cands->slots[1] = t.a;
  cands->slots[2] = t.b;
  cands->nextI = 1;
  cands->nextJ = 2;
  QrTriplet proposed;
  ASSERT_TRUE(proposeQrTriplet(*cands, 1, proposed));
  EXPECT_FALSE(qrQuietZonePasses(crowded.pixels(), proposed));
}

TEST(FinderTriplets, ProposalResumesAndParksUnpairedFinders) {
  auto cands = std::make_unique<QrCandidates>();
  // Candidate 0 is far too wide for anyone: parked as a single. Then 1, 2, 3 form a triplet,
  // and 4 a second one with 1 and 2 (a triplet resumed after the first).
  const QrSegment list[] = {candidate(900, 900, 40, 50), candidate(100, 100, 12, 40),
                            candidate(100, 200, 12, 30), candidate(200, 100, 12, 30),
                            candidate(200, 200, 12, 20)};
  for (const QrSegment& s : list) cands->slots[cands->count++] = s;
  cands->nextI = 1;
  cands->nextJ = 2;
  QrTriplet t;
  ASSERT_TRUE(proposeQrTriplet(*cands, 0, t));
  EXPECT_EQ(cands->singleCount, 1);
  EXPECT_EQ(cands->singles[0]->x, 900);
  EXPECT_EQ(cands->singles[0], &cands->slots[kQrCandidateSlots - 1]);
  ASSERT_EQ(cands->count, 4);
  EXPECT_EQ(t.c.x, 100);
  EXPECT_EQ(t.c.y, 100);
  const int i = cands->nextI, j = cands->nextJ;
  // The next proposal goes on after the pair just returned.
  QrTriplet next;
  const bool more = proposeQrTriplet(*cands, 0, next);
  if (more) {
    EXPECT_TRUE(cands->nextI > i || cands->nextJ > j);
  }
  // Fewer than three candidates: no triplet.
  cands->count = 2;
  cands->nextI = 1;
  cands->nextJ = 2;
  EXPECT_FALSE(proposeQrTriplet(*cands, 0, next));
}

TEST(FinderBorders, LineSideCountsMatchThePlainSums) {
  // The four-lane count against one point at a time: random clusters, points exactly on the
  // band's edges (sums of powers of two, so no rounding) and the NaN padding, which counts on
  // neither side.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  cv::RNG rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 4 * (1 + trial % 9);
    std::vector<float> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
      xs[i] = float(rng.uniform(-40.0, 40.0));
      ys[i] = float(rng.uniform(-40.0, 40.0));
    }
    if (trial % 3 == 0) xs[n - 1] = ys[n - 1] = nan;
    const float a = float(rng.uniform(-1.0, 1.0)), b = float(rng.uniform(-1.0, 1.0));
    const float c = float(rng.uniform(-30.0, 30.0)), band = float(rng.uniform(0.1, 8.0));
    int on = 0, outside = 0, plainOn = 0, plainOutside = 0;
    countQrLineSides(xs.data(), ys.data(), n, a, b, c, band, on, outside);
    for (int i = 0; i < n; ++i) {
      const float v = a * xs[i] + b * ys[i] + c;
      plainOutside += v > band;
      plainOn += !(v > band) && v >= -band;
    }
    EXPECT_EQ(on, plainOn) << "trial " << trial;
    EXPECT_EQ(outside, plainOutside) << "trial " << trial;
  }
  // x = 0.5 (on the upper edge), -0.5 (lower edge), 0.75 (outside), -0.75 (beyond the inside).
  const float xs[8] = {0.5f, -0.5f, 0.75f, -0.75f, 0.25f, nan, nan, nan};
  const float ys[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int on = 0, outside = 0;
  countQrLineSides(xs, ys, 8, 1, 0, 0, 0.5f, on, outside);
  EXPECT_EQ(on, 3);
  EXPECT_EQ(outside, 1);
}

TEST(FinderBorders, TooFewPointsAndTwistedCorners) {
  auto work = std::make_unique<QrGeometryWork>();
  QrGeometry g{};
  g.moduleSize = 4;
  g.widths[3] = 12;
  g.centre = {100, 100};
  std::vector<QrGuidePoint> points;
  for (int k = 0; k < 9; ++k) points.push_back({int16_t(50), int16_t(60 + 8 * k)});
  float line[3];
  EXPECT_EQ(fitQrBorderLine(points.data(), 9, g, work->clusters, line), 3);
  // Four runs of eight neighbouring points along x = 50, with gaps between the runs.
  points.clear();
  for (int run = 0; run < 4; ++run)
    for (int k = 0; k < 8; ++k) points.push_back({50, int16_t(40 + 20 * run + k)});
  ASSERT_EQ(fitQrBorderLine(points.data(), 32, g, work->clusters, line), 0);
  EXPECT_NEAR(std::abs(line[0]), 1, 1e-3);  // the vertical line x = 50
  EXPECT_NEAR(-line[2] / line[0], 50, 0.5);

  cv::Mat blank(200, 200, CV_8UC1, cv::Scalar(255));
  const Picture p(blank);
  // Left x = 50, top y = 50, right x = 150, bottom y = 150: an upright square.
  const float square[4][3] = {{-1, 0, 50}, {0, -1, 50}, {1, 0, -150}, {0, 1, -150}};
  std::memcpy(g.lines, square, sizeof square);
  ASSERT_EQ(intersectQrBorders(p.pixels(), g), 0);
  EXPECT_NEAR(g.corners[1].x, 50, 1e-3);
  EXPECT_NEAR(g.corners[1].y, 50, 1e-3);
  EXPECT_NEAR(g.corners[3].x, 150, 1e-3);
  // Left and right exchanged: the corners come out in a bow-tie order.
  const float twisted[4][3] = {{1, 0, -150}, {0, -1, 50}, {-1, 0, 50}, {0, 1, -150}};
  std::memcpy(g.lines, twisted, sizeof twisted);
  EXPECT_EQ(intersectQrBorders(p.pixels(), g), 3);
  // Parallel neighbours cross nowhere.
  const float parallel[4][3] = {{-1, 0, 50}, {-1, 0, 80}, {1, 0, -150}, {0, 1, -150}};
  std::memcpy(g.lines, parallel, sizeof parallel);
  EXPECT_EQ(intersectQrBorders(p.pixels(), g), 3);
}

}  // namespace
