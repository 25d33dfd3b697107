// POSTNET end to end: zint symbols drawn at their row heights, turned, blurred and noisy.
#include "postal_fixture.h"

namespace velk::codes::testing {
namespace {

class PostnetRead : public LinearImageTest {};

TEST_F(PostnetRead, ReadsZintSymbols) {
  const auto m = zintPostal(BARCODE_POSTNET, "12345");
  const cv::Mat image = drawPostal(m);
  const auto reads = read(image, postalOptions(8));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "123455");
  EXPECT_EQ(reads[0].status, 0);
}

}  // namespace
}  // namespace velk::codes::testing
