// The code engine's stream overlay, registered with the frame pass.
#include "codes/codes.h"
#include "frame/stream_overlays.h"

namespace {

// Codes: the overlay's background search and the last codes, then the code target.
void drawCodes(cv::Mat& image) {
  if (ShowCodes.load() && !image.empty()) CodesForShow(image);
  if (ShowTarget.load()) {
    cv::Mat shared = image;  // a header on the frame's pixels
    TargetForShow(shared, currentTarget(), currentTargetAngle());
  }
}

}  // namespace

namespace velk::codes {

void registerStreamOverlay() {
  velk::frame::setStreamOverlay(velk::frame::StreamOverlay::Codes,
                                {[] { return ShowCodes.load() || ShowTarget.load(); }, &drawCodes});
}

}  // namespace velk::codes
