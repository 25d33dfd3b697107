// The parts of the PDF417 reader's stage on hand-made inputs: image store and samplers, edges
// and patterns, linking, geometry, the repeat test, the best failure and the time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/pdf417/pdf417.h"
#include "codes/pdf417/pdf417_context.h"
#include "codes/pdf417/pdf417_work.h"
#include "support/grey_image.h"

namespace velk::codes {
namespace {

using velk::testing::GreyImage;

// An image of one grey level with the given dark pixels.
struct Canvas {
  Canvas(int32_t rows, int32_t cols, uint8_t ground = 255) : image(rows, cols) {
    std::fill(image.pixels.begin(), image.pixels.end(), ground);
  }
  void set(int32_t r, int32_t c, uint8_t v) { image.rowPointers[r][c] = v; }
  GreyImage image;
};

TEST(Pdf417Store, MarginIsWhiteAndImagesBeyondTheSideAreCropped) {
  Pdf417ImageStore s;
  s.create(100);
  Canvas dark(150, 120, 0);
  s.store(150, 120, dark.image.table(), 0);
  EXPECT_EQ(s.rows, 99);
  EXPECT_EQ(s.cols, 99);
  EXPECT_EQ(s.at(98, 98), 0);
  EXPECT_EQ(s.at(99, 50), 255);
  EXPECT_EQ(s.at(-50, -50), 255);
  EXPECT_EQ(s.at(149, 149), 255);
  EXPECT_EQ(s.at(-1000, 20), 255);  // outside the buffer altogether
  EXPECT_EQ(s.at(20, INT_MAX), 255);
}

TEST(Pdf417Store, SmallerImageAfterLargerSeesWhite) {
  Pdf417ImageStore s;
  s.create(300);
  Canvas big(200, 250, 0), small(100, 80, 0);
  s.store(200, 250, big.image.table(), 0);
  s.store(100, 80, small.image.table(), 0);
  EXPECT_EQ(s.at(50, 50), 0);
  EXPECT_EQ(s.at(150, 50), 255);
  EXPECT_EQ(s.at(50, 150), 255);
  EXPECT_EQ(s.at(199, 249), 255);
  // Fewer rows but more columns: still nothing of the previous image below.
  Canvas wide(60, 280, 0);
  s.store(60, 280, wide.image.table(), 0);
  EXPECT_EQ(s.at(80, 40), 255);
  EXPECT_EQ(s.at(59, 279), 0);
}

// The store is written only as far as the images reach: each larger one still finds its margin
// white on every side, however the earlier ones were shaped.
TEST(Pdf417Store, LargerImageAfterSmallerHasWhiteMargins) {
  Pdf417ImageStore s;
  s.create(400);
  Canvas narrow(30, 200, 0), tall(250, 40, 0), big(300, 320, 0);
  s.store(30, 200, narrow.image.table(), 0);
  s.store(250, 40, tall.image.table(), 0);
  EXPECT_EQ(s.at(100, 100), 255);
  s.store(300, 320, big.image.table(), 0);
  EXPECT_EQ(s.at(299, 319), 0);
  for (int32_t k = 1; k <= kPdf417Margin; ++k) {
    EXPECT_EQ(s.at(300 + k - 1, 150), 255) << k;
    EXPECT_EQ(s.at(150, 320 + k - 1), 255) << k;
    EXPECT_EQ(s.at(-k, 150), 255) << k;
    EXPECT_EQ(s.at(150, -k), 255) << k;
    EXPECT_EQ(s.at(300 + k - 1, 320 + k - 1), 255) << k;
  }
  Canvas small(20, 20, 0);
  s.store(20, 20, small.image.table(), 0);
  EXPECT_EQ(s.at(100, 100), 255);
  EXPECT_EQ(s.at(19, 19), 0);
  EXPECT_EQ(s.at(20, 19), 255);
}

// The 2 x 2 filter anchored at the top-left pixel: a lone dark pixel goes under the maximum
// unless it lies in the last row or column, which keep their values; the minimum spreads it
// up and to the left.
TEST(Pdf417Store, PrefilterTable) {
  struct Case {
    int32_t prefilter, r, c;
    uint8_t expect;
  };
  const Case cases[] = {{-1, 3, 5, 255}, {-1, 2, 4, 255}, {-1, 9, 20, 0}, {-1, 4, 59, 0},
                        {-1, 9, 59, 0},  {1, 3, 5, 0},    {1, 2, 4, 0},   {1, 2, 5, 0},
                        {1, 3, 6, 255},  {1, 4, 5, 255},  {1, 8, 20, 0},  {1, 9, 20, 0},
                        {0, 3, 5, 0},    {0, 2, 4, 255},  {2, 2, 4, 255}};
  for (const Case& k : cases) {
    Canvas c(10, 60);
    c.set(3, 5, 0);
    c.set(9, 20, 0);
    c.set(4, 59, 0);
    c.set(9, 59, 0);
    Pdf417ImageStore s;
    s.create(200);
    s.store(10, 60, c.image.table(), k.prefilter);
    EXPECT_EQ(s.at(k.r, k.c), k.expect) << k.prefilter << " at " << k.r << "," << k.c;
  }
}

// The filter of a cropped image still sees the caller's row and column beyond the crop.
TEST(Pdf417Store, PrefilterOfCroppedImageReadsBeyondTheCrop) {
  Canvas c(120, 120);
  c.set(99, 99, 0);
  Pdf417ImageStore s;
  s.create(100);
  s.store(120, 120, c.image.table(), 1);
  EXPECT_EQ(s.at(98, 98), 0);
}

TEST(Pdf417Samplers, LineModes) {
  Pdf417ImageStore s;
  s.create(100);
  Canvas c(20, 60);
  const uint8_t row[6] = {200, 100, 40, 40, 250, 0};
  for (int k = 0; k < 6; ++k) c.set(5, 10 + k, row[k]);
  s.store(20, 60, c.image.table(), 0);
  std::vector<int32_t> p(300);
  const Pdf417Frame identity{0, 0};
  ASSERT_EQ(samplePdf417Profile(s, identity, {5, 0}, {5, 59}, 1, p.data(), 300), 60);
  EXPECT_EQ(p[10], 200);
  EXPECT_EQ(p[15], 0);
  ASSERT_EQ(samplePdf417Profile(s, identity, {5, 0}, {5, 59}, 2, p.data(), 300), 60);
  EXPECT_EQ(p[10], 150);  // mean of two neighbours
  EXPECT_EQ(p[12], 40);
  ASSERT_EQ(samplePdf417Profile(s, identity, {5, 0}, {5, 59}, 4, p.data(), 300), 60);
  EXPECT_EQ(p[11], (6 * 100 - 200 - 40) / 4);
  EXPECT_EQ(p[14], 255);  // clamped
  EXPECT_EQ(p[15], 0);
  // Oblique profiles through the 5-point cross start light.
  ASSERT_GT(samplePdf417Profile(s, identity, {0, 0}, {19, 40}, 2, p.data(), 300), 18);
  EXPECT_EQ(p[0], 255);
  // A flipped frame reads the row from its far end.
  ASSERT_EQ(samplePdf417Profile(s, {0, 1}, {5.5f, 0.5f}, {5.5f, 59.5f}, 1, p.data(), 300), 60);
  EXPECT_EQ(p[59 - 10], 200);
  EXPECT_EQ(p[59 - 15], 0);
  // Too short, or beyond the capacity: nothing.
  EXPECT_EQ(samplePdf417Profile(s, identity, {5, 0}, {5, 16}, 1, p.data(), 300), 0);
  EXPECT_EQ(samplePdf417Profile(s, identity, {5, 0}, {5, 59}, 1, p.data(), 30), 0);
}

TEST(Pdf417Samplers, SegmentMean) {
  Pdf417ImageStore s;
  s.create(100);
  Canvas c(40, 60);
  for (int r = 10; r < 20; ++r)
    for (int k = 0; k < 60; ++k) c.set(r, k, 50);
  s.store(40, 60, c.image.table(), 0);
  EXPECT_FLOAT_EQ(pdf417SegmentMean(s, {0, 0}, {12, 5}, {12, 55}), 50.0f);
  EXPECT_FLOAT_EQ(pdf417SegmentMean(s, {0, 0}, {5, 5}, {25, 5}), (10 * 50.0f + 10 * 255) / 20);
  EXPECT_FLOAT_EQ(pdf417SegmentMean(s, {0, 0}, {12, 5}, {12, 6}), 50.0f);  // one pixel
  EXPECT_FLOAT_EQ(pdf417SegmentMean(s, {0, 0}, {12, -1}, {12, 30}), 255.0f);
  EXPECT_FLOAT_EQ(pdf417SegmentMean(s, {0, 0}, {12, 5}, {45, 5}), 255.0f);
  // Through the margin: a pixel past the image reads white there, farther all is white.
  EXPECT_FLOAT_EQ(pdf417SegmentMean(s, {0, 0}, {12, -1}, {12, 30}, true), (255 + 30 * 50.0f) / 31);
  EXPECT_FLOAT_EQ(pdf417SegmentMean(s, {0, 0}, {12, -1.5f}, {12, 30}, true), 255.0f);
}

// The mean as the plain computation: sample k of n at (r0 + k * dr / n, c0 + k * dc / n) in
// 1/32 pixel, each quotient divided out on its own. The reader keeps the quotients as running
// whole parts and remainders and reads the buffer unchecked where the segment lies inside it;
// every direction and the image's edges must give the same sums.
TEST(Pdf417Samplers, SegmentMeanIsThePlainSum) {
  Pdf417ImageStore s;
  s.create(100);
  Canvas c(40, 60);
  for (int r = 0; r < 40; ++r)
    for (int k = 0; k < 60; ++k) c.set(r, k, uint8_t((r * 37 + k * 11 + r * k) % 256));
  s.store(40, 60, c.image.table(), 0);
  auto plain = [&](Pdf417Point a, Pdf417Point b) {
    const float length = std::hypot(b.line - a.line, b.pos - a.pos);
    const int32_t n = std::min(int32_t(std::lround(length)), 32);
    const int32_t r0 = int32_t(a.line * 32.0f), c0 = int32_t(a.pos * 32.0f);
    const int32_t dr = int32_t((b.line - a.line) * 32.0f), dc = int32_t((b.pos - a.pos) * 32.0f);
    int32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += s.at((r0 + k * dr / n) >> 5, (c0 + k * dc / n) >> 5);
    return float(sum) / float(n);
  };
  const Pdf417Point centres[] = {
      {20.3f, 30.7f}, {0.2f, 0.9f}, {39.6f, 59.1f}, {-0.8f, 30}, {20, 59.9f}};
  for (const Pdf417Point& m : centres)
    for (int32_t angle = 0; angle < 360; angle += 7)
      for (float half : {1.1f, 2.6f, 9.3f, 17.9f, 40.2f}) {
        const float dl = half * std::sin(float(angle) * 0.0174533f);
        const float dp = half * std::cos(float(angle) * 0.0174533f);
        const Pdf417Point a{m.line - dl, m.pos - dp}, b{m.line + dl, m.pos + dp};
        const bool inImage = a.line >= -1 && a.pos >= -1 && b.line >= -1 && b.pos >= -1 &&
                             a.line < 41 && a.pos < 61 && b.line < 41 && b.pos < 61;
        if (!inImage) continue;
        const float mean = plain(a, b);
        EXPECT_EQ(pdf417SegmentMean(s, {0, 0}, a, b, true), mean)
            << a.line << "," << a.pos << " to " << b.line << "," << b.pos;
        // Asked only whether the mean reaches `enough`: the whole mean below it, at or above
        // it a mean of at least `enough` and at most the whole one.
        for (float enough : {-3.0f, 0.0f, 40.5f, mean - 10, mean, mean + 0.25f, 255.0f, 300.0f}) {
          const float got = pdf417SegmentMean(s, {0, 0}, a, b, true, enough);
          if (mean < enough)
            EXPECT_EQ(got, mean) << enough;
          else
            EXPECT_TRUE(got >= enough && got <= mean) << enough << ": " << got << " of " << mean;
        }
      }
}

// The reader's rounding of coordinates is std::lround's: halves away from zero, the floats
// just below a half down, and whole values above 2^23.
TEST(Pdf417Samplers, RoundIsLround) {
  std::vector<float> values = {0.0f,       -0.0f,       0.5f,        -0.5f,        1.5f,
                               -1.5f,      2.5f,        0.49999997f, -0.49999997f, 8388607.5f,
                               8388609.0f, -8388607.5f, 1.3e6f,      1234567.5f};
  for (int32_t k = -20000; k <= 20000; ++k) values.push_back(float(k) * 0.37f + 0.001f * k);
  for (float x : values) EXPECT_EQ(pdf417Round(x), int32_t(std::lround(x))) << x;
}

// A profile of modules of `px` samples: white, the given elements (dark first), white.
std::vector<int32_t> profileOf(const std::vector<double>& modules, int px) {
  std::vector<int32_t> p(40, 255);
  bool dark = true;
  double at = 40;
  for (double m : modules) {
    const double end = at + m * px;
    while (double(p.size()) < end) p.push_back(dark ? 10 : 245);
    at = end;
    dark = !dark;
  }
  p.resize(p.size() + 40, 245);
  return p;
}

Pdf417Edges edgesOf(const std::vector<int32_t>& p, int32_t threshold) {
  Pdf417Edges e;
  e.capacity = 200;
  e.pos.resize(202);
  e.contrast.resize(202);
  extractPdf417Edges(p.data(), int32_t(p.size()), threshold, e);
  return e;
}

TEST(Pdf417Edges, StepsGiveTheirPositionsAndSentinels) {
  const std::vector<int32_t> p = profileOf({3, 2, 8, 1}, 4);
  const Pdf417Edges e = edgesOf(p, 40);
  // The light element after the last bar is only known once something dark follows it.
  ASSERT_EQ(e.count, 3);
  EXPECT_EQ(e.pos[0], 40);
  EXPECT_EQ(e.pos[1], 52);
  EXPECT_EQ(e.pos[2], 60);
  EXPECT_EQ(e.pos[3], int32_t(p.size()));
  EXPECT_EQ(e.pos[4], int32_t(p.size()));
  const Pdf417Edges closed = edgesOf(profileOf({3, 2, 8, 1, 1}, 4), 40);
  EXPECT_EQ(closed.pos[3], 92);
  EXPECT_EQ(closed.widestDark, 136 + 4 - 96);  // the last bar runs to the sentinel
  EXPECT_EQ(closed.narrowest, 4);
  EXPECT_EQ(e.contrast[0], 245);
  // Below the threshold nothing is an edge; a full list stops the detector.
  EXPECT_EQ(edgesOf(profileOf({3, 2, 8, 1}, 4), 250).count, 0);
  Pdf417Edges few;
  few.capacity = 2;
  few.pos.resize(4);
  few.contrast.resize(4);
  extractPdf417Edges(p.data(), int32_t(p.size()), 40, few);
  EXPECT_EQ(few.count, 2);
  EXPECT_EQ(few.pos[2], int32_t(p.size()));
  // A ramp edge lies at the mid-level.
  std::vector<int32_t> ramp(40, 250);
  for (int k = 0; k < 10; ++k) ramp.push_back(250 - 24 * k);
  ramp.resize(ramp.size() + 20, 10);
  ramp.resize(ramp.size() + 20, 250);
  const Pdf417Edges r = edgesOf(ramp, 40);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(r.pos[0], 45);  // the first sample at or below (250 + 10 + 1) / 2
  // A line that starts on a bar (no quiet zone) keeps its one-sample space, and a bar that runs
  // to the line's end ends there (the white margin follows): 8,1,1,1,1,1,1,3 then
  // 7,1,1,3,1,1,1,2,1.
  std::vector<int32_t> flush;
  bool dark = true;
  for (int w : {8, 1, 1, 1, 1, 1, 1, 3, 7, 1, 1, 3, 1, 1, 1, 2, 1}) {
    flush.resize(flush.size() + size_t(w), dark ? 0 : 255);
    dark = !dark;
  }
  const Pdf417Edges f = edgesOf(flush, 40);
  const std::vector<int32_t> starts = {0,  8,  9,  10, 11, 12, 13, 14, 17,
                                       24, 25, 26, 29, 30, 31, 32, 34};
  ASSERT_EQ(f.count, int32_t(starts.size()));
  for (size_t k = 0; k < starts.size(); ++k) EXPECT_EQ(f.pos[k], starts[k]) << k;
  EXPECT_EQ(f.pos[f.count], 35);
  std::vector<Pdf417Hit> hits;
  findPdf417Patterns(f, Pdf417Pattern::Start, 0, hits, 500);
  findPdf417Patterns(f, Pdf417Pattern::Stop, 0, hits, 500);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].pos, 0);
  EXPECT_EQ(hits[1].pos, 17);
  EXPECT_EQ(hits[1].width, 17);
}

