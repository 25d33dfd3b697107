// The whole-image search end to end on rendered zint symbols: versions and levels, module
// sizes, rotations, polarity, mirroring, degradations and several symbols per image.
#include <cmath>

#include "qr_search_fixture.h"
#include "support/degrade.h"

using namespace velk::codes;
using namespace velk::codes::testing;
using velk::test::RenderOptions;
using velk::test::renderModules;

namespace {

TEST_F(QrSearchTest, UprightSymbol) {
  const auto m = qrOf("HELLO WORLD 123", 2, 2);
  RenderOptions o;
  o.modulePx = 4;
  const auto r = renderModules(m, o);
  const QrRun got = run(driverOptions(), r.image);
  ASSERT_EQ(got.returned, 1);
  ASSERT_EQ(got.summary.count, 1) << "status " << got.summary.status;
  EXPECT_EQ(got.summary.status, 0);
  EXPECT_EQ(got.reads[0].text, "HELLO WORLD 123");
  EXPECT_EQ(got.reads[0].id, "]Q1");
  EXPECT_LT(cornerError(got.reads[0].info, r, m.rows), 4.0);
}

}  // namespace
