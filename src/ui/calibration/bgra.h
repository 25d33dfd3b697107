// The calibration dialogs' pictures are 8-bit BGRA: any grey, BGR or BGRA frame as such.
#pragma once

#include <opencv2/imgproc.hpp>

namespace velk::ui::calibration {

inline cv::Mat toBgra(const cv::Mat& image) {
  cv::Mat out;
  if (image.channels() == 1)
    cv::cvtColor(image, out, cv::COLOR_GRAY2BGRA);
  else if (image.channels() == 4)
    out = image.clone();
  else
    cv::cvtColor(image, out, cv::COLOR_BGR2BGRA);
  return out;
}

}  // namespace velk::ui::calibration
