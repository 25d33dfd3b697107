#include "platform/usb/usb_capture.h"

#include <opencv2/videoio.hpp>

#include "platform/usb/device_enumerators.h"
#include "platform/usb/v4l2_values.h"

namespace velk::platform::usb {

namespace {

class VideoCaptureDevice : public UsbCapture {
 public:
  bool open(int index, int apiPreference, const std::vector<int>& params) override {
    capture_.release();
    device_ = deviceForIndex(apiPreference, index);
    if (device_.source.empty()) return false;
    return openSource(params);
  }
  bool isOpened() const override { return capture_.isOpened(); }
  void release() override { capture_.release(); }
  bool read(cv::Mat& image) override {
    if (capture_.read(image) && !image.empty()) return true;
    // A virtual camera plays its source in a loop, as a camera never runs out of frames.
    if (!device_.isVirtual || !openSource({})) return false;
    return capture_.read(image) && !image.empty();
  }
  bool set(int propId, double value) override { return capture_.set(propId, value); }
  double get(int propId) const override { return capture_.get(propId); }

 private:
  bool openSource(const std::vector<int>& params) {
    capture_.release();
    if (device_.isVirtual) {
      capture_.open(device_.source, cv::CAP_ANY);
    } else {
      // The stored backend ids (DirectShow, Media Foundation) mean V4L2 here. The hardware
      // acceleration parameter has no V4L2 meaning and is not passed on.
      (void)params;
      capture_.open(device_.source, cv::CAP_V4L2);
    }
    return capture_.isOpened();
  }

  cv::VideoCapture capture_;
  RawVideoDevice device_;
};

}  // namespace

std::unique_ptr<UsbCapture> makeVideoCapture() {
  return withV4l2Values(std::make_unique<VideoCaptureDevice>());
}

}  // namespace velk::platform::usb
