// The live-stream overlays drawn on each corrected frame of a pass.
#pragma once

#include <opencv2/core.hpp>

namespace velk::frame {

// The stream overlays in the order a pass draws them: object search, codes (with the code
// target), coins, contours, line guide. The searches and the code engine register theirs.
enum class StreamOverlay { ObjectSearch, Codes, Coins, Contours, LineGuide, Count };

struct StreamOverlayHook {
  // True when the overlay is switched on.
  bool (*on)() = nullptr;
  // Starts the overlay's background work and draws its last results on the frame.
  void (*draw)(cv::Mat& image) = nullptr;
};

// Installs the hook of one overlay (a hook without functions removes it).
void setStreamOverlay(StreamOverlay overlay, StreamOverlayHook hook);

// Lets every switched-on overlay draw, in the order above. Runs inside the pass lock; an
// exception skips the remaining overlays.
void drawStreamOverlays(cv::Mat& image);
// True when any overlay is switched on, so drawStreamOverlays may draw or start work.
bool streamOverlaysOn();

}  // namespace velk::frame
