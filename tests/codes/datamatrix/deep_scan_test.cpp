// The second-pass local normalisation and the deep scan of near misses: when they leave the
// image alone, the bounded seed list, the block stretch, the grey mapping, which near misses are
// retried and which survive into the second pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/block_stretch.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/image_stages.h"
#include "render_fixture.h"
#include "support/zint_symbols.h"

using namespace velk::codes::datamatrix;

namespace {

constexpr TDM_OptMode kDeep = {10, 3, 3, 6, 0, 0, 0, 0, 0};

class DeepStages : public ::testing::Test {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }
  void TearDown() override { DM_DeleteDecoder(&decoder); }

  // A context after the image preparation of a run with these options.
  TDM_Decoder* prepared(const cv::Mat& image, TDM_OptMode options = kDeep) {
    if (!decoder) decoder = DM_CreateDecoder(image.rows, image.cols);
    decoder->options = options;
    rows.resize(image.rows);
    for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
    EXPECT_EQ(DM_PrepareImage(decoder, image.rows, image.cols, rows.data()), 0);
    return decoder;
  }
  cv::Mat working() const {
    cv::Mat out(decoder->workRowsCount, decoder->workCols, CV_8U);
    for (int y = 0; y < out.rows; ++y) std::memcpy(out.ptr(y), decoder->workRows[y], out.cols);
    return out;
  }
  // The first scan over the prepared image, so that the cell map and tile tables exist.
  void scanned() {
    DM_TileLevels(decoder);
    DM_TileBinarise(decoder);
    DM_ScanCells(decoder, 1);
  }
  void addNearMiss(float top, float left, float bottom, float right, int32_t area) {
    NearMiss& m = decoder->nearMisses[decoder->nearMissCount++];
    m.corners[0] = {top, left};
    m.corners[1] = {bottom, left};
    m.corners[2] = {bottom, right};
    m.corners[3] = {top, right};
    m.finderColour = 0;
    m.area = area;
  }

  TDM_Decoder* decoder = nullptr;
  std::vector<const uint8_t*> rows;
};

// Grey ramp with a coarse checker: uneven illumination under a texture.
cv::Mat texturedRamp(int rows, int cols) {
  cv::Mat image(rows, cols, CV_8U);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      image.at<uint8_t>(y, x) =
          static_cast<uint8_t>(60 + 100 * x / cols + (((y / 10) + (x / 10)) % 2 ? 40 : 0));
  return image;
}

