// One frame pass: grab from the current camera, correct, keep the undrawn copy, draw the
// stream overlays and keep the drawn frame.
#include <cstdio>
#include <exception>

#include "camera/camera.h"
#include "camera/coaxpress/coaxpress.h"
#include "camera/gige/gige.h"
#include "frame/correction_chain.h"
#include "frame/frame.h"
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
  CountThenReconnect,  // the pass: reconnect after several failures in a row
  ReconnectAtOnce,     // the wizard's grab and the buffer clearing
};

// One read of the USB capture. Only the pass counts misses and marks the camera open; a
// dropped frame needs no pixel-format conversion.
bool readUsb(cv::Mat& image, UsbReadFailure onFailure, bool updateState, bool convert = true) {
  try {
    if (!CameraUSB().read(image) || image.empty()) {
      std::printf("read frame failed! \n");
      if (onFailure == UsbReadFailure::ReconnectAtOnce) {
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
    if (convert) velk::frame::convertPixelFormat(image, PixelFormatCam);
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

// Channel, inversion and undistortion: the steps every pass and HomoFrame share.
void correctImage(cv::Mat& image) {
  correctionStep("Frame color channel error",
                 [&] { velk::frame::keepChannel(image, varColor.load()); });
  correctionStep("Frame bitwise error", [&] {
    if (cameraSetting.InvertFrame) velk::frame::invert(image);
  });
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

void framePass() {
  if (calibration.CalibrationActive || !cameraSetting.streaming) return;

  cv::Mat image;
  bool good = false;
  try {
    switch (cameraSetting.cameraType) {
      case CameraType::USB:
        good = readUsb(image, UsbReadFailure::CountThenReconnect, true);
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

  correctImage(image);
  orientImage(image, cameraSetting.rotateCam, cameraSetting.ReverseX, cameraSetting.ReverseY);
  warpImage(image);

  try {
    ScopedLock hold(Protect_frame);
    frameWithoutDrawing = image.clone();
  } catch (...) {
    std::printf("FrameWithoutDrawing copy error\n");
  }

  try {
    velk::frame::drawStreamOverlays(image);
  } catch (...) {
    std::printf("Frame procesing error\n");
  }

  try {
    // The pass's own image is not touched after this, so handing it over is a deep copy
    // that nobody else shares.
    ScopedLock hold(Protect_frame);
    frame = std::move(image);
  } catch (...) {
    std::printf("Frame copy error\n");
  }
}

void ensureHomoframe() {
  if (Homoframe.empty())
    Homoframe = cv::Mat::zeros(std::max(cameraSetting.HeightFrame, 1),
                               std::max(cameraSetting.WidthFrame, 1), CV_8UC3);
}

// The grab of HomoFrame and FrameClearBuffer: no threshold before a USB reconnect, and GigE
// gives up while the camera keeps missing frames.
bool grabWithoutPass(cv::Mat& image, const char* gigeMissMessage, bool convertUsb) {
  switch (cameraSetting.cameraType) {
    case CameraType::USB:
      return readUsb(image, UsbReadFailure::ReconnectAtOnce, false, convertUsb);
    case CameraType::GigE:
      if (cameraSetting.missedFrames >= kGigEMissLimit) {
        std::printf("%s\n", gigeMissMessage);
        return false;
      }
      return driverGrab(GrabGigEFrame, image);
    case CameraType::CoaXPress: return driverGrab(GrabCXPFrame, image);
    default: return false;
  }
}

}  // namespace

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
    if (!cameraSetting.streaming) {
      ensureHomoframe();
      return Homoframe;
    }
    cv::Mat image;
    bool good = false;
    try {
      good = grabWithoutPass(image, "CountMissFrame > 10 error (er3)", true);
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
    grabWithoutPass(dropped, "CountMissFrame > 10 error.. (er2)", false);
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
