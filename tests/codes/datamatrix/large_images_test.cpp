// Sensor-sized and noise images through the whole run with deep mode and the dot pass on, with
// each of the driver's DataMatrix option sets: nothing decoded, the caller's rows untouched.
// The sanitizer build runs these too.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/datamatrix.h"

namespace {

// The driver's normal, deep and add-on sets.
constexpr TDM_OptMode kSets[] = {{10, 3, 3, 6, 32767, 3, 0, 0, 0},
                                 {10, 3, 3, 6, 32767, 3, 0, 6, 1},
                                 {10, 3, 3, 6, 32767, 3, 0, 4, 1}};

struct Case {
  const char* what;
  int rows, cols;
  int noiseRows, noiseCols;  // a centred noise patch; 0 none, -1 the whole image
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LargeImages : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }
};

TEST_P(LargeImages, RunCleanWithDeepModeAndDots) {
  const Case& c = GetParam();
  cv::Mat image(c.rows, c.cols, CV_8U, cv::Scalar(180));
  cv::RNG rng(11);
  if (c.noiseRows < 0) {
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  } else if (c.noiseRows > 0) {
    cv::Mat patch = image(
        cv::Rect((c.cols - c.noiseCols) / 2, (c.rows - c.noiseRows) / 2, c.noiseCols, c.noiseRows));
    rng.fill(patch, cv::RNG::UNIFORM, 0, 256);
  }
  const cv::Mat before = image.clone();
  // The driver's size for every reader.
  TDM_Decoder* d = DM_CreateDecoder(5000, 8000);
  ASSERT_NE(d, nullptr);
  std::vector<const uint8_t*> rows(image.rows);
  for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
  for (const TDM_OptMode& set : kSets) {
    SCOPED_TRACE("pre-filter " + std::to_string(set.binarization));
    TDM_DecOpt* o = DM_CreateDecOpt(d, &set);
    EXPECT_GE(DM_Decode(o, image.rows, image.cols, rows.data()), 0);
    const TDM_ImageInfo* info = DM_GetImageInfo(o);
    EXPECT_LE(info->count, 1);
    for (int32_t i = 0; i < info->count; ++i) EXPECT_LT(DM_GetInfo(o, i)->decodeStatus, 0);
  }
  EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0);
  DM_DeleteDecoder(&d);
}

INSTANTIATE_TEST_SUITE_P(Sensors, LargeImages,
                         ::testing::Values(Case{"flat3648x5472", 3648, 5472, 0, 0},
                                           Case{"flat5000x8000", 5000, 8000, 0, 0},
                                           Case{"noisePatch3648x5472", 3648, 5472, 600, 800},
                                           Case{"noise800x1000", 800, 1000, -1, -1},
                                           Case{"noise601x799", 601, 799, -1, -1}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
