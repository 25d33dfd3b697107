// A USB camera that hands out given images, installed as the process-wide capture and
// streaming for the length of a test.
#pragma once

#include <deque>
#include <memory>

#include <opencv2/core.hpp>

#include "camera/camera.h"

namespace velk::test {

class ScriptedCamera : public platform::usb::UsbCapture {
 public:
  std::deque<cv::Mat> images;  // handed out in order; the last one repeats
  int failingReads = 0;        // reads that fail before any image is handed out
  int reads = 0;

  bool open(int, int, const std::vector<int>&) override { return true; }
  bool isOpened() const override { return true; }
  void release() override {}
  bool read(cv::Mat& image) override {
    ++reads;
    if (failingReads > 0) {
      --failingReads;
      return false;
    }
    if (images.empty()) return false;
    image = images.front().clone();
    if (images.size() > 1) images.pop_front();
    return true;
  }
  bool set(int, double) override { return true; }
  double get(int) const override { return 0; }
};

// Installs a scripted camera as the current USB camera and marks it streaming.
inline ScriptedCamera& installScriptedCamera() {
  auto owned = std::make_unique<ScriptedCamera>();
  ScriptedCamera& camera = *owned;
  setCameraUSB(std::move(owned));
  cameraSetting.cameraType = CameraType::USB;
  cameraSetting.streaming = true;
  cameraSetting.opened = true;
  cameraSetting.missedFrames = 0;
  PixelFormatCam = "BGR8";
  return camera;
}

// A BGR image whose pixel (x, y) holds (x, y, 7): any rotation or mirror shows in the values.
inline cv::Mat coordinateImage(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 7);
  return image;
}

// A dark BGR scene (20) with a bright part (200) over `part`: a step edge on each of its sides.
inline cv::Mat partImage(int width, int height, cv::Rect part) {
  cv::Mat image(height, width, CV_8UC3, cv::Scalar::all(20));
  image(part).setTo(cv::Scalar::all(200));
  return image;
}

}  // namespace velk::test
