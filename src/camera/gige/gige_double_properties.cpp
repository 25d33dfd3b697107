// The GigE numeric properties read and written as doubles: exposure, gain, image size, frame
// rate, white balance and trigger.
#include <cmath>

#include "camera/gige/gige_feature_access.h"

using namespace velk::camera::gige;

namespace {

// An integer or float read given as a double: the value, or the failing step's answer.
double intAnswer(genicam::Camera& camera, const char* feature) {
  int64_t v = 0;
  const int32_t r = readInt(camera, feature, v);
  return r == 0 ? static_cast<double>(v) : r;
}

double enumAnswer(genicam::Camera& camera, const char* feature) {
  int64_t v = 0;
  const int32_t r = readEnumValue(camera, feature, v);
  return r == 0 ? static_cast<double>(v) : r;
}

double floatAnswer(genicam::Camera& camera, const char* feature) {
  double v = 0;
  const int32_t r = readFloat(camera, feature, v);
  return r == 0 ? v : r;
}

// The frame rate counts only while its limit is on; a camera without a readable switch has
// its limit on.
double frameRate(genicam::Camera& camera) {
  bool enabled = true;
  if (readBool(camera, "AcquisitionFrameRateEnable", enabled) == 0 && !enabled) return -1.0;
  return floatAnswer(camera, "AcquisitionFrameRate");
}

// The ratio is a float on some cameras and an integer on others.
double balanceRatio(genicam::Camera& camera, CameraProperty code) {
  int32_t selected = 0;
  if (!selectBalanceColour(camera, code, selected)) return selected;
  double v = 0;
  if (readFloat(camera, "BalanceRatio", v) == 0) return v;
  return intAnswer(camera, "BalanceRatio");
}

double doubleProperty(int32_t index, CameraProperty code) {
  if (!oneOf(code, {0, 1, 2, 3, 4, 5, 9, 26, 27, 28, 29})) return 0.0;
  std::shared_ptr<genicam::Camera> listed = listedCamera(index);
  if (!listed) return kNoFeature;
  genicam::Camera& camera = *listed;
  switch (code) {
    case CameraProperty::ExposureTime:
      return floatAnswer(camera, "ExposureTime");
    case CameraProperty::ExposureAuto:
      return enumAnswer(camera, "ExposureAuto");
    case CameraProperty::Gain: {
      double v = 0;
      const int32_t r = readFloat(camera, "Gain", v);
      return r == 0 ? std::round(v) : r;
    }
    case CameraProperty::Width:
      return intAnswer(camera, "Width");
    case CameraProperty::Height:
      return intAnswer(camera, "Height");
    case CameraProperty::AcquisitionFrameRate:
      return frameRate(camera);
    case CameraProperty::AutoExposureTarget:
      return intAnswer(camera, "ExposureTargetBrightness");
    case CameraProperty::BalanceRatioRed:
    case CameraProperty::BalanceRatioBlue:
    case CameraProperty::BalanceRatioGreen:
      return balanceRatio(camera, code);
    case CameraProperty::BalanceWhiteAuto:
      return enumAnswer(camera, "BalanceWhiteAuto");
    default:
      return 0.0;
  }
}

// Writes a width or height within the feature's range, on its increment, with the offset at
// 0 while it changes and then centred in what is left of the sensor.
int32_t writeSize(genicam::Camera& camera, double value, const char* size, const char* offset,
                  bool roundInside) {
  if (std::isnan(value)) return kAccessFailed;
  {
    std::shared_ptr<genicam::IntNode> o = camera.createIntNode(offset);
    if (checkNode(o.get(), Use::Write) == 0) o->setValue(0);
  }
  int32_t answer = 0;
  {
    std::shared_ptr<genicam::IntNode> node = camera.createIntNode(size);
    if (int32_t r = checkNode(node.get(), Use::Write)) return r;
    int64_t lo = 0, hi = 0, inc = 1;
    int64_t target = truncated(value);
    if (node->getMinVal(lo) == 0 && node->getMaxVal(hi) == 0 && node->getIncrement(inc) == 0) {
      target = value < lo ? lo : value > hi ? hi : roundInside ? rounded(value) : truncated(value);
      if (inc < 1) inc = 1;  // a zero or negative increment would divide by zero
      target = target / inc * inc;
      if (target < lo) {
        // The next step up, unless that leaves the range too.
        const int64_t up = (lo / inc + (lo % inc != 0 ? 1 : 0)) * inc;
        target = up <= hi ? up : lo;
      }
    }
    answer = node->setValue(target) == 0 ? 0 : kAccessFailed;
  }
  std::shared_ptr<genicam::IntNode> o = camera.createIntNode(offset);
  if (!o || !o->isAvailable()) return answer;
  int64_t maximum = 0, inc = 1;
  if (o->isReadable()) {
    if (o->getMaxVal(maximum) != 0) maximum = 0;
    if (o->getIncrement(inc) != 0 || inc < 1) inc = 1;
  }
  if (o->isWritable()) {
    const int64_t half = maximum / 2;
    o->setValue(half - half % inc);
  }
  return answer;
}

// Float first; the integer write only for a camera whose ratio is not a float.
int32_t writeBalanceRatio(genicam::Camera& camera, CameraProperty code, double value) {
  int32_t selected = 0;
  if (!selectBalanceColour(camera, code, selected)) return selected;
  if (writeFloat(camera, "BalanceRatio", value) == 0) return 0;
  return writeInt(camera, "BalanceRatio", truncated(value));
}

// A symbol by its index in the table; -1 without a write for any other value.
template <size_t N>
int32_t writeEnumChoice(genicam::Camera& camera, const char* feature, double value,
                        const char* const (&symbols)[N]) {
  if (!std::isfinite(value)) return kAccessFailed;
  const int64_t i = truncated(value);
  if (i < 0 || i >= static_cast<int64_t>(N)) return kAccessFailed;
  return writeEnumSymbol(camera, feature, symbols[i]);
}

constexpr const char* kTriggerSources[] = {"Software", "Line1", "Line2"};
constexpr const char* kTriggerSelectors[] = {"FrameStart", "AcquisitionStart"};
constexpr const char* kTriggerActivations[] = {"RisingEdge", "FallingEdge", "High", "Low", "Any"};

int32_t setDoubleProperty(int32_t index, CameraProperty code, double value) {
  // These never reach a camera.
  if (code == CameraProperty::FrameRateOut) {
    cameraSetting.FrameRateOut = value;
    return 0;
  }
  if (code == CameraProperty::TypeSmoth) return -2;  // no demosaicing filter choice
  if (!oneOf(code, {0, 2, 3, 4, 5, 9, 26, 27, 28, 29, 43, 44, 45, 46, 47})) return 0;
  std::shared_ptr<genicam::Camera> listed = listedCamera(index);
  if (!listed) return kNoFeature;
  genicam::Camera& camera = *listed;
  switch (code) {
    case CameraProperty::ExposureTime:
      return writeFloat(camera, "ExposureTime", value);
    case CameraProperty::Gain:
      return writeFloat(camera, "Gain", value);
    case CameraProperty::Width:
      return writeSize(camera, value, "Width", "OffsetX", false);
    case CameraProperty::Height:
      return writeSize(camera, value, "Height", "OffsetY", true);
    case CameraProperty::AcquisitionFrameRate: {
      if (!(value > 0)) {
        writeBool(camera, "AcquisitionFrameRateEnable", false);
        return 0;
      }
      const int32_t r = writeFloat(camera, "AcquisitionFrameRate", value);
      writeBool(camera, "AcquisitionFrameRateEnable", true);
      return r;
    }
    case CameraProperty::AutoExposureTarget:
      return writeInt(camera, "ExposureTargetBrightness", truncated(value));
    case CameraProperty::BalanceRatioRed:
    case CameraProperty::BalanceRatioBlue:
    case CameraProperty::BalanceRatioGreen:
      return writeBalanceRatio(camera, code, value);
    case CameraProperty::BalanceWhiteAuto:
      return writeEnumValue(camera, "BalanceWhiteAuto", truncated(value));
    case CameraProperty::TriggerMode:
      return writeEnumValue(camera, "TriggerMode", truncated(value));
    case CameraProperty::TriggerSource:
      return writeEnumChoice(camera, "TriggerSource", value, kTriggerSources);
    case CameraProperty::TriggerSelector:
      return writeEnumChoice(camera, "TriggerSelector", value, kTriggerSelectors);
    case CameraProperty::TriggerActivation:
      return writeEnumChoice(camera, "TriggerActivation", value, kTriggerActivations);
    case CameraProperty::TriggerDelay:
      return writeFloat(camera, "TriggerDelay", value);
    default:
      return 0;
  }
}

}  // namespace

double GetGigECameraSettingDouble(int32_t index, CameraProperty code) {
  return driverCall(static_cast<double>(kAccessFailed),
                    [&] { return doubleProperty(index, code); });
}

int32_t SetGigECameraSettingDouble(int32_t index, CameraProperty code, double value) {
  return driverCall(kAccessFailed, [&] { return setDoubleProperty(index, code, value); });
}
