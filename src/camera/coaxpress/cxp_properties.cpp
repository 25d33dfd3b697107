// Numeric camera properties of a CoaXPress camera, and the text setter, mapped onto the camera's
// own features through the grabber library.
//
// Each call that reaches the camera prints what an exception says (no line end) and answers its
// failure value. Codes that never reach a camera answer the same for any index; an index that
// names no listed camera gets the failure answer without a library call.
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "camera/coaxpress/cxp_driver.h"

using velk::coaxpress::call;
using velk::coaxpress::ok;
using E = grabber::Entry;

namespace {

// The size writes centre the region on steps of this many pixels.
constexpr int64_t kOffsetStep = 128;
constexpr double kSizeStep = 128.0;
constexpr double kGainMinimum = 2500.0, kGainMaximum = 5000.0, kGainStep = 500.0;

int32_t number(CameraProperty code) { return static_cast<int32_t>(code); }

// The codes mapped onto a feature of the camera.
bool cameraFeature(CameraProperty code) {
  switch (code) {
    case CameraProperty::ExposureTime:
    case CameraProperty::ExposureAuto:
    case CameraProperty::Gain:
    case CameraProperty::Width:
    case CameraProperty::Height:
    case CameraProperty::AcquisitionFrameRate:
    case CameraProperty::AutoExposureTarget:
      return true;
    default:
      return false;
  }
}

bool whiteBalance(CameraProperty code) {
  return number(code) >= number(CameraProperty::BalanceRatioRed) &&
         number(code) <= number(CameraProperty::BalanceWhiteAuto);
}

// Runs a camera access; anything it throws is printed and turns into the failure answer.
template <class Result, class Fn>
Result guarded(Result failure, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    const char* text = e.what();
    std::printf("%s", text && *text ? text : "Unknown exception");
  } catch (...) {
    std::printf("Unknown exception");
  }
  return failure;
}

// A double truncated to an integer; values no int64 holds saturate (NaN gives 0).
int64_t truncated(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// The value kept to the feature's float range; unchanged when the range cannot be read.
double clampedToFloatRange(grabber::CameraHandle camera, const char* feature, double value) {
  double maximum = 0.0, minimum = 0.0;
  if (!ok(call<E::KYFG_GetCameraValueFloatMaxMin>(camera, feature, &maximum, &minimum)))
    return value;
  if (value > maximum) return maximum;
  if (value < minimum) return minimum;
  return value;
}

int32_t answer(grabber::_fgstatus status) { return ok(status) ? 0 : -1; }

int32_t writeFloat(grabber::CameraHandle camera, const char* feature, double value) {
  return answer(call<E::KYFG_SetCameraValueFloat>(camera, feature,
                                                  clampedToFloatRange(camera, feature, value)));
}

// Clamped to the float range, written as an integer.
int32_t writeIntegerInFloatRange(grabber::CameraHandle camera, const char* feature, double value) {
  return answer(call<E::KYFG_SetCameraValueInt>(
      camera, feature, truncated(clampedToFloatRange(camera, feature, value))));
}

// Width or height: the offset goes to 0 so every size is allowed, the size is kept to its
// range, and the offset then centres the region.
int32_t writeSize(grabber::CameraHandle camera, const char* size, const char* offset,
                  double value) {
  int64_t v = truncated(value);
  call<E::KYFG_SetCameraValueInt>(camera, offset, int64_t{0});
  int64_t maximum = 0, minimum = 0;
  const bool ranged = ok(call<E::KYFG_GetCameraValueIntMaxMin>(camera, size, &maximum, &minimum));
  if (ranged) {
    if (v > maximum)
      v = maximum;
    else if (v < minimum)
      v = minimum;
  }
  const int32_t result = answer(call<E::KYFG_SetCameraValueInt>(camera, size, v));
  // Without a range the maximum stays 0; the camera refuses the negative offset that gives.
  call<E::KYFG_SetCameraValueInt>(camera, offset, (maximum - v) / 2 / kOffsetStep * kOffsetStep);
  return result;
}

// A rate above 0 limits the camera to it; otherwise the camera runs free, which this camera kind
// means by the enable feature being true.
int32_t writeFrameRate(grabber::CameraHandle camera, double value) {
  if (value > 0) {
    call<E::KYFG_SetCameraValueBool>(camera, "AcquisitionFrameRateEnable", uint8_t{0});
    return writeFloat(camera, "AcquisitionFrameRate", value);
  }
  return answer(call<E::KYFG_SetCameraValueBool>(camera, "AcquisitionFrameRateEnable", uint8_t{1}));
}

int32_t floatRange(grabber::CameraHandle camera, const char* feature, double& minimum,
                   double& maximum, double& increment) {
  double high = 0.0, low = 0.0;
  if (!ok(call<E::KYFG_GetCameraValueFloatMaxMin>(camera, feature, &high, &low))) return -1;
  minimum = low;
  maximum = high;
  increment = 0.0;
  return 0;
}

}  // namespace

