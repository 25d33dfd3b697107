// The template editors' canvas viewer: integer scroll arithmetic over a picture box that the
// zoom may make up to 10000 pixels wide (the picture box paints only its exposed part).
#include "platform/forms/canvas_view.h"

#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace velk::platform::forms {

namespace {
// Six significant digits as "%g" gives them, with '.' whatever the process's LC_NUMERIC.
std::string zoomText(double zoom) {
  char text[32];
  // Six significant digits with sign, point and exponent stay far below 32 characters, so the
  // buffer cannot run out. to_chars writes no terminating zero, which is why the string is cut at
  // end.ptr.
  const auto end = std::to_chars(text, text + sizeof text, zoom, std::chars_format::general, 6);
  return std::string(text, end.ptr);
}
}  // namespace

CanvasView::CanvasView(Form& form, const std::string& panelName, const std::string& pictureName,
                       const std::string& hBar, const std::string& vBar, Rect at,
                       CanvasZoom zoomRule, CanvasZoomState& zoomState, const bool* scrollReady)
    : ScrolledPicture(form, panelName, pictureName, hBar, vBar, at),
      zoom(zoomRule),
      state(zoomState),
      scrollReady_(scrollReady) {
  picture.MouseWheel = [this](const MouseEventArgs& e) { wheel(e.delta, e.x, e.y); };
}

void CanvasView::resized() {
  // While docked, the picture takes the panel's size. This must come before relayout, which reads
  // the picture's bounds to decide on centring and bars.
  if (docked_) picture.setBounds({0, 0, panel.width(), panel.height()});
  relayout();
}

void CanvasView::relayout() {
  const Rect at = picture.bounds();
  const int room[2] = {panel.width(), panel.height()};
  const int size[2] = {at.width, at.height};
  int pos[2] = {at.x, at.y};
  ScrollBar* bars[2] = {&hScrollBar, &vScrollBar};
  for (int i = 0; i < 2; ++i) {
    ScrollBar& bar = *bars[i];
    bar.setMinimum(0);
    bar.setMaximum(size[i] - room[i]);
    if (size[i] <= room[i]) {
      // A 300 pixel picture in a 500 pixel panel starts at 100; equal sizes give 0.
      pos[i] = (room[i] - size[i]) / 2;
      bar.setVisible(false);
      bar.setEnabled(false);
    } else {
      bar.setVisible(true);
      bar.setEnabled(true);
    }
  }
  // The bars' own moves above may have placed the picture already; the centring wins.
  const Rect now = picture.bounds();
  picture.setBounds({size[0] <= room[0] ? pos[0] : now.x, size[1] <= room[1] ? pos[1] : now.y,
                     at.width, at.height});
  picture.widget()->lower();
  setFocus(picture);
}

// A bar's value is the number of picture pixels hidden before the panel's edge, so value 120
// places the picture at -120. Where the picture fits the panel the bar is ignored, or it would
// undo the centring.
void CanvasView::barMoved(bool vertical) {
  if (scrollReady_ && !*scrollReady_) return;
  Rect at = picture.bounds();
  if (vertical) {
    if (at.height <= panel.height()) return;
    at.y = -vScrollBar.value();
  } else {
    if (at.width <= panel.width()) return;
    at.x = -hScrollBar.value();
  }
  picture.setBounds(at);
}

void CanvasView::wheel(int delta, int x, int y) {
  const cv::Size canvas = CanvasSize ? CanvasSize() : cv::Size();
  // An empty canvas has no zoom to change (and 100 / 0 is no zoom at all).
  if (canvas.width <= 0 || canvas.height <= 0 || delta == 0) return;
  // The mouse point is stored first because turn reads it from the state. relayout and Redraw then
  // run whether turn moved the picture, stopped at a limit or threw.
  state.XPositionScrollCam = x;
  state.YPositionScrollCam = y;
  try {
    turn(delta);
  } catch (...) {
    std::printf("MouseWheel \n");
  }
  relayout();
  runHandler(Redraw);
  docked_ = false;
  if (zoom.printZoom) std::printf("%s\n", zoomText(state.indexSize).c_str());
  setFocus(picture);
}

void CanvasView::turn(int delta) {
  const cv::Size canvas = CanvasSize();
  const double m = std::max(canvas.width, canvas.height);
  double& index = state.indexSize;
  double ratio;
  if (delta > 0) {
    // m is a double, so this is no integer division: a larger side of 4000 with the limit 10000
    // gives a cap of 2.5.
    const double cap = zoom.forwardLimit / m;
    if (index >= cap) {
      index = cap;
      return;
    }
    index += zoom.step;
    ratio = 1 - index / (index - zoom.step);
  } else {
    const double floor = zoom.backFloor > 0 ? zoom.backFloor : 100 / m;
    if (index <= floor) {
      index = floor;
      return;
    }
    index = std::max(index - zoom.step, zoom.backMinimum);
    ratio = 1 - index / (index + zoom.step);
  }
  const Rect at = picture.bounds();
  const int w = static_cast<int>(canvas.width * index);
  const int h = static_cast<int>(canvas.height * index);
  picture.setBounds({at.x, at.y, w, h});
  const int room[2] = {panel.width(), panel.height()};
  const int size[2] = {w, h};
  ScrollBar* bars[2] = {&hScrollBar, &vScrollBar};
  for (int i = 0; i < 2; ++i) {
    bars[i]->setMinimum(0);
    bars[i]->setMaximum(size[i] - room[i]);
  }
  // The canvas point under the mouse stays put in the panel. Going from zoom 1.0 to 1.05 makes
  // ratio -0.05; with the mouse at 200 and the picture at -40 the new place is -50. The point is
  // now at picture pixel 210, and -50 + 210 equals the old -40 + 200.
  int p[2] = {static_cast<int>(ratio * state.XPositionScrollCam + at.x),
              static_cast<int>(ratio * state.YPositionScrollCam + at.y)};
  // Keeps a larger picture covering the panel: 800 pixels in a room of 500 may lie from -300 to 0.
  // For a smaller picture the result is provisional, as wheel calls relayout next and that centres
  // it.
  for (int i = 0; i < 2; ++i) {
    if (p[i] >= 0)
      p[i] = 0;
    else if (p[i] <= room[i] - size[i])
      p[i] = room[i] - size[i];
  }
  picture.setBounds({p[0], p[1], w, h});
  for (int i = 0; i < 2; ++i) {
    ScrollBar& bar = *bars[i];
    if (bar.enabled() && -p[i] > bar.minimum() && -p[i] < bar.maximum()) bar.setValue(-p[i]);
  }
}

void CanvasView::resizePicture(int width, int height) {
  // Without this the next resized would stretch the picture to the panel again.
  docked_ = false;
  const Rect at = picture.bounds();
  picture.setBounds({at.x, at.y, width, height});
}

// The square fills the box's shorter side and is centred along the longer one. In a 400 x 300 box
// with side 600 the offset is 50 and the scale 2, so (200, 150) maps to (300, 300). Points in the
// margin are not clamped: x = 20 gives -60. An empty box gives (0, 0).
cv::Point2f CanvasView::toCanvas(int x, int y, double side) const {
  const Rect box = picture.bounds();
  const int W = box.width, H = box.height;
  if (W <= 0 || H <= 0) return {0, 0};
  const float s = static_cast<float>(side);
  // The offset of the centred square is whole pixels, as the box places it.
  if (W < H) return {x * s / W, static_cast<float>(y - (H - W) / 2) * s / W};
  return {static_cast<float>(x - (W - H) / 2) * s / H, y * s / H};
}

}  // namespace velk::platform::forms
