// The few window properties the contour dialogs need beyond the forms layer: a fixed form's
// client size changes at run time, and white backgrounds behind the previews.
#include <QDialog>
#include <QPalette>
#include <QWidget>

#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

void setClientSize(forms::Form& form, int width, int height) {
  if (QDialog* d = form.dialog()) d->setFixedSize(width, height);
}

cv::Size clientSize(const forms::Form& form) {
  QDialog* d = form.dialog();
  return d ? cv::Size(d->width(), d->height()) : cv::Size();
}

void setWhiteBackground(forms::Control& control) {
  QWidget* w = control.widget();
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, Qt::white);
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

}  // namespace velk::ui::contour
