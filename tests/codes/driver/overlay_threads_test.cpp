// The stream overlay's search threads, SearchData and the host-side calls running at the same
// time; run under ThreadSanitizer (build-tsan) it must report nothing.
#include <thread>

#include "driver_fixture.h"
#include "frame/frame.h"
#include "support/fake_usb_capture.h"

namespace {

using namespace velk::codes;
using velk::test::DriverTest;
using velk::test::fakeResult;
using velk::test::fakeScript;

TEST_F(DriverTest, OverlaySearchDataAndHostCallsTogether) {
  InitAllCriticalSection();
  auto& camera = velk::test::installScriptedCamera();
  calibration.CalibrationActive = false;
  calibration.Dist_enable = false;
  calibrationPerspective.Homograph_enable = false;
  camera.images = {cv::Mat(40, 60, CV_8UC3, cv::Scalar(90, 90, 90))};
  for (auto& on : OptCodeOn) on = true;
  // Every DataMatrix decode reads two codes and the linear reader one.
  auto& s = fakeScript();
  s.results[toIndex(DecOptSlot::DataMatrix)].assign(
      100000, {fakeResult("dm one", 1), fakeResult("dm two", 2)});
  s.results[toIndex(DecOptSlot::LinearAll)].assign(100000, {fakeResult("linear", 3)});
  s.decodes.reserve(1000000);
  s.centrePixel.reserve(1000000);
  StatisticCode = true;
  ShowTarget = true;

  // The frame pass runs until the host is done: first with the overlay on (its search
  // threads publish while the host collects), then with it off (SearchData searches itself).
  ASSERT_EQ(ShowCodesInStream(true), ReturnCode::Ok);
  std::atomic<bool> done{false};
  std::thread pass([&] {
    while (!done) Frame();
  });
  const auto collect = [] {
    const int32_t n = FoundCodeValue();
    char text[8];
    for (int32_t k = 0; k < n; ++k) SearchArrayOfCodesC_v2(k, text, 7);
    std::vector<_VerificatorDATA> records(std::max(n, 1));
    _VerificatorDATA* p = records.data();
    int32_t size = 0;
    VerificationCodes(p, size);
    EXPECT_LE(size, n);
    TargetOfCodes(1, 1, 10, 10, 0.1f);
  };
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(SearchData(0), ReturnCode::Ok);
    collect();
  }
  ShowCodesInStream(false);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(SearchData(0), ReturnCode::Ok);
    collect();
  }
  done = true;
  pass.join();
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(20)));
  EXPECT_FALSE(isCodesNow.load());
  const int32_t n = FoundCodeValue();
  EXPECT_EQ(n, 3);
  ShowCodes = false;
  cameraSetting.streaming = false;
}

}  // namespace
