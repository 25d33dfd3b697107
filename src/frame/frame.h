// The frame pass as its neighbours see it: the corrected frame images and the passes that
// fill them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include <opencv2/core.hpp>

#include "api/velk_frame.h"
#include "core/core.h"

// The last drawn frame and its undrawn copy, both 8-bit BGR; guarded by Protect_frame.
extern cv::Mat frame;
extern cv::Mat frameWithoutDrawing;
// The last result of HomoFrame.
extern cv::Mat Homoframe;

// The perspective wizard's own orientation of its preview (HomoFrame without perspective).
extern std::atomic<int32_t> HomorotateCam;
extern std::atomic<int32_t> HomoReverseX;
extern std::atomic<int32_t> HomoReverseY;

// A pass without overlays, for the perspective wizard (withHomo false: the wizard's
// orientation, no warp) and the template editor (withHomo true). It holds All_Pello, as the
// stream's pass does: the wizard grabs while the stream runs. The result shares its pixels
// with Homoframe.
cv::Mat HomoFrame(bool withHomo);
// Grabs one frame of the current camera and drops it.
void FrameClearBuffer();

// The grab thread is running.
extern std::atomic<bool> FrameGrabLoopWork;
// Waits, at most timeout, until no grab thread runs; false on timeout.
bool waitGrabThreadIdle(std::chrono::milliseconds timeout);

// A grab of the current camera outside the frame pass (HomoFrame, the buffer clearing, the
// distortion dialogs' tick).
struct OutsideGrab {
  const char* gigeMissMessage;  // printed instead of grabbing once a GigE camera missed 10
  bool convertUsb = true;       // bring a USB frame to the pixel format (8-bit BGR)
  bool trackUsbState = false;   // a USB miss adds to missedFrames, a read marks the camera open
};
// One frame without the pass lock: a USB read that fails reconnects at once; CoaXPress grabs
// through GrabCXPFrame. True when a frame with data came.
bool grabWithoutPass(cv::Mat& image, const OutsideGrab& how);
// The pass's single-channel and inversion steps; a failing step prints its message.
void keepChannelAndInvert(cv::Mat& image);
// The pass's remap with the undistortion maps (bilinear, black border) when map1 has data;
// throws what OpenCV throws.
void undistortFrame(cv::Mat& image, const cv::Mat& map1, const cv::Mat& map2);
