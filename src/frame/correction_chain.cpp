#include "frame/correction_chain.h"

#include <algorithm>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace velk::frame {

namespace {

// Map rows turned per piece of work: small enough that the turned strips stay in cache.
constexpr int kStripRows = 32;

// Where pixel p of an image of the given size lands after rotateQuarterTurns and mirror.
cv::Point orientedPoint(cv::Point p, cv::Size size, int quarterTurns, bool reverseX,
                        bool reverseY) {
  switch (quarterTurns) {
    case 1:
      p = {size.height - 1 - p.y, p.x};
      break;
    case 2:
      p = {size.width - 1 - p.x, size.height - 1 - p.y};
      break;
    case 3:
      p = {p.y, size.width - 1 - p.x};
      break;
    default:
      break;
  }
  const bool sideways = quarterTurns == 1 || quarterTurns == 3;
  if (sideways) size = {size.height, size.width};
  // The flips of mirror: code 0 top-bottom, 1 left-right.
  auto flip = [&](int code) {
    if (code == 0)
      p.y = size.height - 1 - p.y;
    else
      p.x = size.width - 1 - p.x;
  };
  if (reverseX) flip(sideways ? 0 : 1);
  if (reverseY) flip(sideways ? 1 : 0);
  return p;
}

cv::Rect orientedRect(const cv::Rect& r, cv::Size size, int quarterTurns, bool reverseX,
                      bool reverseY) {
  const cv::Point a = orientedPoint(r.tl(), size, quarterTurns, reverseX, reverseY);
  const cv::Point b =
      orientedPoint(r.br() - cv::Point(1, 1), size, quarterTurns, reverseX, reverseY);
  return {cv::Point(std::min(a.x, b.x), std::min(a.y, b.y)),
          cv::Point(std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1)};
}

// rotateQuarterTurns and mirror from src into dst, reusing dst's pixels.
void orientInto(const cv::Mat& src, cv::Mat& dst, int quarterTurns, bool reverseX, bool reverseY) {
  switch (quarterTurns) {
    case 1:
      cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
      break;
    case 2:
      cv::rotate(src, dst, cv::ROTATE_180);
      break;
    case 3:
      cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      src.copyTo(dst);
      break;
  }
  mirror(dst, quarterTurns, reverseX, reverseY);
}

}  // namespace

void convertPixelFormat(cv::Mat& image, const std::string& pixelFormat) {
  if (pixelFormat == "BGR8") {
    if (image.type() != CV_8UC3) cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    return;
  }
  if (image.channels() == 3) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
  cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
}

bool convertPixelFormatKeepGrey(cv::Mat& image, const std::string& pixelFormat) {
  if (pixelFormat == "BGR8") {
    if (image.type() == CV_8UC3) return false;
    if (image.type() == CV_8UC1) return true;
    cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    return false;
  }
  if (image.channels() == 3) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
  if (image.type() == CV_8UC1) return true;
  cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
  return false;
}

void keepChannel(cv::Mat& image, int channel) {
  if (channel < 0 || channel > 2) return;
  cv::Mat plane;
  cv::extractChannel(image, plane, channel);
  cv::cvtColor(plane, image, cv::COLOR_GRAY2BGR);
}

void invert(cv::Mat& image) { cv::bitwise_not(image, image); }

void undistort(cv::Mat& image, const cv::Mat& map1, const cv::Mat& map2) {
  if (map1.empty()) return;
  cv::Mat out;
  cv::remap(image, out, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  image = out;
}

void undistortOriented(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map1, const cv::Mat& map2,
                       int quarterTurns, bool reverseX, bool reverseY) {
  CV_Assert(!map1.empty() && (map2.empty() || map2.size() == map1.size()));
  const bool sideways = quarterTurns == 1 || quarterTurns == 3;
  const cv::Size size = map1.size();
  dst.create(sideways ? cv::Size(size.height, size.width) : size, src.type());
  CV_Assert(src.data != dst.data);
  const int strips = (size.height + kStripRows - 1) / kStripRows;
  cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
    // Kept per thread: the strips of one frame, and of the next, have the same size.
    thread_local cv::Mat turned1, turned2;
    for (int i = range.start; i < range.end; ++i) {
      const cv::Rect strip(0, i * kStripRows, size.width,
                           std::min(kStripRows, size.height - i * kStripRows));
      orientInto(map1(strip), turned1, quarterTurns, reverseX, reverseY);
      if (map2.empty())
        turned2.release();
      else
        orientInto(map2(strip), turned2, quarterTurns, reverseX, reverseY);
      cv::Mat out = dst(orientedRect(strip, size, quarterTurns, reverseX, reverseY));
      cv::remap(src, out, turned1, turned2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    }
  });
}

void rotateQuarterTurns(cv::Mat& image, int quarterTurns) {
  switch (quarterTurns) {
    case 1: cv::rotate(image, image, cv::ROTATE_90_CLOCKWISE); break;
    case 2: cv::rotate(image, image, cv::ROTATE_180); break;
    case 3: cv::rotate(image, image, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: break;
  }
}

void mirror(cv::Mat& image, int quarterTurns, bool reverseX, bool reverseY) {
  const bool sideways = quarterTurns == 1 || quarterTurns == 3;
  // flip code 0 mirrors top-bottom, 1 left-right.
  if (reverseX) cv::flip(image, image, sideways ? 0 : 1);
  if (reverseY) cv::flip(image, image, sideways ? 1 : 0);
}

void warpPerspective(cv::Mat& image, const cv::Mat& homography) {
  if (homography.empty()) return;
  cv::Mat out;
  warpPerspective(image, out, homography);
  image = out;
}

void warpPerspective(const cv::Mat& src, cv::Mat& dst, const cv::Mat& homography) {
  cv::warpPerspective(src, dst, homography, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                      cv::Scalar(255, 255, 255));
}

cv::Mat presentFrame(const cv::Mat& image, int qualityFrame, bool fullFrame, bool perspectiveOn) {
  cv::Mat scaled = image;
  if (qualityFrame >= 1 && qualityFrame <= 9) {
    const double factor = qualityFrame * 10 / 100.0;
    cv::resize(image, scaled, cv::Size(), factor, factor, cv::INTER_LINEAR);
  }
  if (fullFrame || !perspectiveOn) return scaled;
  const int side = std::min(scaled.rows, scaled.cols);
  const cv::Rect square = scaled.cols > scaled.rows
                              ? cv::Rect((scaled.cols - scaled.rows) / 2, 0, side, side)
                              : cv::Rect(0, (scaled.rows - scaled.cols) / 2, side, side);
  return scaled(square).clone();
}

cv::Mat placeholderFrame(int width, int height, bool fullFrame, bool withText) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  cv::Mat image = fullFrame ? cv::Mat::zeros(height, width, CV_8UC3)
                            : cv::Mat::zeros(std::max(width, height), std::max(width, height),
                                             CV_8UC3);
  if (withText)
    cv::putText(image, "Wait data", cv::Point(image.cols / 2 - 75, image.rows / 2 + 7),
                cv::FONT_HERSHEY_DUPLEX, 1.0, cv::Scalar(255, 255, 255), 1);
  return image;
}

}  // namespace velk::frame
