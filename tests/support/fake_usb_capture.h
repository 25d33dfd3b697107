// A scripted USB camera for tests: which sizes and property values it accepts, whether it
// opens, how many reads fail, and a log of every write.
// It also hands out given images (the last one repeats) and can be installed as the
// process-wide capture, streaming, for the length of a test.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "frame/frame.h"
#include "platform/usb/usb_capture.h"

namespace velk::test {

class FakeUsbCapture : public platform::usb::UsbCapture {
 public:
  struct OpenCall {
    int index;
    int api;
    std::vector<int> params;
  };

  // Script.
  bool opens = true;
  std::set<std::pair<int, int>> acceptedSizes{{640, 480}};
  std::pair<int, int> size{640, 480};
  // Properties listed here keep only the values listed; others keep whatever is written.
  std::map<int, std::set<double>> acceptedValues;
  std::map<int, double> values;
  std::set<int> throwingProperties;
  int failingReads = 0;  // the next reads that fail
  bool readThrows = false;
  bool releaseThrows = false;
  int frameType = CV_8UC3;
  // Handed out in order, the last one repeats; while empty a read makes a flat frame, or
  // fails when emptyReadsFail is set.
  std::deque<cv::Mat> images;
  bool emptyReadsFail = false;

  // What happened.
  std::vector<OpenCall> opens_;
  std::vector<std::pair<int, double>> writes;
  int reads = 0;
  int releases = 0;
  int readsWhileReleased = 0;  // reads between a release and the next open

  bool open(int index, int api, const std::vector<int>& params) override {
    opens_.push_back({index, api, params});
    released_ = false;
    opened_ = opens;
    return opened_;
  }
  bool isOpened() const override { return opened_; }
  void release() override {
    ++releases;
    if (releaseThrows) throw std::runtime_error("release failed");
    released_ = true;
    opened_ = false;
  }
  bool read(cv::Mat& image) override {
    ++reads;
    if (released_) ++readsWhileReleased;
    if (readThrows) throw std::runtime_error("read failed");
    if (!opened_ || failingReads > 0) {
      if (failingReads > 0) --failingReads;
      return false;
    }
    if (!images.empty()) {
      image = images.front().clone();
      if (images.size() > 1) images.pop_front();
      return true;
    }
    if (emptyReadsFail) return false;
    image = cv::Mat(size.second, size.first, frameType, cv::Scalar::all(reads % 256));
    return true;
  }
  bool set(int prop, double value) override {
    if (throwingProperties.count(prop)) throw std::runtime_error("property failed");
    writes.emplace_back(prop, value);
    if (prop == cv::CAP_PROP_FRAME_WIDTH) {
      pendingWidth_ = static_cast<int>(value);
      return true;
    }
    if (prop == cv::CAP_PROP_FRAME_HEIGHT) {
      std::pair<int, int> wanted{pendingWidth_ ? pendingWidth_ : size.first,
                                 static_cast<int>(value)};
      if (acceptedSizes.count(wanted)) size = wanted;
      return true;
    }
    auto rule = acceptedValues.find(prop);
    if (rule != acceptedValues.end() && !rule->second.count(value)) return false;
    values[prop] = value;
    return true;
  }
  double get(int prop) const override {
    if (throwingProperties.count(prop)) throw std::runtime_error("property failed");
    if (prop == cv::CAP_PROP_FRAME_WIDTH) return size.first;
    if (prop == cv::CAP_PROP_FRAME_HEIGHT) return size.second;
    auto it = values.find(prop);
    return it == values.end() ? 0.0 : it->second;
  }

  // Values written to one property, in order.
  std::vector<double> writesOf(int prop) const {
    std::vector<double> out;
    for (const auto& w : writes)
      if (w.first == prop) out.push_back(w.second);
    return out;
  }

 private:
  bool opened_ = false;
  bool released_ = false;
  int pendingWidth_ = 0;
};

// The frame tests' name for the fake that hands out images.
using ScriptedCamera = FakeUsbCapture;

// Installs a fake camera, opened, as the current USB camera and marks it streaming; it hands
// out its images and fails reads while it has none.
inline FakeUsbCapture& installScriptedCamera() {
  auto owned = std::make_unique<FakeUsbCapture>();
  FakeUsbCapture& camera = *owned;
  camera.open(0, 0, {});
  camera.opens_.clear();
  camera.emptyReadsFail = true;
  setCameraUSB(std::move(owned));
  cameraSetting.cameraType = CameraType::USB;
  cameraSetting.streaming = true;
  cameraSetting.opened = true;
  cameraSetting.missedFrames = 0;
  PixelFormatCam = "BGR8";
  return camera;
}

// Gives a scripted camera new images. The grab thread that FrameC starts reads the script
// under the pass lock, which a test's write does not take, and a read torn by the write
// throws and reconnects the camera: this first waits until no grab thread runs (only the
// test's own thread starts the next one).
inline void scriptImages(FakeUsbCapture& camera, std::deque<cv::Mat> images) {
  if (!waitGrabThreadIdle(std::chrono::seconds(30)))
    throw std::runtime_error("a grab thread still runs after 30 s");
  camera.images = std::move(images);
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
