// The focus measure of the current frame or of a rectangle of it.
#include "search/focus_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "core/dialogs.h"
#include "frame/frame.h"
#include "search/search.h"

std::atomic<float> FocusValueAll{0.001f};
std::atomic<float> FocusValueCenter{0.0f};

namespace velk::search {

namespace {

double laplacianVariance(const cv::Mat& grey) {
  cv::Mat laplacian;
  cv::Laplacian(grey, laplacian, CV_64F, 1, 1, 0, cv::BORDER_DEFAULT);
  cv::Scalar mean, deviation;
  cv::meanStdDev(laplacian, mean, deviation);
  return deviation[0] * deviation[0];
}

// The unshifted spectrum keeps its low frequencies near the corners; the band of the middle
// two thirds in both directions holds the high ones.
double highFrequencyMagnitude(const cv::Mat& grey) {
  cv::Mat padded;
  const int rows = cv::getOptimalDFTSize(grey.rows);
  const int cols = cv::getOptimalDFTSize(grey.cols);
  cv::copyMakeBorder(grey, padded, 0, rows - grey.rows, 0, cols - grey.cols, cv::BORDER_CONSTANT,
                     cv::Scalar::all(0));
  cv::Mat planes[] = {cv::Mat_<float>(padded), cv::Mat::zeros(padded.size(), CV_32F)};
  cv::Mat spectrum;
  cv::merge(planes, 2, spectrum);
  cv::dft(spectrum, spectrum, cv::DFT_COMPLEX_OUTPUT);

  float sum = 0.0f;
  int count = 0;
  for (int r = rows / 6 + 1; r < rows - rows / 6; ++r) {
    const cv::Vec2f* row = spectrum.ptr<cv::Vec2f>(r);
    for (int c = cols / 6 + 1; c < cols - cols / 6; ++c) {
      sum += std::sqrt(row[c][0] * row[c][0] + row[c][1] * row[c][1]);
      ++count;
    }
  }
  if (count == 0) return -1.0;
  return sum / static_cast<float>(count);
}

// A grey copy of the last drawn frame; empty before the first pass. The copy goes through
// FrameC, which also keeps the grab thread running while the camera streams.
cv::Mat drawnFrameGrey() {
  bool havePass = false;
  {
    velk::platform::ScopedLock hold(Protect_frame);
    havePass = !frame.empty();
  }
  // Taken even without a pass: the call starts the grab that brings the first one.
  std::unique_ptr<cv::Mat> copy(FrameC(true));
  if (!havePass || !copy || copy->empty()) return cv::Mat();
  if (copy->channels() == 1) return *copy;
  cv::Mat grey;
  cv::cvtColor(*copy, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

}  // namespace

double focusOf(const cv::Mat& grey, bool laplacian) {
  return laplacian ? laplacianVariance(grey) : highFrequencyMagnitude(grey);
}

cv::Rect focusArea(cv::Size image, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  const int x = X < 0 ? 0 : std::min(X, image.width - 1);
  const int y = Y < 0 ? 0 : std::min(Y, image.height - 1);
  // Compared in 64 bits: a huge width must not wrap into the image.
  const int width = Width > 0 && int64_t{x} + Width <= image.width ? Width : image.width - x;
  const int height = Height > 0 && int64_t{y} + Height <= image.height ? Height : image.height - y;
  return {x, y, width, height};
}

}  // namespace velk::search

VELK_API double FocusValue(bool Laplacian) {
  try {
    const cv::Mat grey = velk::search::drawnFrameGrey();
    if (grey.empty()) return -1.0;
    return velk::search::focusOf(grey, Laplacian);
  } catch (...) {
    std::printf("FocusValue error");
    return -1.0;
  }
}

VELK_API double FocusValueArea(bool Laplacian, int32_t X, int32_t Y, int32_t Width,
                               int32_t Height) {
  try {
    const cv::Mat grey = velk::search::drawnFrameGrey();
    if (grey.empty()) return -1.0;
    const cv::Rect area = velk::search::focusArea(grey.size(), X, Y, Width, Height);
    // A copy of the part alone: the filters must not see the pixels around it.
    return velk::search::focusOf(grey(area).clone(), Laplacian);
  } catch (...) {
    std::printf("FocusValueArea error");
    return -1.0;
  }
}

VELK_API void FocusShowV3() {
  FocusValueAll = static_cast<float>(FocusValue(false));
  FocusValueCenter = static_cast<float>(FocusValue(true));
}

VELK_API void ShowFocus() {
  try {
    if (cameraSetting.streaming)
      velk::ui::dialogService().showModeless("Dorvan::CameraAPI_FocusAuto");
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}
