#include "frame/stream_overlays.h"

namespace velk::frame {

// Each overlay draws once its search or reader is part of the library; none is yet.
void drawStreamOverlays(cv::Mat&) {}

}  // namespace velk::frame
