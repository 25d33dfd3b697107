/*
 * Keeps a pair of function pointers per overlay slot, so a frame pass can ask whether anything
 * would draw and then run the draw functions in slot order.
 */
#include "frame/stream_overlays.h"

#include <array>
#include <atomic>

namespace velk::frame {

namespace {

constexpr auto kOverlays = static_cast<std::size_t>(StreamOverlay::Count);

// Installed once when the library is loaded, read by every pass.
std::array<std::atomic<bool (*)()>, kOverlays> overlayOn{};
std::array<std::atomic<void (*)(cv::Mat&)>, kOverlays> overlayDraw{};

}  // namespace

void setStreamOverlay(StreamOverlay overlay, StreamOverlayHook hook) {
  const auto i = static_cast<std::size_t>(overlay);
  if (i >= kOverlays) return;
  // With draw cleared first, a pass that already reads the new on function cannot pair it with the
  // old draw function.
  overlayDraw[i] = nullptr;
  overlayOn[i] = hook.on;
  overlayDraw[i] = hook.on ? hook.draw : nullptr;
}

bool streamOverlaysOn() {
  for (std::size_t i = 0; i < kOverlays; ++i) {
    bool (*on)() = overlayOn[i].load();
    if (on && overlayDraw[i].load() && on()) return true;
  }
  return false;
}

void drawStreamOverlays(cv::Mat& image) {
  for (std::size_t i = 0; i < kOverlays; ++i) {
    bool (*on)() = overlayOn[i].load();
    void (*draw)(cv::Mat&) = overlayDraw[i].load();
    if (on && draw && on()) draw(image);
  }
}

}  // namespace velk::frame
