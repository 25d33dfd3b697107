// Inside the forms layer: the value and limits rules the range controls share (forms.h).
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>

namespace velk::platform::forms::detail {

template <class T>
[[noreturn]] void outOfRange(const std::string& control, T value, T minimum, T maximum) {
  std::ostringstream text;
  text << "Value of '" << value << "' is not valid for 'Value' of " << control
       << ". 'Value' should be between 'Minimum' (" << minimum << ") and 'Maximum' (" << maximum
       << ").";
  throw std::out_of_range(text.str());
}

// A new minimum moves the maximum up with it and pulls the value in; true when the value moved.
template <class T>
bool moveMinimum(T v, T& minimum, T& maximum, T& value) {
  minimum = v;
  if (maximum < v) maximum = v;
  if (value >= minimum) return false;
  value = minimum;
  return true;
}

template <class T>
bool moveMaximum(T v, T& minimum, T& maximum, T& value) {
  maximum = v;
  if (minimum > v) minimum = v;
  if (value <= maximum) return false;
  value = maximum;
  return true;
}

}  // namespace velk::platform::forms::detail
