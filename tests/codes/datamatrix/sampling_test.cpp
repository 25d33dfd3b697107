// Size decision and module sampling on the candidate a clean read leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/image_stages.h"
#include "render_fixture.h"
#include "support/zint_symbols.h"

using namespace velk::codes::datamatrix;

namespace {

class Sampling : public ::testing::Test {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }
  void TearDown() override { DM_DeleteDecoder(&d_); }

  // Reads the image; the decoder keeps the image and the decoded candidate.
  bool read(const cv::Mat& image, TDM_OptMode options = {1, 3, 3, 6, 0, 0, 0, 0, 0}) {
    image_ = image;
    d_ = DM_CreateDecoder(image_.rows, image_.cols);
    TDM_DecOpt* o = DM_CreateDecOpt(d_, &options);
    std::vector<const uint8_t*> rows(image_.rows);
    for (int y = 0; y < image_.rows; ++y) rows[y] = image_.ptr<uint8_t>(y);
    DM_Decode(o, image_.rows, image_.cols, rows.data());
    return DM_GetImageInfo(o)->count == 1 && DM_GetInfo(o, 0)->decodeStatus >= 0;
  }

  std::vector<uint8_t> inner() const {
    const DM_Candidate& c = d_->candidate;
    std::vector<uint8_t> v;
    for (int r = 1; r < c.moduleRows - 1; ++r)
      for (int col = 1; col < c.moduleCols - 1; ++col)
        v.push_back(c.modules[r * kModuleStride + col]);
    return v;
  }

  cv::Mat image_;
  TDM_Decoder* d_ = nullptr;
};

TEST_F(Sampling, AllThreeModesAgreeOnACleanSymbol) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("sampling modes 0123456789");
  ASSERT_TRUE(m.ok());
  for (int angle : {0, 33, 140}) {
    ASSERT_TRUE(read(velk::test::render(m, 5, angle, false).image)) << angle;
    ASSERT_EQ(d_->candidate.mirrored, 0);
    ASSERT_TRUE(DM_SampleModules(d_, 0)) << angle;
    const std::vector<uint8_t> plain = inner();
    ASSERT_TRUE(DM_SampleModules(d_, 1)) << angle;
    EXPECT_EQ(inner(), plain) << angle;
    ASSERT_TRUE(DM_SampleModules(d_, 2)) << angle;
    EXPECT_EQ(inner(), plain) << angle;
    DM_DeleteDecoder(&d_);
  }
}

TEST_F(Sampling, TransposingMirrorsEveryModule) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("42", 25);  // 8 x 18
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(read(velk::test::render(m, 5, 0, false).image));
  DM_Candidate& c = d_->candidate;
  // Pretend the sampled matrix were 18 x 8 with distinct values.
  c.moduleRows = 18;
  c.moduleCols = 8;
  for (int r = 0; r < 18; ++r)
    for (int col = 0; col < 8; ++col) {
      c.modules[r * kModuleStride + col] = static_cast<uint8_t>(r * 8 + col);
      d_->moduleValues[r * 8 + col] = static_cast<uint8_t>(r * 8 + col);
    }
  DM_TransposeModules(d_);
  EXPECT_EQ(c.moduleRows, 8);
  EXPECT_EQ(c.moduleCols, 18);
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 18; ++col) {
      EXPECT_EQ(c.modules[r * kModuleStride + col], col * 8 + r);
      EXPECT_EQ(d_->moduleValues[r * 18 + col], col * 8 + r);
    }
}

TEST_F(Sampling, SizeScoreAndDuplicate) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("size 26", 9);  // 26 x 26
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(read(velk::test::render(m, 4, 10, true).image));
  DM_Candidate& c = d_->candidate;
  EXPECT_EQ(c.sizeRows, 26);
  EXPECT_EQ(c.sizeCols, 26);
  EXPECT_LT(DM_ScoreSize(d_, 26, 26, 0, 0), 10.0f);
  EXPECT_GT(DM_ScoreSize(d_, 24, 24, 0, 0), 20.0f);
  // The outline of the stored result repeats it; one moved by a third of its side does not.
  ASSERT_EQ(d_->resultCount, 1);
  EXPECT_TRUE(DM_IsDuplicate(d_));
  for (PointF& p : c.symbolCorners) p.x += 36;
  EXPECT_FALSE(DM_IsDuplicate(d_));
}