double GetCXPCameraSettingDouble(int32_t index, CameraProperty code) {
  if (whiteBalance(code)) return -1.0;
  if (!cameraFeature(code)) return 0.0;
  if (!velk::coaxpress::validCamera(index)) return -1.0;
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);
  return guarded(-1.0, [&]() -> double {
    switch (code) {
      case CameraProperty::ExposureTime:
        return call<E::KYFG_GetCameraValueFloat>(camera, "ExposureTime");
      case CameraProperty::ExposureAuto:
        return static_cast<double>(call<E::KYFG_GetCameraValueEnum>(camera, "ExposureAuto"));
      case CameraProperty::Gain:
        return static_cast<double>(call<E::KYFG_GetCameraValueEnum>(camera, "PreampGain"));
      case CameraProperty::Width:
        return static_cast<double>(call<E::KYFG_GetCameraValueInt>(camera, "Width"));
      case CameraProperty::Height:
        return static_cast<double>(call<E::KYFG_GetCameraValueInt>(camera, "Height"));
      case CameraProperty::AcquisitionFrameRate:
        if (call<E::KYFG_GetCameraValueBool>(camera, "AcquisitionFrameRateEnable") != 0)
          return -1.0;
        return call<E::KYFG_GetCameraValueFloat>(camera, "AcquisitionFrameRate");
      default:
        return static_cast<double>(
            call<E::KYFG_GetCameraValueInt>(camera, "AutoExposureTimeUpperLimit"));
    }
  });
}

int32_t SetCXPCameraSettingDouble(int32_t index, CameraProperty code, double value) {
  if (code == CameraProperty::FrameRateOut) {
    cameraSetting.FrameRateOut = value;
    return 0;
  }
  if (!cameraFeature(code)) return -2;
  if (!velk::coaxpress::validCamera(index)) return -1;
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);
  return guarded(-1, [&]() -> int32_t {
    switch (code) {
      case CameraProperty::ExposureTime:
        return writeFloat(camera, "ExposureTime", value);
      case CameraProperty::ExposureAuto: {
        const int64_t mode = value >= 0.0 && value <= 2.0 ? truncated(value) : 0;
        return answer(call<E::KYFG_SetCameraValueEnum>(camera, "ExposureAuto", mode));
      }
      case CameraProperty::Gain:
        return writeIntegerInFloatRange(camera, "PreampGain", value);
      case CameraProperty::Width:
        return writeSize(camera, "Width", "OffsetX", value);
      case CameraProperty::Height:
        return writeSize(camera, "Height", "OffsetY", value);
      case CameraProperty::AcquisitionFrameRate:
        return writeFrameRate(camera, value);
      default:
        return writeIntegerInFloatRange(camera, "AutoExposureTimeUpperLimit", value);
    }
  });
}

int64_t GetCXPCameraSettingLongLong(int32_t index, CameraProperty code) {
  if (number(code) == 20) return 15;
  if (code != CameraProperty::Width && code != CameraProperty::Height) return -1;
  if (!velk::coaxpress::validCamera(index)) return -1;
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);
  return guarded(int64_t{-1}, [&] {
    return call<E::KYFG_GetCameraValueInt>(camera,
                                           code == CameraProperty::Width ? "Width" : "Height");
  });
}

int32_t GetCXPCaneraSettingMinMaxInc(int32_t index, CameraProperty code, double& minimum,
                                     double& maximum, double& increment) {
  if (code == CameraProperty::Gain) {
    // Fixed, whatever the camera.
    minimum = kGainMinimum;
    maximum = kGainMaximum;
    increment = kGainStep;
    return 0;
  }
  // The exposure mode has no range.
  if (!cameraFeature(code) || code == CameraProperty::ExposureAuto) return 0;
  if (!velk::coaxpress::validCamera(index)) return -1;
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);
  return guarded(-1, [&]() -> int32_t {
    switch (code) {
      case CameraProperty::ExposureTime:
        return floatRange(camera, "ExposureTime", minimum, maximum, increment);
      case CameraProperty::AcquisitionFrameRate:
        return floatRange(camera, "AcquisitionFrameRate", minimum, maximum, increment);
      case CameraProperty::Width:
      case CameraProperty::Height: {
        const int64_t largest = call<E::KYFG_GetCameraValueInt>(
            camera, code == CameraProperty::Width ? "WidthMax" : "HeightMax");
        minimum = kSizeStep;
        maximum = static_cast<double>(largest);
        increment = kSizeStep;
        return 0;
      }
      default: {
        int64_t high = 0, low = 0;
        if (!ok(call<E::KYFG_GetCameraValueIntMaxMin>(camera, "AutoExposureTimeUpperLimit", &high,
                                                      &low)))
          return -1;
        minimum = static_cast<double>(low);
        maximum = static_cast<double>(high);
        increment = 0.0;
        return 0;
      }
    }
  });
}

int32_t SetCXPCameraSettingString(int32_t index, CameraProperty code, std::string value) {
  if (code == CameraProperty::ExposureAuto) {
    double mode = 0.0;
    if (value == "Off")
      mode = 0.0;
    else if (value == "Once")
      mode = 1.0;
    else if (value == "Continuous")
      mode = 2.0;
    else
      return -1;
    return SetCXPCameraSettingDouble(index, CameraProperty::ExposureAuto, mode);
  }
  if (code != CameraProperty::DeviceUserID || !velk::coaxpress::validCamera(index)) return -1;
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);
  return guarded(-1, [&]() -> int32_t {
    if (!ok(call<E::KYFG_SetCameraValueString>(camera, "DeviceUserID", value.c_str()))) return -1;
    CXP_Camera[static_cast<size_t>(index)].name = value;
    // The list is built again with the new name at the next list call.
    UpdateListCXPCam = true;
    return 0;
  });
}
