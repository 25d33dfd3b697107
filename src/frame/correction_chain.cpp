#include "frame/correction_chain.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace velk::frame {

namespace {

// Rows remapped per piece of work: small enough that a remapped strip stays in cache until
// its pixels are placed.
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

// Copies n three-byte pixels, read `fromStep` bytes apart, to adjacent pixels of a row
// (toStep is 3 or -3). Each pixel but the last moves as four bytes, in rising address order,
// so the byte written beyond it belongs to the next pixel of the run, which is written next;
// a pixel's source must have one readable byte after it.
void placeRunOfThreeBytePixels(uchar* to, ptrdiff_t toStep, const uchar* from, ptrdiff_t fromStep,
                               int n) {
  if (toStep < 0) {
    to += (n - 1) * toStep;
    from += (n - 1) * fromStep;
    toStep = -toStep;
    fromStep = -fromStep;
  }
  for (int j = 0; j + 1 < n; ++j, to += toStep, from += fromStep) {
    uint32_t four;
    std::memcpy(&four, from, 4);
    std::memcpy(to, &four, 4);
  }
  if (n > 0) std::memcpy(to, from, 3);
}

// Copies strip, the rows of an image of the given size starting at row `top`, to where
// rotateQuarterTurns and mirror put each of its pixels in dst.
template <size_t PixelBytes>
void placeOriented(const cv::Mat& strip, int top, cv::Size size, int quarterTurns, bool reverseX,
                   bool reverseY, cv::Mat& dst) {
  const ptrdiff_t bytes = PixelBytes ? PixelBytes : static_cast<ptrdiff_t>(strip.elemSize());
  const cv::Point origin = orientedPoint({0, top}, size, quarterTurns, reverseX, reverseY);
  // Along a strip row and down a strip column the target moves by one pixel in a fixed
  // direction.
  const cv::Point across = orientedPoint({1, top}, size, quarterTurns, reverseX, reverseY) - origin;
  const cv::Point down =
      orientedPoint({0, top + 1}, size, quarterTurns, reverseX, reverseY) - origin;
  const ptrdiff_t step = static_cast<ptrdiff_t>(dst.step[0]);
  const ptrdiff_t alongRow = across.y * step + across.x * bytes;
  const ptrdiff_t alongColumn = down.y * step + down.x * bytes;
  const ptrdiff_t stripStep = static_cast<ptrdiff_t>(strip.step[0]);
  uchar* const base = dst.ptr(origin.y) + origin.x * bytes;
  // The inner loop walks whichever strip direction lands along a row of dst, so the writes
  // are adjacent (writes a row apart each fall in a new cache line).
  const bool columnsAlongRows = down.y == 0;
  const int outer = columnsAlongRows ? strip.cols : strip.rows;
  const int inner = columnsAlongRows ? strip.rows : strip.cols;
  const ptrdiff_t fromOuter = columnsAlongRows ? bytes : stripStep;
  const ptrdiff_t fromInner = columnsAlongRows ? stripStep : bytes;
  const ptrdiff_t toOuter = columnsAlongRows ? alongRow : alongColumn;
  const ptrdiff_t toInner = columnsAlongRows ? alongColumn : alongRow;
  for (int i = 0; i < outer; ++i) {
    const uchar* from = strip.data + i * fromOuter;
    uchar* to = base + i * toOuter;
    if (PixelBytes == 3)
      placeRunOfThreeBytePixels(to, toInner, from, fromInner, inner);
    else
      for (int j = 0; j < inner; ++j, from += fromInner, to += toInner)
        std::memcpy(to, from, bytes);
  }
}

bool unoriented(int quarterTurns, bool reverseX, bool reverseY) {
  return (quarterTurns < 1 || quarterTurns > 3) && !reverseX && !reverseY;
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
  // Without a turn or mirror the remap writes straight into dst.
  if (unoriented(quarterTurns, reverseX, reverseY)) {
    cv::remap(src, dst, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    return;
  }
  // Each strip is remapped as undistort would (same map entries, so the same pixels) into a
  // buffer that stays in cache, then its pixels are moved to where the turn and mirror put them.
  const size_t pixelBytes = src.elemSize();
  const auto place = pixelBytes == 1   ? placeOriented<1>
                     : pixelBytes == 3 ? placeOriented<3>
                                       : placeOriented<0>;
  const int strips = (size.height + kStripRows - 1) / kStripRows;
  cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
    // Kept per thread: the strips of one frame, and of the next, fit in it. The spare row is
    // the byte the four-byte moves of three-byte pixels read past a strip's last pixel.
    thread_local cv::Mat buffer;
    buffer.create(kStripRows + 1, size.width, src.type());
    for (int i = range.start; i < range.end; ++i) {
      const int top = i * kStripRows;
      const cv::Rect strip(0, top, size.width, std::min(kStripRows, size.height - top));
      cv::Mat remapped = buffer.rowRange(0, strip.height);
      cv::remap(src, remapped, map1(strip), map2.empty() ? cv::Mat() : map2(strip),
                cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
      place(remapped, top, size, quarterTurns, reverseX, reverseY, dst);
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
