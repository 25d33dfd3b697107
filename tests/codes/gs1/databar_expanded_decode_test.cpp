// DataBar Expanded and Expanded Stacked through the linear reader end to end: rendered libzint
// symbols, read region by region with the DataBar option set.
#include <zint.h>

#include <string>

#include "../linear/linear_image_fixture.h"
#include "databar_views.h"
#include "support/degrade.h"
#include "support/linear_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

struct ExpandedKind {
  const char* data;
  int symbology;
  int segmentsPerRow;  // Expanded Stacked; 0 for one row
};

std::string plain(const std::string& bracketed) {
  std::string out;
  for (char c : bracketed)
    if (c != '[' && c != ']') out += c;
  return out;
}

class ExpandedDecode : public LinearImageTest {};

constexpr ExpandedKind kKinds[] = {
    {"[01]98898765432106[3202]012345[15]991231", BARCODE_DBAR_EXP, 0},
    {"[01]98898765432106[3202]012345[15]991231", BARCODE_DBAR_EXPSTK, 2},
    {"[01]00012345678905[10]ABC-123/X*[21]12", BARCODE_DBAR_EXPSTK, 4},
    {"[01]00012345678905[10]ABC-123/X*[21]12", BARCODE_DBAR_EXPSTK, 6},
};

test::ModuleMatrix kindSymbol(const ExpandedKind& kind) {
  test::ZintRequest r;
  r.symbology = kind.symbology;
  r.data = kind.data;
  r.inputMode = GS1_MODE;
  r.option2 = kind.segmentsPerRow / 2;  // zint counts columns of segment pairs
  return test::encodeWithZint(r);
}

std::string viewName(const ExpandedKind& kind, double module, double angle) {
  return std::string(kind.data) + " segments " + std::to_string(kind.segmentsPerRow) + " module " +
         std::to_string(module) + " angle " + std::to_string(angle);
}

test::LinearRenderStyle styleOf(double module, double angle) {
  test::LinearRenderStyle s;
  s.modulePx = module;
  s.angleDeg = angle;
  s.quietModules = module < 3.0 ? 22 : 12;
  return s;
}

TEST_F(ExpandedDecode, ExpandedAndExpandedStackedAtEveryAngle) {
  for (const ExpandedKind& kind : kKinds) {
    const test::ModuleMatrix m = kindSymbol(kind);
    ASSERT_TRUE(m.ok()) << m.error;
    for (double module : {2.0, 3.0, 4.0})
      for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
        const test::RenderedLinear img = test::renderStacked(m, styleOf(module, angle));
        const std::string what = viewName(kind, module, angle);
        const std::vector<LinearRead> reads = read(img.image, optionsDataBar());
        EXPECT_EQ(reads.size(), 1u) << what;
        if (reads.size() != 1u) continue;
        EXPECT_EQ(reads[0].text, plain(kind.data)) << what;
        EXPECT_EQ(reads[0].ident, "]e0") << what;
        EXPECT_EQ(reads[0].status, 0) << what;
        const float tolerance = static_cast<float>(2 * module + 8);
        EXPECT_TRUE(cornersNear(reads[0], img.corners, tolerance))
            << what << " corner error " << cornerError(reads[0], img.corners);
      }
  }
}