TEST_F(DeepStages, LocalNormalisationLeavesSomeImagesAlone) {
  struct Case {
    const char* what;
    cv::Mat image;
    int imageMode;
  } cases[] = {
      {"fewer than 48 rows", texturedRamp(47, 400), 6},
      {"fewer than 48 columns", texturedRamp(400, 47), 6},
      {"flat", cv::Mat(300, 300, CV_8U, cv::Scalar(90)), 6},
      {"not in deep mode", texturedRamp(300, 300), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDM_OptMode options = kDeep;
    options.imageMode = c.imageMode;
    DM_DeleteDecoder(&decoder);
    prepared(c.image, options);
    const cv::Mat before = working();
    EXPECT_EQ(DM_NormaliseLocal(decoder), 0);
    EXPECT_EQ(cv::norm(working(), before, cv::NORM_INF), 0);
  }
}

TEST_F(DeepStages, LocalNormalisationStretchesAroundTheLocalLevel) {
  const cv::Mat image = texturedRamp(300, 400);
  prepared(image);
  EXPECT_EQ(DM_NormaliseLocal(decoder), 0);
  const cv::Mat out = working();
  // Light and dark squares on both ends of the ramp now map to both ends of the range.
  for (int x : {60, 340}) {
    cv::Mat column = out(cv::Rect(x - 20, 100, 40, 100));
    double lo = 0, hi = 0;
    cv::minMaxLoc(column, &lo, &hi);
    EXPECT_EQ(lo, 0) << x;
    EXPECT_EQ(hi, 255) << x;
  }
}

// Every 12 x 12 cell (the last row and column of cells reaching the image's edges) maps its
// pixels through one stretch 127 + (v - level) x 127 / band, black and white beyond the band,
// with one band for the image: for one cell span, several spans, and a wider left-over span.
TEST_F(DeepStages, LocalNormalisationStretchesEveryCellAroundOneLevel) {
  cv::RNG rng(21);
  for (int cols : {101, 779, 1207}) {
    SCOPED_TRACE(cols);
    cv::Mat image = texturedRamp(100, cols);
    for (int y = 0; y < image.rows; ++y)
      for (int x = 0; x < cols; ++x)
        image.at<uint8_t>(y, x) =
            cv::saturate_cast<uint8_t>(image.at<uint8_t>(y, x) + rng.uniform(-30, 31));
    DM_DeleteDecoder(&decoder);
    prepared(image);
    ASSERT_EQ(DM_NormaliseLocal(decoder), 0);
    const cv::Mat out = working();
    ASSERT_GT(cv::norm(out, image, cv::NORM_INF), 0);
    auto stretch = [](int v, int level, int band) {
      return v < level - band ? 0 : v > level + band ? 255 : 127 + (v - level) * 127 / band;
    };
    // The bands that fit every cell so far.
    std::vector<bool> bands(25, true);
    const int cellRows = image.rows / 12, cellCols = cols / 12;
    for (int r = 0; r < cellRows; ++r)
      for (int c = 0; c < cellCols; ++c) {
        const int y1 = r == cellRows - 1 ? image.rows : 12 * r + 12;
        const int x1 = c == cellCols - 1 ? cols : 12 * c + 12;
        bool fits[25] = {};
        for (int band = 4; band <= 24; ++band)
          for (int level = 0; level < 256 && !fits[band]; ++level) {
            bool all = true;
            for (int y = 12 * r; y < y1 && all; ++y)
              for (int x = 12 * c; x < x1 && all; ++x)
                all = out.at<uint8_t>(y, x) == stretch(image.at<uint8_t>(y, x), level, band);
            fits[band] = all;
          }
        for (int band = 0; band <= 24; ++band) bands[band] = bands[band] && fits[band];
        ASSERT_NE(std::find(bands.begin(), bands.end(), true), bands.end())
            << "cell " << r << "," << c;
      }
  }
}

// A large sensor with a flat surround has more seed cells than the cell list holds.
TEST_F(DeepStages, LocalNormalisationSeedListIsBounded) {
  cv::Mat image(5000, 8000, CV_8U, cv::Scalar(128));
  cv::Mat patch = image(cv::Rect(2800, 1700, 2400, 1600));
  cv::RNG(3).fill(patch, cv::RNG::UNIFORM, 40, 216);
  prepared(image);
  EXPECT_EQ(DM_NormaliseLocal(decoder), 0);
  EXPECT_NE(decoder->workRows[2000][4000], image.at<uint8_t>(2000, 4000));
}

TEST_F(DeepStages, GreyMappingIsARampThroughTheThreshold) {
  struct Case {
    int32_t dark, light, threshold, pass, lowest255, highest0;
  } cases[] = {
      {40, 200, -1, 1, 144, 96},     // theta 120, h = 0.15 x 160 = 24
      {40, 200, -1, 2, 140, 100},    // theta 120, h = 160 / 8 = 20
      {40, 200, 110, 2, 129, 91},    // histogram threshold: h = 20 - 1
      {100, 120, 110, 2, 114, 106},  // h = 2 - 1, but not below 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    uint8_t table[256];
    DM_DeepLevelTable(c.dark, c.light, c.threshold, c.pass, table);
    EXPECT_EQ(table[c.lowest255], 255);
    EXPECT_LT(table[c.lowest255 - 1], 255);
    EXPECT_EQ(table[c.highest0], 0);
    EXPECT_GT(table[c.highest0 + 1], 0);
    for (int v = 1; v < 256; ++v) EXPECT_GE(table[v], table[v - 1]) << v;
  }
}

// Four pixels at a time the stretch divides in float, the last few in integers: every grey
// value, through both, for every pair of block levels (a low level above the high one included)
// against the integer rule.
TEST(BlockStretch, MatchesTheIntegerRuleForEveryValueAndLevelPair) {
  for (int32_t mn = 0; mn < 256; ++mn)
    for (int32_t mx = 0; mx < 256; ++mx) {
      const int32_t range = std::max(mx - mn, 4);
      auto expected = [&](int32_t v) {
        return std::clamp(((2 * v - mx - mn) * 255 / range + 255) / 2, 0, 255);
      };
      // 256 values in whole groups of four, then three left over for the integer tail.
      uint8_t row[259];
      for (int32_t k = 0; k < 259; ++k) row[k] = static_cast<uint8_t>(k < 256 ? k : 255 - k % 256);
      stretchBetween(row, 259, mn, mx);
      for (int32_t k = 0; k < 259; ++k) {
        const int32_t v = k < 256 ? k : 255 - k % 256;
        ASSERT_EQ(row[k], expected(v)) << "value " << v << " levels " << mn << ".." << mx;
      }
    }
}

TEST_F(DeepStages, DeepScanDoesNothingOutsideDeepMode) {
  cv::Mat image(200, 200, CV_8U, cv::Scalar(255));
  TDM_OptMode options = kDeep;
  options.imageMode = 2;
  prepared(image, options);
  scanned();
  addNearMiss(50, 50, 150, 150, 10000);
  EXPECT_EQ(DM_DeepScan(decoder, 1), 0);
  EXPECT_EQ(decoder->nearMissCount, 1) << "nothing pruned";
}

TEST_F(DeepStages, FirstPassKeepsTheLargestFourSecondPassEmptiesTheList) {
  struct Case {
    std::vector<int32_t> areas;
    int32_t kept;
  } cases[] = {{{10000, 9000, 8000, 7000, 6000, 5000}, 4},
               {{10000, 5000, 1300, 1200, 1100}, 3},  // 8 x 1200 is below 10000
               {{10000, 899, 898}, 1},
               {{850}, 0},
               {{}, 0}};
  cv::Mat image(300, 300, CV_8U, cv::Scalar(255));
  prepared(image);
  scanned();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.areas.size());
    decoder->nearMissCount = 0;
    for (int32_t a : c.areas) addNearMiss(100, 100, 200, 200, a);
    // Every centre erased: nothing is retried, only the list is pruned.
    for (int32_t r = 0; r < decoder->cellRows; ++r)
      std::memset(decoder->cellMapRows[r], 0, decoder->cellCols);
    EXPECT_EQ(DM_DeepScan(decoder, 1), 0);
    EXPECT_EQ(decoder->nearMissCount, c.kept);
    for (int32_t i = c.kept; i < kMaxNearMisses; ++i)
      EXPECT_EQ(decoder->nearMisses[i].area, 0) << "freed entries are cleared";
    EXPECT_EQ(DM_DeepScan(decoder, 2), 0);
    EXPECT_EQ(decoder->nearMissCount, 0);
  }
}

