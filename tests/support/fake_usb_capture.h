// A scripted USB camera for tests: which sizes and property values it accepts, whether it
// opens, how many reads fail, and a log of every write.
#pragma once

#include <map>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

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
  cv::Mat frameImage;  // when set, reads hand out a copy of it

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
    if (!frameImage.empty()) {
      image = frameImage.clone();
      return true;
    }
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

}  // namespace velk::test
