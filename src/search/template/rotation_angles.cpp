#include "search/template/rotation_angles.h"

#include <charconv>
#include <cmath>

namespace {

// A step too small for the range would take practically forever; no settings dialog offers one.
constexpr long kMaxAngles = 1000000;

}  // namespace

RotationAngles::RotationAngles(float range, float step, bool includeMax)
    : min_(-range),
      max_(-range == range ? range + 0.01f : range),
      step_(step),
      includeMax_(includeMax),
      stepUsable_(step > 0 && std::isfinite(step)) {}

bool RotationAngles::next(float& angle) {
  float a;
  if (index_ == 0) {
    a = stepUsable_ ? std::trunc(min_ / step_) * step_ : 0.0f;
    // The integer part of -0.5 is 0, not -0: the file of angle 0 is "0.000000".
    if (a == 0) a = 0.0f;
  } else {
    // A step that is not positive would never reach the end: only the first angle.
    if (!stepUsable_ || index_ >= kMaxAngles) return false;
    a = min_ + static_cast<float>(index_) * step_;
  }
  if (!(includeMax_ ? a <= max_ : a < max_)) return false;
  ++index_;
  angle = a;
  return true;
}

std::string angleText(float angle) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(angle),
                                 std::chars_format::fixed, 6);
  if (ec != std::errc()) return "nan";
  return std::string(text, end);
}
