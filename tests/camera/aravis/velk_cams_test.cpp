// velk-cams get and set on the simulated camera: each run lists the cameras, opens the one
// asked for around the call and prints the answer and the value read back.
#include <gtest/gtest.h>

#include <cstdio>

#include "camera/aravis/fake_camera.h"
#include "camera/gige/gige.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

struct ToolRun {
  int status;
  std::string out;
};

class VelkCamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake.running()) << fake.error();
    testing::internal::CaptureStdout();
    const int32_t n = LoadListGigECam();
    for (int32_t i = 0; i < n; ++i)
      if (GetGigECameraSettingString(i, CameraProperty::SerialNumber) == fake.serial()) index = i;
    {
      platform::ScopedLock hold(gigeDriverLock);
      for (auto& slot : MyCameraList) slot.reset();
    }
    testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0);
  }
  // Runs the tool with these arguments; its standard output without the library's lines.
  ToolRun cams(const std::string& args) {
    const std::string command =
        std::string(VELK_CAMS_PATH) + " --data " + data.path() + " " + args + " 2>/dev/null";
    const auto run = runCommand(command);
    std::string out;
    for (const auto& line : run.lines)
      if (line.rfind("answer: ", 0) == 0 || line.rfind("value: ", 0) == 0) out += line + "\n";
    return {run.exitCode, out};
  }
  std::string at(const std::string& rest) { return "gige " + std::to_string(index) + " " + rest; }

  FakeGvCamera fake;
  TempFolder data;
  int32_t index = -1;
};

TEST_F(VelkCamsTest, GetAndSetThroughTheOpenedCamera) {
  EXPECT_EQ(cams("get " + at("3 l")).out, "value: 512\n");
  EXPECT_EQ(cams("set " + at("3 d 1000")).out, "answer: 0\nvalue: 1000\n");
  EXPECT_EQ(cams("set " + at("34 l 3232261320")).out, "answer: 0\nvalue: 3232261320\n");
  EXPECT_EQ(cams("get " + at("34 s")).out, "value: 192.168.100.200\n");
  EXPECT_EQ(cams("set " + at("8 s BGR8")).out, "answer: 0\nvalue: BayerBG8\n");
  // Failure bytes of the text getter are spelled out.
  EXPECT_EQ(cams("get " + at("29 s")).out, "value: \\xFD\n");
}

TEST_F(VelkCamsTest, BadRequests) {
  EXPECT_EQ(cams("get gige x 3 l").status, 2);
  EXPECT_EQ(cams("get usb 0 3 l").status, 2);
  EXPECT_EQ(cams("get " + at("3 q")).status, 2);
  EXPECT_EQ(cams("set " + at("3 d wide")).status, 2);
  EXPECT_EQ(cams("set " + at("3 l")).status, 2);
  // A camera that is not listed: the call's own answer, and exit 1.
  ToolRun missing = cams("get gige 7 3 l");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "value: -3\n");
}

}  // namespace
}  // namespace velk::test
