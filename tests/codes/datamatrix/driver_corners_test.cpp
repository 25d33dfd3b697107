// The corners each of the driver's three DataMatrix instances reports lie on the symbol in the
// caller's image, whichever of its pre-filters and stages read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "codes/datamatrix/context.h"
#include "codes/driver.h"
#include "core/core.h"
#include "render_fixture.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

float nearestCorner(const Rendered& r, float y, float x) {
  float best = 1e9f;
  for (const PointF& p : {r.lCorner, r.armTop, r.armRight, r.far})
    best = std::min(best, std::hypot(p.y - y, p.x - x));
  return best;
}

TEST(DriverSets, CornersOfEveryReadLieWithinHalfAModuleOfTheSymbol) {
  TempFolder data;
  PathToSaveFiles = data.path();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  struct Image {
    Rendered r;
    int modulePx;
    std::string text, what;
  };
  // Clean, mildly blurred (the adaptive set sharpens these) and unevenly lit symbols (the deep
  // scan reads some of these on the caller's unfiltered pixels), both colours.
  std::vector<Image> images;
  cv::RNG rng(5);
  for (const std::string text : {"A1B2C3", "Lot 4711 exp 2027-03 serial 000123"})
    for (const std::string condition : {"clean", "blur", "uneven"})
      for (double angle : {0.0, 33.0, 290.0})
        for (bool light : {false, true}) {
          const ModuleMatrix m = encodeDataMatrix(text);
          ASSERT_TRUE(m.ok()) << m.error;
          const int px = 6;
          Rendered r = render(m, px, angle, light);
          if (condition == "blur")
            r.image = blurred(r.image, 0.3 * px);
          else
            r.image = degrade(r.image, condition, px, rng).clone();
          images.push_back(
              {r, px, text,
               condition + " " + std::to_string(int(angle)) + (light ? " light" : " dark")});
        }
  for (int slot : {toIndex(velk::codes::DecOptSlot::DataMatrix),
                   toIndex(velk::codes::DecOptSlot::DataMatrixDeep),
                   toIndex(velk::codes::DecOptSlot::DataMatrixAdd)}) {
    auto* o = static_cast<TDM_DecOpt*>(pDecOpts[slot]);
    ASSERT_NE(o, nullptr);
    int reads = 0;
    for (const Image& im : images) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " " << im.text << " " << im.what);
      std::vector<const uint8_t*> rows(im.r.image.rows);
      for (int y = 0; y < im.r.image.rows; ++y) rows[y] = im.r.image.ptr<uint8_t>(y);
      DM_Decode(o, im.r.image.rows, im.r.image.cols, rows.data());
      for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
        const TDM_Info* rec = DM_GetInfo(o, i);
        if (rec->decodeStatus < 0) continue;
        ASSERT_EQ(std::string(rec->data, rec->length), im.text);
        ++reads;
        for (int k = 0; k < 4; ++k)
          EXPECT_LE(nearestCorner(im.r, rec->corners[2 * k], rec->corners[2 * k + 1]),
                    im.modulePx / 2.0f)
              << "corner " << k << " at " << rec->corners[2 * k] << "," << rec->corners[2 * k + 1]
              << " half resolution " << rec->halfResolution;
        // A pre-filter's shift left in moves all four alike: the centre shows it.
        float cy = 0, cx = 0;
        for (int k = 0; k < 4; ++k) {
          cy += rec->corners[2 * k] / 4;
          cx += rec->corners[2 * k + 1] / 4;
        }
        const PointF c = im.r.centre();
        EXPECT_LE(std::hypot(cy - c.y, cx - c.x), 1.5f) << "centre " << cy << "," << cx;
      }
    }
    EXPECT_GT(reads, 0) << "slot " << slot;
  }
  EXPECT_TRUE(DisconnectDM());
}

}  // namespace
}  // namespace velk::test