// The space before a pattern: 1.8 modules before the start, 0.9 before the stop.
TEST(Pdf417Patterns, QuietZoneTable) {
  struct Case {
    Pdf417Pattern kind;
    double quiet;
    bool hit;
  };
  const Case cases[] = {{Pdf417Pattern::Start, 1.7, false},
                        {Pdf417Pattern::Start, 1.9, true},
                        {Pdf417Pattern::Stop, 0.8, false},
                        {Pdf417Pattern::Stop, 1.0, true}};
  for (const Case& c : cases) {
    std::vector<double> modules = {3, c.quiet};
    if (c.kind == Pdf417Pattern::Start)
      modules.insert(modules.end(), {8, 1, 1, 1, 1, 1, 1, 3, 1, 3});
    else
      modules.insert(modules.end(), {7, 1, 1, 3, 1, 1, 1, 2, 1});
    const Pdf417Edges e = edgesOf(profileOf(modules, 10), 40);
    std::vector<Pdf417Hit> hits;
    findPdf417Patterns(e, c.kind, 7, hits, 500);
    ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.quiet;
    if (!c.hit) continue;
    EXPECT_EQ(hits[0].line, 7);
    EXPECT_EQ(hits[0].pos, float(40 + (3 + c.quiet) * 10));
    EXPECT_EQ(hits[0].width, 170);
  }
}

