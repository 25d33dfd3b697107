// The angles of the older generation's rotated template set. The template load, both searches
// and the file names all take them from here, so a search reads exactly the files the load
// wrote.
#pragma once

#include <string>

// One sweep's angle state: min = -range, max = range (range + 0.01 for a range of 0, so the
// single angle 0 is met); the first angle lies on the grid of multiples of the step, the later
// ones are min + i * step; everything in single precision.
class RotationAngles {
 public:
  RotationAngles(float range, float step, bool includeMax);

  // The next angle of the sweep into angle; false when the sweep has ended.
  bool next(float& angle);

  float min() const { return min_; }
  float max() const { return max_; }

 private:
  float min_;
  float max_;
  float step_;
  bool includeMax_;
  bool stepUsable_;
  long index_ = 0;
};

// The angle as "%f" writes a float (six decimals, a leading minus), always with a '.'.
std::string angleText(float angle);
