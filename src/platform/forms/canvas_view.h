// The template editors' canvas viewer: a square canvas in a zoom-mode picture box inside a
// panel with its own two scroll bars, zoomed by the wheel around the mouse in fixed steps and
// scrolled in whole pixels, with the mouse mapped to canvas pixels. The rectangular and the
// circular template editor share it; their differences are the CanvasZoom parameters and the
// side the mapping uses. Same rules as forms.h: the application's thread only.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <string>

#include "platform/forms/forms.h"
#include "platform/forms/zoom_view.h"

namespace velk::platform::forms {

// How the wheel zooms; m is the canvas's larger side.
struct CanvasZoom {
  double step = 0.05;  // per notch
  // Forward stops at forwardLimit / m: a notch there sets the zoom to it and does nothing else.
  double forwardLimit = 10000;
  // Backward stops at backFloor (<= 0: 100 / m) likewise.
  double backFloor = 0;
  // A backward notch does not take the zoom below this.
  double backMinimum = 0.001;
  bool printZoom = true;  // print the zoom with a line end after each notch
};

// The zoom state lives with the editor (process-wide); the view works on it by reference.
struct CanvasZoomState {
  double indexSize = 1.0;         // picture-box pixels per canvas pixel
  double XPositionScrollCam = 0;  // the mouse point of the last wheel turn, picture pixels
  double YPositionScrollCam = 0;
};

class CanvasView : public ScrolledPicture {
 public:
  // Names: the panel, the picture box and the two bars. `scrollReady` (may be null: always)
  // says whether the bars move the picture.
  CanvasView(Form& form, const std::string& panel, const std::string& picture,
             const std::string& hBar, const std::string& vBar, Rect at, CanvasZoom zoom,
             CanvasZoomState& state, const bool* scrollReady);

  CanvasZoom zoom;
  CanvasZoomState& state;

  // The canvas's size in its pixels (empty: no canvas, and the wheel does nothing).
  std::function<cv::Size()> CanvasSize;
  // After a wheel turn (also a failed one), before the print: the editor redraws.
  Handler Redraw;

  // The bars and the picture's place for the picture's size now: in each direction where the
  // picture is not larger than the panel it is centred and the bar hidden and disabled,
  // otherwise the bar is shown and enabled over 0 .. picture - panel. The picture takes the
  // focus.
  void relayout();
  // One wheel turn at a mouse point in picture pixels; failures print "MouseWheel \n".
  void wheel(int delta, int x, int y);
  // A point of the picture box in canvas pixels, for a square canvas of side `side` shown in
  // zoom mode (single-precision, as the editors compute it).
  cv::Point2f toCanvas(int x, int y, double side) const;
  // Gives the picture a size of its own (undocked), keeping its place until the next relayout.
  void resizePicture(int width, int height);

 private:
  void turn(int delta);
  void barMoved(bool vertical) override;
  void resized() override;
  const bool* scrollReady_;
};

}  // namespace velk::platform::forms
