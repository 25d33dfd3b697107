// The acquisition stream of one CoaXPress camera: start, stop, the buffer callback on the
// library's thread and the frame grab.
//
// The newest filled buffer is handed over under cs_FrameTemp and stays out of the grabber's
// input queue until a newer one replaces it, so a grab never converts a buffer that is being
// refilled.
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "camera/coaxpress/cxp_driver.h"

using velk::coaxpress::call;
using velk::coaxpress::ok;
using velk::platform::ScopedLock;
using E = grabber::Entry;

uint32_t cameraStreamHandle = grabber::kNoHandle;
uint64_t streamBufferHandle[4] = {};
uint64_t frameDataSize = 0;
uint64_t frameDataAligment = 0;
void* pCXPFrameTemp = nullptr;
uint64_t CXPbufferSize = 0;

namespace {

constexpr int kStreamBuffers = 4;
// A stream buffer the library asks for beyond this is refused rather than allocated.
constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 30;

std::atomic<bool> running{false};
std::atomic<int32_t> runningCamera{-1};
// The blocks announced to the stream; ours to free.
void* blocks[kStreamBuffers] = {};

// Guarded by cs_FrameTemp, with pCXPFrameTemp and CXPbufferSize: whether the callback may
// publish, and the buffer held back from the queue.
bool handoverOpen = false;
grabber::BufferHandle publishedBuffer = 0;

bool report(bool good) {
  std::printf(good ? " Ok" : " Error");
  return good;
}

// Empties the hand-over and opens or closes it. Once closed, no callback publishes and no grab
// sees a buffer of the stream.
void resetHandover(bool open) {
  ScopedLock lock(cs_FrameTemp);
  handoverOpen = open;
  publishedBuffer = 0;
  pCXPFrameTemp = nullptr;
  CXPbufferSize = 0;
}

void* allocateBlock(uint64_t size, uint64_t alignment) {
  if (size == 0 || size > kMaxBufferBytes) return nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  void* block = nullptr;
  if (posix_memalign(&block, static_cast<size_t>(alignment), static_cast<size_t>(size)) != 0)
    return nullptr;
  return block;
}

void freeBlocks() {
  for (int k = 0; k < kStreamBuffers; ++k) {
    std::free(blocks[k]);
    blocks[k] = nullptr;
    streamBufferHandle[k] = 0;
  }
}

// Announces four aligned blocks of frameDataSize bytes; false at the first that fails.
bool announceBuffers() {
  for (int k = 0; k < kStreamBuffers; ++k) {
    blocks[k] = allocateBlock(frameDataSize, frameDataAligment);
    if (!blocks[k]) return false;
    if (!ok(call<E::KYFG_BufferAnnounce>(cameraStreamHandle, blocks[k], frameDataSize, nullptr,
                                         &streamBufferHandle[k])))
      return false;
  }
  return true;
}

// Undoes a start that failed after the camera opened.
ReturnCode abandonStart(int32_t index, bool registered) {
  resetHandover(false);
  if (cameraStreamHandle != grabber::kNoHandle) {
    if (registered)
      call<E::KYFG_StreamBufferCallbackUnregister>(cameraStreamHandle, Stream_callback_func);
    call<E::KYFG_StreamDelete>(cameraStreamHandle);
    cameraStreamHandle = grabber::kNoHandle;
  }
  freeBlocks();
  CloseCXPCamera(index);
  cameraSetting.streaming = false;
  return ReturnCode::Error;
}

}  // namespace

namespace velk::coaxpress {

bool streamRunning() { return running; }
int32_t streamingCamera() { return runningCamera; }

}  // namespace velk::coaxpress