// A bound only shortens the scan: below it the score is the full one, at or above it any answer
// is at least the bound, for every size, both scoring rules and offsets off the grid.
TEST_F(Sampling, SizeScoreBoundKeepsTheScoreBelowIt) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("bound 32", 11);  // 32 x 32
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(read(velk::test::render(m, 4, 17, true).image));
  const int sizes[][2] = {{32, 32}, {26, 26}, {36, 36}, {12, 36}, {16, 48}, {144, 144}};
  const float bounds[] = {0.0f, 3.0f, 8.0f, 15.5f, 25.0f, 40.0f, 60.0f, 99.9f, 100.0f};
  for (int retry = 0; retry <= 1; ++retry) {
    d_->retryFlag = retry;
    for (const auto& rc : sizes)
      for (const float off : {0.0f, 0.004f, -0.01f}) {
        const float full = DM_ScoreSize(d_, rc[0], rc[1], off, -off);
        for (const float bound : bounds) {
          const float s = DM_ScoreSize(d_, rc[0], rc[1], off, -off, bound);
          if (full < bound)
            EXPECT_EQ(s, full) << rc[0] << "x" << rc[1] << " retry " << retry << " bound " << bound;
          else
            EXPECT_GE(s, bound) << rc[0] << "x" << rc[1] << " retry " << retry << " bound "
                                << bound;
        }
      }
  }
  d_->retryFlag = 0;
}

TEST_F(Sampling, ImplausibleShareOfFinderModulesIsRefused) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("share", 3);  // 14 x 14
  ASSERT_TRUE(m.ok());
  velk::test::ModuleMatrix solid = m;
  for (int r = 1; r < m.rows - 1; ++r)
    for (int c = 1; c < m.cols - 1; ++c) solid.at(r, c) = (r * 7 + c) % 20 != 0;  // 95 % dark
  ASSERT_TRUE(read(velk::test::render(m, 5, 0, false).image));
  EXPECT_TRUE(DM_SampleModules(d_, 0));
  const DM_Candidate saved = d_->candidate;
  DM_DeleteDecoder(&d_);
  // Same geometry on the mostly dark symbol.
  cv::Mat dark = velk::test::render(solid, 5, 0, false).image;
  ASSERT_FALSE(read(dark));
  d_->candidate = saved;
  EXPECT_FALSE(DM_SampleModules(d_, 0));
}

}  // namespace

namespace {

// Result corners refer to the caller's image: the half-resolution pass doubles them, the
// pre-filters' shifts are undone and a half-size working image is doubled.
TEST_F(Sampling, ResultCornersReferToTheCallersImage) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("corners");
  ASSERT_TRUE(read(velk::test::render(m, 5, 0, false).image));
  struct Case {
    bool half;
    int32_t binarization, imageMode;
    PointF in;
    float y, x;
  } cases[] = {{true, 0, 0, {100.7f, 50.2f}, 201, 101},
               {false, 5, 1, {10.0f, 20.0f}, 22, 42},
               {false, 3, 0, {10.9f, 20.1f}, 12, 22},
               {false, 0, 0, {7.5f, 8.5f}, 7, 8}};
  for (const Case& k : cases) {
    d_->halfResolutionPass = k.half;
    d_->options.binarization = k.binarization;
    d_->options.imageMode = k.imageMode;
    d_->candidate.cornerCount = 4;
    for (PointF& p : d_->candidate.symbolCorners) p = k.in;
    ASSERT_TRUE(DM_FillResult(d_, 0, -1, 0, 0));
    EXPECT_EQ(d_->results[0].corners[0], k.y);
    EXPECT_EQ(d_->results[0].corners[1], k.x);
    EXPECT_EQ(d_->results[0].grade, 0.0f);
  }
  // A candidate without four corners gives no size and no grades.
  d_->candidate.cornerCount = 0;
  ASSERT_TRUE(DM_FillResult(d_, 0, -1, 0, 0));
  EXPECT_EQ(d_->results[0].symbolRows, -1);
  EXPECT_EQ(d_->results[0].corners[0], 0.0f);
  EXPECT_EQ(d_->results[0].grade, -1.0f);
  EXPECT_EQ(std::string(d_->results[0].data), "");
}

}  // namespace

