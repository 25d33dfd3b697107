// The half-resolution dot pass: dot image size and cell bounds, edge cells, blobs, the pitch
// rule, the growing, and dot-printed libzint symbols read end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/image_stages.h"
#include "render_fixture.h"
#include "support/zint_symbols.h"

using namespace velk::codes::datamatrix;

namespace {

class DotPass : public ::testing::Test {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }
  void TearDown() override { DM_DeleteDecoder(&decoder); }

  // A context set up for the half-resolution pass of an instance with these options.
  TDM_Decoder* prepared(const cv::Mat& image, TDM_OptMode options) {
    decoder = DM_CreateDecoder(image.rows, image.cols);
    instance = DM_CreateDecOpt(decoder, &options);
    decoder->options = instance->options;
    decoder->halfResolution = instance->halfResolution;
    rows.resize(image.rows);
    for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
    EXPECT_EQ(DM_PrepareImage(decoder, image.rows, image.cols, rows.data()), 0);
    return decoder;
  }

  // Blobs of the given size in a row, spaced apart by the given distance.
  void blobRow(int32_t count, int32_t spacing, int32_t size) {
    decoder->blobCount = count;
    for (int32_t i = 0; i < count; ++i) decoder->blobs[i] = {100, 10 + i * spacing, size, 0};
  }

  TDM_Decoder* decoder = nullptr;
  TDM_DecOpt* instance = nullptr;
  std::vector<const uint8_t*> rows;
};

constexpr TDM_OptMode kDotsOnly = {10, 3, 3, 0, 0, 1, 0, 0, 0};

TEST_F(DotPass, DotImageIsHalfTheImageLessOneWithCellBoundsInThirds) {
  cv::Mat image(1000, 800, CV_8U, cv::Scalar(200));
  TDM_Decoder* d = prepared(image, kDotsOnly);
  ASSERT_EQ(DM_PrepareDots(d), 0);
  EXPECT_EQ(d->workRowsCount, 499);
  EXPECT_EQ(d->workCols, 399);
  EXPECT_EQ(d->cellRow0, 1);
  EXPECT_EQ(d->cellCol0, 1);
  EXPECT_EQ(d->cellRow1, 166);
  EXPECT_EQ(d->cellCol1, 133);
  // A flat image has no edges: no blobs, no pitch, no growing.
  EXPECT_EQ(d->blobCount, 0);
  EXPECT_EQ(d->dotPitch, 0);
  EXPECT_EQ(d->dotShift, 0);
}

// The mean image for rows of fewer than 16 means, exactly 16, and more with an overlapping last
// 16, odd widths included; the buffer past the mean image stays as it was.
TEST_F(DotPass, MeanImageOfTwoByTwoBlocksForEveryRowLength) {
  decoder = DM_CreateDecoder(12, 80);
  instance = DM_CreateDecOpt(decoder, &kDotsOnly);
  cv::RNG rng(3);
  for (int32_t cols : {4, 33, 34, 35, 36, 37, 64, 66, 67, 80}) {
    cv::Mat image(11, cols, CV_8U);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    for (int x = 0; x < cols; x += 3) image.at<uint8_t>(x % 11, x) = 255;
    uint8_t* mean = instance->halfResolution;
    std::memset(mean, 7, 12 * 80 / 4);
    decoder->options = instance->options;
    decoder->halfResolution = mean;
    rows.resize(image.rows);
    for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
    ASSERT_EQ(DM_PrepareImage(decoder, image.rows, cols, rows.data()), 0);
    const int32_t hr = 4, hc = cols / 2 - 1;
    ASSERT_EQ(decoder->halfRows, hr);
    ASSERT_EQ(decoder->halfCols, hc);
    for (int32_t r = 0; r < hr; ++r)
      for (int32_t c = 0; c < hc; ++c) {
        const int sum = image.at<uint8_t>(2 * r, 2 * c) + image.at<uint8_t>(2 * r, 2 * c + 1) +
                        image.at<uint8_t>(2 * r + 1, 2 * c) +
                        image.at<uint8_t>(2 * r + 1, 2 * c + 1);
        ASSERT_EQ(mean[r * hc + c], sum / 4) << cols << " columns, mean " << r << "," << c;
      }
    for (int32_t k = hr * hc; k < 12 * 80 / 4; ++k) ASSERT_EQ(mean[k], 7) << cols << " columns";
  }
}

