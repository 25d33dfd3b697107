// The forms were placed in pixels at another font than this system's. When a form shows, every
// control whose text needs more room grows to it, and what stood right of it on its rows or
// below it moves on by as much; boxes, pages and the form grow to hold what they contain.
#pragma once

#include <QSize>

class QWidget;

namespace velk::platform::forms::detail {

// Set on a control that fills its container: the layout leaves it where its container puts it.
inline constexpr const char* kDockedProperty = "velkDocked";

// The size a control's text needs (width or height 0 where it needs nothing).
QSize textRoom(QWidget* w);
// Lays out the form's controls, containers first, and grows the window to hold them.
void fitToTexts(QWidget* window);

}  // namespace velk::platform::forms::detail
