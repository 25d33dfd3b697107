// Images the frame pass keeps from one pass to the next, so a pass of the same size writes
// into pixels it already has instead of fresh memory. Used only inside the pass lock.
#pragma once

#include <opencv2/core.hpp>

namespace velk::frame {

// True when m is the only header on its pixels: nobody else can read or take them.
bool soleOwner(const cv::Mat& m);

struct PassBuffers {
  cv::Mat grey;          // the corrected frame of a grey camera before its BGR copies
  cv::Mat remapped;      // the undistorted frame when a warp follows
  cv::Mat spareFrame;    // a former `frame`, handed back by the swap
  cv::Mat spareUndrawn;  // a former `frameWithoutDrawing`

  // A BGR image of the size, made from a spare when it fits; the spare is given up.
  static cv::Mat take(cv::Mat& spare, cv::Size size, int type);
  // Keeps a published image that came back from its swap as the next pass's spare, unless
  // someone still holds it.
  static void giveBack(cv::Mat& spare, cv::Mat& image);
};

}  // namespace velk::frame
