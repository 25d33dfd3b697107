// The picture box: an image shown over its own pixels, scaled by the size mode, with the
// mouse reported as forms events.
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "platform/forms/forms.h"

namespace velk::platform::forms {

namespace {

MouseButton buttonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return MouseButton::None;
  }
}

MouseEventArgs argsOf(const QMouseEvent* e, int clicks) {
  MouseEventArgs a;
  a.button = buttonOf(e->button());
  a.x = e->pos().x();
  a.y = e->pos().y();
  a.clicks = clicks;
  return a;
}

void fire(const MouseHandler& handler, const MouseEventArgs& args) {
  if (handler) runHandler([&] { handler(args); });
}

// Where an image of cols x rows lands in a box of width x height.
Rect placeImage(PictureSizeMode mode, int cols, int rows, int width, int height) {
  if (cols <= 0 || rows <= 0) return {};
  switch (mode) {
    case PictureSizeMode::StretchImage:
      return {0, 0, width, height};
    case PictureSizeMode::CenterImage:
      return {(width - cols) / 2, (height - rows) / 2, cols, rows};
    case PictureSizeMode::Zoom: {
      double scale =
          std::min(static_cast<double>(width) / cols, static_cast<double>(height) / rows);
      int w = static_cast<int>(cols * scale);
      int h = static_cast<int>(rows * scale);
      return {(width - w) / 2, (height - h) / 2, w, h};
    }
    case PictureSizeMode::Normal:
    default:
      return {0, 0, cols, rows};
  }
}

}  // namespace

class PictureWidget : public QWidget {
 public:
  PictureWidget(QWidget* parent, PictureBox* box) : QWidget(parent), box_(box) {
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const cv::Mat& m = box_->image_;
    if (m.empty()) return;
    // Over the matrix's own rows: BGRA bytes are premultiplied ARGB words on this CPU.
    QImage view(m.data, m.cols, m.rows, static_cast<int>(m.step[0]),
                QImage::Format_ARGB32_Premultiplied);
    Rect at = box_->imageRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, box_->smooth_);
    painter.drawImage(QRect(at.x, at.y, at.width, at.height), view);
  }
  void mousePressEvent(QMouseEvent* e) override {
    pressed_ = e->button();
    fire(box_->MouseDown, argsOf(e, 1));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    bool click =
        e->button() == Qt::LeftButton && pressed_ == Qt::LeftButton && rect().contains(e->pos());
    pressed_ = Qt::NoButton;
    fire(box_->MouseUp, argsOf(e, 1));
    if (click) runHandler(box_->Click);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    pressed_ = e->button();
    fire(box_->MouseDoubleClick, argsOf(e, 2));
    if (e->button() == Qt::LeftButton) runHandler(box_->DoubleClick);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    MouseEventArgs a = argsOf(e, 0);
    a.button = buttonOf(static_cast<Qt::MouseButton>(
        static_cast<int>(e->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))));
    fire(box_->MouseMove, a);
  }
  void wheelEvent(QWheelEvent* e) override {
    MouseEventArgs a;
    a.x = static_cast<int>(e->position().x());
    a.y = static_cast<int>(e->position().y());
    a.delta = e->angleDelta().y();
    fire(box_->MouseWheel, a);
  }
  void leaveEvent(QEvent*) override { runHandler(box_->MouseLeave); }
  void resizeEvent(QResizeEvent* e) override {
    // The first layout on showing is not a change of size.
    if (e->oldSize().isValid() && e->size() != e->oldSize()) runHandler(box_->Resize);
  }

 private:
  PictureBox* box_;
  Qt::MouseButton pressed_ = Qt::NoButton;
};

PictureBox::PictureBox(Form& form, std::string name, Rect at)
    : Control(form, name, new PictureWidget(form.dialog(), this)) {
  widget()->setObjectName(QString::fromStdString(name));
  widget()->setGeometry(at.x, at.y, at.width, at.height);
}

void PictureBox::setImage(const cv::Mat& bgra) {
  if (!bgra.empty() && bgra.type() != CV_8UC4)
    throw std::invalid_argument("PictureBox " + name() + ": the image must be 8-bit BGRA");
  // The new header is taken before the old one lets go: the old pixels outlive their last
  // drawing, and an image set again over itself keeps its pixels.
  cv::Mat previous = std::move(image_);
  image_ = bgra;
  widget()->update();
  previous.release();
}

void PictureBox::setSizeMode(PictureSizeMode mode) {
  mode_ = mode;
  widget()->update();
}

void PictureBox::setSmoothScaling(bool on) {
  smooth_ = on;
  widget()->update();
}

Rect PictureBox::imageRect() const {
  return placeImage(mode_, image_.cols, image_.rows, widget()->width(), widget()->height());
}

void PictureBox::refresh() { widget()->repaint(); }

}  // namespace velk::platform::forms
