#include "search/frame_source.h"

#include <memory>

#include "frame/frame.h"

cv::Mat undrawnFrameCopy() {
  // The same copy the host gets: it also keeps the grab thread going while the camera streams.
  std::unique_ptr<cv::Mat> copy(FrameClear(true));
  return copy ? *copy : cv::Mat();
}