TEST_F(DotPass, EdgeCellsNeedFourStrongPixels) {
  cv::Mat image(200, 200, CV_8U, cv::Scalar(0));
  TDM_Decoder* d = prepared(image, kDotsOnly);
  d->workRowsCount = d->workCols = 99;
  d->cellRow1 = d->cellCol1 = 33;
  for (int32_t r = 0; r < 99; ++r) std::memset(d->workRows[r], 0, 99);
  // Cell (5, 5) covers pixels 14..16; cell (5, 8) pixels 23..25 by 14..16.
  d->workRows[14][14] = d->workRows[14][16] = d->workRows[16][14] = d->workRows[16][16] = 25;
  d->workRows[14][23] = d->workRows[15][24] = d->workRows[16][25] = 255;
  DM_MarkEdgeCells(d);
  EXPECT_EQ(d->cellMapRows[5][5], 64);
  EXPECT_EQ(d->cellMapRows[5][8], 8) << "three strong pixels do not mark a cell";
  EXPECT_EQ(d->cellMapRows[0][0], 8);
  EXPECT_EQ(d->cellMapRows[34][34], 8) << "the border around the bounds is cleared too";
}

// Every cell against the rule, for rows of fewer than 16 cells (one by one), 16, and more with an
// overlapping last 16; pixels on both sides of the strong level, and strong pixels all around
// the cell bounds.
TEST_F(DotPass, EdgeCellsOfEveryRowLength) {
  cv::Mat image(200, 200, CV_8U, cv::Scalar(255));
  TDM_Decoder* d = prepared(image, kDotsOnly);
  cv::RNG rng(9);
  const uint8_t greys[] = {0, 24, 25, 255, 24, 25};
  for (int32_t cells : {15, 16, 17, 31, 32, 40}) {
    d->cellRow1 = 12;
    d->cellCol1 = cells + 1;
    d->workRowsCount = 3 * d->cellRow1;
    d->workCols = 3 * d->cellCol1;
    for (int32_t r = 0; r < 200; ++r)
      for (int32_t c = 0; c < 200; ++c)
        d->workRows[r][c] =
            r < 3 * d->cellRow1 - 1 && c < 3 * d->cellCol1 - 1 ? greys[rng.uniform(0, 6)] : 255;
    DM_MarkEdgeCells(d);
    for (int32_t i = 0; i <= d->cellRow1 + 1; ++i)
      for (int32_t j = 0; j <= d->cellCol1 + 1; ++j) {
        int strong = 0;
        if (i >= 1 && j >= 1 && i < d->cellRow1 && j < d->cellCol1)
          for (int32_t y = 3 * i - 1; y <= 3 * i + 1; ++y)
            for (int32_t x = 3 * j - 1; x <= 3 * j + 1; ++x) strong += d->workRows[y][x] >= 25;
        ASSERT_EQ(d->cellMapRows[i][j], strong >= 4 ? 64 : 8)
            << cells << " cells, cell " << i << "," << j;
      }
  }
}

