// The GigE driver over Aravis with the simulated camera: the camera record, data folder and
// driver state put back after each test, and the helpers the suites share.
#pragma once

#include <gtest/gtest.h>

#include "api/velk_camera.h"
#include "api/velk_frame.h"
#include "camera/aravis/fake_camera.h"
#include "camera/gige/gige.h"
#include "core/core.h"
#include "frame/frame.h"
#include "support/temp_folder.h"

namespace velk::test {

class AravisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = cameraSetting;
    savedPath_ = PathToSaveFiles;
    PathToSaveFiles = data.path();
    GigE_Camera_enabled = true;
    USB_Camera_enabled = false;
    CXP_Camera_enabled = false;
    platform::setSleepHook([](int) {});
    cameraSetting.BufferSize = 4;
    cameraSetting.TriggerMode = false;
  }
  void TearDown() override {
    StopCam();
    ExitCam();
    {
      platform::ScopedLock hold(gigeDriverLock);
      for (auto& slot : MyCameraList) slot.reset();
      pStreamSource.reset();
      g_pEventSubscribe.reset();
    }
    platform::waitWorkersIdle(std::chrono::seconds(10));
    platform::setSleepHook({});
    cameraSetting = saved_;
    PathToSaveFiles = savedPath_;
  }

  // The list index of the fake, found by its serial among whatever else is listed; -1 when
  // it is not there.
  int32_t fakeIndex(const FakeGvCamera& fake) {
    testing::internal::CaptureStdout();
    const int32_t n = LoadListGigECam();
    testing::internal::GetCapturedStdout();
    for (int32_t i = 0; i < n; ++i)
      if (GetGigECameraSettingString(i, CameraProperty::SerialNumber) == fake.serial()) return i;
    return -1;
  }

  // Runs passes and answers the sizes of the frames they produced.
  std::vector<cv::Size> passes(int n) {
    std::vector<cv::Size> sizes;
    for (int i = 0; i < n; ++i) {
      {
        platform::ScopedLock hold(Protect_frame);
        frameWithoutDrawing.release();
      }
      Frame();
      platform::ScopedLock hold(Protect_frame);
      if (!frameWithoutDrawing.empty()) {
        EXPECT_EQ(frameWithoutDrawing.type(), CV_8UC3);
        sizes.push_back(frameWithoutDrawing.size());
      }
    }
    return sizes;
  }

  TempFolder data;

 private:
  CamSeting saved_{};
  std::string savedPath_;
};

}  // namespace velk::test
