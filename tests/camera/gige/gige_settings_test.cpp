// The camera record written to an in-memory GigE camera: the printed transcript and the
// feature writes of the full call and the light call, and the forced IP.
#include <stdexcept>

#include "camera/gige/gige_features.h"
#include "camera/gige/gige_fixture.h"
#include "camera/property_driver.h"

namespace velk::test {
namespace {

using P = CameraProperty;

// The text properties through the dispatch, with a chosen call made to throw: a standard
// exception or something else.
struct ThrowingTexts {
  // The value -1 matches no property the tests pass, so get and set forward every call until
  // throwOn names a code.
  static inline P getCode = static_cast<P>(-1);
  static inline P setCode = static_cast<P>(-1);
  // One flag serves both directions. A test that needs a different kind of exception from get than
  // from set has to replace one of the two functions in its own driver.
  static inline bool standard = true;

  // The int is no std::exception, so a handler for that type lets it pass and only a catch-all
  // takes it. The two throws therefore reach different handlers in the calls under test.
  static void raise() {
    if (standard) throw std::runtime_error("text call failed");
    throw 7;
  }
  // The check comes before the forwarding, so a throwing call never reaches the camera.
  static std::string get(int32_t i, P c) {
    if (c == getCode) raise();
    return GetGigECameraSettingString(i, c);
  }
  static int32_t set(int32_t i, P c, std::string v) {
    if (c == setCode) raise();
    return SetGigECameraSettingString(i, c, std::move(v));
  }
};

// Only the two text entries are replaced. The number and range entries are the real GigE
// functions, so their writes still reach the camera and its log. The entries are matched by
// position with the fields of PropertyDriver.
const camera::PropertyDriver kThrowingTexts{
    ThrowingTexts::get,           ThrowingTexts::set,           GetGigECameraSettingDouble,
    SetGigECameraSettingDouble,   GetGigECameraSettingLongLong, SetGigECameraSettingLongLong,
    GetGigECaneraSettingMinMaxInc};

// Writes without the centring of the image offsets, which the property tests cover.
std::string writesWithoutOffsets(const std::vector<std::string>& writes) {
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  // Each kept entry ends in a newline, and a run without writes gives an empty string.
  std::string out;
  for (const auto& w : writes)
    if (w.rfind("Offset", 0) != 0) out += w + "\n";
  return out;
}

// Each test starts with one open camera at index 0 and a filled global record. It then changes the
// camera's features or the record and compares what a settings call prints and writes.
class GigESettingsTest : public GigETest {
 protected:
  void SetUp() override {
    GigETest::SetUp();
    fillFeatures(set.add("cam-a"));
    // A fatal failure here also keeps the test body from running, so no test works on a camera
    // that was not listed or opened.
    ASSERT_EQ(quietList(), 1);
    ASSERT_EQ(OpenGigECamera(0), 0);
    CamSeting& c = cameraSetting;
    c.TriggerMode = false;
    c.TriggerSource = 0;
    c.TriggerSelector = 0;
    c.TriggerActivation = 1;
    c.TriggerDelay = 12.5;
    c.AutoExposition = false;
    c.Exposition = 2000;
    c.Gain = 5;
    c.BalanceWhiteMode = 0;
    c.BalanceWhiteRed = 1.25;
    c.BalanceWhiteGreen = 1.0;
    c.BalanceWhiteBlue = 1.5;
    c.WidthFrame = 320;
    c.HeightFrame = 240;
    c.FrameRateCam = 25;
    // Comes last so that listing and opening leave nothing in the call log.
    set.clearCalls();
  }
  // The driver and the codes outlive the fixture object. The null driver brings back the built-in
  // GigE one, and the codes return to -1 so that a later test does not inherit a throw.
  void TearDown() override {
    camera::setPropertyDriver(CameraType::GigE, nullptr);
    ThrowingTexts::getCode = ThrowingTexts::setCode = static_cast<P>(-1);
    GigETest::TearDown();
  }
  // Sets all three values each time, so a second call in one test fully replaces the first.
  // Passing -1 for a direction leaves that direction working.
  void throwOn(P get, P setCode, bool standard) {
    ThrowingTexts::getCode = get;
    ThrowingTexts::setCode = setCode;
    ThrowingTexts::standard = standard;
    camera::setPropertyDriver(CameraType::GigE, &kThrowingTexts);
  }
  // The reference is to the live device: a feature changed or erased through it takes effect in
  // the next run.
  MemoryDevice& device() { return set.device(0); }