namespace {

// The samplers against their formulas taken one value at a time, on a noise image and maps
// that reach past every border, lose w on part of the grid or overflow its quotients.
class SamplingFormulas : public ::testing::Test {
 protected:
  void SetUp() override {
    velk::codes::markCodeEngineStarted();
    image_ = cv::Mat(kRows, kCols, CV_8U);
    cv::RNG rng(11);
    rng.fill(image_, cv::RNG::UNIFORM, 0, 256);
    d_ = DM_CreateDecoder(kRows, kCols);
    d_->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
    std::vector<const uint8_t*> rows(kRows);
    for (int y = 0; y < kRows; ++y) rows[y] = image_.ptr<uint8_t>(y);
    ASSERT_EQ(DM_PrepareImage(d_, kRows, kCols, rows.data()), 0);
    // Far points clamp to the corners: far apart greys there.
    d_->workRows[0][0] = 0;
    d_->workRows[0][kCols - 1] = 90;
    d_->workRows[kRows - 1][0] = 170;
    d_->workRows[kRows - 1][kCols - 1] = 255;
  }
  void TearDown() override { DM_DeleteDecoder(&d_); }

  // A candidate of R x C modules with map h, its corners well inside the image.
  void candidate(int32_t R, int32_t C, const float (&h)[9], float offA, float offB) {
    DM_Candidate& k = d_->candidate;
    k.sizeRows = R;
    k.sizeCols = C;
    k.finderColour = 0;
    k.moduleStepRows = 4.5f;
    k.moduleStepCols = 5.0f;
    k.gridOffsetA = offA;
    k.gridOffsetB = offB;
    std::memcpy(k.projective, h, sizeof(h));
    const PointF corners[4] = {{20, 20}, {90, 20}, {90, 130}, {20, 130}};
    std::memcpy(k.corners, corners, sizeof(corners));
    d_->timingLight[0] = 4;
    d_->timingLight[1] = 3;
    d_->timingDark[0] = 5;
    d_->timingDark[1] = 4;
  }

  // Pixel under the unit-square point (a, b) as one float: 128 where the map has no point.
  int32_t unitPixel(float a, float b) const {
    const float* h = d_->candidate.projective;
    const float w = h[2] * a + h[5] * b + h[8];
    if (std::fabs(w) < 1e-6f) return 128;
    const float y = (h[0] * a + h[3] * b + h[6]) / w, x = (h[1] * a + h[4] * b + h[7]) / w;
    if (!std::isfinite(y) || !std::isfinite(x)) return 128;
    const int32_t row =
        std::min(static_cast<int32_t>(std::clamp(y, 0.0f, kRows - 1.0f)), kRows - 1);
    const int32_t col =
        std::min(static_cast<int32_t>(std::clamp(x, 0.0f, kCols - 1.0f)), kCols - 1);
    return d_->workRows[row][col];
  }

