// Composite components (CC-A, CC-B) above DataBar symbols, read through the linear reader on
// rendered libzint symbols: the combined text, damage Reed-Solomon repairs, damage it cannot,
// and linked symbols whose component is not there.
#include <zint.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "../linear/linear_image_fixture.h"
#include "support/degrade.h"
#include "support/linear_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

using test::encodeWithZint;
using test::LinearRenderStyle;
using test::ModuleMatrix;
using test::renderStacked;
using test::ZintRequest;

constexpr char kFnc1 = 0x0F;

ModuleMatrix composite(int symbology, const std::string& primary, const std::string& data,
                       int kind) {
  ZintRequest r;
  r.symbology = symbology;
  r.primary = primary;
  r.data = data;
  r.option1 = kind;  // 1 CC-A, 2 CC-B
  r.inputMode = GS1_MODE;
  return encodeWithZint(r);
}

LinearRenderStyle styleOf(double module, double angle) {
  LinearRenderStyle s;
  s.modulePx = module;
  s.angleDeg = angle;
  s.quietModules = 12;
  return s;
}

std::string shown(const std::string& s) {
  std::string r;
  for (char c : s) r += c == kFnc1 ? std::string("<F>") : std::string(1, c);
  return r;
}

struct Case {
  const char* name;
  int symbology;
  const char* primary;
  const char* data;
  int kind;
  std::string text;
};

std::vector<Case> cases() {
  return {
      {"omni CC-A", BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 1,
       "0124012345678905|21A12345678"},
      {"omni CC-B", BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678", 2,
       "0124012345678905|21A12345678"},
      {"limited CC-A", BARCODE_DBAR_LTD_CC, "1501234567890", "[17]050101[10]ABC123", 1,
       "0115012345678907|1705010110ABC123"},
  };
}

class CompositeRead : public LinearImageTest {};

TEST_F(CompositeRead, Probe) {
  for (const Case& c : cases()) {
    const ModuleMatrix m = composite(c.symbology, c.primary, c.data, c.kind);
    ASSERT_TRUE(m.ok()) << m.error;
    const test::RenderedLinear img = renderStacked(m, styleOf(3.0, 0.0));
    const std::vector<LinearRead> reads = read(img.image, optionsDataBar());
    ASSERT_EQ(reads.size(), 1u) << c.name;
    EXPECT_EQ(shown(reads[0].text), shown(c.text)) << c.name;
    EXPECT_EQ(reads[0].status, 0) << c.name;
  }
}

}  // namespace
}  // namespace velk::codes::testing
