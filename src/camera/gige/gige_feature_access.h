// How the GigE property calls reach a camera: one feature access per node (make the node,
// check it, one read or write, let it go), the answers of each failing step, and the guard
// every driver call runs under.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "camera/gige/gige.h"
#include "core/core.h"

namespace velk::camera::gige {

namespace genicam = velk::platform::genicam;

// Answers of a failed access: the camera has no such feature (of that kind), the feature is
// not available, or it is not readable or writable or the access itself failed.
constexpr int32_t kNoFeature = -3;
constexpr int32_t kNotAvailable = -2;
constexpr int32_t kAccessFailed = -1;

// The camera in the list slot; null for an index outside the list or an empty slot.
std::shared_ptr<genicam::Camera> listedCamera(int32_t index);

// Runs a driver call under the driver lock; whatever it throws is printed and answered with
// `failure`.
template <class Result, class Fn>
Result driverCall(Result failure, Fn&& fn) {
  try {
    velk::platform::ScopedLock hold(gigeDriverLock);
    return fn();
  } catch (...) {
    velk::core::printException(std::current_exception());
    return failure;
  }
}

enum class Use { Read, Write };
// 0 when the node may be used so, else kNoFeature, kNotAvailable or kAccessFailed.
int32_t checkNode(const genicam::FeatureNode* node, Use use);

// One access each; 0 or the failing step's answer. Outputs change only on success.
int32_t readInt(genicam::Camera& camera, const std::string& name, int64_t& value);
int32_t writeInt(genicam::Camera& camera, const std::string& name, int64_t value);
int32_t readFloat(genicam::Camera& camera, const std::string& name, double& value);
int32_t writeFloat(genicam::Camera& camera, const std::string& name, double value);
int32_t readEnumValue(genicam::Camera& camera, const std::string& name, int64_t& value);
int32_t writeEnumValue(genicam::Camera& camera, const std::string& name, int64_t value);
int32_t readEnumSymbol(genicam::Camera& camera, const std::string& name, std::string& symbol);
int32_t writeEnumSymbol(genicam::Camera& camera, const std::string& name,
                        const std::string& symbol);
int32_t readBool(genicam::Camera& camera, const std::string& name, bool& value);
int32_t writeBool(genicam::Camera& camera, const std::string& name, bool value);
int32_t readString(genicam::Camera& camera, const std::string& name, std::string& text);
int32_t writeString(genicam::Camera& camera, const std::string& name, const std::string& text);

// Ranges: 0 only when the minimum, the maximum and (when asked for) the increment all read.
struct IntRange {
  int64_t minimum = 0, maximum = 0, increment = 1;
};
int32_t readIntRange(genicam::Camera& camera, const std::string& name, IntRange& range,
                     bool withIncrement);
int32_t readFloatRange(genicam::Camera& camera, const std::string& name, double& minimum,
                       double& maximum);

// Puts "BalanceRatioSelector" on the colour of a balance-ratio code (26 red, 27 blue,
// 28 green). False when the selector cannot be used: `answer` is then its failure and the
// ratio must not be touched. True otherwise, with `answer` the set's (0 or -1).
bool selectBalanceColour(genicam::Camera& camera, CameraProperty code, int32_t& answer);

// Holds a connection with control access for one call: connects only a camera that is not
// connected (its answer is not used) and disconnects only what it connected.
class CallConnection {
 public:
  explicit CallConnection(genicam::Camera& camera);
  ~CallConnection();
  CallConnection(const CallConnection&) = delete;
  CallConnection& operator=(const CallConnection&) = delete;

 private:
  genicam::Camera& camera_;
  bool connectedHere_ = false;
};

// A double as an integer, truncated or rounded to the nearest; saturating, 0 for NaN.
int64_t truncated(double value);
int64_t rounded(double value);

bool oneOf(CameraProperty code, std::initializer_list<int32_t> codes);

}  // namespace velk::camera::gige
