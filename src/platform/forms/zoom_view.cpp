// The zoomed and scrolled picture, its panel, scroll bars and cursors.
#include "platform/forms/zoom_view.h"

#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/forms/value_range.h"

namespace velk::platform::forms {

namespace {

// Shows a picture in a panel at a zoom and a scroll position, keeping the picture's bounds and the
// two scroll bars in step. Mouse and wheel events change the zoom or the bars; layout() then turns
// the picture's bounds into bar ranges and values, and a bar's own move comes back through
// barMoved() to shift the picture. The picture's left and top are the negated bar values wherever
// it is larger than the panel. While docked, the picture box fills the panel and fits the image
// itself.
constexpr int kBarThickness = 17;

Qt::CursorShape shapeOf(Cursor c) {
  switch (c) {
    case Cursor::Cross:
      return Qt::CrossCursor;
    case Cursor::Hand:
      return Qt::PointingHandCursor;
    case Cursor::SizeAll:
      return Qt::SizeAllCursor;
    case Cursor::Wait:
      return Qt::WaitCursor;
    case Cursor::SizeNWSE:
      // Qt's FDiag is the arrow from top left to bottom right, BDiag the one from top right to
      // bottom left.
      return Qt::SizeFDiagCursor;
    case Cursor::SizeNESW:
      return Qt::SizeBDiagCursor;
    case Cursor::SizeWE:
      return Qt::SizeHorCursor;
    case Cursor::SizeNS:
      return Qt::SizeVerCursor;
    case Cursor::Hidden:
      return Qt::BlankCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// Reports a widget's changes of size (the first layout on showing is one too: the view lays
// itself out for the size it is shown at).
class ResizeWatch : public QObject {
 public:
  // The watched widget owns the filter, so both go together. The handler is held by reference: one
  // assigned after construction is still called, and it must outlive the widget's resize events.
  ResizeWatch(QWidget* watched, Handler& handler) : QObject(watched), handler_(handler) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) runHandler(handler_);
    // False lets the event go on to the widget, which still needs it.
    return false;
  }

 private:
  Handler& handler_;
};

QWidget* makePanel(Form& form, const std::string& name, Rect at) {
  auto* w = new QFrame(form.dialog());
  w->setObjectName(QString::fromStdString(name));
  w->setGeometry(at.x, at.y, at.width, at.height);
  return w;
}

QWidget* makeBar(Form& form, const std::string& name, Rect at, bool vertical) {
  auto* w = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, form.dialog());
  w->setObjectName(QString::fromStdString(name));
  w->setGeometry(at.x, at.y, at.width, at.height);
  return w;
}

}  // namespace

void setCursor(Control& control, Cursor cursor) {
  control.widget()->setCursor(QCursor(shapeOf(cursor)));
}

void setFocus(Control& control) { control.widget()->setFocus(); }

// --- Panel -------------------------------------------------------------------------------

Panel::Panel(Form& form, std::string name, Rect at)
    : Control(form, name, makePanel(form, name, at)) {
  new ResizeWatch(widget(), Resize);
}
// Reparenting hides a widget and resets its position, so the geometry, now in the panel's pixels,
// and show() have to follow it. A control meant to stay hidden must be hidden again afterwards.
void Panel::adopt(Control& child, Rect at) {
  child.widget()->setParent(widget());
  child.widget()->setGeometry(at.x, at.y, at.width, at.height);
  child.widget()->show();
}
int Panel::width() const { return widget()->width(); }
int Panel::height() const { return widget()->height(); }

// --- ScrollBar ---------------------------------------------------------------------------

ScrollBar::ScrollBar(Form& form, std::string name, Rect at, bool vertical)
    : Control(form, name, makeBar(form, name, at, vertical)) {
  show();
  // Only moves made on the Qt bar arrive here, because show() blocks the signal for changes made
  // in code. That is why Scroll fires for the user's moves alone. The clamp keeps setValue from
  // throwing.
  QObject::connect(bar(), &QScrollBar::valueChanged, bar(), [this](int v) {
    runHandler([this, v] {
      setValue(std::min(std::max(v, minimum_), maximum_));
      if (Scroll) Scroll();
    });
  });
}
QScrollBar* ScrollBar::bar() const { return static_cast<QScrollBar*>(widget()); }
// Copies the fields to the Qt bar. The range goes first, since Qt clamps a value to the range it
// has at that moment.
void ScrollBar::show() {
  QSignalBlocker quiet(bar());
  bar()->setRange(minimum_, maximum_);
  bar()->setValue(value_);
}
// The same value again is no event. Otherwise field and Qt bar are both updated before
// ValueChanged runs, so a handler reads the new state.
void ScrollBar::setValue(int v) {
  if (v < minimum_ || v > maximum_) detail::outOfRange(name(), v, minimum_, maximum_);
  if (v == value_) return;
  value_ = v;
  show();
  runHandler(ValueChanged);
}
void ScrollBar::setMinimum(int v) {
  bool pulled = detail::moveMinimum(v, minimum_, maximum_, value_);
  show();
  if (pulled) runHandler(ValueChanged);
}
// With limits 0 to 100 and value 80, a maximum of 60 pulls the value to 60 and fires ValueChanged;
// a maximum of 90 leaves the value alone and fires nothing.
void ScrollBar::setMaximum(int v) {
  bool pulled = detail::moveMaximum(v, minimum_, maximum_, value_);
  show();
  if (pulled) runHandler(ValueChanged);
}

