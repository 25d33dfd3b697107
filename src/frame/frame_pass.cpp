// One frame pass: grab from the current camera, correct, keep the undrawn copy, draw the
// stream overlays and keep the drawn frame.
#include <cstdio>
#include <exception>
#include <opencv2/imgproc.hpp>

#include "camera/camera.h"
#include "camera/coaxpress/coaxpress.h"
#include "camera/gige/gige.h"
#include "frame/correction_chain.h"
#include "frame/frame.h"
#include "frame/pass_buffers.h"
#include "frame/stream_overlays.h"

namespace {

using velk::platform::ScopedLock;

// Failed USB reads in a row after which a pass reconnects the camera.
constexpr int kMissedReadsBeforeReconnect = 5;
// GigE grabs are given up after this many misses until the camera recovers.
constexpr int kGigEMissLimit = 10;

void printWithReason(const char* message) {
  std::printf("%s\n", message);
  try {
    throw;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
  }
}

// Runs one correction step; a failing step prints its message and the next one runs.
template <class Step>
void correctionStep(const char* message, Step&& step) {
  try {
    step();
  } catch (...) {
    std::printf("%s\n", message);
  }
}

enum class UsbReadFailure {
  CountThenReconnect,       // the pass: reconnect after several failures in a row
  ReconnectAtOnce,          // the wizard's grab and the buffer clearing
  CountAndReconnectAtOnce,  // the distortion tick
};

// One read of the USB capture. Only the pass counts misses and marks the camera open; a
// dropped frame needs no pixel-format conversion.
// With keepGrey, a frame that would become grey in three equal channels stays 8-bit grey and
// *keepGrey says so.
bool readUsb(cv::Mat& image, UsbReadFailure onFailure, bool updateState, bool convert = true,
             bool* keepGrey = nullptr) {
  try {
    if (!CameraUSB().read(image) || image.empty()) {
      std::printf("read frame failed! \n");
      if (onFailure == UsbReadFailure::ReconnectAtOnce) {
        ReconnectCam(false);
      } else if (onFailure == UsbReadFailure::CountAndReconnectAtOnce) {
        ++cameraSetting.missedFrames;
        ReconnectCam(false);
      } else if (++cameraSetting.missedFrames > kMissedReadsBeforeReconnect) {
        ReconnectCam(false);
      }
      return false;
    }
    if (updateState) {
      cameraSetting.opened = true;
      cameraSetting.missedFrames = 0;
    }
    if (keepGrey)
      *keepGrey = velk::frame::convertPixelFormatKeepGrey(image, PixelFormatCam);
    else if (convert)
      velk::frame::convertPixelFormat(image, PixelFormatCam);
    return true;
  } catch (...) {
    std::printf("Error func Frame() \n");
    ReconnectCam(false);
    return false;
  }
}

bool driverGrab(int32_t (*grab)(cv::Mat&), cv::Mat& image) {
  return grab(image) == 0 && !image.empty();
}

}  // namespace

void keepChannelAndInvert(cv::Mat& image) {
  correctionStep("Frame color channel error",
                 [&] { velk::frame::keepChannel(image, varColor.load()); });
  correctionStep("Frame bitwise error", [&] {
    if (cameraSetting.InvertFrame) velk::frame::invert(image);
  });
}

