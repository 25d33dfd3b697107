// The host's side: "CPS.yml", the result hand-out, the target, SearchData on the frame pass,
// and the stream overlay with its statistic.
#include <opencv2/imgproc.hpp>

#include "codes/overlay_statistic.h"
#include "driver_fixture.h"
#include "frame/frame.h"
#include "support/fake_usb_capture.h"

namespace {

using namespace velk::codes;
using velk::test::DriverTest;
using velk::test::fakeResult;
using velk::test::fakeScript;

// Copies the atomic switches into plain values, so that a whole set compares in one expectation.
std::vector<bool> switches() {
  std::vector<bool> out;
  for (const auto& on : OptCodeOn) out.push_back(on.load());
  return out;
}

// Without a readable file the fourth switch is on and the depth is 1. In a readable file a missing
// key means off, and any non-zero number, such as 7, means on. A value that is not a number falls
// back to the default, which is why "EPISODE 4: abc" leaves the fourth switch on. Depth -4 is
// raised to 1, but 5 passes unchanged.
TEST_F(DriverTest, CodeSettingsFileLoadTable) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    std::vector<bool> on;
    int depth;
  };
  const std::vector<Case> table = {
      {"missing", nullptr, {0, 0, 0, 1, 0, 0, 0}, 1},
      {"unreadable", "EPISODE 1: [\n", {0, 0, 0, 1, 0, 0, 0}, 1},
      {"all on",
       "%YAML:1.0\n---\nEPISODE 1: 1\nEPISODE 2: 1\nEPISODE 3: 1\nEPISODE 4: 1\n"
       "EPISODE 5: 1\nEPISODE 6: 1\nEPISODE 7: 1\nDEPTH: 3\n",
       {1, 1, 1, 1, 1, 1, 1},
       3},
      {"missing keys read off", "%YAML:1.0\n---\nEPISODE 5: 7\n", {0, 0, 0, 0, 1, 0, 0}, 1},
      {"read errors",
       "%YAML:1.0\n---\nEPISODE 1: abc\nEPISODE 4: abc\nDEPTH: abc\n",
       {0, 0, 0, 1, 0, 0, 0},
       1},
      {"deep depth kept", "%YAML:1.0\n---\nEPISODE 4: 0\nDEPTH: 5\n", {0, 0, 0, 0, 0, 0, 0}, 5},
      {"depth below one", "%YAML:1.0\n---\nDEPTH: -4\n", {0, 0, 0, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : table) {
    // Every row starts from all switches on and depth 9, values no row expects together, so a load
    // that changes nothing fails.
    for (auto& on : OptCodeOn) on = true;
    depthOfSearch = 9;
    std::remove(data.file("CPS.yml").c_str());
    if (c.file) data.write("CPS.yml", c.file);
    CPL_();
    EXPECT_EQ(switches(), c.on) << c.name;
    EXPECT_EQ(depthOfSearch.load(), c.depth) << c.name;
  }
  // Depth 5 is kept by the load; GetDepthScan answers and stores 1.
  EXPECT_EQ(GetDepthScan(), 1);
  EXPECT_EQ(depthOfSearch.load(), 1);
}

TEST_F(DriverTest, CodeSettingsFileSaveAndSetters) {
  enableOnly({toIndex(CodeOn::DataMatrix)});
  EXPECT_EQ(SetScanSetting(0, true), ReturnCode::Ok);
  EXPECT_EQ(SetScanSetting(2, true), ReturnCode::Ok);
  EXPECT_EQ(SetDepthScan(2), ReturnCode::Ok);
  // Nothing has called CPS_ yet, so the setters themselves wrote this file. Five episodes are on:
  // the one enableOnly left on and the four that families 0 and 2 add, so one family can cover
  // several episodes.
  const std::string expected =
      "%YAML:1.0\n---\nEPISODE 1: 1\nEPISODE 2: 1\nEPISODE 3: 1\nEPISODE 4: 1\n"
      "EPISODE 5: 1\nEPISODE 6: 0\nEPISODE 7: 0\nDEPTH: 2\n";
  EXPECT_EQ(data.read("CPS.yml"), expected);
  EXPECT_TRUE(GetScanSetting(0));
  EXPECT_TRUE(GetScanSetting(2));
  EXPECT_FALSE(GetScanSetting(3));
  EXPECT_FALSE(GetScanSetting(7));

  // An unknown family changes nothing, answers Error and still rewrites the file.
  std::remove(data.file("CPS.yml").c_str());
  EXPECT_EQ(SetScanSetting(7, true), ReturnCode::Error);
  EXPECT_EQ(data.read("CPS.yml"), expected);
  EXPECT_EQ(SetScanSetting(4, true), ReturnCode::Ok);
  EXPECT_EQ(SetScanSetting(1, false), ReturnCode::Ok);
  // A round trip through the file: the seventh switch came on with family 4, the fourth went off
  // with family 1, and the rest and the depth survive.
  CPS_();
  CPL_();
  EXPECT_EQ(switches(), (std::vector<bool>{1, 1, 1, 0, 1, 0, 1}));
  EXPECT_EQ(GetDepthScan(), 2);
}

// The length passed in counts characters without the terminator, so the buffer needs one byte
// more: length 5 gives "ABCDE" and a NUL in the sixth byte. A bad position, a negative length or a
// null buffer answers Error and leaves the buffer as it was.
TEST_F(DriverTest, TextHandOutStaysWithinTheCallersBuffer) {
  enableOnly({toIndex(CodeOn::DataMatrix)});
  fakeScript().results[toIndex(DecOptSlot::DataMatrix)] = {
      {fakeResult("ABCDEFGH"), fakeResult("xy")}};
  search(1);
  ASSERT_EQ(FoundCodeValue(), 2);
  EXPECT_EQ(FoundCodeValue(), 2);  // twice without a search: the same set
  struct Case {
    int pos, len;
    ReturnCode rc;
    std::string text;
  };
  const std::vector<Case> table = {
      {0, 5, ReturnCode::Ok, "ABCDE"},
      {0, 20, ReturnCode::Ok, "ABCDEFGH"},
      {0, 8, ReturnCode::Ok, "ABCDEFGH"},
      {0, 0, ReturnCode::Ok, ""},
      {1, 20, ReturnCode::Ok, "xy"},
      {2, 20, ReturnCode::Error, "untouched"},
      {-1, 20, ReturnCode::Error, "untouched"},
      {0, -3, ReturnCode::Error, "untouched"},
  };
  for (const Case& c : table) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "untouched");
    // Remembers the byte behind the expected terminator. For "ABCDE" that is index 6, the 'h' of
    // "untouched", and it must still be there after the call.
    const char beyond = buffer[c.text.size() + 1];
    EXPECT_EQ(SearchArrayOfCodesC_v2(c.pos, buffer, c.len), c.rc) << c.pos << "/" << c.len;
    EXPECT_EQ(std::string(buffer), c.text) << c.pos << "/" << c.len;
    EXPECT_EQ(buffer[c.text.size() + 1], beyond) << "wrote past the terminator";
  }
  EXPECT_EQ(SearchArrayOfCodesC_v2(0, nullptr, 5), ReturnCode::Error);

  _CODEDATA* array = nullptr;
  int32_t size = 0;
  ASSERT_EQ(SearchArrayOfCodes(array, size), ReturnCode::Ok);
  ASSERT_EQ(size, 2);
  EXPECT_EQ(array[0].text, "ABCDEFGH");
  EXPECT_EQ(array[1].length, 2);
}

