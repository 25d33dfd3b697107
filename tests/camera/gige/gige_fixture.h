// The GigE driver over the in-memory camera set, with the camera record and the driver's
// state put back after each test.
#pragma once

#include <gtest/gtest.h>

#include "camera/gige/gige.h"
#include "core/core.h"
#include "support/genicam_memory.h"

namespace velk::test {

inline void resetGigEDriver() {
  velk::platform::ScopedLock hold(gigeDriverLock);
  for (auto& slot : MyCameraList) slot.reset();
  pStreamSource.reset();
  pFrame.reset();
  g_pEventSubscribe.reset();
  InterfaceIPAdress.clear();
  InterfaceSubnetMask.clear();
  iInteripAdress.clear();
  iInterfaceSubnetMask.clear();
  iInterfaceSubnet.clear();
}

class GigETest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = cameraSetting;
    savedFormat_ = PixelFormatCam;
    cameraSetting.opened = false;
    cameraSetting.streaming = false;
    cameraSetting.missedFrames = 0;
    cameraSetting.TriggerMode = false;
    cameraSetting.BufferSize = 4;
    PixelFormatCam = "Mono8";
  }
  void TearDown() override {
    resetGigEDriver();
    velk::platform::waitWorkersIdle(std::chrono::seconds(5));
    cameraSetting = saved_;
    PixelFormatCam = savedFormat_;
  }

  // Lists n cameras (output swallowed) and answers the count.
  int32_t list(int n) {
    for (int i = 0; i < n; ++i) set.add();
    return quietList();
  }
  int32_t quietList() {
    testing::internal::CaptureStdout();
    int32_t r = LoadListGigECam();
    testing::internal::GetCapturedStdout();
    return r;
  }
  static cv::Mat grey(int w, int h, int value = 77) {
    return cv::Mat(h, w, CV_8UC1, cv::Scalar(value));
  }

  MemoryCameraSet set;

 private:
  CamSeting saved_{};
  std::string savedFormat_;
};

}  // namespace velk::test
