// The one window property the contour dialogs need beyond the forms layer: the older contour
// settings' fixed client size changes while it shows.
#include <QDialog>

#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

void setClientSize(forms::Form& form, int width, int height) {
  if (QDialog* d = form.dialog()) d->setFixedSize(width, height);
}

cv::Size clientSize(const forms::Form& form) {
  QDialog* d = form.dialog();
  return d ? cv::Size(d->width(), d->height()) : cv::Size();
}

}  // namespace velk::ui::contour