// The offsets are millimetres from the middle of the frame with Y upwards, and k is millimetres
// per pixel. Row two: 320 + 10 / 0.5 = 340 and 240 - 20 / 0.5 = 200, with a size of 40 x 20
// pixels. The rectangle's x and y are the target's centre, not its corner, so a centre at 620 with
// width 90 reaches 665 and leaves the 640 wide frame.
TEST_F(DriverTest, TargetTable) {
  cameraSetting.WidthFrame = 640;
  cameraSetting.HeightFrame = 480;
  struct Case {
    double k;
    float X, Y, w, h, angle;
    ReturnCode rc;
    cv::Rect rect;
  };
  const std::vector<Case> table = {
      {1, 0, 0, 90, 90, 0, ReturnCode::Ok, {320, 240, 90, 90}},
      {0.5, 10, 20, 20, 10, 0, ReturnCode::Ok, {340, 200, 40, 20}},
      {1, 300, 0, 90, 90, 0, ReturnCode::Error, {620, 240, 90, 90}},  // half outside
      {1, 0, 0, -5, 10, 0, ReturnCode::Error, {320, 240, -5, 10}},
      {2, -100, 100, 4.4f, 4.6f, 0, ReturnCode::Ok, {270, 190, 2, 2}},
  };
  for (const Case& c : table) {
    calibration.Correlation_mm_px = c.k;
    // Lowered for each row, since the call has to raise it and store the rectangle even when it
    // answers Error.
    ShowTarget = false;
    EXPECT_EQ(TargetOfCodes(c.X, c.Y, c.w, c.h, c.angle), c.rc) << c.X;
    EXPECT_EQ(currentTarget(), c.rect) << c.X;
    EXPECT_TRUE(ShowTarget.load());
  }
  // The angle goes in as radians and is kept as degrees with the sign turned: pi / 2 becomes -90.
  EXPECT_EQ(TargetOfCodes(0, 0, 1, 1, 3.1415926f / 2), ReturnCode::Ok);
  EXPECT_NEAR(currentTargetAngle(), -90.0, 1e-4);

  // Zero millimetres per pixel: Error, nothing set.
  calibration.Correlation_mm_px = 0;
  ShowTarget = false;
  EXPECT_EQ(TargetOfCodes(0, 0, 10, 10, 0), ReturnCode::Error);
  EXPECT_FALSE(ShowTarget.load());
  // The scale is a global, so it gets a usable value back before the test ends.
  calibration.Correlation_mm_px = 1;
}