// --- ScrolledPicture ---------------------------------------------------------------------

ScrolledPicture::ScrolledPicture(Form& form, const std::string& panelName,
                                 const std::string& pictureName, const std::string& hBar,
                                 const std::string& vBar, Rect at)
    : panel(form.add<Panel>(panelName, at)),
      picture(form.add<PictureBox>(pictureName, Rect{0, 0, at.width, at.height})),
      hScrollBar(form.add<ScrollBar>(hBar, Rect{}, false)),
      vScrollBar(form.add<ScrollBar>(vBar, Rect{}, true)) {
  panel.adopt(picture, {0, 0, at.width, at.height});
  // The bars leave the corner free: in a 400 x 300 panel the horizontal one is 383 wide at y 283,
  // the vertical one 283 high at x 383.
  panel.adopt(hScrollBar, {0, at.height - kBarThickness, at.width - kBarThickness, kBarThickness});
  panel.adopt(vScrollBar, {at.width - kBarThickness, 0, kBarThickness, at.height - kBarThickness});
  picture.setSizeMode(PictureSizeMode::Zoom);
  // Has to come after adopt(), which shows what it takes in.
  for (ScrollBar* bar : {&hScrollBar, &vScrollBar}) {
    bar->setVisible(false);
    bar->setEnabled(false);
  }
  // The view's own rules; these fire only from the built view's events.
  hScrollBar.ValueChanged = [this] { barMoved(false); };
  vScrollBar.ValueChanged = [this] { barMoved(true); };
  panel.Resize = [this] {
    const int w = panel.width(), h = panel.height();
    hScrollBar.setBounds({0, h - kBarThickness, w - kBarThickness, kBarThickness});
    vScrollBar.setBounds({w - kBarThickness, 0, kBarThickness, h - kBarThickness});
    resized();
  };
}

// --- ZoomView ----------------------------------------------------------------------------

ZoomView::ZoomView(Form& form, const std::string& panelName, const std::string& pictureName,
                   const std::string& hBar, const std::string& vBar, Rect at)
    : ScrolledPicture(form, panelName, pictureName, hBar, vBar, at) {
  // The image point is stored before the handler is called, so pan() has its anchor whatever the
  // handler does.
  picture.MouseDown = [this](const MouseEventArgs& e) {
    const cv::Point2d at = toImage(e.x, e.y);
    if (e.button != MouseButton::Left) {
      XRight = static_cast<int>(at.x);
      YRight = static_cast<int>(at.y);
    }
    if (MouseDown) MouseDown(e, at);
  };
  picture.MouseMove = [this](const MouseEventArgs& e) {
    if (e.button == MouseButton::Right) pan(e.x, e.y);
  };
  picture.MouseWheel = [this](const MouseEventArgs& e) {
    try {
      wheel(e.delta, e.x, e.y);
    } catch (...) {
      // Called while the exception is still being handled; it goes no further than this.
      runHandler(WheelFailed);
    }
  };
}

// A rejected image throws in the first call, before the stored size changes. While docked, a new
// size needs no new bounds. Under a zoom of 0.5, going from 640 x 480 to 480 x 640 makes the
// picture 240 x 320.
void ZoomView::setImage(const cv::Mat& bgra) {
  picture.setImage(bgra);
  const bool resized = bgra.size() != size_;
  size_ = bgra.size();
  // A turned frame under a zoom: the picture takes the new size at the same zoom.
  if (resized && !docked_ && !bgra.empty()) {
    const Rect at = picture.bounds();
    picture.setBounds({at.x, at.y, static_cast<int>(size_.width * indexSize),
                       static_cast<int>(size_.height * indexSize)});
    layout();
  }
}

// The smaller ratio lets both sides fit: a 1600 x 1200 image in an 800 x 300 panel gets 0.25, not
// 0.5. The zoom limits are not applied here, only in wheel().
void ZoomView::fit() {
  if (size_.width <= 0 || size_.height <= 0) return;
  indexSize = std::min(static_cast<double>(panel.width()) / size_.width,
                       static_cast<double>(panel.height()) / size_.height);
  docked_ = true;
  layout();
}

