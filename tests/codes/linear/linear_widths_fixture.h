// A live linear context whose dispatcher is called directly on loaded scan lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/linear/linear_dispatch.h"
#include "support/linear_widths.h"

namespace velk::codes::testing {

// Module size, ink growth and reading direction of a zint symbol's widths.
struct Style {
  float module;
  float growth;
  bool reversed;
};

// 1, 1.5, 2.5 and 4 px per module, clean and grown by +-0.15 module, forward and reversed.
inline std::vector<Style> allStyles() {
  std::vector<Style> styles;
  for (float module : {1.0f, 1.5f, 2.5f, 4.0f})
    for (float growth : {0.0f, 0.15f, -0.15f})
      for (bool reversed : {false, true}) styles.push_back({module, growth, reversed});
  return styles;
}

inline std::vector<float> widthsOf(int symbology, const std::string& data, const Style& s,
                                   int option2 = 0) {
  velk::test::WidthStyle style;
  style.pxPerModule = s.module;
  style.growth = s.growth;
  style.reversed = s.reversed;
  return velk::test::linearWidths(symbology, data, style, option2);
}

class LinearWidthsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    handle = L_CreateDecoder(5000, 8000);
    ASSERT_NE(handle, nullptr);
    d = handle->decoder;
    d->rows = 100;
    d->cols = 8000;
    d->symbologyMask = 0x400;
    d->gradeOn = true;
    d->option7 = 0;
    d->option6 = -1;
    d->windowLow = 0.0f;
    d->windowHigh = 16000.0f;
  }
  void TearDown() override { L_DeleteDecoder(handle); }

  // A line inside the image with quiet zones of 12 modules.
  velk::test::LinearLineSpec lineOf(const std::vector<float>& widths, float module = 1.0f) {
    velk::test::LinearLineSpec line;
    line.widths = widths;
    line.quietBefore = line.quietAfter = 12 * module;
    line.col = 10;
    return line;
  }
  bool load(const velk::test::LinearLineSpec& line) {
    return velk::test::loadLinearLine(*d, line) > 0;
  }
  int32_t decode(int32_t lineStrength = 100000, int32_t lineLength = 1000) {
    const int32_t record[1] = {lineStrength};
    quality = 0;
    quietZoneOk = checkOk = 9;
    return L_DecodeWidths(d, record, lineLength, &quality, &quietZoneOk, &checkOk);
  }
  std::string text() const { return std::string(d->text, d->textLength); }

  TL_DecOpt* handle = nullptr;
  TL_Decoder* d = nullptr;
  float quality = 0;
  uint8_t quietZoneOk = 9, checkOk = 9;
};

}  // namespace velk::codes::testing