TEST_F(DriverTest, TargetIsDrawnInRedEvenHalfOutside) {
  cv::Mat image(100, 100, CV_8UC3, cv::Scalar(0, 0, 0));
  // Centred on (90, 50), the box spans columns 70 to 110 and rows 40 to 60. Row 40, column 80 lies
  // on its top edge, while the centre stays black because only the outline is drawn.
  TargetForShow(image, cv::Rect(90, 50, 40, 20), 0);
  EXPECT_EQ(image.at<cv::Vec3b>(40, 80), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(image.at<cv::Vec3b>(50, 90), cv::Vec3b(0, 0, 0));
  cv::Mat empty;
  // No expectation follows: the call just has to return without throwing on an image without
  // pixels.
  TargetForShow(empty, cv::Rect(1, 1, 1, 1), 0);
}

// Adds a scripted camera to the driver fixture. Calibration and perspective correction are off, so
// that the pixel checks can count on the camera's own picture.
class HostSearchTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    InitAllCriticalSection();
    camera = &velk::test::installScriptedCamera();
    calibration.CalibrationActive = false;
    calibration.Dist_enable = false;
    calibrationPerspective.Homograph_enable = false;
    // 48 rows by 64 columns; the value 30 is what later checks expect wherever nothing was drawn.
    camera->images = {cv::Mat(48, 64, CV_8UC3, cv::Scalar(30, 30, 30))};
    enableOnly({toIndex(CodeOn::DataMatrix)});
  }
  void TearDown() override {
    // Both flags are globals and would otherwise carry the overlay into the next test.
    ShowCodes = false;
    cameraSetting.streaming = false;
    DriverTest::TearDown();
  }
  // Not owned; it points to the camera that installScriptedCamera returns.
  velk::test::ScriptedCamera* camera = nullptr;
};

// Disconnecting first forces SearchData to load the engine itself, which shows as exactly one wait
// of 100 ms and one camera read.
TEST_F(HostSearchTest, SearchDataLoadsTheEngineAfterAWaitAndSearchesTheFrame) {
  ASSERT_TRUE(DisconnectDM());
  std::vector<int> sleeps;
  auto previous = velk::platform::setSleepHook([&](int ms) { sleeps.push_back(ms); });
  // Comes after the disconnect, so that the reload finds fresh counters and its instances get
  // their usual slots.
  velk::test::installFakeReaders();
  fakeScript().results[toIndex(DecOptSlot::DataMatrix)] = {{fakeResult("frame code")}};
  EXPECT_EQ(SearchData(0), ReturnCode::Ok);
  // The hook writes to the local sleeps, so it has to be replaced before that vector goes away.
  velk::platform::setSleepHook(previous);
  EXPECT_EQ(sleeps, (std::vector<int>{100}));
  EXPECT_EQ(camera->reads, 1);
  ASSERT_EQ(FoundCodeValue(), 1);
  char text[32];
  ASSERT_EQ(SearchArrayOfCodesC_v2(0, text, 31), ReturnCode::Ok);
  EXPECT_STREQ(text, "frame code");
  EXPECT_FALSE(isCodesNow.load());
}

TEST_F(HostSearchTest, SearchDataWhileTheOverlayRunsDoesNotGrab) {
  ASSERT_EQ(ShowCodesInStream(true), ReturnCode::Ok);
  EXPECT_EQ(SearchData(0), ReturnCode::Ok);
  EXPECT_EQ(camera->reads, 0);
  // A failing engine load reports itself.
  ShowCodes = false;
  ASSERT_TRUE(DisconnectDM());
  velk::test::installFakeReaders();
  // Reader 2 is QR: the load fails as a whole although only DataMatrix is switched on.
  fakeScript().failingCreate = 2;
  auto previous = velk::platform::setSleepHook([](int) {});
  EXPECT_EQ(SearchData(0), ReturnCode::CodeEngineNotLoaded);
  velk::platform::setSleepHook(previous);
}

