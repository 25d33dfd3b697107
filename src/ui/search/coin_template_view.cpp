// The circular template editor's view: the redraw with the circle, the centre disc, the grid
// and the search's pre-processing, the mouse drags of centre and rim, the wheel zoom and the
// scroll bars.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "core/core.h"
#include "ui/search/coin_template.h"

namespace velk::ui::search {

using namespace CoinTemplateValue;

namespace {

// Four channels because the marks go onto the BGRA OutImage; alpha 255 keeps them opaque.
const cv::Scalar kGreen(0, 255, 0, 255), kRed(0, 0, 255, 255);  // BGRA

// The search's pre-processing of the canvas, as the circle search sees it.
cv::Mat advancedView(bool edges) {
  // The steps below write in place, so they work on a copy; BackImg stays the grey source of every
  // later redraw.
  cv::Mat g = BackImg.clone();
  // A to-zero level of 0 and a white cut of 255 switch their step off. With levels 50 and 200,
  // grey 40 becomes 0, 120 stays and 210 becomes 255; inversion then gives 255, 135 and 0, so both
  // levels refer to the image before inversion.
  if (CoinSettings.CoinTozeroTreashhold > 0)
    cv::threshold(g, g, CoinSettings.CoinTozeroTreashhold, 0, cv::THRESH_TOZERO);
  if (CoinSettings.CoinTruncTreashhold < 255) g.setTo(255, g > CoinSettings.CoinTruncTreashhold);
  if (CoinSettings.CoinInvertImage) cv::bitwise_not(g, g);
  // Edges come last, from the levelled and perhaps inverted image. The upper hysteresis threshold
  // is three times the level: 150 gives 150 and 450.
  if (CoinSettings.CoinCannyTreashhold > 0 && edges)
    cv::Canny(g, g, CoinSettings.CoinCannyTreashhold, 3 * CoinSettings.CoinCannyTreashhold, 3);
  return g;
}

// An ellipse drawn into the square with corner (x, y) and side `side`, as the form's pen does.
void circleInSquare(cv::Mat& image, int x, int y, int side, const cv::Scalar& colour, int pen) {
  // An empty square draws nothing, so a centre disc radius of 0 leaves no mark.
  if (side <= 0) return;
  cv::circle(image, cv::Point(x + side / 2, y + side / 2), side / 2, colour, pen, cv::LINE_8);
}

cv::Point at(double x, double y) { return cv::Point(cvRound(x), cvRound(y)); }

}  // namespace

void CoinTemplate::DrawNewImage() {
  try {
    // Released first, so that an empty BackImg leaves OutImage empty and the redraw ends before it
    // touches the picture box.
    OutImage.release();
    if (!BackImg.empty()) {
      if (AdvancedMode)
        cv::cvtColor(advancedView(checkBox2.checked()), OutImage, cv::COLOR_GRAY2BGRA);
      else
        cv::cvtColor(BackImg, OutImage, cv::COLOR_GRAY2BGRA);
    }
    if (OutImage.empty()) return;
    const double angle = CoinSettings.CoinTemplateAngle;
    // OpenCV counts positive angles counter-clockwise, so the negated angle turns the picture
    // clockwise about the canvas centre. The canvas keeps its size, and BackImg itself is not
    // turned.
    if (addAngleChanged && angle != 0) {
      const cv::Mat turn = cv::getRotationMatrix2D(
          cv::Point2f(static_cast<float>(OutImage.cols * 0.5), static_cast<float>(OutImage.rows * 0.5)),
          -angle, 1.0);
      // The corners turned in are transparent: the panel's white shows there.
      cv::warpAffine(OutImage, OutImage, turn, OutImage.size(), cv::INTER_LINEAR,
                     cv::BORDER_CONSTANT, cv::Scalar::all(0));
    }
    // CircleCenter is kept in source image pixels; the offsets move it onto the square canvas,
    // where all drawing happens.
    const cv::Point2f c = CircleCenter + cv::Point2f(DeltaX, DeltaY);
    const float R = CircleRadius;
    const int r = CoinSettings.CoinCutCenterRadius;
    if (DrawCircle) {
      // The mask is the disc of the circle with the centre disc punched out. Only there is green
      // raised by 30, saturating (240 becomes 255); the 0 in the fourth place leaves alpha alone.
      cv::Mat ring = cv::Mat::zeros(BackImg.size(), CV_8UC1);
      cv::circle(ring, at(c.x, c.y), static_cast<int>(R), cv::Scalar(255), cv::FILLED);
      cv::circle(ring, at(c.x, c.y), r, cv::Scalar(0), cv::FILLED);
      cv::add(OutImage, cv::Scalar(0, 30, 0, 0), OutImage, ring);
    }
    pictureT.setImage(OutImage);
    if (DrawCircle) {
      // The first division is an integer one: a canvas under 2000 columns gives 0 and so a pen of
      // 1. With 4000 columns the pen is 2 at zoom 1, 4 at zoom 0.5 and 1 at zoom 2, which keeps
      // the lines visible when zoomed out.
      const int pen = std::max(1, static_cast<int>((BackImg.cols / 2000) / indexSize));
      const float x = CircleCenter.x, y = CircleCenter.y;
      // Inside the source image itself: with an odd difference of its sides the canvas
      // offsets are rounded down, so the canvas is no measure.
      const bool inside = x - R >= 0 && y - R >= 0 && x + R <= ImageFromCam.cols &&
                          y + R <= ImageFromCam.rows;
      const cv::Scalar& colour = inside ? kGreen : kRed;
      // OK is open only while the whole circle lies in the source image, since cutCircle throws
      // for a square that leaves it.
      button3.setEnabled(inside);
      cv::line(OutImage, at(c.x, c.y - R), at(c.x, c.y + R), colour, pen, cv::LINE_8);
      cv::line(OutImage, at(c.x - R, c.y), at(c.x + R, c.y), colour, pen, cv::LINE_8);
      circleInSquare(OutImage, static_cast<int>(static_cast<int>(x) - R + DeltaX),
                     static_cast<int>(static_cast<int>(y) - R + DeltaY), static_cast<int>(2 * R),
                     colour, pen);
      circleInSquare(OutImage, static_cast<int>(static_cast<int>(x) - r + DeltaX),
                     static_cast<int>(static_cast<int>(y) - r + DeltaY), 2 * r, colour, pen);
    } else if (NetField) {
      const int rows = OutImage.rows, cols = OutImage.cols;
      auto grid = [&](int i, int pen) {
        cv::line(OutImage, {0, i * (rows / 20)}, {cols, i * (rows / 20)}, kGreen, pen);
        cv::line(OutImage, {i * (cols / 20), 0}, {i * (cols / 20), rows}, kGreen, pen);
      };
      for (int i = 1; i <= 19; ++i) grid(i, 1);
      // Drawn again over its thin version, to make the middle cross stand out.
      grid(10, 3);
      if (r > 0) circleInSquare(OutImage, cols / 2 - r, rows / 2 - r, 2 * r, kRed, 3);
    } else if (r > 0) {
      // Without the movable circle the disc is centred on the canvas, not on CircleCenter.
      circleInSquare(OutImage, OutImage.cols / 2 - r, OutImage.rows / 2 - r, 2 * r, kRed, 5);
    }
    pictureT.refresh();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

// Undoes the picture box's zoom: a square canvas of side s fills the shorter side of the box and
// is centred along the longer one. In a 400 x 300 box with s = 1200, the point (200, 150) gives
// (200 - 50) * 1200 / 300 = 600 and 150 * 1200 / 300 = 600.
cv::Point2f CoinTemplate::toCanvas(int x, int y) const {
  const float s =
      static_cast<float>(ForceImageTemplate ? std::max(ForceImage.rows, ForceImage.cols)
                                            : std::max(BackImg.rows, BackImg.cols));
  const forms::Rect box = pictureT.bounds();
  const float W = static_cast<float>(box.width), H = static_cast<float>(box.height);
  if (W <= 0 || H <= 0) return {static_cast<float>(x), static_cast<float>(y)};
  if (W < H) return {x * s / W, (y - (H - W) / 2) * s / W};
  return {(x - (W - H) / 2) * s / H, y * s / H};
}

bool CoinTemplate::overCentre(cv::Point2f p) const {
  const cv::Point2f c = CircleCenter + cv::Point2f(DeltaX, DeltaY);
  // The tolerance shrinks as the zoom grows: 5 canvas pixels at zoom 1, 2.5 at zoom 2.
  const double t = 5 / indexSize;
  return std::abs(p.x - c.x) < t && std::abs(p.y - c.y) < t;
}

bool CoinTemplate::overRim(cv::Point2f p) const {
  const cv::Point2f c = CircleCenter + cv::Point2f(DeltaX, DeltaY);
  return std::abs(std::hypot(p.x - c.x, p.y - c.y) - CircleRadius) < 5;
}

void CoinTemplate::mouseDown(const forms::MouseEventArgs& e) {
  try {
    if (!DrawCircle) return;
    const cv::Point2f p = toCanvas(e.x, e.y);
    // Stores the grab point as the start of the first movement. Both flags can be set when the
    // circle is so small that its centre is also near its rim; mouseMove then moves the centre.
    auto grab = [&](bool& flag) {
      flag = true;
      MouseX = p.x;
      MouseY = p.y;
      if (!CursourHided) {
        hideCursor(true);
        CursourHided = true;
      }
    };
    if (overCentre(p)) grab(ChangeCenterCircle);
    if (overRim(p)) grab(ChangeRadiusCircle);
  } catch (...) {
    std::printf("Error MD01! \n");
    std::fflush(stdout);
  }
}

void CoinTemplate::mouseMove(const forms::MouseEventArgs& e) {
  try {
    const cv::Point2f p = toCanvas(e.x, e.y);
    // Left alone during a drag, so that the cross set by the grab stays.
    if (!ChangeCenterCircle && !ChangeRadiusCircle)
      forms::setCursor(pictureT, DrawCircle && (overCentre(p) || overRim(p))
                                     ? forms::Cursor::Hand
                                     : forms::Cursor::Default);
    const double k = ::calibration.Correlation_mm_px;
    if (ChangeCenterCircle) {
      // Moves by the step since the last event, so the stored point must follow each time;
      // otherwise earlier steps would be added again. The grabbed offset from the centre is kept.
      CircleCenter += cv::Point2f(static_cast<float>(p.x - MouseX), static_cast<float>(p.y - MouseY));
      MouseX = p.x;
      MouseY = p.y;
      numericUpDown1.setValue(CircleCenter.x * k);
      numericUpDown2.setValue(CircleCenter.y * k);
      if (TemplateFormLoaded) DrawNewImage();
    } else if (ChangeRadiusCircle) {
      const cv::Point2f c = CircleCenter + cv::Point2f(DeltaX, DeltaY);
      // The radius is the mouse's distance from the centre, so no last point is needed. At 0.05 mm
      // per pixel, 200 pixels show as a diameter of 20 mm.
      const float d = std::hypot(p.x - c.x, p.y - c.y);
      CircleRadius = d;
      numericUpDown3.setValue(2 * d * k);
      if (TemplateFormLoaded) DrawNewImage();
    }
  } catch (...) {
    std::printf("Error MM01! \n");
    std::fflush(stdout);
  }
}

void CoinTemplate::hideCursor(bool hidden) {
  forms::setCursor(pictureT, hidden ? forms::Cursor::Cross : forms::Cursor::Default);
}

void CoinTemplate::mouseUp() {
  ChangeCenterCircle = ChangeRadiusCircle = false;
  if (CursourHided) {
    hideCursor(false);
    CursourHided = false;
  }
  forms::setCursor(pictureT, forms::Cursor::Default);
}

void CoinTemplate::wheel(const forms::MouseEventArgs& e) {
  try {
    XPositionScrollCam = e.x;
    YPositionScrollCam = e.y;
    const double m = std::max(BackImg.rows, BackImg.cols);
    const double step = deltaWheel;
    const forms::Rect box = pictureT.bounds();
    // Called after indexSize has changed, with ratio = new zoom / old zoom. The shift (1 - ratio)
    // * mouse keeps the point under the cursor in place: from 1.0 to 1.1 with the mouse at 200 and
    // the left edge at 0, the edge goes to -20, and 200 * 1.1 - 20 is 200 again.
    auto resize = [&](double ratio) {
      const int w = static_cast<int>(BackImg.cols * indexSize);
      const int h = static_cast<int>(BackImg.rows * indexSize);
      // Keeps a picture larger than the panel from leaving a gap at either edge; ScrollUse centres
      // a smaller one afterwards.
      auto place = [](double p, int room, int size) {
        if (p >= 0) return 0;
        if (p <= room - size) return room - size;
        return static_cast<int>(p);
      };
      const int left = place(static_cast<int>((1 - ratio) * XPositionScrollCam + box.x),
                             panel.width(), w);
      const int top = place(static_cast<int>((1 - ratio) * YPositionScrollCam + box.y),
                            panel.height(), h);
      // Must be cleared before ScrollUse, which would otherwise stretch the box over the panel
      // again and lose the zoom.
      docked_ = false;
      pictureT.setBounds({left, top, w, h});
      ScrollUse();
    };
    if (m > 0 && e.delta > 0) {
      // The limit follows the longer canvas side: 2000 pixels allow a zoom of 5.
      if (indexSize >= 10000 / m) {
        indexSize = 10000 / m;
      } else {
        indexSize += step;
        resize(indexSize / (indexSize - step));
      }
    } else if (m > 0 && e.delta < 0) {
      if (indexSize <= step) {
        indexSize = step;
      } else {
        // One step is the floor; the zoom must stay above zero because the pen width and the
        // centre tolerance divide by it.
        indexSize = std::max(indexSize - step, step);
        resize(indexSize / (indexSize + step));
      }
    }
  } catch (...) {
    std::printf("MouseWheel \n");
    std::fflush(stdout);
  }
  ScrollUse();
  // The pen width depends on the zoom, so a turn of the wheel needs a redraw.
  if (!Ok_button) DrawNewImage();
  forms::setFocus(pictureT);
}

void CoinTemplate::ScrollUse() {
  const int pw = panel.width(), ph = panel.height();
  if (docked_) pictureT.setBounds({0, 0, pw, ph});
  forms::Rect box = pictureT.bounds();
  // Settles one axis: a picture that fits is centred and its bar hidden; a larger one is clamped
  // and its bar shows the negated position. Size 1500 in a room of 1000 gives a bar range of
  // 0..500, and position -200 sets it to 200. The range is set before the value.
  auto axis = [](forms::ScrollBar& bar, int size, int room, int& pos) {
    bar.setMinimum(0);
    bar.setMaximum(std::max(0, size - room));
    if (size <= room) {
      pos = (room - size) / 2;
      bar.setVisible(false);
      bar.setEnabled(false);
    } else {
      bar.setVisible(true);
      bar.setEnabled(true);
      pos = std::clamp(pos, room - size, 0);
      bar.setValue(-pos);
    }
  };
  axis(hScrollBar1, box.width, pw, box.x);
  axis(vScrollBar1, box.height, ph, box.y);
  pictureT.setBounds(box);
  forms::setFocus(pictureT);
}

// The reverse of ScrollUse's mapping, bar value to negative position. An axis on which the picture
// fits is skipped, so that it stays centred.
void CoinTemplate::scrolled(bool vertical) {
  if (!TemplateFormLoaded) return;
  forms::Rect box = pictureT.bounds();
  if (vertical && box.height > panel.height()) box.y = -vScrollBar1.value();
  if (!vertical && box.width > panel.width()) box.x = -hScrollBar1.value();
  pictureT.setBounds(box);
}

}  // namespace velk::ui::search