  struct Run {
    int32_t answer;
    std::string out;
    std::string writes;
  };
  Run full() { return run(ApplySettingsGigECam); }
  Run light() { return run(ApplySettingsGigECamLight); }
  // The log is cleared first, so writes of an earlier run or of OpenStream do not count. Only the
  // call itself runs under the capture. Taking the function as a pointer lets a test loop over the
  // full and the light call.
  Run run(int32_t (*call)(int32_t)) {
    set.clearCalls();
    testing::internal::CaptureStdout();
    const int32_t answer = call(0);
    std::string out = testing::internal::GetCapturedStdout();
    return {answer, out, writesWithoutOffsets(set.writes())};
  }
};

// The name comes from the DeviceUserID text getter. When that getter throws, the exception's
// message stands in its place.
constexpr const char* kHeader = "\nCamera: cam-a\n";
// What follows the exposure step when the balance mode is 0. In continuous mode the ratio line is
// absent. The spaces before the line ends count, since the transcript is compared whole; the light
// call prints the last three lines without them.
constexpr const char* kFullTail =
    "Camera - set Gain... Done\n"
    "Camera - set AutoWhite mode... Off\n"
    "Camera - set BalanceRatio RGB... Done \n"
    "Camera - set size of Frame... Done \n"
    "Camera - set FPS... Done \n";
constexpr const char* kRatioWrites =
    "BalanceRatioSelector=#0\nBalanceRatio=1.25\n"
    "BalanceRatioSelector=#1\nBalanceRatio=1\n"
    "BalanceRatioSelector=#2\nBalanceRatio=1.5\n";

TEST_F(GigESettingsTest, FullCallWithTheTriggerOffWritesOnlyTheModeOfIt) {
  // The stream is opened so that the checks at the end can see the call close it.
  ASSERT_EQ(OpenStream(0), 0);
  const Run r = full();
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(r.out, std::string(kHeader) + "Camera - set TriggerMode... off \n" +
                       "Camera - set Exposure... Done (manual) \n" + kFullTail);
  // ExposureAuto=Off appears twice because the full call first writes Off to learn whether the
  // camera has auto exposure, then writes the mode of the record, which is Off here too.
  EXPECT_EQ(r.writes, std::string("TriggerMode=#0\n") +
                          "ExposureAuto=Off\nExposureAuto=Off\nExposureTime=2000\n" + "Gain=5\n" +
                          "BalanceWhiteAuto=Off\n" + kRatioWrites + "Width=320\nHeight=240\n" +
                          "AcquisitionFrameRate=25\nAcquisitionFrameRateEnable=1\n");
  // The stream is closed first and stays closed.
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(pStreamSource->isGrabbing());
}

TEST_F(GigESettingsTest, TriggerOnWritesActivationOnlyForTheSoftwareSource) {
  // The upper limit of 1e9 leaves room for the large delay used below.
  device().features["TriggerDelay"] = floatFeature(0, 0, 1e9);
  struct Case {
    int32_t source;
    const char* lines;
    const char* writes;
  } cases[] = {
      {0,
       "Camera - set TriggerMode... on \n\tCamera - set TriggerSource - 0 ok \n"
       "\tCamera - set TriggerSelector - 0 ok \n\tCamera - set TriggerActivation - 1 ok \n"
       "\tCamera - set TriggerDelay - 16777216.000000 ok \n",
       "TriggerMode=#1\nTriggerSource=Software\nTriggerSelector=FrameStart\n"
       "TriggerActivation=FallingEdge\nTriggerDelay=1.67772e+07\n"},
      {1,
       "Camera - set TriggerMode... on \n\tCamera - set TriggerSource - 1 ok \n"
       "\tCamera - set TriggerSelector - 0 ok \n"
       "\tCamera - set TriggerDelay - 16777216.000000 ok \n",
       "TriggerMode=#1\nTriggerSource=Line1\nTriggerSelector=FrameStart\n"
       "TriggerDelay=1.67772e+07\n"},
  };
  cameraSetting.TriggerMode = true;
  // Single precision: 2^24 + 1 is not a float.
  cameraSetting.TriggerDelay = 16777217.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    cameraSetting.TriggerSource = c.source;
    const Run r = full();
    EXPECT_EQ(r.answer, 0);
    // Both texts are cut where the exposure step begins, so only the header and the trigger lines
    // are compared.
    EXPECT_EQ(r.out.substr(0, r.out.find("Camera - set Exposure")), std::string(kHeader) + c.lines);
    // The log keeps six significant digits, so 1.67772e+07 would fit 16777216 and 16777217 alike.
    // The rounding to single precision is proved by the transcript, which prints 16777216.000000.
    EXPECT_EQ(r.writes.substr(0, r.writes.find("ExposureAuto")), c.writes);
  }
  // A refused write says so and the step goes on.
  device().features.erase("TriggerSelector");
  // The loop left the source at 1, so no activation line stands between the refused selector and
  // the delay.
  const Run r = full();
  EXPECT_NE(r.out.find("\tCamera - set TriggerSelector - 0 error \n\tCamera - set TriggerDelay"),
            std::string::npos);
}

TEST_F(GigESettingsTest, ExposureAutoAndACameraWithoutIt) {
  cameraSetting.AutoExposition = true;
  Run r = full();
  EXPECT_NE(r.out.find("Camera - set Exposure... Done (auto)  \n"), std::string::npos);
  // Gain follows the auto mode directly: no ExposureTime is written while the camera sets the
  // exposure itself.
  EXPECT_NE(r.writes.find("ExposureAuto=Off\nExposureAuto=Continuous\nGain=5"), std::string::npos);
  EXPECT_TRUE(cameraSetting.AutoExposition);

  // "Off" answers "not available": the camera has no auto exposure and gets the manual value.
  device().features["ExposureAuto"].available = false;
  r = full();
  // The call clears the flag in the record, so the next run starts out as manual without the test
  // setting it.
  EXPECT_FALSE(cameraSetting.AutoExposition);
  EXPECT_NE(r.out.find("Camera - set Exposure... Done (manual) \n"), std::string::npos);
  // The refused ExposureAuto write leaves no entry in the log, so the manual time follows the
  // trigger mode directly.
  EXPECT_NE(r.writes.find("TriggerMode=#0\nExposureTime=2000\nGain=5"), std::string::npos);

  // A manual exposure the camera cannot take.
  device().features["ExposureTime"].available = false;
  r = full();
  EXPECT_NE(r.out.find("Camera - set Exposure...  not supported \n"), std::string::npos);
}

TEST_F(GigESettingsTest, GainNotSupported) {
  device().features["Gain"].available = false;
  const Run r = full();
  EXPECT_EQ(r.answer, 0);
  // The white balance line in the pattern shows that the call went on after the refused gain.
  EXPECT_NE(r.out.find("Camera - set Gain...  not supported \nCamera - set AutoWhite"),
            std::string::npos);
}

TEST_F(GigESettingsTest, WhiteBalanceModesAndAFailureThatFallsBackToTheRatios) {
  cameraSetting.BalanceWhiteMode = 2;
  Run r = full();
  // The frame size line follows at once, so the ratio step is left out in continuous mode.
  EXPECT_NE(r.out.find("Camera - set AutoWhite mode... Continuous\nCamera - set size"),
            std::string::npos);
  // The search text is also the start of BalanceRatioSelector, so this rules out selector writes
  // as well.
  EXPECT_EQ(r.writes.find("BalanceRatio"), std::string::npos);

  // A camera without the feature: "not supported", never the text getter's failure byte,
  // whether a mode was written (answered -3) or none was (mode 7); the light call writes
  // nothing for mode 7 and prints the same.
  device().features.erase("BalanceWhiteAuto");
  for (int32_t mode : {0, 7})
    for (auto call : {ApplySettingsGigECam, ApplySettingsGigECamLight}) {
      if (mode == 0 && call == ApplySettingsGigECamLight) continue;  // a failed write, below
      cameraSetting.BalanceWhiteMode = mode;
      r = run(call);
      SCOPED_TRACE(std::to_string(mode) + (call == ApplySettingsGigECam ? " full" : " light"));
      EXPECT_NE(r.out.find("Camera - set AutoWhite mode...  not supported \n"), std::string::npos)
          << r.out;
      // The code -3 held in one byte is 256 - 3 = 253, or 0xFD. Finding it would mean the failure
      // answer was printed as text.
      EXPECT_EQ(r.out.find('\xFD'), std::string::npos) << r.out;
    }
  // The light call's write of a mode the camera lacks fails with the feature's code.
  cameraSetting.BalanceWhiteMode = 2;
  r = light();
  // The call answers -1 for a refused write, while the feature's own code, -3, appears only in the
  // transcript.
  EXPECT_EQ(r.answer, -1);
  EXPECT_NE(r.out.find("Camera - set AutoWhite mode... error - code -3\n"), std::string::npos)
      << r.out;

  cameraSetting.BalanceWhiteMode = 2;
  // The setter now throws the int. The step catches it, sets the mode in the record to 0 and goes
  // on with the manual ratios, so the full call still answers 0.
  throwOn(static_cast<P>(-1), P::BalanceWhiteAuto, false);
  r = full();
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(cameraSetting.BalanceWhiteMode, 0);
  // One space stands before "not supported" here and two in the case above: a thrown failure and
  // an answered one print different texts.
  EXPECT_NE(r.out.find("Camera - set AutoWhite mode... not supported \n"
                       "Camera - set BalanceRatio RGB... Done \n"),
            std::string::npos);
  EXPECT_NE(r.writes.find(kRatioWrites), std::string::npos);
}

TEST_F(GigESettingsTest, NeutralRatiosOnTheLeoModel) {
  // A neutral ratio of 1.0 is turned into 1000 on the LEO model and stays 1 on the other one.
  struct Case {
    const char* model;
    double written;
  } cases[] = {{"LEO 2000P-53gc", 1000.0}, {"MemCam", 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    device().model = c.model;
    for (auto call : {ApplySettingsGigECam, ApplySettingsGigECamLight}) {
      // Set again before each call, because the call stores the converted ratios in the record:
      // after a LEO run all three hold 1000.
      cameraSetting.BalanceWhiteRed = cameraSetting.BalanceWhiteGreen =
          cameraSetting.BalanceWhiteBlue = 1.0;
      // The start value 3 differs from both 1 and 1000, so the light call finds red different and
      // writes it. The limit of 4000 leaves room for 1000.
      device().features["BalanceRatio"] = floatFeature(3, 0, 4000);
      const Run r = run(call);
      const std::string v = c.written == 1000.0 ? "1000" : "1";
      // The light call reads back what the full call's red write left in the shared ratio, so
      // only red differs there.
      const std::string expected =
          call == ApplySettingsGigECam
              ? "BalanceRatioSelector=#0\nBalanceRatio=" + v +
                    "\nBalanceRatioSelector=#1\nBalanceRatio=" + v +
                    "\nBalanceRatioSelector=#2\nBalanceRatio=" + v + "\n"
              : "BalanceRatioSelector=#0\nBalanceRatio=" + v + "\nBalanceRatioSelector=#1\n";
      // In the light call, red moves the shared feature from 3 to 1000 on the LEO model. Green
      // then reads 1000, finds no difference and writes nothing, so the expected text ends with
      // green's selector.
      EXPECT_NE(r.writes.find(expected), std::string::npos) << r.writes;
      EXPECT_EQ(cameraSetting.BalanceWhiteRed, c.written);
      EXPECT_EQ(cameraSetting.BalanceWhiteGreen, c.written);
      EXPECT_EQ(cameraSetting.BalanceWhiteBlue, c.written);
    }
  }
}

TEST_F(GigESettingsTest, FrameRateZeroSwitchesTheLimitOff) {
  cameraSetting.FrameRateCam = 0;
  const Run r = full();
  EXPECT_NE(r.writes.find("Height=240\nAcquisitionFrameRateEnable=0\n"), std::string::npos);
  // The equals sign keeps the search from matching AcquisitionFrameRateEnable, which is written.
  EXPECT_EQ(r.writes.find("AcquisitionFrameRate="), std::string::npos);
  EXPECT_NE(r.out.find("Camera - set FPS... Done \n"), std::string::npos);
}

TEST_F(GigESettingsTest, FullCallAnswersZeroWhateverItsHandlersCatch) {
  // A step catches: the balance mode falls back; the outer handler then catches a standard
  // exception of the ratio step's model check and the remaining steps are skipped.
  cameraSetting.BalanceWhiteMode = 2;
  // Ratios of 1.0 are the ones whose written value depends on the model, so the model name matters
  // here.
  cameraSetting.BalanceWhiteRed = cameraSetting.BalanceWhiteGreen = cameraSetting.BalanceWhiteBlue =
      1.0;
  // What counts here is the code for the setter. The driver installed by this call is replaced
  // below, but the new one keeps ThrowingTexts::set, which still reads that code.
  throwOn(P::ModelName, P::BalanceWhiteAuto, false);
  ThrowingTexts::standard = false;
  // Only the set throws something else; the get throws a standard exception.
  struct Mixed {
    static std::string get(int32_t i, P c) {
      if (c == P::ModelName) throw std::runtime_error("model unreadable");
      return GetGigECameraSettingString(i, c);
    }
  };
  // The driver is handed over by address from a local. The later throwOn installs another one
  // while this local still exists.
  camera::PropertyDriver mixed = kThrowingTexts;
  mixed.getString = Mixed::get;
  camera::setPropertyDriver(CameraType::GigE, &mixed);
  Run r = full();
  EXPECT_EQ(r.answer, 0);
  // The exception's message completes the line that the ratio step had already begun.
  EXPECT_NE(r.out.find("Camera - set AutoWhite mode... not supported \n"
                       "Camera - set BalanceRatio RGB... model unreadable\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("size of Frame"), std::string::npos);

  // The outer handler alone: the name line itself fails.
  throwOn(P::DeviceUserID, static_cast<P>(-1), true);
  r = full();
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(r.out, "\nCamera: text call failed\n");
  // The name line comes before the first feature write, so a failure there leaves the camera
  // untouched.
  EXPECT_EQ(r.writes, "");
}

// The camera as the record wants it, mode off and ratios written.
void matchRecord(MemoryDevice& d) {
  // The values are put straight into the device, past the property calls, so they leave no writes
  // in the log.
  d.features["ExposureAuto"].text = "Off";
  d.features["ExposureTime"].doubleValue = 2000;
  d.features["Gain"].doubleValue = 5.2;  // read rounded
  d.features["BalanceWhiteAuto"].text = "Off";
  // All three colours read this one value, so the ratios match only if the record holds 1.0 for
  // each. A test that wants no writes must set red and blue to 1.0; green already is.
  d.features["BalanceRatio"].doubleValue = 1.0;
  d.features["Width"].intValue = 320;
  d.features["Height"].intValue = 240;
  d.features["AcquisitionFrameRate"].doubleValue = 25;
}

TEST_F(GigESettingsTest, LightCallOnAMatchingCameraWritesNothingAndStreamsAgain) {
  matchRecord(device());
  cameraSetting.BalanceWhiteRed = cameraSetting.BalanceWhiteBlue = 1.0;
  const Run r = light();
  EXPECT_EQ(r.answer, 0);
  // Unlike the full call, the light call prints no trigger line here.
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "Camera - set Exposure... Done \n"
                       "Camera - set Gain... Done\n"
                       "Camera - set AutoWhite mode... Off\n"
                       "Camera - set BalanceRatio RGB... Done\n"
                       "Camera - set size of Frame... Done\n"
                       "Camera - set FPS... Done\n");
  // Reading a ratio points the selector at its colour; nothing else is written.
  EXPECT_EQ(r.writes,
            "BalanceRatioSelector=#0\nBalanceRatioSelector=#1\nBalanceRatioSelector=#2\n");
  // The test never opened a stream: the light call starts it itself once all steps have passed.
  EXPECT_TRUE(cameraSetting.streaming);
  ASSERT_NE(pStreamSource, nullptr);
  EXPECT_TRUE(pStreamSource->isGrabbing());
}

TEST_F(GigESettingsTest, LightCallWritesWhatDiffersInOrder) {
  matchRecord(device());
  device().features["BalanceRatio"].doubleValue = 2.0;
  device().features["ExposureAuto"].text = "Continuous";
  const Run r = light();
  EXPECT_EQ(r.answer, 0);
  // Each colour logs its selector twice, once for the read and once for the write. The shared
  // ratio moves along: red reads 2 and writes 1.25, green reads 1.25 and writes 1, blue reads 1
  // and writes 1.5. ExposureTime already holds 2000, so only the auto mode is written before them.
  EXPECT_EQ(r.writes,
            "ExposureAuto=Off\n"
            "BalanceRatioSelector=#0\nBalanceRatioSelector=#0\nBalanceRatio=1.25\n"
            "BalanceRatioSelector=#1\nBalanceRatioSelector=#1\nBalanceRatio=1\n"
            "BalanceRatioSelector=#2\nBalanceRatioSelector=#2\nBalanceRatio=1.5\n");
}

TEST_F(GigESettingsTest, LightCallStopsAtTheFirstRefusedWriteWithTheStreamClosed) {
  matchRecord(device());
  ASSERT_EQ(OpenStream(0), 0);
  // The width differs from the 320 of the record, which forces a write, and the camera refuses it.
  device().features["Width"].intValue = 640;
  device().features["Width"].writable = false;
  // The rate differs too, so a call that went on after the width would leave a write in the log.
  device().features["AcquisitionFrameRate"].doubleValue = 30;
  const Run r = light();
  EXPECT_EQ(r.answer, -1);
  EXPECT_NE(r.out.find("Camera - set size of Frame... error - code -1\n"), std::string::npos);
  EXPECT_EQ(r.out.find("FPS"), std::string::npos);
  EXPECT_EQ(r.writes.find("AcquisitionFrameRate"), std::string::npos);
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(pStreamSource->isGrabbing());
}

TEST_F(GigESettingsTest, LightCallAnswersTwoForAnEscapingStandardException) {
  matchRecord(device());
  // Here the getter throws, since the light call reads the balance mode to compare it before
  // writing.
  throwOn(P::BalanceWhiteAuto, static_cast<P>(-1), true);
  Run r = light();
  // The answer 2 sets an escaped exception apart from a refused write, which gives -1. The stream
  // stays closed in both cases.
  EXPECT_EQ(r.answer, 2);
  EXPECT_NE(r.out.find("Camera - set AutoWhite mode... text call failed\n"), std::string::npos);
  EXPECT_FALSE(cameraSetting.streaming);

  // Something else in the balance mode: manual balance, and the call goes on.
  cameraSetting.BalanceWhiteMode = 2;
  throwOn(P::BalanceWhiteAuto, static_cast<P>(-1), false);
  r = light();
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(cameraSetting.BalanceWhiteMode, 0);
  EXPECT_NE(r.out.find("AutoWhite mode... not supported \nCamera - set BalanceRatio RGB... Done\n"),
            std::string::npos);
}

TEST_F(GigESettingsTest, ForceIpGivesTheViewTheForcedValuesInOrder) {
  // The forced values are globals that the setters below change, so they are kept here and put
  // back at the end.
  const std::string ip = newForcedIpAdress, mask = newForcedSubnetMask, gw = newForcedGatewey;
  EXPECT_EQ(ForceIP(0), 0);
  SetGigECameraSettingLongLong(0, P::ForceIPMacAddress,
                               GetGigECameraSettingLongLong(0, P::MacAddress));
  SetGigECameraSettingLongLong(0, P::ForceIPAddress, IP_string_to_uint("192.168.7.9"));
  SetGigECameraSettingLongLong(0, P::ForceIPSubnetMask, IP_string_to_uint("255.255.255.0"));
  SetGigECameraSettingLongLong(0, P::ForceIPGateway, 0);
  EXPECT_EQ(ForceIP(0), 0);
  std::vector<std::string> forced;
  // Other calls are logged too; the prefix test keeps only the forced addresses.
  for (const auto& c : set.calls())
    if (c.rfind("forceIp:", 0) == 0) forced.push_back(c);
  EXPECT_EQ(forced, (std::vector<std::string>{"forceIp:mem-1:169.254.110.55/255.255.0.0/0.0.0.0",
                                              "forceIp:mem-1:192.168.7.9/255.255.255.0/0.0.0.0"}));
  EXPECT_EQ(device().ip, "192.168.7.9");
  // No view is left over, so each call releases the one it made, as the failing calls further down
  // must do too.
  EXPECT_EQ(set.live(Live::View), 0);

  // With one camera listed, index 1 is already past the end.
  for (int32_t bad : {-1, 1, 20}) EXPECT_EQ(ForceIP(bad), -1) << bad;
  set.inject("createGigECamera", Fault::Fail);
  EXPECT_EQ(ForceIP(0), -1);
  set.clearFaults();
  // The camera layer's own failure code is passed on unchanged, while a view that cannot be
  // created gives -1.
  set.inject("forceIp", Fault::Fail, -5);
  EXPECT_EQ(ForceIP(0), -5);
  set.clearFaults();
  set.inject("forceIp", Fault::ThrowOther);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ForceIP(0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown exception\n");
  EXPECT_EQ(set.live(Live::View), 0);
  newForcedIpAdress = ip;
  newForcedSubnetMask = mask;
  newForcedGatewey = gw;
}

}  // namespace
}  // namespace velk::test
