// The stream of an Aravis device and the frames it hands out.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/genicam/aravis_backend.h"

namespace velk::platform::genicam::aravis {

namespace {

// The Aravis stream with the device it belongs to; frames keep it until they are given back.
struct StreamCore {
  // Released after the destructor body has run, so the stream is dropped while its device still
  // exists.
  std::shared_ptr<Device> device;
  ArvStream* stream = nullptr;
  std::mutex mutex;
  ~StreamCore() {
    if (stream) g_object_unref(stream);
  }
  // Hands the buffer back to the stream to be filled again. The stream owns it from then on, so
  // the caller must not use the pointer any more.
  void giveBack(ArvBuffer* buffer) {
    std::lock_guard<std::mutex> hold(mutex);
    arv_stream_push_buffer(stream, buffer);
  }
};

// Owns one buffer taken from the stream until release() or destruction. Holding a frame keeps its
// buffer out of use: with the default count of 2, two held frames leave the camera nothing to
// fill.
class AravisFrame : public Frame {
 public:
  AravisFrame(std::shared_ptr<StreamCore> core, ArvBuffer* buffer)
      : core_(std::move(core)), buffer_(buffer) {}
  ~AravisFrame() override { release(); }

  int32_t valid() const override {
    if (!buffer_ || arv_buffer_get_status(buffer_) != ARV_BUFFER_STATUS_SUCCESS) return -1;
    return 0;
  }
  // The pointer leads into the buffer itself, without a copy, so it must not be used after
  // release().
  const uint8_t* getImage() const override {
    if (!buffer_) return nullptr;
    size_t size = 0;
    return static_cast<const uint8_t*>(arv_buffer_get_image_data(buffer_, &size));
  }
  size_t getImageSize() const override {
    if (!buffer_) return 0;
    size_t size = 0;
    return arv_buffer_get_image_data(buffer_, &size) ? size : 0;
  }
  uint32_t getImageWidth() const override {
    // Aravis returns a signed number; clamping keeps a negative one from becoming huge, as -1
    // would turn into 4294967295.
    return buffer_ ? static_cast<uint32_t>(std::max(arv_buffer_get_image_width(buffer_), 0)) : 0;
  }
  uint32_t getImageHeight() const override {
    return buffer_ ? static_cast<uint32_t>(std::max(arv_buffer_get_image_height(buffer_), 0)) : 0;
  }
  uint32_t getImagePixelFormat() const override {
    return buffer_ ? arv_buffer_get_image_pixel_format(buffer_) : 0;
  }
  void release() override {
    if (!buffer_) return;
    ArvBuffer* b = buffer_;
    // Cleared before the buffer goes back, so a second release(), or the destructor after an
    // explicit one, does nothing.
    buffer_ = nullptr;
    core_->giveBack(b);
  }

 private:
  std::shared_ptr<StreamCore> core_;
  ArvBuffer* buffer_;
};

class AravisStream : public StreamSource {
 public:
  AravisStream(std::shared_ptr<Camera> camera, std::shared_ptr<Device> device)
      : camera_(std::move(camera)), core_(std::make_shared<StreamCore>()) {
    core_->device = std::move(device);
  }
  ~AravisStream() override { stopGrabbing(); }

  int32_t setBufferCount(uint32_t count) override {
    if (count == 0) return -1;
    // Takes effect at the next startGrabbing, which only adds buffers: going from 2 to 5 queues 3
    // more, while going down to 1 removes none.
    bufferCount_ = count;
    return 0;
  }

  int32_t startGrabbing(uint64_t, GrabStrategy) override {
    if (grabbing_) return 0;
    // Lock order is the device first, then the core (hold2 below). Code that needs both must keep
    // this order to avoid a deadlock.
    std::lock_guard<std::mutex> hold(core_->device->mutex);
    GError* error = nullptr;
    // The stream is made on the first start and kept across stops, so later starts reuse it.
    if (!core_->stream) {
      ArvStream* s = arv_device_create_stream(core_->device->device, nullptr, nullptr, &error);
      if (!s) {
        if (error) std::printf("%s\n", error->message);
        g_clear_error(&error);
        return -1;
      }
      core_->stream = s;
    }
    gint64 payload =
        arv_device_get_integer_feature_value(core_->device->device, "PayloadSize", &error);
    if (error || payload <= 0) {
      g_clear_error(&error);
      return -1;
    }
    {
      std::lock_guard<std::mutex> hold2(core_->mutex);
      // Buffers are queued before AcquisitionStart so that the first images have somewhere to go.
      for (; pushed_ < bufferCount_; ++pushed_)
        arv_stream_push_buffer(core_->stream,
                               arv_buffer_new_allocate(static_cast<size_t>(payload)));
    }
    arv_device_execute_command(core_->device->device, "AcquisitionStart", &error);
    if (error) {
      g_clear_error(&error);
      return -1;
    }
    grabbing_ = true;
    return 0;
  }

  bool isGrabbing() const override { return grabbing_; }

  int32_t stopGrabbing() override {
    if (!grabbing_) return 0;
    // Cleared first, so that new getFrame calls are turned away while the camera is being stopped.
    grabbing_ = false;
    GError* error = nullptr;
    {
      std::lock_guard<std::mutex> hold(core_->device->mutex);
      arv_device_execute_command(core_->device->device, "AcquisitionStop", &error);
    }
    // Frames still queued go back, so that a new start begins with fresh ones.
    if (core_->stream) {
      std::lock_guard<std::mutex> hold(core_->mutex);
      // Bounded by the number of buffers, because one pushed back could be filled and come round
      // again.
      for (uint32_t i = 0; i < pushed_; ++i) {
        ArvBuffer* b = arv_stream_try_pop_buffer(core_->stream);
        if (!b) break;
        arv_stream_push_buffer(core_->stream, b);
      }
    }
    // A failed stop command is reported only now, after the queue has been handled; grabbing_
    // stays false either way.
    if (error) {
      g_clear_error(&error);
      return -1;
    }
    return 0;
  }

  int32_t getFrame(std::shared_ptr<Frame>& frame, uint32_t timeoutMs) override {
    // Dropping the caller's old frame first can return its buffer to the stream before the wait
    // begins.
    frame.reset();
    if (!core_->stream || !grabbing_) return -1;
    // The wait is in microseconds. The cast widens before multiplying, as 5000000 ms would
    // overflow 32 bits. No lock is held, so other threads can release frames meanwhile.
    ArvBuffer* b =
        arv_stream_timeout_pop_buffer(core_->stream, static_cast<guint64>(timeoutMs) * 1000);
    if (!b) return -1;
    // Incomplete images are handed out too, with result 0; the caller tells them apart with
    // valid().
    frame = std::make_shared<AravisFrame>(core_, b);
    return 0;
  }

 private:
  std::shared_ptr<Camera> camera_;
  std::shared_ptr<StreamCore> core_;
  uint32_t bufferCount_ = 2;
  uint32_t pushed_ = 0;
  std::atomic<bool> grabbing_{false};
};

}  // namespace

std::shared_ptr<StreamSource> makeStream(std::shared_ptr<Camera> camera,
                                         std::shared_ptr<Device> device) {
  // Nothing is opened here: the Aravis stream is created by startGrabbing.
  if (!device || !device->device) return nullptr;
  return std::make_shared<AravisStream>(std::move(camera), std::move(device));
}

}  // namespace velk::platform::genicam::aravis