  // The timing alignment of module (r, c), one point at a time.
  std::pair<float, float> alignTiming(float r, float c) const {
    static constexpr float kPattern[9][2] = {
        {0, 0},           {0.201f, 0},       {-0.201f, 0},      {0, 0.201f},       {0, -0.201f},
        {0.134f, 0.134f}, {-0.134f, 0.134f}, {0.134f, -0.134f}, {-0.134f, -0.134f}};
    static constexpr float kDirs[9][2] = {
        {0, 0},           {0.081f, 0},  {0, -0.081f}, {0.054f, -0.054f}, {-0.054f, -0.054f},
        {0.054f, 0.054f}, {-0.081f, 0}, {0, 0.081f},  {-0.054f, 0.054f}};
    const DM_Candidate& k = d_->candidate;
    const float R = static_cast<float>(k.sizeRows), C = static_cast<float>(k.sizeCols);
    float oa = 0, ob = 0, s = 1;
    for (int32_t i = 0; i < 7; ++i) {
      int32_t bestDev = 1 << 30, bestDir = 0;
      for (int32_t j = 0; j < 9; ++j) {
        int32_t sum = 0;
        for (const auto& p : kPattern) {
          const float pa = oa + s * kDirs[j][0] + p[0], pb = ob + s * kDirs[j][1] + p[1];
          sum += unitPixel((c + 0.5f + pa) / C + k.gridOffsetA,
                           1.0f - (r + 0.5f - pb) / R + k.gridOffsetB);
        }
        const int32_t dev = std::abs(k.finderColour - sum / 9);
        if (dev < bestDev) {
          bestDev = dev;
          bestDir = j;
        }
        if (dev == 0) break;
      }
      oa += 0.7f * s * kDirs[bestDir][0] + 0.1f * oa;
      ob += 0.7f * s * kDirs[bestDir][1] + 0.1f * ob;
      if (bestDev == 0) break;
      oa = std::clamp(oa, -0.3f, 0.3f);
      ob = std::clamp(ob, -0.3f, 0.3f);
      s *= (bestDir == 0 && s < 2) ? 1.0f / (i + 2) + 1.3f : 0.8f;
    }
    return {oa, ob};
  }

  // Module (r, c) from its nine samples: grid and sample quotients by integer division, the
  // samples clamped to the image, the grid moved by the shift tables as they stand.
  uint8_t moduleValue(int32_t r, int32_t c) const {
    const DM_Candidate& k = d_->candidate;
    const int32_t R = k.sizeRows, C = k.sizeCols;
    int32_t L = d_->timingLight[0] + d_->timingLight[1];
    int32_t D = d_->timingDark[0] + d_->timingDark[1];
    if (R < 37) {
      L = std::min(9, L + 3 - R / 6);  // a dark finder
      D = std::min(9, D);
    }
    const float rho = std::min(2.0f * L / (L + D + 0.01f), 2.0f * D / (L + D + 0.01f));
    const float m = (k.moduleStepRows + k.moduleStepCols) / 2;
    const int64_t S =
        R * C < 16384 ? 16384 - 16384 % (R * C) : 16384 - 16384 % (16384 - 16384 % int64_t{C});
    const int64_t d1 = static_cast<int64_t>(S * rho * m * 0.13f);
    const int64_t d2 = static_cast<int64_t>(S * rho * m * 0.19f);
    const int64_t a0 = static_cast<int64_t>((0.5f / C + k.gridOffsetA) * S);
    const int64_t b0 = static_cast<int64_t>((1 + k.gridOffsetB - 0.5f / R) * S);
    const int64_t a =
        (C * a0 + c * S + static_cast<int64_t>(S * (d_->rowShiftA[r] + d_->colShiftA[c]))) / C;
    const int64_t b =
        (R * b0 - r * S + static_cast<int64_t>(S * (d_->rowShiftB[r] + d_->colShiftB[c]))) / R;
    const float* h = k.projective;
    const int64_t ny = static_cast<int64_t>(h[0] * a + h[3] * b + S * h[6]);
    const int64_t nx = static_cast<int64_t>(h[1] * a + h[4] * b + S * h[7]);
    const int64_t w = static_cast<int64_t>(h[2] * a + h[5] * b + S * h[8]);
    const int64_t dy[9] = {0, d2, -d2, 0, 0, d1, d1, -d1, -d1};
    const int64_t dx[9] = {0, 0, 0, d2, -d2, d1, -d1, d1, -d1};
    int32_t sum = 0;
    for (int32_t i = 0; i < 9; ++i) {
      const int64_t y = w != 0 ? (ny + dy[i]) / w : 0, x = w != 0 ? (nx + dx[i]) / w : 0;
      sum +=
          d_->workRows[std::clamp<int64_t>(y, 0, kRows - 1)][std::clamp<int64_t>(x, 0, kCols - 1)];
    }
    return static_cast<uint8_t>((sum * 2 / 9) / 2);
  }

