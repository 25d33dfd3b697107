// What the search dialogs' forms share among themselves (not for other subsystems): placing a
// control in a group box, the template editors' grey square canvas, and actions that print a
// tag when they fail. Application's thread only, as the forms are.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <system_error>
#include <utility>

#include "platform/forms/forms.h"
#include "search/search.h"

namespace velk::ui::search {

namespace forms = velk::platform::forms;

// Adds a control to the form and moves it into the group.
template <class C, class... Args>
C& inGroup(forms::Form& form, forms::GroupBox& group, std::string name, Args&&... args) {
  C& control = form.add<C>(std::move(name), std::forward<Args>(args)...);
  group.adopt(control);
  return control;
}

// Runs an action; a failure prints its tag and leaves the state as far as it got.
template <class Fn>
void tagged(const char* tag, Fn&& fn) {
  try {
    fn();
  } catch (...) {
    std::printf("%s", tag);
    std::fflush(stdout);
  }
}

// A grey, BGR or BGRA image as grey (a grey one as it is, not copied).
inline cv::Mat grey(const cv::Mat& image) {
  if (image.channels() == 1) return image;
  cv::Mat out;
  cv::cvtColor(image, out, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  return out;
}

// The editors' canvas, BackImg: the grey source centred on a square of its larger side filled
// with `fill`.
inline void buildCanvas(const cv::Mat& source, int fill) {
  const int s = std::max(source.rows, source.cols);
  BackImg = cv::Mat(s, s, CV_8UC1, cv::Scalar(fill));
  if (s > 0)
    source.copyTo(
        BackImg(cv::Rect((s - source.cols) / 2, (s - source.rows) / 2, source.cols, source.rows)));
}

// Only a regular file: a folder of that name is no template to read (platform::fileExists takes
// any path).
inline bool regularFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace velk::ui::search
