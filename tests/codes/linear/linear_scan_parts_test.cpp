// The sweep's steps one by one on small images: scan-line clipping and samplers, segment
// rating, edge extraction, hit checks, confirmation, acceptance and grade boundaries.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/linear/linear_scan.h"
#include "support/linear_render.h"

namespace velk::codes::testing {
namespace {

class LinearParts : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    handle = L_CreateDecoder(5000, 8000);
    ASSERT_NE(handle, nullptr);
    d = handle->decoder;
    d->symbologyMask = kLinearDefaultSet;
    d->singleId = 0;
    d->scanStep = 8;
    d->maxResults = 10;
    d->option6 = -1;
    d->option7 = 0;
    use(cv::Mat(100, 100, CV_8UC1, cv::Scalar(200)));
  }
  void TearDown() override { L_DeleteDecoder(handle); }

  void use(const cv::Mat& image) {
    this->image = image;
    rows.resize(image.rows);
    for (int r = 0; r < image.rows; ++r) rows[r] = this->image.ptr<uint8_t>(r);
    d->rows = image.rows;
    d->cols = image.cols;
    d->rowPointers = rows.data();
    std::memset(d->visitedMap, 0, sizeof d->visitedMap);
  }
  void profileOf(const std::vector<int32_t>& values, int32_t n) {
    for (size_t i = 0; i < values.size(); ++i) {
      d->profile[i] = values[i] * 5 * n;
      d->sampleRow[i] = 50;
      d->sampleCol[i] = static_cast<int32_t>(i % 100);
    }
    d->profileLength = static_cast<int32_t>(values.size());
  }
  std::vector<float> selectedPositions() const {
    std::vector<float> out;
    for (int32_t k = 0; k < d->selectedCount; ++k)
      if (d->selectedEdges[k] >= 0) out.push_back(d->edges[d->selectedEdges[k]].edgePos);
    return out;
  }

  TL_DecOpt* handle = nullptr;
  TL_Decoder* d = nullptr;
  cv::Mat image;
  std::vector<const uint8_t*> rows;
};

