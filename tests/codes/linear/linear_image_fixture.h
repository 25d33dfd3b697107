// A live linear context decoding rendered images with the code-reading driver's option sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/linear/linear.h"
#include "codes/linear/linear_context.h"
#include "support/linear_render.h"

namespace velk::codes::testing {

// The driver's three option sets: all 1-D codes, DataBar, Pharmacode.
inline TL_OptMode optionsAll() {
  // The list is positional, so its order must follow the fields of TL_OptMode.
  return {10, -1, 0, 1, 0, 0, -1, 0, 0, 0, 2, 8, 0, 0, -1, -1, -1, -1, 99, 3};
}
inline TL_OptMode optionsDataBar() {
  return {10, 0x380000, 0, 1, 0, 0, -1, 0, 0, 0, 2, 8, 0, 0, -1, -1, -1, -1, 99, 3};
}
// Differs from optionsAll in three places: the first value is 1 instead of 10, the second 10
// instead of -1 and the last 2 instead of 3.
inline TL_OptMode optionsPharmacode() {
  return {1, 10, 0, 1, 0, 0, -1, 0, 0, 0, 2, 8, 0, 0, -1, -1, -1, -1, 99, 2};
}

struct LinearRead {
  std::string text;
  std::string ident;
  int32_t symbology = 0;
  int32_t status = -1;
  cv::Point2f corners[4];  // pixel centres (x column, y row)
};

class LinearImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    handle = L_CreateDecoder(5000, 8000);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override { L_DeleteDecoder(handle); }

  TL_DecOpt* instance(const TL_OptMode& options) { return L_CreateDecOpt(handle, &options); }

  // Makes a new option instance for each call; lastInstance keeps it, so a test can still query
  // L_GetInfo afterwards.
  std::vector<LinearRead> read(const cv::Mat& image, const TL_OptMode& options = optionsAll()) {
    return read(image, instance(options));
  }

  std::vector<LinearRead> read(const cv::Mat& image, TL_DecOpt* opt) {
    std::vector<LinearRead> reads;
    lastInstance = opt;
    // The table points straight into the image, one pointer per row, so a matrix with padded rows
    // works too. The image must be 8-bit with one channel.
    std::vector<const uint8_t*> rows(image.rows);
    for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
    lastValue = L_Decode(opt, image.rows, image.cols, rows.data());
    const TL_ImageInfo* info = L_GetImageInfo(opt);
    // Without an info block the list stays empty and lastStatus keeps the value of an earlier
    // read.
    if (!info) return reads;
    lastStatus = info->status;
    for (int32_t i = 0; i < info->count; ++i) {
      const TL_Info* r = L_GetInfo(opt, i);
      // A missing entry is skipped, so the list can be shorter than info->count.
      if (!r) continue;
      LinearRead one;
      one.text.assign(r->text, r->length);
      // The three characters stand directly before the text in the same buffer.
      one.ident.assign(r->text - 3, 3);
      one.symbology = r->symbology;
      one.status = r->readStatus;
      // The source holds row before column, so the odd entry becomes x. Row 7, column 3 gives
      // (3.5, 7.5).
      for (int k = 0; k < 4; ++k)
        one.corners[k] = cv::Point2f(r->corners[2 * k + 1] + 0.5f, r->corners[2 * k] + 0.5f);
      reads.push_back(one);
    }
    return reads;
  }

  TL_DecOpt* handle = nullptr;
  TL_DecOpt* lastInstance = nullptr;
  int32_t lastValue = 0;
  int32_t lastStatus = -1;
};

// The largest distance, per coordinate, from a true corner to the nearest read corner.
inline float cornerError(const LinearRead& read, const velk::test::LinearCorners& truth) {
  // The distance is the larger of the two coordinate differences: 3 across and 4 down count as 4.
  // Corner order does not matter.
  float worst = 0.0f;
  for (const cv::Point2f& t : truth) {
    float best = 1e9f;
    for (const cv::Point2f& c : read.corners)
      best = std::min(best, std::max(std::fabs(c.x - t.x), std::fabs(c.y - t.y)));
    worst = std::max(worst, best);
  }
  return worst;
}

// Every true corner has a read corner within tolerance pixels.
inline bool cornersNear(const LinearRead& read, const velk::test::LinearCorners& truth,
                        float tolerance) {
  return cornerError(read, truth) <= tolerance;
}

}  // namespace velk::codes::testing
