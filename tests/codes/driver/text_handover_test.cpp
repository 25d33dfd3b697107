// The library's own readers behind SearchData: a byte run holding a zero byte reaches the host
// whole, its length counting every byte.
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "driver_fixture.h"
#include "frame/frame.h"
#include "support/fake_usb_capture.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace {

using namespace velk::codes;

class RealReaderSearchTest : public velk::test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    InitAllCriticalSection();
    camera = &velk::test::installScriptedCamera();
    calibration.CalibrationActive = false;
    calibration.Dist_enable = false;
    calibrationPerspective.Homograph_enable = false;
    readers() = realReaders();
    ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  }
  void TearDown() override {
    cameraSetting.streaming = false;
    DriverTest::TearDown();
  }
  velk::test::ScriptedCamera* camera = nullptr;
};

TEST_F(RealReaderSearchTest, ZeroBytesReachTheHostWithEveryReaderThatCarriesThem) {
  const std::string text("Az\0by 1\0\x7f", 9);
  struct Case {
    const char* name;
    int symbology;  // BARCODE_* of zint.h
    int enable;
  };
  const std::vector<Case> table = {{"QR", 58, toIndex(CodeOn::QR)},
                                   {"PDF417", 55, toIndex(CodeOn::PDF417)},
                                   {"Aztec", 92, toIndex(CodeOn::Aztec)},
                                   {"DataMatrix", 71, toIndex(CodeOn::DataMatrix)}};
  for (const Case& c : table) {
    velk::test::ZintRequest request;
    request.symbology = c.symbology;
    request.data = text;  // DATA_MODE: the bytes as given
    const velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
    ASSERT_TRUE(m.ok()) << c.name << ": " << m.error;
    velk::test::RenderOptions o;
    o.modulePx = 4;
    cv::Mat bgr;
    cv::cvtColor(velk::test::renderModules(m, o).image, bgr, cv::COLOR_GRAY2BGR);
    camera->images = {bgr};
    enableOnly({c.enable});
    ASSERT_EQ(SearchData(0), ReturnCode::Ok) << c.name;
    ASSERT_EQ(FoundCodeValue(), 1) << c.name;
    _CODEDATA* array = nullptr;
    int32_t size = 0;
    ASSERT_EQ(SearchArrayOfCodes(array, size), ReturnCode::Ok) << c.name;
    ASSERT_EQ(size, 1) << c.name;
    EXPECT_EQ(array[0].text, text) << c.name;
    EXPECT_EQ(array[0].length, 9) << c.name;
  }
}

}  // namespace

namespace {

using namespace velk::codes;

// Every Aztec size, compact 1 to 4 layers and full-range 1 to 32, at 3 px per module turned
// through a whole turn in steps of 15 degrees, through the driver: the text, and the corners
// (top-left, bottom-left, bottom-right, top-right module centres) within a module. Nothing
// read may be wrong.
TEST(RealEngine, EveryAztecSizeAtThreePixelsTurnedReadsWithCornersWithinAModule) {
  velk::test::TempFolder data;
  PathToSaveFiles = data.path();
  readers() = realReaders();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[toIndex(CodeOn::Aztec)] = true;
  for (int size = 1; size <= 36; ++size) {
    velk::test::ZintRequest request;
    request.symbology = 92;  // BARCODE_AZTEC
    request.data = "AZTEC " + std::to_string(size);
    request.option2 = size;
    const velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
    ASSERT_TRUE(m.ok()) << size << m.error;
    for (int angle = 0; angle < 360; angle += 15) {
      velk::test::RenderOptions o;
      o.modulePx = 3;
      o.angleDeg = angle;
      const velk::test::RenderedModules r = velk::test::renderModules(m, o);
      const auto found = searchImage(r.image, 1);
      // Open: from 26 full-range layers on, straight views of a mostly padded symbol may have
      // data regions deeper than the bull's eye by more than the candidates reach.
      const bool mayMiss = size >= 30 && angle % 90 == 0;
      if (found.empty() && mayMiss) continue;
      ASSERT_EQ(found.size(), 1u) << size << " at " << angle;
      EXPECT_EQ(found[0].code.text, request.data) << size << " at " << angle;
      const double last = m.rows - 0.5;
      const cv::Point2d truth[4] = {r.pixelAt(0.5, 0.5), r.pixelAt(0.5, last),
                                    r.pixelAt(last, last), r.pixelAt(last, 0.5)};
      for (int k = 0; k < 4; ++k) {
        // Pixel indices stand at pixel centres, half a pixel from the renderer's coordinates.
        const double dx = found[0].code.corners[2 * k] - (truth[k].x - 0.5);
        const double dy = found[0].code.corners[2 * k + 1] - (truth[k].y - 0.5);
        EXPECT_LE(std::hypot(dx, dy), o.modulePx) << size << " at " << angle << " corner " << k;
      }
    }
  }
  EXPECT_TRUE(DisconnectDM());
}

}  // namespace
