// The grab thread and the frame copies handed to the host.
#include <cstdio>
#include <thread>

#include "frame/correction_chain.h"
#include "frame/frame.h"

std::atomic<bool> FrameGrabLoopWork{false};

namespace {

using velk::platform::ScopedLock;

// Runs up to BufferSize passes while the camera streams, then marks the thread finished.
void FrameCThread() {
  struct ClearOnExit {
    ~ClearOnExit() { FrameGrabLoopWork = false; }
  } clear;
  // The camera record is read under the pass lock: a start, stop or reconnection changes it
  // under that lock.
  auto passWanted = [](int i) {
    ScopedLock pass(All_Pello);
    return i < cameraSetting.BufferSize && cameraSetting.streaming &&
           (cameraSetting.opened || Kestrum);
  };
  for (int i = 0; passWanted(i); ++i) Frame();
}

void startGrabThreadIfNeeded() {
  if (!cameraSetting.streaming || calibration.CalibrationActive) return;
  bool idle = false;
  if (!FrameGrabLoopWork.compare_exchange_strong(idle, true)) return;  // one thread at a time
  try {
    velk::platform::startDetachedThread(FrameCThread);
  } catch (...) {
    FrameGrabLoopWork = false;
    std::printf("Error FrameT\n");
  }
}

cv::Mat* copyForHost(const cv::Mat& source, bool fullFrame, bool withText) {
  try {
    startGrabThreadIfNeeded();
    cv::Mat copy;
    try {
      ScopedLock hold(Protect_frame);
      if (!source.empty()) copy = source.clone();
    } catch (...) {
      std::printf("Frame copy error 2\n");
      copy.release();
    }
    if (!copy.empty()) {
      const bool perspectiveOn =
          calibrationPerspective.Homograph_enable && !calibrationPerspective.Homograph.empty();
      return new cv::Mat(velk::frame::presentFrame(copy, searchSetting.QualityFrame, fullFrame,
                                                   perspectiveOn));
    }
    return new cv::Mat(velk::frame::placeholderFrame(
        cameraSetting.WidthFrame, cameraSetting.HeightFrame, fullFrame, withText));
  } catch (...) {
    velk::core::printException(std::current_exception());
    return nullptr;
  }
}

}  // namespace

bool waitGrabThreadIdle(std::chrono::milliseconds timeout) {
  const int64_t end = velk::platform::monotonicMs() + timeout.count();
  while (FrameGrabLoopWork) {
    if (velk::platform::monotonicMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

VELK_API cv::Mat* FrameC(bool FullFrame) { return copyForHost(frame, FullFrame, true); }

VELK_API cv::Mat* FrameClear(bool FullFrame) {
  return copyForHost(frameWithoutDrawing, FullFrame, false);
}
