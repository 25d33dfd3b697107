#include "frame/correction_chain.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace velk::frame {

void convertPixelFormat(cv::Mat& image, const std::string& pixelFormat) {
  if (pixelFormat == "BGR8") {
    if (image.type() != CV_8UC3) cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    return;
  }
  if (image.channels() == 3) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
  cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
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
  cv::warpPerspective(image, out, homography, image.size(), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
  image = out;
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
