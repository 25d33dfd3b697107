// The reader end to end: libzint symbols rendered and degraded, read through L_Decode.
#include <zint.h>

#include <cmath>

#include "linear_image_fixture.h"
#include "support/degrade.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

using velk::test::LinearRenderStyle;
using velk::test::renderLinear;

TEST_F(LinearImageTest, ReadsCode128Horizontally) {
  LinearRenderStyle style;
  style.modulePx = 3;
  const auto r = renderLinear(BARCODE_CODE128, "Velk64-128", style, 640, 480);
  ASSERT_TRUE(r.ok());
  const auto reads = read(r.image);
  ASSERT_EQ(reads.size(), 1u) << lastStatus;
  EXPECT_EQ(reads[0].text, "Velk64-128");
  EXPECT_EQ(reads[0].ident, "]C0");
  EXPECT_TRUE(cornersNear(reads[0], r.corners, 5.0f));
}

}  // namespace
}  // namespace velk::codes::testing
