// The fixed correction chain of a frame pass, one function per step. Each step works on an
// 8-bit BGR image in place and throws only what OpenCV throws; the pass catches per step.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace velk::frame {

// Brings a grabbed image to 8-bit BGR. With "BGR8" only a non-BGR image is converted from
// grey; any other pixel format drops colour (BGR -> grey -> BGR).
void convertPixelFormat(cv::Mat& image, const std::string& pixelFormat);
// The same as convertPixelFormat, except that an image whose result would be 8-bit grey in
// three equal channels is left as 8-bit grey; answers whether it was.
bool convertPixelFormatKeepGrey(cv::Mat& image, const std::string& pixelFormat);
// Keeps one colour plane (0 blue, 1 green, 2 red) as a grey BGR image; other values keep all.
void keepChannel(cv::Mat& image, int channel);
void invert(cv::Mat& image);
// Remaps with the undistortion maps (bilinear, black border) when the first map has data.
void undistort(cv::Mat& image, const cv::Mat& map1, const cv::Mat& map2);
// Undistortion, quarter turns and mirror into dst in one go: strip by strip, the remap's
// pixels go straight to where the turn and mirror put them, so each output pixel is the one
// undistort, rotateQuarterTurns and mirror give one after the other. src and dst must not
// share pixels.
void undistortOriented(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map1, const cv::Mat& map2,
                       int quarterTurns, bool reverseX, bool reverseY);
// Quarter turns clockwise: 1, 2 or 3; any other value leaves the image as it is.
void rotateQuarterTurns(cv::Mat& image, int quarterTurns);
// Mirrors in camera terms: the axis of each flag follows the rotation just applied.
void mirror(cv::Mat& image, int quarterTurns, bool reverseX, bool reverseY);
// Warps by a homography to the same size (bilinear, white border) when it has data.
void warpPerspective(cv::Mat& image, const cv::Mat& homography);
// The same from src into dst (dst's pixels reused when it fits); dst must not share src's.
void warpPerspective(const cv::Mat& src, cv::Mat& dst, const cv::Mat& homography);

// What FrameC and FrameClear hand out for a finished pass: scaled by the quality level
// (1..9 tenths; anything else keeps the size) and, for a not-full frame with perspective
// correction on, cropped to the centred square.
cv::Mat presentFrame(const cv::Mat& image, int qualityFrame, bool fullFrame, bool perspectiveOn);
// The zero-filled image handed out before any pass has finished; with text it carries
// "Wait data" in its middle.
cv::Mat placeholderFrame(int width, int height, bool fullFrame, bool withText);

}  // namespace velk::frame
