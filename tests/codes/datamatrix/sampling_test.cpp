// Size decision and module sampling on the candidate a clean read leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/finder.h"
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
