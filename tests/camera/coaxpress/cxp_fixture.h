// The CoaXPress driver on the simulated grabber library: a fresh driver and simulator for each
// test, sleeps noted in the simulator's call log instead of slept, and helpers to read what the
// driver printed and called.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camera/coaxpress/cxp_driver.h"
#include "support/cxp_simulator.h"

namespace velk::test {

inline CxpSimulator& simulator() {
  static CxpSimulator sim;
  return sim;
}

class CxpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.loaded()) << cxpSimulatorPath();
    setenv("VELK_CXP_LIBRARY", cxpSimulatorPath(), 1);
    savedCamera_ = cameraSetting;
    cameraSetting.WidthFrame = 1280;
    cameraSetting.HeightFrame = 1024;
    cameraSetting.streaming = false;
    cameraSetting.opened = false;
    sim.reset();
    sim.set_manual_frames(1);
    coaxpress::resetDriverState();
    CXP_Camera_enabled = true;
    CXP_Camera_start_delay = 4000;
    platform::setSleepHook(
        [](int ms) { simulator().note(("sleep " + std::to_string(ms)).c_str()); });
  }
  void TearDown() override {
    if (coaxpress::streamRunning()) quietly([] { StopCXPCamera(coaxpress::streamingCamera()); });
    quietly([] { DeInitFrameGrabber(); });
    sim.reset();
    platform::setSleepHook({});
    cameraSetting = savedCamera_;
  }

  template <class Fn>
  static std::string quietly(Fn&& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }
  // Starts the library with the grabbers and lists the cameras; the log starts empty after.
  void startAndList(int32_t cameras = 1) {
    int32_t grabbers = 0, listed = 0;
    quietly([&] {
      grabbers = InitFrameGrabber();
      listed = LoadListCXPCam();
    });
    ASSERT_GE(grabbers, 1);
    ASSERT_EQ(listed, cameras);
    sim.clear_log();
  }
  // As startAndList, with the first camera opened.
  void startListAndOpen() {
    ASSERT_NO_FATAL_FAILURE(startAndList());
    ASSERT_EQ(quietly([] { OpenCXPCamera(0); }), "");
    sim.clear_log();
  }
  void startStream() {
    ReturnCode r = ReturnCode::Error;
    quietly([&] { r = StartCXPCamera(0); });
    ASSERT_EQ(r, ReturnCode::Ok);
    sim.clear_log();
  }
  std::vector<std::string> calls() const { return sim.calls(); }
  // The camera feature writes of the call log, in order.
  std::vector<std::string> featureWrites() const {
    std::vector<std::string> out;
    for (const std::string& call : calls())
      if (call.rfind("KYFG_SetCameraValue", 0) == 0) out.push_back(call);
    return out;
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  CxpSimulator& sim = simulator();

 private:
  CamSeting savedCamera_{};
};

using Calls = std::vector<std::string>;

}  // namespace velk::test
