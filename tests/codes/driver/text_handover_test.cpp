// The library's own readers behind SearchData: a byte run holding a zero byte reaches the host
// whole, its length counting every byte.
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
  const std::vector<Case> table = {{"QR", 58, OnQR},
                                   {"PDF417", 55, OnPDF417},
                                   {"Aztec", 92, OnAztec},
                                   {"DataMatrix", 71, OnDataMatrix}};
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
