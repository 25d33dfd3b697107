// A picture that can be zoomed and scrolled: a panel holding a picture box in zoom mode and
// two scroll bars, with the wheel zooming around the mouse, the right button panning and the
// mouse mapped to image pixels. The calibration dialogs and the template editors share it.
// Same rules as forms.h: the application's thread only, events as public handlers.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "platform/forms/forms.h"

class QScrollBar;

namespace velk::platform::forms {

// SizeNWSE, SizeNESW: the two diagonal resize arrows; SizeWE, SizeNS: horizontal, vertical;
// Hidden: no cursor (during a drag).
enum class Cursor {
  Default,
  Cross,
  Hand,
  SizeAll,
  Wait,
  SizeNWSE,
  SizeNESW,
  SizeWE,
  SizeNS,
  Hidden
};
void setCursor(Control& control, Cursor cursor);
// Gives a control the keyboard focus.
void setFocus(Control& control);

// A plain container: controls moved into it are placed in its pixels and clipped by it.
class Panel : public Control {
 public:
  Panel(Form& form, std::string name, Rect at);
  // Moves a control of the same form into the panel, at `at` in the panel's pixels.
  void adopt(Control& child, Rect at);
  int width() const;
  int height() const;
  Handler Resize;  // the panel's size changed
};

class ScrollBar : public Control {
 public:
  ScrollBar(Form& form, std::string name, Rect at, bool vertical);
  int value() const { return value_; }
  // Outside [Minimum, Maximum]: std::out_of_range, nothing changes.
  void setValue(int v);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  // The limits move each other and pull the value in, as a track bar's do.
  void setMinimum(int v);
  void setMaximum(int v);
  Handler ValueChanged;
  Handler Scroll;  // the user's moves, after their ValueChanged

 private:
  void show();
  QScrollBar* bar() const;
  int value_ = 0, minimum_ = 0, maximum_ = 100;
};

// A picture box in zoom mode inside a panel with two scroll bars along its right and bottom
// edges, hidden and disabled until a view shows them. The views built on it keep their own zoom
// and scroll arithmetic: a bar's move and the panel's change of size are theirs to act on.
class ScrolledPicture {
 public:
  // Names: the panel, the picture box and the two bars, as the dialog calls them.
  ScrolledPicture(Form& form, const std::string& panel, const std::string& picture,
                  const std::string& hBar, const std::string& vBar, Rect at);
  ScrolledPicture(const ScrolledPicture&) = delete;
  ScrolledPicture& operator=(const ScrolledPicture&) = delete;
  virtual ~ScrolledPicture() = default;

  Panel& panel;
  PictureBox& picture;
  ScrollBar& hScrollBar;
  ScrollBar& vScrollBar;

  // While docked the picture fills the panel (zoom mode shows the whole image); a view's first
  // zoom step undocks it.
  bool docked() const { return docked_; }

 protected:
  // A bar's value changed.
  virtual void barMoved(bool vertical) = 0;
  // The panel's size changed; the bars are already along its new edges.
  virtual void resized() = 0;
  bool docked_ = true;
};

// The zoomed picture. At first the picture fills the panel (zoom mode shows the whole image);
// the first wheel step sizes it to image size x zoom and it is scrolled from then on.
class ZoomView : public ScrolledPicture {
 public:
  ZoomView(Form& form, const std::string& panel, const std::string& picture,
           const std::string& hBar, const std::string& vBar, Rect at);

  static constexpr double kZoomStep = 0.05;  // per wheel step
  static constexpr double kZoomMin = 0.15;
  static constexpr double kZoomMax = 4.0;

  double indexSize = 1.0;         // zoom: picture pixels per image pixel
  int XRight = 0, YRight = 0;     // image point where a button other than the left went down
  double XPositionScrollCam = 0;  // mouse position (picture pixels) of the last wheel step
  double YPositionScrollCam = 0;
  bool hScroolChange = false;  // the bars' next value change comes from the view itself
  bool vScroolChange = false;

  // Shows an 8-bit BGRA image (see PictureBox::setImage); its size is the image size here.
  void setImage(const cv::Mat& bgra);
  cv::Size imageSize() const { return size_; }
  // Zoom to fit the panel, the picture filling it.
  void fit();
  // One wheel step at a mouse position in picture pixels: zoom by kZoomStep within the limits,
  // keeping the point under the mouse in place.
  void wheel(int delta, int x, int y);
  // Bars and centring for the picture's size now.
  void layout();
  // Scrolls so that an image point is at the centre of the panel, as far as the bars go.
  void centreOn(cv::Point2d imagePoint);
  // A position in picture pixels as an image point, for the zoom mode's fitting.
  cv::Point2d toImage(int x, int y) const;

  // The picture's presses (after a right press recorded XRight, YRight), with the image point.
  std::function<void(const MouseEventArgs&, cv::Point2d)> MouseDown;
  // A wheel step failed (the dialog prints its message).
  Handler WheelFailed;

 private:
  void pan(int x, int y);
  void barMoved(bool vertical) override;
  void resized() override { layout(); }
  cv::Size size_;
};

}  // namespace velk::platform::forms