TEST_F(LinearParts, ScanLineClipping) {
  struct Case {
    TL_LineRequest request;
    bool ok;
    TL_ScanLine line;
  };
  const Case cases[] = {
      {{40, 10, 0.5f, 7.0f}, true, {0, 40, 99, 40}},  // |dx| < 1: vertical whatever dy
      {{10, 60, 5.0f, 0.9f}, true, {60, 0, 60, 99}},  // |dy| < 1: horizontal
      {{140, 10, 0.0f, 1.0f}, false, {}},             // axial, outside
      {{10, -5, 1.0f, 0.0f}, false, {}},              // axial, outside
      {{0, 0, 1.0f, 1.0f}, true, {0, 0, 99, 99}},     // corner to corner
      {{50, 50, 2.0f, -2.0f}, true, {99, 1, 1, 99}},  // the other diagonal
      {{300, 10, 1.0f, 1.0f}, false, {}},             // misses the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.x * 1000 + c.request.y);
    ASSERT_EQ(L_SetupScanLine(d, &c.request), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(d->scanLine.row1, c.line.row1);
    EXPECT_EQ(d->scanLine.col1, c.line.col1);
    EXPECT_EQ(d->scanLine.row2, c.line.row2);
    EXPECT_EQ(d->scanLine.col2, c.line.col2);
  }
}

TEST_F(LinearParts, SampleCountsAndScale) {
  use(cv::Mat(10, 5000, CV_8UC1, cv::Scalar(100)));
  TL_LineRequest horizontal{0, 5, 1.0f, 0.0f};
  ASSERT_TRUE(L_SetupScanLine(d, &horizontal));
  EXPECT_EQ(L_SampleScanLine(d), 5000);
  EXPECT_EQ(d->profile[2500], 100 * 5 * 4999);
  TL_LineRequest border{0, 2, 1.0f, 0.0f};  // wholly within 3 pixels of the border
  ASSERT_TRUE(L_SetupScanLine(d, &border));
  EXPECT_EQ(L_SampleScanLine(d), 0);

  use(cv::Mat(101, 101, CV_8UC1, cv::Scalar(100)));
  TL_LineRequest diagonal{0, 0, 1.0f, 1.0f};
  ASSERT_TRUE(L_SetupScanLine(d, &diagonal));
  EXPECT_EQ(L_SampleScanLine(d), 201);  // oblique: 4-connected
  d->regionMode = 1;
  EXPECT_EQ(L_SampleScanLine(d), 101);  // region mode: always axial
  d->regionMode = 0;
}

// The axial sampler against the plain walk: from end 1, per step each axis's term grows by
// its extent and the axis moves when the term passes the major extent (both terms start at
// half of it); every sample is grey x 5 x n at the pixel reached, its row and column kept.
TEST_F(LinearParts, AxialWalkIsThePlainBresenhamWalk) {
  cv::Mat image(60, 80, CV_8UC1);
  cv::randu(image, 0, 256);
  use(image);
  const TL_ScanLine lines[] = {{30, 0, 30, 79},  {0, 40, 59, 40},  {5, 3, 50, 70},
                               {50, 70, 5, 3},   {59, 0, 0, 20},   {0, 79, 59, 0},
                               {10, 10, 11, 11}, {10, 10, 10, 11}, {20, 20, 20, 20},
                               {0, 0, 59, 59},   {3, 77, 40, 2}};
  for (const TL_ScanLine& line : lines) {
    d->scanLine = line;
    const int32_t count = L_SampleProfileAxial(d);
    const int32_t a = std::abs(line.col2 - line.col1), b = std::abs(line.row2 - line.row1);
    const int32_t full = std::max(a, b), scale = 5 * std::max(full, 1);
    ASSERT_EQ(count, full + 1);
    int32_t r = line.row1, c = line.col1, ea = full / 2, eb = full / 2;
    for (int32_t i = 0; i <= full; ++i) {
      if (i > 0) {
        if ((ea += a) > full) ea -= full, c += (line.col2 > line.col1) - (line.col2 < line.col1);
        if ((eb += b) > full) eb -= full, r += (line.row2 > line.row1) - (line.row2 < line.row1);
      }
      ASSERT_EQ(d->sampleRow[i], r) << i;
      ASSERT_EQ(d->sampleCol[i], c) << i;
      ASSERT_EQ(d->profile[i], image.at<uint8_t>(r, c) * scale) << i;
    }
  }
}
// Every tap set weighs to 5 x n, so a uniform image samples as grey x 5 x n at any slope.
TEST_F(LinearParts, ObliqueTapsTotalFiveTimesTheLength) {
  use(cv::Mat(200, 200, CV_8UC1, cv::Scalar(77)));
  for (const auto& [m, n] :
       std::vector<std::pair<int, int>>{{15, 18}, {4, 18}, {9, 18}, {18, 18}}) {
    SCOPED_TRACE(m);
    d->scanLine = {10, 10, 10 + 5 * m, 10 + 5 * n};
    const int32_t count = L_SampleProfileOblique(d);
    EXPECT_EQ(count, 5 * m + 5 * n + 1);
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(d->profile[i], 77 * 5 * 5 * n) << i;
  }
}

TEST_F(LinearParts, SegmentContrastBounds) {
  struct Case {
    int low, high, count;  // half the samples at each level
    int contrast;
    bool ok;
  };
  for (const Case& c : {Case{100, 116, 80, 4, true}, Case{100, 113, 80, 3, false},
                        Case{20, 220, 80, 60, true}, Case{90, 90, 80, 0, false}}) {
    int32_t histogram[256] = {};
    histogram[c.low] += c.count / 2;
    histogram[c.high] += c.count / 2;
    int32_t contrast = -1;
    EXPECT_EQ(L_SegmentContrast(histogram, c.count, &contrast), c.ok);
    EXPECT_EQ(contrast, c.contrast);
  }
}

TEST_F(LinearParts, UniformRowsHaveNoActiveSegments) {
  int32_t count = 0;
  L_ScanLineSegments(d, &count, 25, true, 50, 2, 97);
  EXPECT_EQ(count, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d->work->segments[k].activity, 0);
}

TEST_F(LinearParts, EdgeExtraction) {
  // A clean bar-space pattern: alternating strong edges, dark first bar.
  std::vector<int32_t> p(40, 200);
  for (int i = 10; i < 14; ++i) p[i] = 20;
  for (int i = 18; i < 20; ++i) p[i] = 20;
  for (int i = 24; i < 30; ++i) p[i] = 20;
  profileOf(p, 10);
  ASSERT_TRUE(L_ProfileToWidths(d, 10 * 10 * 40, 10));
  EXPECT_EQ(selectedPositions().size(), 6u);
  EXPECT_EQ(d->reserveCount, 0);
  EXPECT_EQ(d->edgePolarity, 1);

  // Two falling steps with only a 9-level ripple between: one edge with both strengths.
  std::vector<int32_t> merged = {200, 200, 200, 120, 120, 129, 120, 20, 20,  20,
                                 200, 200, 20,  20,  200, 200, 20,  20, 200, 200};
  profileOf(merged, 10);
  ASSERT_TRUE(L_ProfileToWidths(d, 10 * 10 * 30, 10));
  const int32_t first = d->selectedEdges[0] >= 0 ? d->selectedEdges[0] : d->selectedEdges[1];
  EXPECT_EQ(d->edges[first].strength, (80 + 109) * 50);
  EXPECT_NEAR(d->edges[first].edgePos, 6.0f, 1.0f);  // the stronger step

  // Fewer than four strong edges: false. A ripple of 9 levels: no edges at all.
  profileOf({200, 200, 20, 20, 200, 200, 200, 200}, 10);
  EXPECT_FALSE(L_ProfileToWidths(d, 10 * 10 * 40, 10));
  profileOf({200, 191, 200, 191, 200, 191, 200, 191, 200}, 10);
  EXPECT_FALSE(L_ProfileToWidths(d, 10 * 10 * 40, 10));
  EXPECT_EQ(d->selectedCount, 0);
}

TEST_F(LinearParts, WeakEdgeBetweenTwoStrongOfOnePolarityIsPulledIn) {
  // A strong fall, a weak rise, a strong fall: the weak rise joins the list between them.
  profileOf({200, 200, 200, 50, 50, 50, 90, 90, 90, 0, 0, 0, 200, 200, 200, 0, 0, 200, 200, 200},
            10);
  ASSERT_TRUE(L_ProfileToWidths(d, 10 * 10 * 40, 10));
  int pulled = 0;
  for (int32_t k = 0; k < d->selectedCount; ++k)
    if (d->selectedEdges[k] >= 0 && d->edges[d->selectedEdges[k]].strength == 40 * 50) ++pulled;
  EXPECT_EQ(pulled, 1);
}

TEST_F(LinearParts, VisitedCellsFreezeTheProfile) {
  std::vector<int32_t> p(100, 200);
  for (int i = 10; i < 90; i += 8)
    for (int k = 0; k < 4; ++k) p[i + k] = 20;
  profileOf(p, 10);
  ASSERT_TRUE(L_ProfileToWidths(d, 4000, 10));
  const size_t all = selectedPositions().size();
  for (int c = 40 / 4; c < 100 / 4; ++c) d->visitedMap[(50 / 4) * kLinearMapStride + c] = 1;
  ASSERT_TRUE(L_ProfileToWidths(d, 4000, 10));
  for (float pos : selectedPositions()) EXPECT_LT(pos, 41.0f);
  EXPECT_LT(selectedPositions().size(), all);
}

TEST_F(LinearParts, SegmentCrossing) {
  EXPECT_TRUE(L_SegmentsCross({0, 0}, {10, 10}, {10, 10}, {20, 0}));  // shared end point
  EXPECT_FALSE(L_SegmentsCross({0, 0}, {0, 10}, {0, 5}, {0, 15}));    // collinear: parallel
  EXPECT_TRUE(L_SegmentsCross({0, 0}, {10, 10}, {0, 10}, {10, 0}));
  EXPECT_FALSE(L_SegmentsCross({0, 0}, {10, 0}, {5, 5}, {5, 20}));
}

TEST_F(LinearParts, AdjoiningAlongTheBarsAndTheUncountedLastOtherQuad) {
  d->resultCount = 1;
  LinearResult& stored = d->resultSlots[0];
  const int32_t quad[8] = {100, 50, 150, 50, 150, 250, 100, 250};  // q0..q3 (row, col)
  std::memcpy(stored.corners, quad, sizeof quad);
  d->narrowWidth = 2.0f;  // limit: five narrow elements, 10 px
  for (const auto& [gap, adjoins] : std::vector<std::pair<int, bool>>{{8, true}, {12, false}}) {
    // The new symbol stacked above: its q1 (start, lower end) near the stored q0.
    const TL_Point n[4] = {{50 - gap, 50}, {100 - gap, 50}, {100 - gap, 250}, {50 - gap, 250}};
    EXPECT_EQ(L_AdjoinsStoredResult(d, n), adjoins) << gap;
  }
  LinearWork& w = *d->work;
  w.otherCount = 0;
  const TL_Point far[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 99; ++k) L_AddOtherSymbology(d, far);
  const TL_Point hundredth[4] = {{300, 300}, {320, 300}, {320, 320}, {300, 320}};
  L_AddOtherSymbology(d, hundredth);
  EXPECT_EQ(w.otherCount, 99);
  EXPECT_FALSE(L_CrossesOtherSymbology(d, w.otherCount, {310, 290}, {310, 330}));
}

TEST_F(LinearParts, MarkingStaysInsideTheMap) {
  use(cv::Mat(40, 40, CV_8UC1, cv::Scalar(200)));
  const TL_Point q[4] = {{-20, -20}, {100, -20}, {100, 100}, {-20, 100}};
  L_MarkQuadVisited(d, q);
  EXPECT_EQ(d->visitedMap[0], 1);
  EXPECT_EQ(d->visitedMap[9 * kLinearMapStride + 9], 1);
  EXPECT_EQ(d->visitedMap[10 * kLinearMapStride + 10], 0);  // beyond rows / 4 - 1
  EXPECT_EQ(d->visitedMap[9 * kLinearMapStride + 10], 0);
}

// Scan slots filled by hand for the acceptance test: the reference in slot 0.
class LinearAccept : public LinearParts {
 protected:
  void slots(int decoded, int withCheck, int withQuiet, int spread = 1) {
    L_ResetCandidateScans(d, 0);
    for (int k = 0; k <= decoded; ++k) {
      const int s = k * spread;
      L_StoreScanResult(d, s, k < withQuiet, k < withCheck, 10, 10 + 10 * s, 210, 10 + 10 * s,
                        "TEXT", 4);
      d->work->scanGrades[0][s][0] = 4.0f;
    }
    d->resultSlots[0].scanIndex = 0;
    d->resultSlots[0].length = 4;
  }
  const TL_Point quad[4] = {};
};

TEST_F(LinearAccept, CheckQuietAndSpreadRules) {
  struct Case {
    int32_t symbology, checkFlag, decoded, withCheck, withQuiet, spread, expected;
  };
  const Case cases[] = {
      {1, 1, 5, 6, 6, 1, 0},     // Code 128, clean
      {1, 1, 5, 5, 6, 1, -1},    // a scan without check: rejected
      {257, 1, 5, 5, 6, 1, -1},  // GS1-128 too
      {6, 1, 5, 5, 6, 1, -1},    // EAN-8: the check is mandatory
      {16, 1, 5, 5, 6, 1, -1},   // Code 93 as well
      {2, 1, 5, 5, 6, 1, 4},     // Code 39 with its check flag: weakness 4 (status 6)
      {2, 0, 5, 0, 6, 1, 0},     // Code 39 without: clean
      {4, 0, 1, 0, 6, 1, 2},     // ITF confirmed only next to the reference: 2 (status 7)
      {4, 0, 3, 0, 6, 1, 0},    {1, 1, 5, 6, 0, 1, 1},  // no quiet zone on any scan: 1 (status 8)
      {1, 1, 0, 1, 1, 1, -1},                           // nothing confirmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbology * 100 + c.decoded);
    slots(c.decoded, c.withCheck, c.withQuiet, c.spread);
    EXPECT_EQ(L_AcceptSymbol(d, c.symbology, c.checkFlag, quad, 20), c.expected);
  }
  // A confirming scan with another text rejects.
  slots(3, 4, 4);
  L_StoreScanResult(d, 2, 1, 1, 10, 16, 210, 16, "TEXX", 4);
  EXPECT_EQ(L_AcceptSymbol(d, 1, 1, quad, 20), -1);
}

TEST_F(LinearParts, GradeBoundaries) {
  L_ResetCandidateScans(d, 0);
  float* m = d->work->scanMeasures[0][0];
  float* g = d->work->scanGrades[0][0];
  const auto grade = [&](float sc, float rMin, float rMax, float mod, float defects, float dec) {
    m[kMeasureDecode] = 4.0f;
    m[kMeasureSC] = sc, m[kMeasureRmin] = rMin, m[kMeasureRmax] = rMax;
    m[kMeasureECmin] = 40.0f, m[kMeasureModulation] = mod, m[kMeasureDefects] = defects;
    m[kMeasureDecodability] = dec;
    L_GradeScan(d, 0);
  };
  grade(70.0f, 10.0f, 80.0f, 0.696f, 0.1f, 0.7f);
  EXPECT_EQ(g[1], 4.0f);
  EXPECT_EQ(g[2], 4.0f);
  EXPECT_EQ(g[6], 4.0f);
  EXPECT_EQ(g[9], 4.0f);
  grade(54.99f, 10.0f, 80.0f, 0.694f, 0.16f, 0.5f);
  EXPECT_EQ(g[1], 2.0f);
  EXPECT_EQ(g[6], 3.0f);
  EXPECT_EQ(g[7], 3.0f);
  EXPECT_EQ(g[8], 3.0f);
  grade(70.0f, 45.0f, 80.0f, 0.8f, 0.1f, -1.0f);  // Rmin above half of Rmax; no decodability
  EXPECT_EQ(g[2], 0.0f);
  EXPECT_EQ(g[8], 0.0f);
  EXPECT_EQ(g[9], 0.0f);
}

// Measurement lines laid by hand across a symbol whose band around one line carries another
// text.
class LinearConfirm : public LinearParts {
 protected:
  void SetUp() override {
    LinearParts::SetUp();
    cv::Mat img(300, 500, CV_8UC1, cv::Scalar(255));
    velk::test::LinearRenderStyle style;
    style.modulePx = 3;
    style.heightPx = 200;
    const auto draw = [&](const char* text, int top, int bottom) {
      velk::test::ZintRequest request;
      request.symbology = BARCODE_CODE128;
      request.data = text;
      cv::Mat band(img.rowRange(top, bottom));
      velk::test::drawLinear(band, velk::test::linearPattern(velk::test::encodeWithZint(request)),
                             style, cv::Point2d(250, 150 - top));
    };
    draw("SAME", 0, 300);
    velk::test::ZintRequest same;
    same.symbology = BARCODE_CODE128;
    same.data = "SAME";
    const int half =
        static_cast<int>(velk::test::linearPattern(velk::test::encodeWithZint(same)).size()) * 3 /
        2;
    spliced = img.clone();
    use(img);
    d->symbologyMask = 0x200;
    d->singleId = 1;
    d->gradeOn = false;
    L_ResetCandidateScans(d, 0);
    std::memcpy(d->work->lastText, "SAME", 5);
    d->work->lastLength = 4;
    d->work->lastCheck = 1;
    start = 250 - half;  // the symbol's first bar
    end = 250 + half;
    for (int i = 0; i < kLinearScans; ++i) lineAt(i, 60 + 20 * i);
    drawOther = [=, this](int row) mutable {
      velk::test::ZintRequest request;
      request.symbology = BARCODE_CODE128;
      request.data = "DIFF";
      cv::Mat band(spliced.rowRange(row - 6, row + 6));
      band.setTo(255);
      velk::test::drawLinear(band, velk::test::linearPattern(velk::test::encodeWithZint(request)),
                             style, cv::Point2d(250, 150 - (row - 6)));
    };
  }
  void lineAt(int i, int row, int shift = 0) {
    d->work->layout[i] = {row, start - shift};
    d->work->layout[kLinearScans + i] = {row, end};
  }
  cv::Mat spliced;
  int start = 0, end = 0;
  std::function<void(int)> drawOther;
};

TEST_F(LinearConfirm, OtherTextOnSlotFourRejectsOnNineKeeps) {
  int32_t reference = 0;
  EXPECT_TRUE(L_ConfirmScanLines(d, 30, &reference, 20, 20));
  EXPECT_EQ(d->work->scanGrades[0][9][0], 4.0f);
  drawOther(60 + 20 * 4);
  use(spliced);
  L_ResetCandidateScans(d, 0);
  EXPECT_FALSE(L_ConfirmScanLines(d, 30, &reference, 20, 20));
  spliced = image.clone();
}

TEST_F(LinearConfirm, OtherTextOnTheLastSlotKeeps) {
  drawOther(60 + 20 * 9);
  use(spliced);
  int32_t reference = 0;
  EXPECT_TRUE(L_ConfirmScanLines(d, 30, &reference, 20, 20));
}

TEST_F(LinearConfirm, ALineFifteenPixelsOffEndsTheConfirmation) {
  lineAt(3, 60 + 20 * 3, 15);
  int32_t reference = 0;
  EXPECT_TRUE(L_ConfirmScanLines(d, 30, &reference, 20, 20));
  EXPECT_EQ(d->work->scanGrades[0][2][0], 4.0f);
  for (int k = 3; k < kLinearScans; ++k)
    EXPECT_EQ(d->resultSlots[0].scanRecord[k].ends[0], -1) << k;
}

}  // namespace
}  // namespace velk::codes::testing