TEST(Pdf417Patterns, KindsAndDistortion) {
  std::vector<Pdf417Hit> hits;
  // A stop pattern is no start pattern and the reverse.
  findPdf417Patterns(edgesOf(profileOf({7, 1, 1, 3, 1, 1, 1, 2, 1}, 6), 40), Pdf417Pattern::Start,
                     0, hits, 500);
  findPdf417Patterns(edgesOf(profileOf({8, 1, 1, 1, 1, 1, 1, 3, 1, 3}, 6), 40), Pdf417Pattern::Stop,
                     0, hits, 500);
  EXPECT_TRUE(hits.empty());
  // A start pattern at the line's first edge needs no space before it; a full pool takes no more.
  findPdf417Patterns(edgesOf(profileOf({8, 1, 1, 1, 1, 1, 1, 3, 1, 3}, 6), 40),
                     Pdf417Pattern::Start, 0, hits, 500);
  EXPECT_EQ(hits.size(), 1u);
  findPdf417Patterns(edgesOf(profileOf({8, 1, 1, 1, 1, 1, 1, 3, 1, 3}, 6), 40),
                     Pdf417Pattern::Start, 0, hits, 1);
  EXPECT_EQ(hits.size(), 1u);
  // Bars one module too wide each break the pattern's proportions.
  hits.clear();
  findPdf417Patterns(edgesOf(profileOf({8, 1, 2, 1, 2, 1, 2, 3, 1, 3}, 6), 40),
                     Pdf417Pattern::Start, 0, hits, 500);
  EXPECT_TRUE(hits.empty());
}