  static constexpr int32_t kRows = 120, kCols = 160;
  cv::Mat image_;
  TDM_Decoder* d_ = nullptr;
};

// Maps of the unit square (y, x) = (h0 a + h3 b + h6, h1 a + h4 b + h7) / (h2 a + h5 b + h8).
struct MapCase {
  const char* what;
  int32_t rows, cols;
  float h[9];
};
constexpr MapCase kPastTheBorders = {
    "past every border", 12, 12, {-5, 185, 0.2f, -150, 4, -0.1f, 140, -20, 1}};
constexpr MapCase kInside = {
    "inside, in perspective", 12, 26, {3, 130, 0.15f, -95, 2, 0.1f, 105, 14, 1}};
constexpr MapCase kLargeSymbol = {
    "a 44 x 44 grid, rotated", 44, 44, {40, 70, -0.05f, -80, 35, 0.08f, 95, 30, 1}};

TEST_F(SamplingFormulas, TimingAlignmentFollowsItsPatternSums) {
  // Besides the maps above, two with w below 1e-6 for a < 1/2 and quotients far past the image.
  // Those points read 128, although in the first the far columns change sign across the
  // pattern of column 4; in the second the rows overflow to infinity for a > 1/2, where the
  // columns change sign across column 10.
  const MapCase cases[] = {kPastTheBorders,
                           kInside,
                           kLargeSymbol,
                           {"w below 1e-6", 14, 14, {30, 40, 2e-6f, -20, 10, 0, 5, -13.21f, 0}},
                           {"infinite rows", 14, 14, {1e38f, 40, 2e-6f, 0, 10, 0, 0, -30.36f, 0}}};
  for (const MapCase& m : cases)
    for (const float off : {0.0f, 0.013f}) {
      candidate(m.rows, m.cols, m.h, off, -off);
      DM_AlignTiming(d_);
      const int32_t R = m.rows, C = m.cols;
      // Even rows and columns are aligned; the odd ones between them take the mean.
      for (int32_t r = 0; r < R; r += 2) {
        const auto [a, b] = alignTiming(static_cast<float>(r), C - 1.0f);
        EXPECT_EQ(d_->rowShiftA[r], a) << m.what << ", row " << r;
        EXPECT_EQ(d_->rowShiftB[r], b) << m.what << ", row " << r;
      }
      for (int32_t c = 0; c < C; c += 2) {
        const auto [a, b] = alignTiming(R - 1.0f, static_cast<float>(c));
        EXPECT_EQ(d_->colShiftA[c], a) << m.what << ", column " << c;
        EXPECT_EQ(d_->colShiftB[c], b) << m.what << ", column " << c;
      }
    }
}

TEST_F(SamplingFormulas, ModuleValuesFollowTheirNineSamples) {
  // Without shifts (quotients and products per column and row) and with the timing
  // alignment's shifts; plus w through zero across the grid, where quotients pass every border.
  const MapCase cases[] = {kPastTheBorders,
                           kInside,
                           kLargeSymbol,
                           {"w through zero", 12, 12, {60, 10, -2, -40, 150, 0.3f, 80, 5, 1}}};
  for (const MapCase& m : cases)
    for (const int32_t binarization : {0, 5}) {
      candidate(m.rows, m.cols, m.h, 0.004f, -0.007f);
      d_->options.binarization = binarization;
      DM_SampleModules(d_, 0);
      for (int32_t r = 0; r < m.rows; ++r)
        for (int32_t c = 0; c < m.cols; ++c)
          ASSERT_EQ(d_->moduleValues[r * m.cols + c], moduleValue(r, c))
              << m.what << ", binarization " << binarization << ", module " << r << "," << c;
    }
}

}  // namespace