void ZoomView::wheel(int delta, int x, int y) {
  if (delta == 0 || size_.width <= 0 || size_.height <= 0) return;
  XPositionScrollCam = x;
  YPositionScrollCam = y;
  const double old = indexSize;
  const double wanted = old + (delta > 0 ? kZoomStep : -kZoomStep);
  const double zoom = std::min(std::max(wanted, kZoomMin), kZoomMax);
  // At a limit nothing moves and a docked picture stays docked: 4.0 plus a step is clamped back to
  // 4.0.
  if (zoom == old) return;
  indexSize = zoom;
  const Rect at = picture.bounds();
  const int w = static_cast<int>(size_.width * zoom), h = static_cast<int>(size_.height * zoom);
  const double ratio = zoom / old;
  // Keeps the point under the mouse still. With left -100, x 200 and zoom 1.0 to 1.05, the new
  // left is 200 * -0.05 - 100 = -110; the point, now at 210 in the picture, is still at 100 in the
  // panel.
  int left = static_cast<int>(x * (1 - ratio) + at.x);
  int top = static_cast<int>(y * (1 - ratio) + at.y);
  left = std::min(std::max(left, panel.width() - w), 0);
  top = std::min(std::max(top, panel.height() - h), 0);
  // Cleared before layout(), which would otherwise stretch the picture back over the panel.
  docked_ = false;
  picture.setBounds({left, top, w, h});
  layout();
}

// Handles each axis by itself, so one bar can show while the other is hidden. A picture 1000 wide
// in a panel 400 wide gets a bar from 0 to 600, and a left of -250 becomes bar value 250.
void ZoomView::layout() {
  const int pw = panel.width(), ph = panel.height();
  if (docked_) picture.setBounds({0, 0, pw, ph});
  Rect at = picture.bounds();
  struct Axis {
    ScrollBar& bar;
    bool& own;
    int size, room, pos;
  };
  Axis axes[2] = {{hScrollBar, hScroolChange, at.width, pw, at.x},
                  {vScrollBar, vScroolChange, at.height, ph, at.y}};
  for (int i = 0; i < 2; ++i) {
    Axis& a = axes[i];
    if (a.size <= a.room) {
      // Not larger than the panel: centred, no bar.
      a.pos = (a.room - a.size) / 2;
      a.bar.setVisible(false);
      a.bar.setEnabled(false);
    } else {
      a.pos = std::min(std::max(a.pos, a.room - a.size), 0);
      a.bar.setVisible(true);
      a.bar.setEnabled(true);
      // The calls below can fire ValueChanged at once; the flag makes barMoved() ignore them while
      // limits and value are only partly set. The limits precede the value, which must lie within
      // them.
      a.own = true;
      a.bar.setMinimum(0);
      a.bar.setMaximum(a.size - a.room);
      a.bar.setValue(-a.pos);
      a.own = false;
    }
  }
  picture.setBounds({axes[0].pos, axes[1].pos, at.width, at.height});
  // Keeps the picture beneath the bars, which share the panel with it and lie over its edges.
  picture.widget()->lower();
}

void ZoomView::barMoved(bool vertical) {
  bool& own = vertical ? vScroolChange : hScroolChange;
  if (own) return;
  Rect at = picture.bounds();
  if (vertical)
    at.y = -vScrollBar.value();
  else
    at.x = -hScrollBar.value();
  picture.setBounds(at);
}

// Uses the picture's actual scale. At scale 2 in a panel 400 wide, image x 300 lies at 600, so the
// bar goes to 400 and the point to 200, the middle. An axis that fits has a disabled bar and is
// left alone.
void ZoomView::centreOn(cv::Point2d p) {
  if (size_.width <= 0 || size_.height <= 0) return;
  const Rect at = picture.bounds();
  const double kx = static_cast<double>(at.width) / size_.width;
  const double ky = static_cast<double>(at.height) / size_.height;
  auto scroll = [](ScrollBar& bar, double wanted) {
    if (!bar.enabled()) return;
    bar.setValue(std::min(std::max(static_cast<int>(wanted), bar.minimum()), bar.maximum()));
  };
  scroll(hScrollBar, p.x * kx - panel.width() / 2.0);
  scroll(vScrollBar, p.y * ky - panel.height() / 2.0);
}

// Undoes the centred fit of zoom mode, including its empty bands. A 200 x 100 image in a 400 x 400
// box is drawn at scale 2 with 100 pixels free above, so y 150 gives (150 - 100) / 2 = 25. Points
// in the bands fall outside the image and are not clamped; without an image the position comes
// back unchanged.
cv::Point2d ZoomView::toImage(int x, int y) const {
  const Rect box = picture.bounds();
  const double w = size_.width, h = size_.height;
  if (w <= 0 || h <= 0 || box.width <= 0 || box.height <= 0) return {double(x), double(y)};
  if (w / h > static_cast<double>(box.width) / box.height) {
    const double k = box.width / w;
    return {x * w / box.width, (y - (box.height - h * k) / 2) / k};
  }
  const double k = box.height / h;
  return {(x - (box.width - w * k) / 2) / k, y * h / box.height};
}

// Dragging right puts a larger image x under the mouse than the anchor's, which lowers the bar and
// moves the picture right. The anchor stays as pressed, because x and y are relative to the
// picture, which moves along.
void ZoomView::pan(int x, int y) {
  const cv::Point2d now = toImage(x, y);
  auto move = [](ScrollBar& bar, double by) {
    if (!bar.enabled()) return;
    const int v = static_cast<int>(bar.value() - by);
    bar.setValue(std::min(std::max(v, bar.minimum()), bar.maximum()));
  };
  move(hScrollBar, now.x - XRight);
  move(vScrollBar, now.y - YRight);
}

}  // namespace velk::platform::forms
