// The driver's deep and add-on DataMatrix sets run only after the first set left a candidate it
// could not finish: the symbols only they read (small and blurred, faint) still leave one, so the
// search reads them; and the framed re-read reads faint tight images of which the unframed scans
// grew no region at all.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "codes/codes.h"
#include "codes/datamatrix/context.h"
#include "codes/driver.h"
#include "core/core.h"
#include "render_fixture.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// A symbol of 5 px modules in a 20 px white margin, scaled, blurred, brought to the given
// contrast around mid grey and given a little sensor noise.
cv::Mat faded(const std::string& text, double scale, double blur, int contrast, int seed) {
  const ModuleMatrix m = encodeDataMatrix(text);
  EXPECT_TRUE(m.ok()) << m.error;
  cv::Mat image = render(m, 5, 0, false).image, out;
  cv::copyMakeBorder(image, image, 20, 20, 20, 20, cv::BORDER_CONSTANT, cv::Scalar(255));
  cv::resize(image, out, cv::Size(), scale, scale, cv::INTER_AREA);
  if (blur > 0) cv::GaussianBlur(out, out, cv::Size(0, 0), blur);
  out.convertTo(out, CV_8U, contrast / 255.0, 128 - contrast / 2);
  cv::Mat noise(out.size(), CV_16S);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0, 2);
  cv::add(out, noise, out, cv::noArray(), CV_8U);
  return out;
}

std::vector<std::string> instanceTexts(int slot, const cv::Mat& image) {
  auto* o = static_cast<TDM_DecOpt*>(pDecOpts[slot]);
  std::vector<const uint8_t*> rows(image.rows);
  for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
  DM_Decode(o, image.rows, image.cols, rows.data());
  std::vector<std::string> texts;
  for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
    const TDM_Info* r = DM_GetInfo(o, i);
    if (r && r->decodeStatus >= 0) texts.emplace_back(r->data, r->length);
  }
  return texts;
}

TEST(RetrySets, WhatOnlyTheDeepOrAddOnSetReadsIsStillFound) {
  TempFolder data;
  PathToSaveFiles = data.path();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[toIndex(velk::codes::CodeOn::DataMatrix)] = true;
  const std::string shortText = "A1B2C3", lot = "Lot 4711 exp 2027-03 serial 000123";
  const int first = toIndex(velk::codes::DecOptSlot::DataMatrix);
  const int deep = toIndex(velk::codes::DecOptSlot::DataMatrixDeep);
  const int add = toIndex(velk::codes::DecOptSlot::DataMatrixAdd);
  struct Case {
    const char* what;
    std::string text;
    double scale, blur;
    int contrast, seed, readBy;
  };
  const std::vector<Case> cases = {
      {"small, blurred", shortText, 0.45, 1.2, 255, 36, deep},
      {"faint", lot, 1.0, 0.0, 12, 3, deep},
      {"faint, blurred", lot, 1.0, 1.2, 12, 7, deep},
      {"small, strongly blurred", shortText, 0.6, 2.0, 255, 24, add},
      {"strongly blurred", shortText, 1.0, 3.0, 255, 12, add},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cv::Mat image = faded(c.text, c.scale, c.blur, c.contrast, c.seed);
    // The fixture needs the set it stands for: the first set alone does not read it.
    EXPECT_TRUE(instanceTexts(first, image).empty());
    EXPECT_EQ(instanceTexts(c.readBy, image), std::vector<std::string>{c.text});
    const auto found = velk::codes::searchImage(image, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].code.text, c.text);
  }
  EXPECT_TRUE(DisconnectDM());
}

TEST(RetrySets, FramedReReadReadsFaintImagesTheScansGrewNoRegionOf) {
  TempFolder data;
  PathToSaveFiles = data.path();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  const int first = toIndex(velk::codes::DecOptSlot::DataMatrix);
  // Contrast 12 in a tight crop: the tile levels of the bare image see no contrast worth a
  // region; inside the frame the same symbol reads.
  for (const auto& [text, scale, seed] : std::vector<std::tuple<std::string, double, int>>{
           {"A1B2C3", 0.6, 19}, {"Lot 4711 exp 2027-03 serial 000123", 0.35, 51}}) {
    SCOPED_TRACE(text);
    const cv::Mat image = faded(text, scale, 0, 12, seed);
    auto* o = static_cast<TDM_DecOpt*>(pDecOpts[first]);
    std::vector<const uint8_t*> rows(image.rows);
    for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
    // Unframed, no candidate gets anywhere: nothing about the run says there is a symbol.
    velk::codes::datamatrix::DM_DecodeImage(o, image.rows, image.cols, rows.data());
    EXPECT_EQ(DM_GetImageInfo(o)->status, 1);
    EXPECT_EQ(instanceTexts(first, image), std::vector<std::string>{text});
  }
  EXPECT_TRUE(DisconnectDM());
}

}  // namespace
}  // namespace velk::test