TEST_F(HostSearchTest, OverlayDrawsTheCodesOfTheLastSearch) {
  velk::test::FakeResult r = fakeResult("C");
  r.corners = {5, 5, 5, 40, 30, 40, 30, 5};  // (y, x): a box from (5, 5) to (40, 30)
  // Every search reads it: the second pass's own search may publish before it draws.
  fakeScript().results[toIndex(DecOptSlot::DataMatrix)].assign(3, {r});
  ASSERT_EQ(ShowCodesInStream(true), ReturnCode::Ok);
  Frame();  // starts the background search
  // The wait belongs between the two passes; without it the second could draw before the search
  // has published its codes.
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(10)));
  Frame();  // draws its codes
  cv::Mat drawn;
  {
    // The lock is held just for the copy, and the checks then run on the clone.
    velk::platform::ScopedLock hold(Protect_frame);
    drawn = frame.clone();
  }
  // Row 5 is the top edge and column 40 the right edge, both green; the third point lies inside
  // and keeps the camera's grey.
  EXPECT_EQ(drawn.at<cv::Vec3b>(5, 20), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(drawn.at<cv::Vec3b>(20, 40), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(drawn.at<cv::Vec3b>(20, 20), cv::Vec3b(30, 30, 30));
}

TEST_F(HostSearchTest, FramePassDrawsATargetHalfOutsideTheFrame) {
  cameraSetting.WidthFrame = 64;
  cameraSetting.HeightFrame = 48;
  calibration.Correlation_mm_px = 1;
  // The right edge would be at 52 + 15 = 67 in a frame 64 wide, hence the Error, yet the target is
  // still drawn.
  EXPECT_EQ(TargetOfCodes(20, 0, 30, 10, 0), ReturnCode::Error);  // centre (52, 24), 30 wide
  Frame();
  velk::platform::ScopedLock hold(Protect_frame);
  // The top edge is at 24 - 5 = 19. The same pixel stays grey in frameWithoutDrawing, which must
  // not receive the overlay.
  EXPECT_EQ(frame.at<cv::Vec3b>(19, 45), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(frame.at<cv::Vec3b>(24, 45), cv::Vec3b(30, 30, 30));
  EXPECT_EQ(frameWithoutDrawing.at<cv::Vec3b>(19, 45), cv::Vec3b(30, 30, 30));
}

// The numbers fit a window of the last 20 searches: after five misses 15 of 20 are hits, or 75
// percent, where counting all 25 would give 80. Ten more misses leave 5 of 20, which is red, and
// thirty more push out every hit.
TEST(OverlayStatistic, TwentyHitsThenFiveMissesShowSeventyFiveInYellow) {
  SuccessStatistic s;
  for (int i = 0; i < 20; ++i) s.add(true);
  EXPECT_EQ(s.colour(), cv::Scalar(0, 255, 0));
  for (int i = 0; i < 5; ++i) s.add(false);
  EXPECT_EQ(static_cast<int>(s.rate() * 100), 75);
  EXPECT_EQ(s.colour(), cv::Scalar(0, 255, 255));
  for (int i = 0; i < 10; ++i) s.add(false);
  EXPECT_EQ(s.colour(), cv::Scalar(0, 0, 255));
  for (int i = 0; i < 30; ++i) s.add(false);
  EXPECT_EQ(s.rate(), 0);

  // Drawn: the bar from (40, 35) to (40 + rate * 100, 35) in the statistic's colour.
  resetOverlayStatistic();
  {  // no codes left published by an earlier search of this process
    velk::platform::ScopedLock show(Protect_foundCodes_Show);
    foundCodes_Show = {};
    codeValue_Show = 0;
  }
  StatisticCode = true;
  cv::Mat image(120, 200, CV_8UC3, cv::Scalar(0, 0, 0));
  isCodesNow = true;    // no background search from this test
  CodesForShow(image);  // one pass without codes: rate 0, red, no bar length
  // Even a bar without length paints its starting point, row 35 and column 40; twenty pixels to
  // the right the image is still black.
  EXPECT_EQ(image.at<cv::Vec3b>(35, 40), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(image.at<cv::Vec3b>(35, 60), cv::Vec3b(0, 0, 0));
  // Put back because later tests in this process share both flags.
  isCodesNow = false;
  StatisticCode = false;
}

}  // namespace
