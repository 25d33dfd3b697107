// velk-cams get and set on the simulated camera: each run lists the cameras, opens the one
// asked for around the call and prints the answer and the value read back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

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
  // The camera's name as grab takes it, with the list the call makes emptied again.
  std::string cameraName() {
    testing::internal::CaptureStdout();
    LoadListGigECam();
    const std::string name = GetGigECameraSettingString(index, CameraProperty::DeviceUserID);
    {
      platform::ScopedLock hold(gigeDriverLock);
      for (auto& slot : MyCameraList) slot.reset();
    }
    testing::internal::GetCapturedStdout();
    return name;
  }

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
  // A rate the camera refuses answers the failure; the width is brought into its range.
  EXPECT_EQ(cams("set " + at("5 d 1e9")).out.rfind("answer: -1\n", 0), 0u);
  EXPECT_EQ(cams("set " + at("3 d 999999999")).out, "answer: 0\nvalue: 2048\n");
  EXPECT_EQ(cams("set " + at("3 d -5")).out, "answer: 0\nvalue: 1\n");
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

// What the library or OpenCV throws ends the tool with its message and exit code 1; a pass
// count that is not a number is a usage error.
TEST_F(VelkCamsTest, AFrameItCannotWriteIsAnErrorNotAnAbort) {
  const std::string tool =
      std::string(VELK_CAMS_PATH) + " --data " + data.path() + " grab '" + cameraName() + "' ";
  const CommandOutput unknown = runCommand(tool + "3 " + data.file("out.unknownext") + " 2>&1");
  EXPECT_EQ(unknown.exitCode, 1) << unknown.text;
  EXPECT_NE(unknown.text.find("velk-cams: cannot write " + data.file("out.unknownext") + ": "),
            std::string::npos)
      << unknown.text;
  EXPECT_NE(unknown.text.find("frame: "), std::string::npos) << unknown.text;
  for (const char* passes : {"3x", "0", "99999999999"})
    EXPECT_EQ(runCommand(tool + passes + " " + data.file("out.png") + " 2>&1").exitCode, 2)
        << passes;
}

// The simulated camera has no white balance: the settings step says so, and prints no failure
// byte of the text getter.
TEST_F(VelkCamsTest, AWhiteBalanceTheCameraLacksIsNotSupported) {
  const CommandOutput run =
      runCommand(std::string(VELK_CAMS_PATH) + " --data " + data.path() + " grab '" + cameraName() +
                 "' 1 " + data.file("out.png") + " 2>&1");
  EXPECT_EQ(run.exitCode, 0) << run.text;
  EXPECT_NE(run.text.find("Camera - set AutoWhite mode...  not supported \n"), std::string::npos)
      << run.text;
  EXPECT_EQ(run.text.find('\xFD'), std::string::npos) << run.text;
}

// A grab run during which the camera's process is killed and, once the tool has seen the
// loss, started again: the run prints the reconnection and gets frames after it.
TEST(VelkCamsGrabTest, ShowsTheReconnectionWhenTheCameraIsKilledAndRestarted) {
  std::optional<FakeGvCamera> fake;
  fake.emplace();
  ASSERT_TRUE(fake->running()) << fake->error();
  TempFolder data;
  std::string name;
  testing::internal::CaptureStdout();
  if (LoadListGigECam() == 1) name = GetGigECameraSettingString(0, CameraProperty::DeviceUserID);
  {
    platform::ScopedLock hold(gigeDriverLock);
    for (auto& slot : MyCameraList) slot.reset();
  }
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(name.empty());

  // Line-buffered, so that the lines come while the tool runs.
  const std::string command = "stdbuf -oL " + std::string(VELK_CAMS_PATH) + " --data " +
                              data.path() + " grab '" + name + "' 40 " + data.file("last.png") +
                              " 2>/dev/null";
  std::atomic<bool> started{false}, lost{false};
  CommandOutput run;
  std::thread tool([&] {
    run = runCommand(command, [&](const std::string& text) {
      if (text.find("StartCam: 0\n") != std::string::npos) started = true;
      if (text.find("*******  camera is offline  *******\n") != std::string::npos) lost = true;
    });
  });
  auto waitFor = [](const std::atomic<bool>& flag, int seconds) {
    for (int i = 0; i < seconds * 50 && !flag; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return flag.load();
  };
  const bool wasStarted = waitFor(started, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fake->kill();
  const bool sawLoss = wasStarted && waitFor(lost, 30);
  fake.emplace();
  tool.join();
  ASSERT_TRUE(wasStarted) << run.text;
  ASSERT_TRUE(sawLoss) << run.text;
  EXPECT_EQ(run.exitCode, 0) << run.text;
  const size_t loss = run.text.find("*******  camera is offline  *******\nTry to reconnect\n");
  EXPECT_NE(run.text.find("Camera setting - ok. \n", loss), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("Lost connection to camera"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("frame: "), std::string::npos) << run.text;
}

}  // namespace
}  // namespace velk::test
