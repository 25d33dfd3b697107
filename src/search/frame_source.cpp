#include "search/frame_source.h"

#include "frame/frame.h"

cv::Mat undrawnFrameCopy() {
  {
    velk::platform::ScopedLock lock(Protect_frame);
    if (!frameWithoutDrawing.empty()) return frameWithoutDrawing.clone();
  }
  if (cameraSetting.HeightFrame <= 0 || cameraSetting.WidthFrame <= 0) return {};
  return cv::Mat::zeros(cameraSetting.HeightFrame, cameraSetting.WidthFrame, CV_8UC3);
}