TEST_F(DotPass, FloodFillRecordsBlobsOfAtMostTwentyFiveCells) {
  cv::Mat image(300, 300, CV_8U, cv::Scalar(0));
  TDM_Decoder* d = prepared(image, kDotsOnly);
  d->cellRow1 = d->cellCol1 = 40;
  for (int32_t r = 0; r <= 41; ++r) std::memset(d->cellMapRows[r], 8, 42);
  for (int32_t r = 10; r < 15; ++r)
    for (int32_t c = 10; c < 15; ++c) d->cellMapRows[r][c] = 8 | 64;  // 25 cells
  for (int32_t r = 20; r < 22; ++r)
    for (int32_t c = 10; c < 23; ++c) d->cellMapRows[r][c] = 8 | 64;  // 26 cells
  d->blobCount = 0;
  EXPECT_EQ(DM_FloodBlob(d, 10, 10), 1);
  ASSERT_EQ(d->blobCount, 0) << "the caller counts the recorded blob";
  const DotBlob& b = d->blobs[0];
  EXPECT_EQ(b.size, 25);
  EXPECT_EQ(b.row, 3 * (12 * 25) / 25 + 1);
  EXPECT_EQ(b.col, 3 * (12 * 25) / 25 + 1);
  EXPECT_EQ(b.distance, 0);
  EXPECT_EQ(d->cellMapRows[10][10], 0) << "the start cell is cleared";
  EXPECT_EQ(d->cellMapRows[14][14], 8);

  d->blobs[0] = {};
  EXPECT_EQ(DM_FloodBlob(d, 20, 10), 0) << "26 cells: consumed but not recorded";
  EXPECT_EQ(d->blobs[0].size, 0);
  for (int32_t c = 11; c < 23; ++c) EXPECT_EQ(d->cellMapRows[21][c] & 64, 0) << c;
}

TEST_F(DotPass, PitchRuleAndDotSize) {
  cv::Mat image(300, 300, CV_8U, cv::Scalar(0));
  prepared(image, kDotsOnly);
  struct Case {
    int32_t blobs, spacing, size, pitch, dotSize, kept;
  } cases[] = {
      {20, 10, 4, 0, 0, 20},  // fewer than 21 blobs: no pitch
      {30, 4, 4, 3, 6, 30},   // every distance d: the pitch is d - 1
      {30, 12, 4, 11, 6, 30}, {30, 13, 9, 12, 11, 30},
      {30, 48, 2, 47, 3, 30},  // the window at 49 reads no bin past the histogram
      {30, 49, 2, 3, 0, 0},    // no neighbour closer than 49: every blob dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    blobRow(c.blobs, c.spacing, c.size);
    EXPECT_EQ(DM_DotPitch(decoder), c.pitch);
    EXPECT_EQ(decoder->dotSize, c.dotSize);
    EXPECT_EQ(decoder->blobCount, c.kept);
    if (c.blobs >= 21 && c.spacing < 49) {
      EXPECT_EQ(decoder->distanceHistogram[c.spacing], c.blobs / 2) << "one count per pair";
    }
  }
}

// Dark dots on light ground at the given half-resolution pitch: the growing runs
// (pitch - dot size) / 2 times and the reported corners make up for its shift.
TEST_F(DotPass, GrowingFollowsPitchAndDotSize) {
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix("Growing dots 0042", 0);
  ASSERT_TRUE(m.ok()) << m.error;
  const cv::Mat image = velk::test::renderDots(m, 12, 6, 0);
  TDM_Decoder* d = prepared(image, kDotsOnly);
  ASSERT_EQ(DM_PrepareDots(d), 0);
  EXPECT_GE(d->dotPitch, 4);
  EXPECT_LE(d->dotPitch, 7);
  EXPECT_EQ(d->dotShift, std::max((d->dotPitch - d->dotSize) / 2, 0));
  EXPECT_GE(d->dotShift, 1);
  EXPECT_EQ(d->deepSource, d->callerRows) << "no dot copy outside deep mode";
}

struct DotCase {
  std::string text;
  int modulePx;
  double dotPx;
  double angle;
};