namespace {

// Channel, inversion and undistortion: the steps every pass and HomoFrame share.
void correctImage(cv::Mat& image) {
  keepChannelAndInvert(image);
  correctionStep("Frame dist error", [&] {
    if (calibration.Dist_enable)
      velk::frame::undistort(image, calibration.UndistortMap1, calibration.UndistortMap2);
  });
}

void orientImage(cv::Mat& image, int quarterTurns, bool reverseX, bool reverseY) {
  correctionStep("Frame transpose error",
                 [&] { velk::frame::rotateQuarterTurns(image, quarterTurns); });
  correctionStep("Frame reverse error",
                 [&] { velk::frame::mirror(image, quarterTurns, reverseX, reverseY); });
}

void warpImage(cv::Mat& image) {
  correctionStep("Frame Homo error", [&] {
    if (calibrationPerspective.Homograph_enable)
      velk::frame::warpPerspective(image, calibrationPerspective.Homograph);
  });
}

// Guarded by All_Pello: only the pass uses them.
velk::frame::PassBuffers passBuffers;

// Where a step of the pass writes: the intermediate buffer when a later step rewrites the
// image, else the pass's final image (the grey buffer before its BGR copies, or a spare).
cv::Mat stepTarget(bool last, bool grey, cv::Size size, int type) {
  if (!last) return passBuffers.remapped;
  if (grey) return passBuffers.grey;
  return velk::frame::PassBuffers::take(passBuffers.spareFrame, size, type);
}

void keepTarget(const cv::Mat& out, bool last, bool grey) {
  if (!last)
    passBuffers.remapped = out;
  else if (grey)
    passBuffers.grey = out;
}

// Steps 5 to 10 of the pass. A grey frame stays grey throughout: every step gives the same
// pixels on it as on its three equal channels. With undistortion on, the turn and mirror go
// into the remap; a failure there runs the steps one by one.
void correctPassImage(cv::Mat& image, bool grey) {
  correctionStep("Frame color channel error", [&] {
    // The plane of a grey frame in three channels is the grey frame.
    if (!grey) velk::frame::keepChannel(image, varColor.load());
  });
  correctionStep("Frame bitwise error", [&] {
    if (cameraSetting.InvertFrame) velk::frame::invert(image);
  });
  const int turns = cameraSetting.rotateCam;
  const bool reverseX = cameraSetting.ReverseX, reverseY = cameraSetting.ReverseY;
  const bool warpOn =
      calibrationPerspective.Homograph_enable && !calibrationPerspective.Homograph.empty();
  bool oriented = false;
  if (calibration.Dist_enable && !calibration.UndistortMap1.empty()) {
    try {
      const cv::Mat map1 = calibration.UndistortMap1, map2 = calibration.UndistortMap2;
      const bool sideways = turns == 1 || turns == 3;
      const cv::Size size = sideways ? cv::Size(map1.rows, map1.cols) : map1.size();
      cv::Mat out = stepTarget(!warpOn, grey, size, image.type());
      velk::frame::undistortOriented(image, out, map1, map2, turns, reverseX, reverseY);
      keepTarget(out, !warpOn, grey);
      image = out;
      oriented = true;
    } catch (...) {
    }
  }
  if (!oriented) {
    correctionStep("Frame dist error", [&] {
      if (calibration.Dist_enable)
        velk::frame::undistort(image, calibration.UndistortMap1, calibration.UndistortMap2);
    });
    orientImage(image, turns, reverseX, reverseY);
  }
  correctionStep("Frame Homo error", [&] {
    if (!calibrationPerspective.Homograph_enable || calibrationPerspective.Homograph.empty())
      return;
    cv::Mat out = stepTarget(true, grey, image.size(), image.type());
    velk::frame::warpPerspective(image, out, calibrationPerspective.Homograph);
    keepTarget(out, true, grey);
    image = out;
  });
}

// The pass's image as a BGR image of its own: the grey frame turned into three channels, or
// the image itself when it shares no buffer the next pass rewrites.
cv::Mat ownBgr(const cv::Mat& image, bool grey, cv::Mat& spare) {
  if (!grey) {
    if (image.u == passBuffers.remapped.u) return image.clone();
    return image;
  }
  cv::Mat bgr = velk::frame::PassBuffers::take(spare, image.size(), CV_8UC3);
  cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

// With no overlay on, nothing draws on the frame, so the drawn and the undrawn image hold the
// same pixels and are published as one buffer, saving the full copy. That is sound because
// nothing writes into either image once published, and the host only ever gets copies of its
// own (FrameC and FrameClear clone under Protect_frame).
void publishUndrawnAsDrawn(cv::Mat& image, bool grey) {
  cv::Mat undrawn;
  try {
    undrawn = ownBgr(image, grey, passBuffers.spareFrame);
  } catch (...) {
    std::printf("FrameWithoutDrawing copy error\n");
    return;
  }
  image.release();
  cv::Mat drawn = undrawn;
  try {
    ScopedLock hold(Protect_frame);
    std::swap(frameWithoutDrawing, undrawn);
    std::swap(frame, drawn);
  } catch (...) {
    std::printf("Frame copy error\n");
  }
  // The images swapped out may be one buffer too (the previous pass shared it): only its last
  // header can hand it back.
  if (undrawn.u == drawn.u) undrawn.release();
  if (!undrawn.empty()) velk::frame::PassBuffers::giveBack(passBuffers.spareUndrawn, undrawn);
  velk::frame::PassBuffers::giveBack(passBuffers.spareFrame, drawn);
}

void framePass() {
  if (calibration.CalibrationActive || !cameraSetting.streaming) return;

  cv::Mat image;
  bool good = false, grey = false;
  try {
    switch (cameraSetting.cameraType) {
      case CameraType::USB:
        good = readUsb(image, UsbReadFailure::CountThenReconnect, true, true, &grey);
        break;
      case CameraType::GigE: good = driverGrab(GrabGigEFrame, image); break;
      case CameraType::CoaXPress: good = driverGrab(GrabCXPFrame, image); break;
      default: break;
    }
  } catch (...) {
    printWithReason("Frame() error");
    good = false;
  }
  if (!good) return;

  correctPassImage(image, grey);

  if (!velk::frame::streamOverlaysOn()) {
    publishUndrawnAsDrawn(image, grey);
    return;
  }

  // Both images are filled outside the lock; the lock only swaps them in, and the images
  // swapped out come back as the next pass's buffers when nobody else holds them.
  cv::Mat undrawn;
  try {
    if (grey) {
      undrawn = velk::frame::PassBuffers::take(passBuffers.spareUndrawn, image.size(), CV_8UC3);
      cv::cvtColor(image, undrawn, cv::COLOR_GRAY2BGR);
    } else {
      undrawn =
          velk::frame::PassBuffers::take(passBuffers.spareUndrawn, image.size(), image.type());
      image.copyTo(undrawn);
    }
    ScopedLock hold(Protect_frame);
    std::swap(frameWithoutDrawing, undrawn);
  } catch (...) {
    std::printf("FrameWithoutDrawing copy error\n");
  }
  velk::frame::PassBuffers::giveBack(passBuffers.spareUndrawn, undrawn);

  cv::Mat drawn;
  try {
    drawn = ownBgr(image, grey, passBuffers.spareFrame);
    image.release();
    velk::frame::drawStreamOverlays(drawn);
  } catch (...) {
    std::printf("Frame procesing error\n");
  }
  if (drawn.empty()) return;

  try {
    ScopedLock hold(Protect_frame);
    std::swap(frame, drawn);
  } catch (...) {
    std::printf("Frame copy error\n");
  }
  velk::frame::PassBuffers::giveBack(passBuffers.spareFrame, drawn);
}

void ensureHomoframe() {
  if (Homoframe.empty())
    Homoframe = cv::Mat::zeros(std::max(cameraSetting.HeightFrame, 1),
                               std::max(cameraSetting.WidthFrame, 1), CV_8UC3);
}

bool grabOutsidePass(cv::Mat& image, const char* gigeMissMessage, bool convertUsb) {
  return grabWithoutPass(image, {gigeMissMessage, convertUsb, false});
}

}  // namespace

// No threshold before a USB reconnect, and GigE gives up while the camera keeps missing
// frames.
void undistortFrame(cv::Mat& image, const cv::Mat& map1, const cv::Mat& map2) {
  velk::frame::undistort(image, map1, map2);
}

bool grabWithoutPass(cv::Mat& image, const OutsideGrab& how) {
  switch (cameraSetting.cameraType) {
    case CameraType::USB:
      return readUsb(image,
                     how.trackUsbState ? UsbReadFailure::CountAndReconnectAtOnce
                                       : UsbReadFailure::ReconnectAtOnce,
                     how.trackUsbState, how.convertUsb);
    case CameraType::GigE:
      if (cameraSetting.missedFrames >= kGigEMissLimit) {
        std::printf("%s\n", how.gigeMissMessage);
        return false;
      }
      return driverGrab(GrabGigEFrame, image);
    case CameraType::CoaXPress: return driverGrab(GrabCXPFrame, image);
    default: return false;
  }
}

VELK_API_CPP void Frame() {
  try {
    ScopedLock pass(All_Pello);
    framePass();
  } catch (...) {
    printWithReason("Frame() error");
  }
}

cv::Mat HomoFrame(bool withHomo) {
  try {
    // The stream may be running: one reader of the camera at a time, and the lens maps and
    // homography stay one set while this pass uses them.
    velk::core::PassLock pass;
    if (!cameraSetting.streaming) {
      ensureHomoframe();
      return Homoframe;
    }
    cv::Mat image;
    bool good = false;
    try {
      good = grabOutsidePass(image, "CountMissFrame > 10 error (er3)", true);
    } catch (...) {
      printWithReason("HomoFrame() error");
    }
    if (good) {
      correctImage(image);
      if (withHomo) {
        orientImage(image, cameraSetting.rotateCam, cameraSetting.ReverseX,
                    cameraSetting.ReverseY);
        warpImage(image);
      } else {
        orientImage(image, HomorotateCam, HomoReverseX != 0, HomoReverseY != 0);
      }
      try {
        Homoframe = image.clone();
      } catch (...) {
        std::printf("Homo Frame Send to Buf error\n");
      }
    } else {
      ensureHomoframe();
    }
  } catch (...) {
    printWithReason("HomoFrame() error");
  }
  return Homoframe;
}

void FrameClearBuffer() {
  try {
    ScopedLock pass(All_Pello);
    if (!cameraSetting.streaming) return;
    cv::Mat dropped;
    grabOutsidePass(dropped, "CountMissFrame > 10 error.. (er2)", false);
  } catch (...) {
    printWithReason("Frame() error");
  }
}

VELK_API void CLearGigEBuffer() {
  try {
    for (int i = 0; i < cameraSetting.BufferSize; ++i) FrameClearBuffer();
    Frame();
  } catch (...) {
    std::printf("Error Clear Buffer\n");
  }
}