std::vector<Pdf417Hit> hitsOnLines(int lines, int step, float pos = 50) {
  std::vector<Pdf417Hit> hits;
  for (int k = 0; k < lines; ++k) hits.push_back({float(100 + k * step), pos + 0.4f * k, 68});
  return hits;
}

// A side needs five hits, of which the last never joins.
TEST(Pdf417Clusters, LinkingNeedsThreeHits) {
  std::vector<Pdf417Cluster> out;
  auto two = hitsOnLines(2, 2);
  linkPdf417Hits(two, 4, out, 500);
  EXPECT_TRUE(out.empty());
  // A short side crossed by few scan lines: the last hit of the list never joins.
  auto three = hitsOnLines(3, 2);
  linkPdf417Hits(three, 4, out, 500);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].count, 2);
  out.clear();
  auto five = hitsOnLines(5, 2);
  linkPdf417Hits(five, 4, out, 500);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].count, 4);
  EXPECT_EQ(out[0].first.line, 100);
  EXPECT_EQ(out[0].last.line, 106);
  EXPECT_FLOAT_EQ(out[0].meanWidth(), 68);
  EXPECT_FLOAT_EQ(out[0].span(), 6);
}

TEST(Pdf417Clusters, LinkingGapAndStraightness) {
  std::vector<Pdf417Cluster> out;
  auto apart = hitsOnLines(8, 4);  // lines four apart: beyond a gap of 4
  linkPdf417Hits(apart, 4, out, 500);
  EXPECT_TRUE(out.empty());
  auto near = hitsOnLines(8, 4);
  linkPdf417Hits(near, 8, out, 500);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].count, 7);
  // A hit off the line of the others starts a side of its own.
  out.clear();
  auto bent = hitsOnLines(8, 2);
  bent[4].pos += 3;
  linkPdf417Hits(bent, 4, out, 500);
  ASSERT_FALSE(out.empty());
  EXPECT_LT(out[0].count, 7);
}

