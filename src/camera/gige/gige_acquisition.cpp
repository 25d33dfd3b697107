// Open, close, start, stop, stream, frame grab and software trigger of the listed GigE
// cameras.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <opencv2/imgproc.hpp>

#include "camera/gige/gige_feature_access.h"
#include "core/core.h"

using velk::camera::gige::driverCall;
using velk::camera::gige::listedCamera;
namespace genicam = velk::platform::genicam;

namespace {

// Runs a listed GigE camera from connection through streaming to single converted frames.
// StartGigECamera checks access, connects the camera and opens its stream; GrabGigEFrame then
// takes frames from the shared pStreamSource, and StopGigECamera stops the stream before it
// disconnects. The flags opened and streaming in cameraSetting follow these steps and are cleared
// before a step that may fail. The public functions hand their work to driverCall together with a
// failure answer of their own return type.
constexpr uint32_t kGrabTimeoutMs = 1000;

// Unsubscribes and lets the subscription go; its answer does not matter here.
void endSubscription() {
  // The shared pointer is emptied before unsubscribing, so it holds no old subscription even if
  // that call throws.
  std::shared_ptr<genicam::EventSubscribe> subscription = std::move(g_pEventSubscribe);
  g_pEventSubscribe.reset();
  if (subscription) subscription->unsubscribeConnectArgs(onDeviceLinkNotify2);
}

int32_t openCamera(int32_t index) {
  cameraSetting.opened = false;
  std::shared_ptr<genicam::Camera> camera = listedCamera(index);
  if (!camera) return -1;
  // One subscription per open camera, so that one link loss starts one reconnection.
  endSubscription();
  // A camera that is still connected is disconnected first, so the connection below is a new one
  // with Control permission.
  if (camera->isConnected()) {
    int32_t r = camera->disConnect();
    if (r != 0) return r;
  }
  int32_t r = camera->connect(genicam::AccessPermission::Control);
  if (r != 0) return r;
  const bool connected = camera->isConnected();
  cameraSetting.opened = connected;

  std::shared_ptr<genicam::EventSubscribe> subscription = camera->createEventSubscribe();
  // A missing subscription is only reported: the camera still counts as open, but a link loss then
  // does not reach onDeviceLinkNotify2.
  if (!subscription) {
    std::printf("create event obj  fail.\n");
  } else {
    int32_t s = subscription->subscribeConnectArgs(onDeviceLinkNotify2);
    if (s < 0)
      std::printf("subscribe connect event fail (%i).\n", s);
    else
      g_pEventSubscribe = std::move(subscription);
  }
  return connected ? 0 : -1;
}

int32_t closeCamera(int32_t index) {
  cameraSetting.opened = false;
  std::shared_ptr<genicam::Camera> camera = listedCamera(index);
  if (!camera) return -1;
  endSubscription();
  if (camera->isConnected()) return camera->disConnect();
  return 0;
}

// Works on the stream opened last, whatever camera it belongs to. Without a stream, or with one
// that is not grabbing, it answers 0, so repeated calls do no harm.
int32_t closeStream() {
  cameraSetting.streaming = false;
  if (pStreamSource && pStreamSource->isGrabbing()) return pStreamSource->stopGrabbing();
  return 0;
}

int32_t openStream(int32_t index) {
  cameraSetting.streaming = false;
  closeStream();
  std::shared_ptr<genicam::Camera> camera = listedCamera(index);
  if (!camera) return -1;
  // The stream being replaced goes first: a camera has one stream channel.
  pStreamSource.reset();
  std::shared_ptr<genicam::StreamSource> stream = camera->createStreamSource(0);
  if (!stream) return -1;
  pStreamSource = stream;
  // Keeps the count within 2 to 16: a BufferSize of 0 or -5 becomes 2 and 40 becomes 16, so the
  // cast to unsigned cannot wrap.
  const int32_t buffers = std::clamp(cameraSetting.BufferSize, 2, 16);
  int32_t r = stream->setBufferCount(static_cast<uint32_t>(buffers));
  if (r != 0) return r;
  r = stream->startGrabbing(0, genicam::GrabStrategy::LatestImages);
  if (r != 0) return r;
  cameraSetting.streaming = true;
  return 0;
}

ReturnCode startCamera(int32_t index) {
  std::shared_ptr<genicam::Camera> camera = listedCamera(index);
  if (!camera) return ReturnCode::Error;
  {
    // The inner block releases this view before openCamera disconnects and reconnects the camera.
    std::shared_ptr<genicam::GigECamera> view = camera->createGigECamera();
    if (!view) return ReturnCode::Error;
    genicam::AccessPermission access = view->getAccessPermission();
    if (access != genicam::AccessPermission::Open && access != genicam::AccessPermission::Control)
      return ReturnCode::CameraAccessDenied;
  }
  if (cameraSetting.streaming) return ReturnCode::CameraAlreadyStarted;
  if (openCamera(index) != 0) return ReturnCode::Error;
  if (openStream(index) != 0) return ReturnCode::Error;
  cameraSetting.streaming = true;
  return ReturnCode::Ok;
}

ReturnCode stopCamera(int32_t index) {
  cameraSetting.opened = false;
  cameraSetting.streaming = false;
  // An exception while stopping the stream is printed and the camera is still closed; the answer
  // depends on closeCamera alone.
  try {
    closeStream();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
  return closeCamera(index) != 0 ? ReturnCode::Error : ReturnCode::Ok;
}

// Converts the frame into a new BGR image as PixelFormatCam asks.
void convertFrame(const genicam::Frame& frame, cv::Mat& out) {
  // A header over the frame's own memory, without a copy, with rows taken as width bytes and no
  // padding. It is only read here; cvtColor gives the result its own memory, which outlives the
  // frame.
  const cv::Mat raw(static_cast<int>(frame.getImageHeight()),
                    static_cast<int>(frame.getImageWidth()), CV_8UC1,
                    const_cast<uint8_t*>(frame.getImage()));
  const uint32_t format = frame.getImagePixelFormat();
  if (PixelFormatCam == "BGR8") {
    // OpenCV names Bayer patterns one pixel shifted against the camera's names.
    cv::cvtColor(raw, out,
                 format == genicam::kPixelBayerRG8 ? cv::COLOR_BayerBG2BGR : cv::COLOR_BayerRG2BGR);
    return;
  }
  if (format == genicam::kPixelMono8) {
    cv::cvtColor(raw, out, cv::COLOR_GRAY2BGR);
    return;
  }
  // Bayer data is reduced to one grey channel and then spread over three, so the caller gets a
  // three-channel image here too.
  cv::Mat grey;
  cv::cvtColor(raw, grey,
               format == genicam::kPixelBayerRG8 ? cv::COLOR_BayerBG2GRAY : cv::COLOR_BayerRG2GRAY);
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
}

bool frameComplete(const genicam::Frame& frame) {
  if (frame.valid() < 0 || !frame.getImage()) return false;
  const uint64_t w = frame.getImageWidth();
  const uint64_t h = frame.getImageHeight();
  // The bounds let both sizes fit the int that cv::Mat takes and keep the 64-bit product from
  // overflowing. A 1920x1080 frame then needs at least 2073600 bytes.
  if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return false;
  return frame.getImageSize() >= w * h;
}

// Gives the current frame back to the stream on every way out of the grab.
struct FrameReturn {
  // Exceptions from release are caught because one leaving a destructor would end the program.
  ~FrameReturn() {
    std::shared_ptr<genicam::Frame> frame = std::move(pFrame);
    pFrame.reset();
    if (!frame) return;
    try {
      frame->release();
    } catch (...) {
      velk::core::printException(std::current_exception());
    }
  }
};

int32_t grabFrame(cv::Mat& image) {
  if (!pStreamSource) return -12;
  std::shared_ptr<genicam::Frame> frame;
  FrameReturn giveBack;
  // Waits up to kGrabTimeoutMs. A frame that arrives with a failing answer still goes into pFrame,
  // so giveBack releases it.
  if (pStreamSource->getFrame(frame, kGrabTimeoutMs) < 0 || !frame) {
    pFrame = std::move(frame);
    ++cameraSetting.missedFrames;
    // In trigger mode a timeout may just mean that no trigger came, so it is counted but not
    // printed.
    if (!cameraSetting.TriggerMode) std::printf("miss frame %i\n", cameraSetting.missedFrames);
    return -1;
  }
  pFrame = frame;
  if (!frameComplete(*frame)) {
    std::printf("invalid frame\n");
    return -2;
  }
  cameraSetting.missedFrames = 0;
  cameraSetting.opened = true;
  try {
    // Converting into a local image leaves the caller's image untouched when the conversion
    // throws.
    cv::Mat converted;
    convertFrame(*frame, converted);
    image = converted;
  } catch (const cv::Exception& e) {
    std::printf("Reason: %s\n", e.what());
    return -2;
  } catch (...) {
    std::printf("GrabGigEFrame \n");
    return -2;
  }
  return 0;
}

int32_t softwareTrigger(int32_t index) {
  std::shared_ptr<genicam::Camera> camera = listedCamera(index);
  if (!camera) return -1;
  bool done = false;
  // A null control or node leaves done false, as does a non-zero answer from execute.
  if (std::shared_ptr<genicam::AcquisitionControl> control = camera->createAcquisitionControl()) {
    if (std::shared_ptr<genicam::CommandNode> node = control->triggerSoftware())
      done = node->execute() == 0;
  }
  std::printf(done ? "Execute triggerSoftware ok.\n" : "Execute triggerSoftware fail.\n");
  return done ? 0 : -1;
}

}  // namespace

int32_t OpenGigECamera(int32_t index) {
  return driverCall(-1, [&] { return openCamera(index); });
}
int32_t CloseGigECamera(int32_t index) {
  return driverCall(-1, [&] { return closeCamera(index); });
}
ReturnCode StartGigECamera(int32_t index) {
  return driverCall(ReturnCode::Error, [&] { return startCamera(index); });
}
ReturnCode StopGigECamera(int32_t index) {
  return driverCall(ReturnCode::Error, [&] { return stopCamera(index); });
}
ReturnCode ExitGigECamera(int32_t index) {
  return driverCall(ReturnCode::Error, [&] { return stopCamera(index); });
}
int32_t OpenStream(int32_t index) {
  return driverCall(-1, [&] { return openStream(index); });
}
int32_t CloseStream(int32_t) {
  return driverCall(-1, [] { return closeStream(); });
}
int32_t GrabGigEFrame(cv::Mat& image) {
  return driverCall(-1, [&] { return grabFrame(image); });
}
int32_t Software_trigger_execute(int32_t index) {
  return driverCall(-1, [&] { return softwareTrigger(index); });
}
