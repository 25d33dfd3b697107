// The live-stream overlays drawn on each corrected frame of a pass.
#pragma once

#include <opencv2/core.hpp>

namespace velk::frame {

// Lets the stream searches and the code overlay start their background work and draw their
// last results, in this order: object search, codes, code target, coins, contours, line
// guide. Runs inside the pass lock; an exception skips the remaining overlays.
void drawStreamOverlays(cv::Mat& image);
// True when any overlay is switched on, so drawStreamOverlays may draw or start work.
bool streamOverlaysOn();

}  // namespace velk::frame
