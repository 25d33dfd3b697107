// Symbols seen at a slant: the module shrinks along the bars' sequence, a wide element at the
// near end measuring more than ten narrow ones of the far end.
#include <zint.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "linear_image_fixture.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

// The symbol drawn at 4 px per module, then turned away about its left end so that its right
// end is nearness times as far: the module there is about 4 / nearness px.
cv::Mat slanted(int symbology, const std::string& data, double nearness) {
  velk::test::ZintRequest request;
  request.symbology = symbology;
  request.data = data;
  const auto pattern = velk::test::linearPattern(velk::test::encodeWithZint(request));
  velk::test::LinearRenderStyle style;
  style.modulePx = 4;
  style.heightPx = 60;
  const int cols = static_cast<int>(pattern.size()) * 4 + 40, rows = 100;
  cv::Mat flat(rows, cols, CV_8UC1, cv::Scalar(255));
  velk::test::drawLinear(flat, pattern, style, cv::Point2d(cols / 2.0, rows / 2.0));
  // A plane turned about the left edge: x' = x / (1 + k x), heights scaled alike; the module
  // at x shrinks by (1 + k x)^2.
  const double k = (std::sqrt(nearness) - 1.0) / cols;
  const auto at = [&](double x, double y) {
    const double s = 1.0 / (1.0 + k * x);
    return cv::Point2f(static_cast<float>(x * s),
                       static_cast<float>(rows / 2.0 + (y - rows / 2.0) * s));
  };
  const cv::Point2f from[4] = {
      {0, 0}, {float(cols), 0}, {float(cols), float(rows)}, {0, float(rows)}};
  const cv::Point2f to[4] = {at(0, 0), at(cols, 0), at(cols, rows), at(0, rows)};
  cv::Mat image;
  cv::warpPerspective(flat, image, cv::getPerspectiveTransform(from, to),
                      cv::Size(static_cast<int>(to[1].x) + 20, rows), cv::INTER_AREA,
                      cv::BORDER_CONSTANT, cv::Scalar(255));
  return image;
}

TEST_F(LinearImageTest, SlantedSymbolsWhoseModuleShrinksAlongThemRead) {
  struct Case {
    int symbology;
    std::string data, text;
  };
  const Case cases[] = {
      {BARCODE_C25INTER, "30712345000010", "30712345000010"},
      {BARCODE_CODE128, "Velk64-slant", "Velk64-slant"},
      {BARCODE_CODE39, "SLANT-39", "SLANT-39"},
  };
  for (const Case& c : cases)
    for (double nearness : {1.0, 2.0, 3.0}) {
      const auto reads = read(slanted(c.symbology, c.data, nearness));
      EXPECT_EQ(reads.size(), 1u) << c.text << " nearness " << nearness;
      for (const LinearRead& r : reads) EXPECT_EQ(r.text, c.text) << " nearness " << nearness;
    }
}

}  // namespace
}  // namespace velk::codes::testing
