// Views of rendered libzint symbols that each show one cause of a lost read: every one must
// read its text with the corners within a module of the true ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aztec_image_fixture.h"

namespace velk::codes::testing {
namespace {

using velk::test::ModuleMatrix;
using velk::test::RenderOptions;

struct View {
  const char* cause;
  int size;  // zint's size option: 1-4 compact layers, 5-36 full-range
  double angle;
  int modulePx;
};

TEST(AztecViews, EachOnceLostViewReadsWithCornersWithinAModule) {
  const std::vector<View> views = {
      // Data regions below the bull's eye reach its depth and come first in the scan.
      {"best five candidates", 28, 15, 3},
      {"best five candidates", 33, 60, 3},
      {"best five candidates", 36, 45, 3},
      // Straight or turned a quarter, the reference grid lines make the data below the bull's
      // eye deeper than it by more than one.
      {"candidates below the largest depth", 28, 0, 3},
      {"candidates below the largest depth", 33, 90, 4},
      {"candidates below the largest depth", 36, 0, 4},
      // A corner near ray 0 comes first in one level and last in the next: the two levels'
      // corners are paired by nearness, not by slot number.
      {"corners of two levels paired", 1, 130, 4},
      {"corners of two levels paired", 1, 310, 4},
      {"corners of two levels paired", 6, 135, 3},
      // Ring sides fitted through whole boundary pixels put the corners up to a pixel off,
      // which the bull's-eye map carries out to the symbol's edge.
      {"ring corners to a fraction of a pixel", 8, 15, 4},
      {"ring corners to a fraction of a pixel", 13, 20, 3},
      {"ring corners to a fraction of a pixel", 5, 85, 3},
      // The perspective a compact bull's eye's four corners fix is their own error, which the
      // projective map carries out to the symbol's edge: read through its affine part.
      {"compact data through the affine map", 2, 5, 4},
      {"compact data through the affine map", 4, 65, 4},
      {"compact data through the affine map", 4, 115, 4},
      // At 3 px a module drawn half a pixel off the grid keeps 2 x 2 whole pixels; cleaning
      // took such a centre module for a speck and the rings were counted from the wrong one.
      {"2 x 2 pixel modules kept", 6, 0, 3},
      {"2 x 2 pixel modules kept", 12, 90, 3},
      // A small ring's distances step by whole pixels, and a step can look like a fifth
      // corner: the four strongest corners are kept.
      {"four strongest ring corners", 2, 45, 3},
      {"four strongest ring corners", 1, 105, 3},
      {"four strongest ring corners", 4, 135, 3},
      // At 2 px per module the fourth ring lies 7 px from the centre: a distance rounded by
      // one diagonal step made the bull's eye's rings look open, and it lost its place.
      {"rings closing at 2 px per module", 28, 0, 2},
      {"rings closing at 2 px per module", 33, 90, 2},
  };
  for (const View& v : views) {
    const ModuleMatrix matrix = encodeAztec(sizedText(v.size), -1, v.size);
    ASSERT_TRUE(matrix.ok()) << v.size;
    RenderOptions o;
    o.modulePx = v.modulePx;
    o.angleDeg = v.angle;
    const RenderedSymbol symbol = renderAztec(matrix, o);
    const ImageRead read = readAztec(symbol.image);
    const std::string name = std::string(v.cause) + " size " + std::to_string(v.size) + " at " +
                             std::to_string(int(v.angle));
    EXPECT_EQ(read.result, 1) << name;
    if (read.result != 1) continue;
    EXPECT_EQ(read.text, sizedText(v.size)) << name;
    EXPECT_LE(cornerError(read.record, symbol, matrix.rows / 2), v.modulePx) << name;
  }
}

}  // namespace
}  // namespace velk::codes::testing
