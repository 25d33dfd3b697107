// Symbols that fill a small image (a one-module quiet zone, or none left by the crop) read, with
// their corners in the caller's image; small images without a symbol still give nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "codes/common/engine_flag.h"
#include "codes/datamatrix/datamatrix.h"
#include "render_fixture.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace {

using velk::test::ModuleMatrix;

// A context sized for the image itself, with the driver's normal options.
velk::test::DecodedImage decode(const cv::Mat& image) {
  return velk::test::decodeImage(image, {10, 3, 3, 6, 32767, 3, 0, 0, 0});
}

class TightCrops : public ::testing::Test {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }
};

// zint sizes 1 to 9: 10 x 10 to 26 x 26, at 2 and 3 pixels per module with a quiet zone of one
// module, both colours.
TEST_F(TightCrops, SmallSymbolsWithAOneModuleQuietZoneRead) {
  for (int size = 1; size <= 9; ++size)
    for (int px : {2, 3})
      for (bool light : {false, true}) {
        std::string text = "0123456789 Velk64 tight crop 0123456789";
        const ModuleMatrix m = velk::test::encodeFitting(text, size);
        ASSERT_TRUE(m.ok()) << m.error;
        SCOPED_TRACE(testing::Message()
                     << m.rows << "x" << m.cols << " " << px << " px light " << light);
        velk::test::RenderOptions options;
        options.modulePx = px;
        options.quiet = 1;
        options.lightOnDark = light;
        const velk::test::RenderedModules r = velk::test::renderModules(m, options);
        // The canvas holds every rotation: crop it to the symbol and its quiet zone.
        const cv::Point2d from = r.pixelAt(-1, -1), to = r.pixelAt(m.cols + 1, m.rows + 1);
        const cv::Rect crop(
            cv::Point(static_cast<int>(std::lround(from.x)), static_cast<int>(std::lround(from.y))),
            cv::Point(static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y))));
        ASSERT_EQ(crop.width, (m.cols + 2) * px);
        const cv::Mat image = r.image(crop).clone();
        const velk::test::DecodedImage read = decode(image);
        EXPECT_EQ(read.texts.size(), 1u);
        if (read.texts.size() != 1) continue;
        EXPECT_EQ(read.texts[0], text);
        // Every corner on one of the symbol's, within a module and the truncation to pixels.
        const cv::Point2d o(crop.x, crop.y);
        const cv::Point2d truth[4] = {r.pixelAt(0, 0) - o, r.pixelAt(m.cols, 0) - o,
                                      r.pixelAt(0, m.rows) - o, r.pixelAt(m.cols, m.rows) - o};
        for (int k = 0; k < 4; ++k) {
          double best = 1e9;
          for (const cv::Point2d& p : truth)
            best = std::min(best, std::hypot(p.y - read.records[0].corners[2 * k],
                                             p.x - read.records[0].corners[2 * k + 1]));
          EXPECT_LE(best, px + 0.75) << "corner " << k;
        }
      }
}

TEST_F(TightCrops, SmallImagesWithoutASymbolGiveNothing) {
  cv::Mat blank(30, 30, CV_8U, cv::Scalar(255));
  cv::Mat noise(40, 44, CV_8U);
  cv::RNG rng(3);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat stripes(28, 60, CV_8U, cv::Scalar(255));
  for (int x = 0; x < stripes.cols; x += 4) stripes.colRange(x, x + 2).setTo(0);
  cv::Mat checker(32, 32, CV_8U);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) checker.at<uint8_t>(y, x) = ((x / 2 + y / 2) % 2) ? 255 : 0;
  for (const cv::Mat& image : {blank, noise, stripes, checker})
    EXPECT_TRUE(decode(image).texts.empty());
}

}  // namespace