ReturnCode StartCXPCamera(int32_t index) {
  if (running) return ReturnCode::CameraAlreadyStarted;
  if (!velk::coaxpress::validCamera(index)) return ReturnCode::CameraNotConnected;
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);

  std::printf("\nStart stream;");
  std::printf("\nOpen Camera ");
  if (!report(OpenCXPCamera(index) == 0)) {
    cameraSetting.streaming = false;
    return ReturnCode::Error;
  }

  std::printf("\nCreate stream");
  cameraStreamHandle = grabber::kNoHandle;
  if (!report(ok(call<E::KYFG_StreamCreate>(camera, &cameraStreamHandle, uint32_t{0})))) {
    cameraStreamHandle = grabber::kNoHandle;
    return abandonStart(index, false);
  }

  std::printf("\nRegister callback func");
  const bool registered = report(ok(call<E::KYFG_StreamBufferCallbackRegister>(
      cameraStreamHandle, Stream_callback_func, nullptr)));

  std::printf("\nGet stream info");
  frameDataSize = 0;
  frameDataAligment = 0;
  if (!report(ok(call<E::KYFG_StreamGetInfo>(cameraStreamHandle, grabber::kStreamInfoBufferSize,
                                             &frameDataSize, nullptr, nullptr))))
    return abandonStart(index, registered);
  if (!report(ok(call<E::KYFG_StreamGetInfo>(cameraStreamHandle, grabber::kStreamInfoAlignment,
                                             &frameDataAligment, nullptr, nullptr))))
    return abandonStart(index, registered);

  std::printf("\nAllocate memory");
  if (!report(announceBuffers())) return abandonStart(index, registered);

  std::printf("\nPut buffer to input queue");
  report(ok(
      call<E::KYFG_BufferQueueAll>(cameraStreamHandle, grabber::kQueueAll, grabber::kQueueInput)));

  resetHandover(true);
  std::printf("\nStart acquisition");
  const grabber::_fgstatus r = call<E::KYFG_CameraStart>(camera, cameraStreamHandle, uint32_t{0});
  if (!ok(r)) {
    std::printf(" Error %i", static_cast<int>(r));
    return abandonStart(index, registered);
  }
  std::printf(" Ok");

  runningCamera = index;
  running = true;
  cameraSetting.streaming = true;
  return ReturnCode::Ok;
}

ReturnCode StopCXPCamera(int32_t index) {
  // An index outside the list has no camera steps, but our stream still ends.
  const bool camera = velk::coaxpress::validCamera(index);
  cameraSetting.streaming = false;
  std::printf("\nStop Stream");
  if (camera) {
    std::printf("\nCamera Stop");
    report(ok(call<E::KYFG_CameraStop>(velk::coaxpress::cameraHandle(index))));
  }
  std::printf("\nBuffer to input Queue Stop");
  report(ok(
      call<E::KYFG_BufferQueueAll>(cameraStreamHandle, grabber::kQueueAll, grabber::kQueueInput)));
  std::printf("\nUnrigister func");
  report(
      ok(call<E::KYFG_StreamBufferCallbackUnregister>(cameraStreamHandle, Stream_callback_func)));
  resetHandover(false);
  std::printf("\nStream delete -");
  report(ok(call<E::KYFG_StreamDelete>(cameraStreamHandle)));
  cameraStreamHandle = grabber::kNoHandle;
  // Freed only once the stream is gone, so the library never holds a freed block.
  freeBlocks();
  if (camera) {
    std::printf("\nCamera close -");
    report(CloseCXPCamera(index) == 0);
  }
  running = false;
  runningCamera = -1;
  return ReturnCode::Ok;
}

ReturnCode ExitCXPCamera(int32_t index) { return StopCXPCamera(index); }

void Stream_callback_func(grabber::BufferHandle bufferHandle, void*) {
  if (bufferHandle == 0) return;
  try {
    void* data = nullptr;
    uint64_t size = 0;
    const bool haveData = ok(call<E::KYFG_BufferGetInfo>(bufferHandle, grabber::kBufferInfoData,
                                                         &data, nullptr, nullptr));
    const bool haveSize = ok(call<E::KYFG_BufferGetInfo>(bufferHandle, grabber::kBufferInfoSize,
                                                         &size, nullptr, nullptr));
    grabber::BufferHandle requeue = 0;
    {
      ScopedLock lock(cs_FrameTemp);
      if (!handoverOpen) return;
      if (!haveData || !haveSize || !data) {
        requeue = bufferHandle;
      } else {
        requeue = publishedBuffer == bufferHandle ? 0 : publishedBuffer;
        publishedBuffer = bufferHandle;
        pCXPFrameTemp = data;
        CXPbufferSize = size;
      }
    }
    if (requeue != 0) call<E::KYFG_BufferToQueue>(requeue, grabber::kQueueInput);
  } catch (...) {
    // Nothing may leave the library's thread.
  }
}

int32_t GrabCXPFrame(cv::Mat& out) {
  const int32_t width = cameraSetting.WidthFrame;
  const int32_t height = cameraSetting.HeightFrame;
  if (width <= 0 || height <= 0) return -1;
  const uint64_t expected = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  ScopedLock lock(cs_FrameTemp);
  if (!pCXPFrameTemp || CXPbufferSize != expected) return -1;
  const cv::Mat grey(height, width, CV_8UC1, pCXPFrameTemp);
  out.release();
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
  return 0;
}
