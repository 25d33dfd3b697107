// A UPC-E symbol with bars beside it, where a 2-digit add-on would stand: the add-on's digits
// are part of the text only when those bars hold an add-on, its guard, separator and parity
// checked; other bars there never lengthen the text.
#include <zint.h>

#include <string>
#include <vector>

#include "linear_image_fixture.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

using Pattern = std::vector<uint8_t>;

// UPC-E 0496340: the UPC-A 049000006346.
Pattern upcE() {
  velk::test::ZintRequest request;
  request.symbology = BARCODE_UPCE;
  request.data = "0496340";
  Pattern p = velk::test::linearPattern(velk::test::encodeWithZint(request));
  while (!p.empty() && !p.back()) p.pop_back();
  return p;
}

void append(Pattern& p, const std::string& modules) {
  for (char c : modules) p.push_back(c == '1' ? 1 : 0);
}

class UpcENeighbours : public LinearImageTest {
 protected:
  // The pattern at 3 px per module in a light image, read with the all-codes options.
  std::vector<LinearRead> readBeside(Pattern p) {
    p.insert(p.end(), 20, 0);
    cv::Mat image(160, 520, CV_8UC1, cv::Scalar(255));
    velk::test::LinearRenderStyle style;
    style.modulePx = 3;
    style.heightPx = 80;
    velk::test::drawLinear(image, p, style, cv::Point2d(260, 80));
    return read(image);
  }
};

TEST_F(UpcENeighbours, AnAddOnIsReadOnlyWhenItsParityCarriesItsDigits) {
  // Gap of 9 modules, guard 1 1 2, the digits 0 and 1 with a 1 1 separator. The value 1 asks
  // for the sets A, B; with B, A the bars hold no add-on.
  struct Case {
    std::string first, second, text;
  };
  const std::vector<Case> cases = {
      {"0001101", "0110011", "04900000634601"},  // A0 B1
      {"0100111", "0011001", ""},                // B0 A1
  };
  for (const Case& c : cases) {
    Pattern p = upcE();
    append(p, std::string(9, '0') + "1011" + c.first + "01" + c.second);
    const auto reads = readBeside(p);
    if (c.text.empty()) {
      // With the surplus option 0 the plain UPC-E cannot take the longer width array either.
      EXPECT_TRUE(reads.empty()) << reads[0].text;
      continue;
    }
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, c.text);
    EXPECT_EQ(reads[0].ident, "]E3");
  }
}

TEST_F(UpcENeighbours, StrayBarsBesideTheSymbolNeverLengthenItsText) {
  // Thirteen elements of 1 to 4 modules, 5 to 19 modules after the symbol: each image reads
  // the UPC-E alone or nothing (with bars that close to it the width array fits neither).
  cv::RNG rng(5);
  int alone = 0;
  for (int trial = 0; trial < 80; ++trial) {
    Pattern p = upcE();
    const int gap = rng.uniform(5, 20);
    p.insert(p.end(), gap, 0);
    for (int k = 0; k < 13; ++k) p.insert(p.end(), rng.uniform(1, 5), k % 2 == 0 ? 1 : 0);
    for (const LinearRead& r : readBeside(p)) {
      EXPECT_EQ(r.text, "049000006346") << "trial " << trial << " gap " << gap;
      ++alone;
    }
  }
  EXPECT_GT(alone, 0);
}

}  // namespace
}  // namespace velk::codes::testing
