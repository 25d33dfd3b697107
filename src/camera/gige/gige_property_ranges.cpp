// Ranges of the GigE numeric properties.
#include "camera/gige/gige_feature_access.h"

using namespace velk::camera::gige;

namespace {

// Starts out with the caller's three values, and the reads replace only what they obtained, so a
// part that was not read goes back unchanged.
struct Range {
  double minimum, maximum, increment;
};

int32_t floatRange(genicam::Camera& camera, const char* feature, Range& out) {
  double lo = 0, hi = 0;
  const int32_t r = readFloatRange(camera, feature, lo, hi);
  if (r == 0) {
    out.minimum = lo;
    out.maximum = hi;
  }
  return r;
}

// Without `withIncrement` the caller's increment stays as it was, although IntRange carries a
// default of 1.
int32_t intRange(genicam::Camera& camera, const char* feature, Range& out, bool withIncrement) {
  IntRange range;
  const int32_t r = readIntRange(camera, feature, range, withIncrement);
  if (r == 0) {
    out.minimum = static_cast<double>(range.minimum);
    out.maximum = static_cast<double>(range.maximum);
    if (withIncrement) out.increment = static_cast<double>(range.increment);
  }
  return r;
}

// A size's full range shows only with its offset at 0; the offset goes back afterwards.
int32_t sizeRange(genicam::Camera& camera, const char* size, const char* offset, Range& out) {
  // The node is kept to the end because it also restores the offset. On a sensor 1920 pixels wide,
  // an offset of 320 would otherwise make the largest width read as 1600.
  std::shared_ptr<genicam::IntNode> o = camera.createIntNode(offset);
  int64_t saved = 0;
  bool moved = false;
  // checkNode comes first because it also rules out a null `o`. The old offset must be read before
  // 0 is written, or it could not be restored. An offset that cannot be moved does not stop the
  // range from being read.
  if (checkNode(o.get(), Use::Read) == 0 && o->getValue(saved) == 0 && o->isWritable())
    moved = o->setValue(0) == 0;
  const int32_t r = intRange(camera, size, out, true);
  if (moved) o->setValue(saved);
  return r;
}

int32_t rangeProperty(int32_t index, CameraProperty code, Range& out) {
  if (!oneOf(code, {0, 2, 3, 4, 5, 9, 26, 27, 28})) return 0;
  std::shared_ptr<genicam::Camera> listed = listedCamera(index);
  if (!listed) return kNoFeature;
  genicam::Camera& camera = *listed;
  switch (code) {
    case CameraProperty::ExposureTime:
      return floatRange(camera, "ExposureTime", out);
    case CameraProperty::Gain:
      return floatRange(camera, "Gain", out);
    case CameraProperty::Width:
      return sizeRange(camera, "Width", "OffsetX", out);
    case CameraProperty::Height:
      return sizeRange(camera, "Height", "OffsetY", out);
    case CameraProperty::AcquisitionFrameRate:
      return floatRange(camera, "AcquisitionFrameRate", out);
    case CameraProperty::AutoExposureTarget:
      return intRange(camera, "ExposureTargetBrightness", out, false);
    case CameraProperty::BalanceRatioRed:
    case CameraProperty::BalanceRatioBlue:
    case CameraProperty::BalanceRatioGreen: {
      int32_t selected = 0;
      // The selector has to be set before the reads, because BalanceRatio shows the range of the
      // selected colour.
      if (!selectBalanceColour(camera, code, selected)) return selected;
      // Both forms are tried; the outputs keep the last that read.
      floatRange(camera, "BalanceRatio", out);
      return intRange(camera, "BalanceRatio", out, false);
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t GetGigECaneraSettingMinMaxInc(int32_t index, CameraProperty code, double& minimum,
                                      double& maximum, double& increment) {
  return driverCall(kAccessFailed, [&] {
    // The copies back run after a failure too, which changes nothing that was not read. An
    // exception skips them: driverCall then answers -1 and the three outputs stay as they were.
    Range out{minimum, maximum, increment};
    const int32_t r = rangeProperty(index, code, out);
    minimum = out.minimum;
    maximum = out.maximum;
    increment = out.increment;
    return r;
  });
}