// A retried near miss restores the scratch rows from the grey input; a box narrower than 10
// pixels is never retried.
TEST_F(DeepStages, NarrowNearMissesAreNeverRetried) {
  cv::Mat image(300, 300, CV_8U, cv::Scalar(200));
  for (int width : {8, 60}) {
    SCOPED_TRACE(width);
    prepared(image);
    scanned();
    for (int32_t r = 0; r < 300; ++r) std::memset(decoder->workRows[r], 7, 300);
    decoder->nearMissCount = 0;
    addNearMiss(100, 100, 160, 100 + width, 60 * width);
    DM_DeepScan(decoder, 2);
    EXPECT_EQ(decoder->workRows[2][2], width < 10 ? 7 : 200);
    EXPECT_EQ(cv::norm(image, cv::Mat(image.size(), CV_8U, cv::Scalar(200)), cv::NORM_INF), 0)
        << "the caller's rows are only read";
  }
}

}  // namespace

namespace {

int countReads(const std::vector<cv::Mat>& images, const std::vector<std::string>& texts,
               TDM_OptMode options) {
  TDM_Decoder* d = DM_CreateDecoder(600, 600);
  TDM_DecOpt* o = DM_CreateDecOpt(d, &options);
  int reads = 0;
  for (size_t k = 0; k < images.size(); ++k) {
    std::vector<const uint8_t*> rows(images[k].rows);
    for (int y = 0; y < images[k].rows; ++y) rows[y] = images[k].ptr<uint8_t>(y);
    DM_Decode(o, images[k].rows, images[k].cols, rows.data());
    for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
      const TDM_Info* r = DM_GetInfo(o, i);
      if (r->decodeStatus >= 0 && std::string(r->data, r->length) == texts[k]) {
        ++reads;
        break;
      }
    }
  }
  DM_DeleteDecoder(&d);
  return reads;
}

// Deep mode (second pass and near-miss scan) against the plain second sampling, and the dot
// pass against full resolution only, on the same images with the same pre-filter.
TEST(DeepMode, ReadsAtLeastAsMuchUnderDegradedConditions) {
  velk::codes::markCodeEngineStarted();
  const std::vector<std::string> texts = {"A1B2C3", "Lot 4711 exp 2027-03 serial 000123",
                                          "Velk64 degraded 0123456789"};
  cv::RNG rng(5);
  std::vector<cv::Mat> faint, dotty;
  std::vector<std::string> faintTexts, dottyTexts;
  for (const std::string& text : texts)
    for (double angle : {0.0, 23.0, 147.0}) {
      const velk::test::ModuleMatrix m = velk::test::encodeDataMatrix(text);
      ASSERT_TRUE(m.ok()) << m.error;
      // Low contrast with some sensor noise.
      cv::Mat image;
      velk::test::render(m, 4, angle, false).image.convertTo(image, CV_8U, 16.0 / 255.0, 120);
      cv::Mat noise(image.size(), CV_16S);
      rng.fill(noise, cv::RNG::NORMAL, 0, 4);
      cv::add(image, noise, image, cv::noArray(), CV_8U);
      faint.push_back(image);
      faintTexts.push_back(text);
      dotty.push_back(velk::test::unevenLight(velk::test::renderDots(m, 10, 6, angle)));
      dottyTexts.push_back(text);
    }
  TDM_OptMode options = {10, 3, 3, 2, 0, 0, 0, 0, 0};
  const int plain = countReads(faint, faintTexts, options);
  options.imageMode = 6;
  const int deep = countReads(faint, faintTexts, options);
  EXPECT_GE(deep, plain);
  EXPECT_GT(deep, 0);
  const int fullOnly = countReads(dotty, dottyTexts, options);
  options.resolutionMode = 3;
  const int withDots = countReads(dotty, dottyTexts, options);
  EXPECT_GE(withDots, fullOnly);
  EXPECT_GT(withDots, 0);
  RecordProperty("lowcontrast_plain", plain);
  RecordProperty("lowcontrast_deep", deep);
  RecordProperty("dotty_full", fullOnly);
  RecordProperty("dotty_dots", withDots);
}

}  // namespace