TEST(Pdf417Clusters, TrimCutsShortSidesAndFollowersOfAStraightOne) {
  auto side = [](float span, float shift, float line = 100, float pos = 50) {
    Pdf417Cluster c{};
    c.first = {line, pos};
    c.last = {line + span, pos + shift};
    c.widthSum = 2 * 51;  // 3-pixel modules
    c.count = 2;
    return c;
  };
  std::vector<Pdf417Cluster> list = {side(40, 0), side(30, 0.5f), side(20, 0), side(10, 3),
                                     side(8, 0),  side(3, 5),     side(9, 0)};
  trimPdf417Clusters(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FLOAT_EQ(list[1].span(), 10);
  EXPECT_FLOAT_EQ(list[2].span(), 8);
  std::vector<Pdf417Cluster> slanted = {side(40, 1), side(30, 0.5f), side(2, 0)};
  trimPdf417Clusters(slanted);
  EXPECT_EQ(slanted.size(), 2u);
  // Upright sides of other symbols, beside it or above it, stay; a copy beside it goes.
  std::vector<Pdf417Cluster> upright = {side(40, 0), side(40, 0, 100, 400), side(30, 0, 300),
                                        side(30, 0.5f, 120, 60)};
  trimPdf417Clusters(upright);
  ASSERT_EQ(upright.size(), 3u);
  EXPECT_FLOAT_EQ(upright[1].first.pos, 400);
  EXPECT_FLOAT_EQ(upright[2].first.line, 300);
}

Pdf417Candidate candidate(float w, float startSide, float stopSide, float top) {
  Pdf417Candidate c{};
  c.inner[0] = {100, 100};
  c.inner[1] = {100 + startSide, 100};
  c.inner[2] = {100 + stopSide, 100 + top};
  c.inner[3] = {100, 100 + top};
  c.width = w;
  widenPdf417Candidate(c);
  return c;
}

TEST(Pdf417Geometry, CheckTable) {
  struct Case {
    const char* name;
    Pdf417Candidate c;
    int32_t code;
  };
  Pdf417Candidate crossed = candidate(40, 50, 50, 200);
  std::swap(crossed.outer[2], crossed.outer[3]);
  const Case cases[] = {
      {"W 14", candidate(14, 50, 50, 100), -1},
      {"W 16", candidate(16, 50, 50, 100), 0},
      {"crossed", crossed, -1},
      {"start side short", candidate(40, 4, 4, 200), -13},
      {"start side long enough", candidate(40, 5, 5, 200), 0},
      {"top edge short", candidate(40, 50, 50, 70), -13},
      {"top edge long enough", candidate(40, 50, 50, 80), 0},
      // A long top edge: widening hardly changes the sides' lengths.
      {"side ratio 1.6", candidate(40, 50, 80, 1000), 0},
      {"side ratio 1.8", candidate(40, 50, 90, 1000), -13},
      {"side ratio 1.8 reversed", candidate(40, 90, 50, 1000), -13},
  };
  for (const Case& k : cases) EXPECT_EQ(checkPdf417Geometry(k.c), k.code) << k.name;
}

TEST(Pdf417Geometry, WideningReachesTheOuterEdges) {
  const Pdf417Candidate c = candidate(170, 100, 100, 500);
  EXPECT_FLOAT_EQ(c.outer[0].pos, 100 - 1.2f);
  EXPECT_FLOAT_EQ(c.outer[3].pos, 600 + 181.2f);
  EXPECT_FLOAT_EQ(c.outer[1].pos, 100 - 1.2f);
  EXPECT_FLOAT_EQ(c.outer[2].pos, 600 + 181.2f);
  EXPECT_FLOAT_EQ(c.outer[0].line, 100);
}

TEST(Pdf417Repeat, InsideNearAndOutside) {
  Pdf417Result stored{};
  resetPdf417Record(stored);
  const float corners[8] = {100, 100, 100, 200, 200, 200, 200, 100};
  std::copy(corners, corners + 8, stored.corners);
  auto around = [](float row, float col) {
    Pdf417Candidate c{};
    c.outer[0] = {row - 1, col - 1};
    c.outer[1] = {row + 1, col - 1};
    c.outer[2] = {row + 1, col + 1};
    c.outer[3] = {row - 1, col + 1};
    return c;
  };
  struct Case {
    float row, col;
    bool repeats;
  };
  const Case cases[] = {{150, 150, true}, {105, 190, true},  {96, 97, true},   {96, 96, false},
                        {90, 150, false}, {150, 215, false}, {204, 203, true}, {300, 300, false}};
  for (const Case& k : cases)
    EXPECT_EQ(pdf417Repeats(around(k.row, k.col), stored, 400, 400), k.repeats)
        << k.row << "," << k.col;
  // A candidate still in its flipped frame is compared where it lies in the image.
  Pdf417Candidate flipped = around(150, 400 - 150);
  flipped.outerFlip = 1;
  EXPECT_TRUE(pdf417Repeats(flipped, stored, 400, 400));
  flipped = around(150, 150 - 0);
  flipped.outerFlip = 1;
  flipped.outer[0] = {149, 350};
  flipped.outer[1] = {151, 350};
  flipped.outer[2] = {151, 352};
  flipped.outer[3] = {149, 352};
  EXPECT_FALSE(pdf417Repeats(flipped, stored, 400, 400));
}

TEST(Pdf417BestFailure, Table) {
  struct Fields {
    int32_t located, corrected, rows, columns, ecLevel;
  };
  struct Case {
    Fields scratch, kept;
    bool replaces;
  };
  const Case cases[] = {
      {{1, -1, -1, -1, -1}, {0, -1, -1, -1, -1}, true},  // (a)
      {{0, 3, 10, 3, 2}, {1, -1, -1, -1, -1}, false},    // (a) decides for the kept one
      {{1, 8, -1, -1, -1}, {1, -1, 10, 3, 2}, true},     // (b) correction failed beats none
      {{1, -1, 10, 3, 2}, {1, 8, -1, -1, -1}, false},
      {{1, 2, -1, -1, -1}, {1, 5, -1, -1, -1}, true},  // (b) fewer corrections
      {{1, 5, -1, -1, -1}, {1, 2, 10, 3, 2}, false},
      {{1, -1, 10, -1, -1}, {1, -1, -1, 3, 2}, true},  // (c)
      {{1, -1, -1, 3, -1}, {1, -1, 10, -1, -1}, false},
      {{1, -1, 10, 3, -1}, {1, -1, 10, -1, 2}, true},  // (d)
      {{1, -1, 10, 3, 2}, {1, -1, 10, 3, -1}, true},   // (e)
      {{1, -1, 10, 3, 0}, {1, -1, 10, 3, -1}, false},  // level 0 does not beat none
      {{1, 4, 10, 3, 2}, {1, 4, 10, 3, 2}, false},     // nothing separates: kept stays
      {{0, -1, -1, -1, -1}, {0, -1, -1, -1, -1}, false},
  };
  for (const Case& c : cases) {
    auto info = [](const Fields& f) {
      TPDF417_Info i{};
      i.located = f.located;
      i.corrected = f.corrected;
      i.rows = f.rows;
      i.columns = f.columns;
      i.ecLevel = f.ecLevel;
      return i;
    };
    EXPECT_EQ(pdf417FailureBetter(info(c.scratch), info(c.kept)), c.replaces) << &c - cases;
  }
}

// ---- Run control through the six calls --------------------------------------------------------

int64_t gTicks = 0;
int64_t gStep = 1;
int32_t gCalls = 0;
int64_t steppingTicks() {
  ++gCalls;
  return gTicks += gStep;
}

class Pdf417Run : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    gTicks = 0;
    gStep = 1;
    gCalls = 0;
  }
  void TearDown() override { PDF417_DeleteDecoder(&handle); }
  TPDF417_DecOpt* handle = nullptr;
};