// Dot-printed symbols (zint's dotty output drawn as filled circles) in the half-resolution
// pass, with and without deep mode: text, flag, and corners within a module of the truth.
TEST_F(DotPass, DotPrintedSymbolsDecodeInTheHalfResolutionPass) {
  const DotCase cases[] = {{"DOTTY 12345", 8, 5, 0},
                           {"DOTTY 12345", 6, 3, 30},
                           {"Lot 4711 dotted", 10, 6, 75},
                           {"0123456789", 12, 7, 200},
                           {"Velk64", 16, 9, 0}};
  for (int imageMode : {0, 6})
    for (const DotCase& c : cases) {
      SCOPED_TRACE(c.text + " px " + std::to_string(c.modulePx) + " angle " +
                   std::to_string(c.angle) + " imageMode " + std::to_string(imageMode));
      const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix(c.text);
      ASSERT_TRUE(m.ok()) << m.error;
      const cv::Mat image = velk::test::renderDots(m, c.modulePx, c.dotPx, c.angle);
      const cv::Mat before = image.clone();
      TDM_OptMode opt = kDotsOnly;
      opt.imageMode = imageMode;
      decoder = DM_CreateDecoder(image.rows, image.cols);
      TDM_DecOpt* o = DM_CreateDecOpt(decoder, &opt);
      std::vector<const uint8_t*> r(image.rows);
      for (int y = 0; y < image.rows; ++y) r[y] = image.ptr<uint8_t>(y);
      EXPECT_GE(DM_Decode(o, image.rows, image.cols, r.data()), 1);
      ASSERT_GE(DM_GetImageInfo(o)->count, 1);
      const TDM_Info* rec = DM_GetInfo(o, 0);
      EXPECT_GE(rec->decodeStatus, 0);
      EXPECT_EQ(std::string(rec->data, rec->length), c.text);
      EXPECT_EQ(rec->halfResolution, 1);
      EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0) << "the caller's rows are not written";
      // The corners lie on the symbol's outline: each within 1.5 modules of the centre's
      // distance to the outline's corners, measured from the image centre.
      const double cy = image.rows / 2.0, cx = image.cols / 2.0;
      const double half = std::hypot(m.rows, m.cols) * c.modulePx / 2;
      for (int k = 0; k < 4; ++k) {
        const double dist = std::hypot(rec->corners[2 * k] - cy, rec->corners[2 * k + 1] - cx);
        EXPECT_NEAR(dist, half, 1.5 * c.modulePx) << "corner " << k;
      }
      if (imageMode == 6) {
        EXPECT_EQ(decoder->deepSource, decoder->dotCopyRows.get())
            << "the deep scan restores from the reader's own dot copy";
      }
      DM_DeleteDecoder(&decoder);
    }
}

// With the half-size image mode the dot pass works on the mean image of the halved image, with
// that image's size; corners come back in the caller's pixels.
TEST_F(DotPass, HalfSizeModeDotPassUsesTheHalvedImage) {
  const std::string text = "DOTTY 12345";
  const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix(text);
  ASSERT_TRUE(m.ok()) << m.error;
  const int px = 20;
  const cv::Mat image = velk::test::renderDots(m, px, 12, 0);
  TDM_OptMode opt = kDotsOnly;
  opt.imageMode = 1;
  decoder = DM_CreateDecoder(image.rows, image.cols);
  TDM_DecOpt* o = DM_CreateDecOpt(decoder, &opt);
  std::vector<const uint8_t*> r(image.rows);
  for (int y = 0; y < image.rows; ++y) r[y] = image.ptr<uint8_t>(y);
  EXPECT_GE(DM_Decode(o, image.rows, image.cols, r.data()), 1);
  EXPECT_EQ(decoder->workRowsCount, image.rows / 8 * 4 / 2 - 1);
  ASSERT_GE(DM_GetImageInfo(o)->count, 1);
  const TDM_Info* rec = DM_GetInfo(o, 0);
  EXPECT_EQ(std::string(rec->data, rec->length), text);
  EXPECT_EQ(rec->halfResolution, 1);
  // The symbol's outline: rows and columns of its top-left module corner.
  const double top =
      (image.rows - (m.rows + 2 * velk::test::kQuiet) * px) / 2.0 + velk::test::kQuiet * px;
  const double left =
      (image.cols - (m.cols + 2 * velk::test::kQuiet) * px) / 2.0 + velk::test::kQuiet * px;
  float minY = 1e9f, minX = 1e9f;
  for (int k = 0; k < 4; ++k) {
    minY = std::min(minY, rec->corners[2 * k]);
    minX = std::min(minX, rec->corners[2 * k + 1]);
  }
  EXPECT_NEAR(minY, top, px);
  EXPECT_NEAR(minX, left, px);
}

}  // namespace
