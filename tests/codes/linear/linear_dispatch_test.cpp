#include "codes/linear/linear_dispatch.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "support/linear_widths.h"

namespace velk::codes {
namespace {

using velk::test::LinearLineSpec;
using velk::test::linearWidths;
using velk::test::loadLinearLine;
using velk::test::WidthStyle;

class LinearDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    handle = L_CreateDecoder(5000, 8000);
    ASSERT_NE(handle, nullptr);
    d = handle->decoder;
    d->rows = 100;
    d->cols = 4000;
    d->symbologyMask = 0x400;
    d->gradeOn = true;
    d->option7 = 0;
    d->windowLow = 0.0f;
    d->windowHigh = 16000.0f;
  }
  void TearDown() override { L_DeleteDecoder(handle); }

  int32_t decode(int32_t lineStrength = 100000, int32_t lineLength = 1000) {
    const int32_t record[1] = {lineStrength};
    return L_DecodeWidths(d, record, lineLength, &quality, &quietZoneOk, &checkOk);
  }
  std::string text() const { return std::string(d->text, d->textLength); }

  TL_DecOpt* handle = nullptr;
  TL_Decoder* d = nullptr;
  float quality = 0;
  uint8_t quietZoneOk = 9, checkOk = 9;
};

TEST_F(LinearDispatch, FewerThanTwoSelectedEdgesTriesNothing) {
  LinearLineSpec line;
  line.widths = linearWidths(BARCODE_CODE39, "AB");
  ASSERT_GT(loadLinearLine(*d, line), 0);
  d->widthCount = 1234;  // untouched when no attempt is made
  for (int32_t count : {0, 1}) {
    d->selectedCount = count;
    EXPECT_EQ(decode(), -1);
    EXPECT_EQ(d->widthCount, 1234);
  }
}

TEST_F(LinearDispatch, ADataBarOnlyMaskReadsNothingYet) {
  LinearLineSpec line;
  line.widths = linearWidths(BARCODE_CODE39, "AB");
  ASSERT_GT(loadLinearLine(*d, line), 0);
  d->symbologyMask = kLinearDataBarSet;
  EXPECT_EQ(decode(), -1);
  EXPECT_EQ(quality, -1.0f);
}

TEST(LinearReverseWidths, SwapsARangeEndForEnd) {
  float w[6] = {1, 2, 3, 4, 5, 6};
  L_ReverseWidths(w, 1, 4);
  EXPECT_EQ(std::vector<float>(w, w + 6), (std::vector<float>{1, 5, 4, 3, 2, 6}));
}

TEST(LinearLoader, CountsBeyondCapacityAreRefused) {
  markCodeEngineStarted();
  TL_DecOpt* h = L_CreateDecoder(0, 0);
  LinearLineSpec line;
  line.widths.assign(301, 2.0f);  // 302 selected edges
  EXPECT_EQ(loadLinearLine(*h->decoder, line), -1);
  line.widths.assign(299, 2.0f);
  EXPECT_EQ(loadLinearLine(*h->decoder, line), 300);
  line.widths.assign(20, 1000.0f);  // 20 000 samples
  EXPECT_EQ(loadLinearLine(*h->decoder, line), -1);
  L_DeleteDecoder(h);
}

}  // namespace
}  // namespace velk::codes