// The limit runs out at the second test on a large image: the run returns 0 with a break,
// long before the first frame is scanned.
TEST_F(Pdf417Run, TimeLimitThroughTheTickSource) {
  handle = PDF417_CreateDecoder(4000, 4000);
  ASSERT_NE(handle, nullptr);
  setPdf417TickSource(*handle->decoder, steppingTicks, 1.0);  // one millisecond per test
  GreyImage noise(4000, 4000);
  uint32_t seed = 417;
  for (uint8_t& p : noise.pixels) p = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  const std::vector<uint8_t> before = noise.pixels;
  for (int32_t limit : {1, -1}) {
    const TPDF417_OptMode options{1, 2, 0, 2, -1, limit, 0};
    TPDF417_DecOpt* instance = PDF417_CreateDecOpt(handle, &options);
    gCalls = 0;
    EXPECT_EQ(PDF417_Decode(instance, 4000, 4000, noise.table()), 0);
    const TPDF417_ImageInfo* info = PDF417_GetImageInfo(instance);
    EXPECT_EQ(info->breakReason, 1) << limit;
    EXPECT_STREQ(info->statusText, "Timeout");
    EXPECT_EQ(info->count, 0);
    EXPECT_LE(gCalls, limit == 1 ? 4 : 3) << "the run went on after the limit";
    EXPECT_EQ(PDF417_GetInfo(instance, 0)->located, 0);
  }
  EXPECT_EQ(noise.pixels, before);  // the pre-filter worked on the reader's copy
}

