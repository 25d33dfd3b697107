// The live view: the pipeline's corrected frames in a sizable window at the output rate, and
// the exports that open it and describe it.
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "api/velk_camera.h"
#include "api/velk_core.h"
#include "api/velk_frame.h"
#include "camera/camera.h"
#include "codes/codes.h"
#include "ui/camera/usb_camera_dialogs.h"
#include "ui/ui.h"

namespace velk::ui::camera {

// Lives outside the form, so the last picture outlasts the window and a reopened view can show it
// until a new frame arrives.
cv::Mat ImageForShowStream;
std::atomic<bool> IsStreamShowOpen{false};
std::atomic<int32_t> ShowStreamHandle{0};

int liveViewInterval(double frameRateOut) {
  // Unusable rates fall back to 33 ms. Otherwise the interval is cut to whole milliseconds: 30
  // frames per second gives 33, 2000 gives 0.5 and is raised to 1. Tiny rates are capped at
  // INT_MAX.
  if (!std::isfinite(frameRateOut) || frameRateOut <= 0) return 33;
  double ms = std::trunc(1000.0 / frameRateOut);
  if (ms < 1) return 1;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

CameraApi_ShowStream::CameraApi_ShowStream()
    : Form("CameraApi_ShowStream", {"Видео поток", "Video stream"}, LocalID.load(),
           {0, 0, 1032, 829}),
      pictureBox1(add<forms::PictureBox>("pictureBox1", forms::Rect{0, 0, 1032, 829})),
      CamShowTick(addTimer("CamShowTick")) {
  pictureBox1.dockFill();
  pictureBox1.setSizeMode(forms::PictureSizeMode::Zoom);
  setSizableDialog(300, 300);
  setTopMost(true);
  Load = [this] { load(); };
  FormClosed = [this] { closing(); };
  CamShowTick.Tick = [this] { tick(); };
}

void CameraApi_ShowStream::load() {
  IsStreamShowOpen = true;
  ShowStreamHandle = static_cast<int32_t>(nativeHandle());
  // Read once per opening, so a rate changed later takes effect when the window is next opened.
  CamShowTick.setInterval(liveViewInterval(cameraSetting.FrameRateOut));
  CamShowTick.start();
}

void CameraApi_ShowStream::tick() {
  try {
    if (cameraSetting.streaming) {
      // The pointer owns the matrix from FrameC and frees it at the end of the tick. A null or
      // empty result keeps the previous picture.
      std::unique_ptr<cv::Mat> fresh(FrameC(true));
      if (fresh && !fresh->empty()) {
        // A new matrix every time: the views still showing the last one keep its pixels.
        cv::Mat bgra;
        // Every branch yields four-channel BGRA, whatever the frame's layout.
        if (fresh->channels() == 1)
          cv::cvtColor(*fresh, bgra, cv::COLOR_GRAY2BGRA);
        else if (fresh->channels() == 4)
          bgra = fresh->clone();
        else
          cv::cvtColor(*fresh, bgra, cv::COLOR_BGR2BGRA);
        ImageForShowStream = bgra;
      }
    }
    // Outside the streaming test, so the last picture stays on screen while the stream is paused.
    if (!ImageForShowStream.empty()) pictureBox1.setImage(ImageForShowStream);
  } catch (...) {
    std::printf("Frame error 1 \n");
  }
}

void CameraApi_ShowStream::closing() {
  ShowTarget = false;
  // Stopped before saving, so no further tick is started for a closing window.
  CamShowTick.stop();
  SaveParamStandart();
  IsStreamShowOpen = false;
}

}  // namespace velk::ui::camera

using velk::ui::camera::IsStreamShowOpen;
using velk::ui::camera::ShowStreamHandle;

VELK_API void ShowStream() {
  try {
    // Without an open camera the call does nothing. Exceptions are caught here so that none
    // crosses the exported boundary.
    if (cameraSetting.opened)
      velk::ui::dialogService().showModeless("Dorvan::CameraApi_ShowStream");
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

VELK_API bool IsStreamShowOpened() {
  try {
    return IsStreamShowOpen.load();
  } catch (...) {
    return false;
  }
}

VELK_API int32_t GiveMeHandleShowStream() {
  try {
    // Stays 0 until the window has loaded for the first time.
    return ShowStreamHandle.load();
  } catch (...) {
    return 0;
  }
}
