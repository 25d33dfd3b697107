#include "frame/stream_overlays.h"

#include "codes/codes.h"

namespace velk::frame {

void drawStreamOverlays(cv::Mat& image) {
  // Codes: the overlay's background search and the last codes, then the code target.
  if (ShowCodes.load() && !image.empty()) CodesForShow(image);
  if (ShowTarget.load()) {
    cv::Mat shared = image;  // a header on the frame's pixels
    TargetForShow(shared, currentTarget(), currentTargetAngle());
  }
}

}  // namespace velk::frame