// Without a limit the elapsed time is never compared.
TEST_F(Pdf417Run, NoLimitNeverBreaks) {
  handle = PDF417_CreateDecoder(300, 300);
  ASSERT_NE(handle, nullptr);
  setPdf417TickSource(*handle->decoder, steppingTicks, 1.0);
  gStep = 1000000;
  GreyImage image(200, 200);
  EXPECT_EQ(PDF417_Decode(handle, 200, 200, image.table()), 0);
  EXPECT_EQ(PDF417_GetImageInfo(handle)->breakReason, 0);
  EXPECT_STREQ(PDF417_GetImageInfo(handle)->statusText, "All Iinspected");
  EXPECT_GT(gCalls, 3);
}

// A limit that runs out at a later test stops the plan there and still reports the break.
TEST_F(Pdf417Run, LimitRunningOutLater) {
  handle = PDF417_CreateDecoder(300, 300);
  ASSERT_NE(handle, nullptr);
  setPdf417TickSource(*handle->decoder, steppingTicks, 1.0);
  const TPDF417_OptMode options{1, 2, 0, 2, 0, 40, 0};
  TPDF417_DecOpt* instance = PDF417_CreateDecOpt(handle, &options);
  GreyImage image(250, 250);
  EXPECT_EQ(PDF417_Decode(instance, 250, 250, image.table()), 0);
  EXPECT_EQ(PDF417_GetImageInfo(instance)->breakReason, 1);
  // The start, 41 tests up to the first past 40 ms, and the run's last time check.
  EXPECT_EQ(gCalls, 43);
}

TEST_F(Pdf417Run, HugeMaxSymbolsIsRefusedAsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts on sizes beyond memory";
#else
  handle = PDF417_CreateDecoder(300, 300);
  ASSERT_NE(handle, nullptr);
  const TPDF417_OptMode options{INT_MAX, 2, 0, 2, 0, 0, 0};
  TPDF417_DecOpt* instance = PDF417_CreateDecOpt(handle, &options);
  GreyImage image(100, 100);
  EXPECT_EQ(PDF417_Decode(instance, 100, 100, image.table()), -99);
  EXPECT_EQ(PDF417_GetImageInfo(instance)->rejectCode, -99);
  // The reader goes on working with sound options.
  EXPECT_EQ(PDF417_Decode(handle, 100, 100, image.table()), 0);
  EXPECT_EQ(PDF417_GetImageInfo(handle)->rejectCode, -1);
#endif
}

}  // namespace
}  // namespace velk::codes