// Symbols covering under half of each scan line on a flat ground and on grain (see the DataBar
// tests' SmallOnFlatGroundAndGrain).
TEST_F(ExpandedDecode, SmallOnFlatGroundAndGrain) {
  cv::RNG rng(23);
  for (const ExpandedKind& kind : kKinds) {
    const test::ModuleMatrix m = kindSymbol(kind);
    for (bool grain : {false, true})
      for (double module : {2.0, 3.0, 4.0})
        for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
          test::LinearRenderStyle s = styleOf(module, angle);
          s.quietModules = 80;
          if (grain) s.light = kGrainLight;
          const test::RenderedLinear img = test::renderStacked(m, s);
          const cv::Mat image = grain ? onGrain(img.image, rng) : img.image;
          const std::string what =
              viewName(kind, module, angle) + (grain ? " small on grain" : " small");
          const std::vector<LinearRead> reads = read(image, optionsDataBar());
          EXPECT_EQ(reads.size(), 1u) << what;
          if (reads.size() != 1u) continue;
          EXPECT_EQ(reads[0].text, plain(kind.data)) << what;
          EXPECT_EQ(reads[0].status, 0) << what;
          const float tolerance = static_cast<float>(2 * module + 8);
          // On grain the one-row box is checked as in ExpandedStackedOnCameraGrain (bar ends
          // traced through grain run on); the stacked boxes on grain are checked there.
          if (grain) {
            if (kind.segmentsPerRow != 0) continue;
            EXPECT_TRUE(boxCoversBars(reads[0], img.corners, tolerance, 12 * module))
                << what << " corner error " << cornerError(reads[0], img.corners);
            continue;
          }
          EXPECT_TRUE(cornersNear(reads[0], img.corners, tolerance))
              << what << " corner error " << cornerError(reads[0], img.corners);
        }
  }
}

// On a camera's grain every Expanded Stacked view reads, the short last row included. Along the
// bars the box must cover every row, allowing for bar ends traced through grain running on.
TEST_F(ExpandedDecode, ExpandedStackedOnCameraGrain) {
  cv::RNG rng(21);
  for (const ExpandedKind& kind : kKinds) {
    const test::ModuleMatrix m = kindSymbol(kind);
    ASSERT_TRUE(m.ok()) << m.error;
    for (double module : {2.0, 3.0, 4.0})
      for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
        test::LinearRenderStyle s = styleOf(module, angle);
        s.light = kGrainLight;
        const test::RenderedLinear img = test::renderStacked(m, s);
        const std::string what = viewName(kind, module, angle) + " on grain";
        const std::vector<LinearRead> reads = read(onGrain(img.image, rng), optionsDataBar());
        EXPECT_EQ(reads.size(), 1u) << what;
        if (reads.size() != 1u) continue;
        EXPECT_EQ(reads[0].text, plain(kind.data)) << what;
        EXPECT_EQ(reads[0].ident, "]e0") << what;
        EXPECT_EQ(reads[0].status, 0) << what;
        const float tolerance = static_cast<float>(2 * module + 8);
        EXPECT_TRUE(boxCoversBars(reads[0], img.corners, tolerance, 12 * module))
            << what << " corner error " << cornerError(reads[0], img.corners);
      }
  }
}

// Expanded Stacked cropped to its own modules, no quiet zone beside the rows, as label printers'
// previews and scans cut it: the rows read right to left begin (and end) at the frame's edge,
// with their first bar cut by it, and must still reach the Expanded entry in their own order.
// Upright and upside down, sharp at 2 and 3 px a module, under blur and noise at 3.
TEST_F(ExpandedDecode, ExpandedStackedCroppedToItsModules) {
  struct View {
    const char* condition;
    double module;
  };
  constexpr View kViews[] = {{"clean", 2.0}, {"clean", 3.0}, {"blur", 3.0}, {"noise", 3.0}};
  cv::RNG rng(29);
  for (const ExpandedKind& kind : kKinds) {
    if (kind.segmentsPerRow == 0) continue;
    const test::ModuleMatrix m = kindSymbol(kind);
    ASSERT_TRUE(m.ok()) << m.error;
    for (const auto& [condition, module] : kViews)
      for (double angle : {0.0, 180.0}) {
        test::LinearRenderStyle s = styleOf(module, angle);
        s.quietModules = 0;
        const test::RenderedLinear img = test::renderStacked(m, s);
        const cv::Mat image = test::degrade(img.image, condition, module, rng);
        const std::string what = viewName(kind, module, angle) + " cropped, " + condition;
        const std::vector<LinearRead> reads = read(image, optionsDataBar());
        ASSERT_LE(reads.size(), 1u) << what;
        EXPECT_EQ(reads.size(), 1u) << what;
        if (reads.size() == 1u) {
          EXPECT_EQ(reads[0].text, plain(kind.data)) << what;
        }
      }
  }
}

}  // namespace
}  // namespace velk::codes::testing
