// Feature builders of in-memory GigE cameras, and a camera with every feature the property
// calls use.
#pragma once

#include <map>
#include <string>

#include "support/genicam_memory.h"

namespace velk::test {

// Nothing checks v against the limits or the step, so a test can build a camera state that could
// not be written, such as value 640 in a range of 100 to 120.
inline MemoryFeature intFeature(int64_t v, int64_t lo, int64_t hi, int64_t inc = 1) {
  MemoryFeature f{MemoryFeature::Kind::Int};
  f.intValue = v;
  f.intMin = lo;
  f.intMax = hi;
  f.intInc = inc;
  return f;
}
// A float feature gets no increment, and a range call on one leaves the caller's increment output
// as it was.
inline MemoryFeature floatFeature(double v, double lo, double hi) {
  MemoryFeature f{MemoryFeature::Kind::Double};
  f.doubleValue = v;
  f.doubleMin = lo;
  f.doubleMax = hi;
  return f;
}
// The map gives each entry name its number, while current goes into text as a name. It should be
// one of the keys: with "Continuous" mapped to 2, a text read answers the name and a numeric read
// answers 2.
inline MemoryFeature enumFeature(std::map<std::string, int64_t> entries, std::string current) {
  MemoryFeature f{MemoryFeature::Kind::Enum};
  f.entries = std::move(entries);
  f.text = std::move(current);
  return f;
}
inline MemoryFeature boolFeature(bool v) {
  MemoryFeature f{MemoryFeature::Kind::Bool};
  f.boolValue = v;
  return f;
}
inline MemoryFeature stringFeature(std::string v) {
  MemoryFeature f{MemoryFeature::Kind::String};
  f.text = std::move(v);
  return f;
}

// A camera with every feature the property calls use.
inline void fillFeatures(MemoryDevice& d) {
  const std::map<std::string, int64_t> autoModes{{"Off", 0}, {"Once", 1}, {"Continuous", 2}};
  // Assigning through the map replaces a feature of the same name, flags included, and puts back
  // an erased one. Calling this again on a used device therefore restores every default below, but
  // leaves features of other names alone.
  d.features["ExposureTime"] = floatFeature(5000, 10, 1e6);
  d.features["ExposureAuto"] = enumFeature(autoModes, "Off");
  // The fraction is deliberate test data: the double getter answers 4 for 3.6, so it shows the
  // rounding.
  d.features["Gain"] = floatFeature(3.6, 0, 24);
  d.features["Width"] = intFeature(640, 64, 1920, 16);
  d.features["Height"] = intFeature(480, 2, 1080, 2);
  // The upper limit is 1920 - 640. It stays fixed when the width changes, so the centring step
  // lands on 1280 / 2 = 640 for each width written.
  d.features["OffsetX"] = intFeature(0, 0, 1280, 16);
  d.features["OffsetY"] = intFeature(0, 0, 600, 2);
  d.features["AcquisitionFrameRate"] = floatFeature(30, 1, 120);
  d.features["AcquisitionFrameRateEnable"] = boolFeature(true);
  d.features["PixelFormat"] = enumFeature(
      {{"Mono8", 0x01080001}, {"BayerRG8", 0x01080009}, {"BayerBG8", 0x0108000B}}, "Mono8");
  d.features["ExposureTargetBrightness"] = intFeature(50, 0, 255);
  d.features["BalanceRatioSelector"] = enumFeature({{"Red", 0}, {"Green", 1}, {"Blue", 2}}, "Red");
  d.features["BalanceRatio"] = floatFeature(1.5, 0, 8);
  d.features["BalanceWhiteAuto"] = enumFeature(autoModes, "Continuous");
  d.features["TriggerMode"] = enumFeature({{"Off", 0}, {"On", 1}}, "Off");
  // Software is 7 here but choice 0 in the property call, so a setter that passed its number
  // straight to the camera would select Line1.
  d.features["TriggerSource"] = enumFeature({{"Software", 7}, {"Line1", 0}, {"Line2", 1}}, "Line1");
  d.features["TriggerSelector"] =
      enumFeature({{"FrameStart", 0}, {"AcquisitionStart", 1}}, "FrameStart");
  d.features["TriggerActivation"] = enumFeature(
      {{"RisingEdge", 0}, {"FallingEdge", 1}, {"High", 2}, {"Low", 3}, {"Any", 4}}, "RisingEdge");
  d.features["TriggerDelay"] = floatFeature(0, 0, 1e6);
  d.features["GevPersistentIPAddress"] = stringFeature("192.168.100.200");
  d.features["GevPersistentSubnetMask"] = stringFeature("255.255.255.0");
  d.features["GevCurrentIPConfigurationDHCP"] = boolFeature(true);
  d.features["GevCurrentIPConfigurationPersistentIP"] = boolFeature(false);
  d.features["DeviceUserID"] = stringFeature("cam-a");
}

}  // namespace velk::test
