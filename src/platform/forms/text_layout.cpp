// Growing controls to their texts, and making room for them: see text_layout.h.
#include "platform/forms/text_layout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace velk::platform::forms::detail {

namespace {

constexpr int kInnerMargin = 6;  // between a container's frame and what it holds

// The controls directly in a container, in reading order (Qt's own parts are left out).
std::vector<QWidget*> controlsIn(QWidget* container) {
  std::vector<QWidget*> out;
  for (QObject* o : container->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || w->objectName().isEmpty() || w->objectName().startsWith("qt_") ||
        w->property(kDockedProperty).toBool())
      continue;
    out.push_back(w);
  }
  std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  return out;
}

QSize extentOf(const std::vector<QWidget*>& controls) {
  QSize extent;
  for (QWidget* w : controls)
    extent = extent.expandedTo(QSize(w->geometry().right() + 1, w->geometry().bottom() + 1));
  return extent;
}

// Grows w to at least `need`. What stands right of it on its rows moves right, and what starts
// below its old bottom edge moves down, by the growth.
void grow(QWidget* w, QSize need, const std::vector<QWidget*>& siblings) {
  const QRect old = w->geometry();
  const int dx = std::max(0, need.width() - old.width());
  const int dy = std::max(0, need.height() - old.height());
  if (dx == 0 && dy == 0) return;
  w->resize(old.width() + dx, old.height() + dy);
  const QRect grown = w->geometry();
  for (QWidget* s : siblings) {
    if (s == w) continue;
    const QRect g = s->geometry();
    const bool onItsRows = g.top() <= grown.bottom() && g.bottom() >= grown.top();
    s->move(g.x() + (onItsRows && g.left() > old.right() ? dx : 0),
            g.y() + (g.top() > old.bottom() ? dy : 0));
  }
}

QSize layOut(QWidget* container);

// What a control needs: its text, or for a container what it holds.
QSize needOf(QWidget* w) {
  if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    QSize more;
    for (int i = 0; i < tabs->count(); ++i) {
      QWidget* page = tabs->widget(i);
      const QSize need = layOut(page);
      more = more.expandedTo(need - page->size());
    }
    return w->size() + more.expandedTo(QSize(0, 0));
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    const std::vector<QWidget*> inside = controlsIn(group);
    if (!group->title().isEmpty() && !inside.empty()) {
      // Below the caption, which takes the top line of the box.
      const int captionBottom = group->fontMetrics().height() + 2;
      int top = inside.front()->y();
      for (QWidget* c : inside) top = std::min(top, c->y());
      if (top < captionBottom)
        for (QWidget* c : inside) c->move(c->x(), c->y() + captionBottom - top);
    }
    QSize need = layOut(group) + QSize(kInnerMargin, kInnerMargin);
    if (inside.empty()) need = QSize();
    return need.expandedTo(textRoom(group));
  }
  // Any other container (a panel, a view) keeps its size; what it holds is laid out in it.
  if (!controlsIn(w).empty()) layOut(w);
  return textRoom(w);
}

// Lays out a container's controls in reading order; the size they then take. Controls placed
// outside the container (a part a form shows only when it widens) do not count.
QSize layOut(QWidget* container) {
  const std::vector<QWidget*> controls = controlsIn(container);
  std::vector<QWidget*> inside;
  for (QWidget* w : controls)
    if (container->rect().contains(w->geometry())) inside.push_back(w);
  for (QWidget* w : controls) grow(w, needOf(w), controls);
  return extentOf(inside);
}

}  // namespace

QSize textRoom(QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty() || label->wordWrap()) return {};
    const QSize text =
        fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, label->text())
            .size();
    return text + (label->size() - label->contentsRect().size());
  }
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    if (static_cast<QAbstractButton*>(w)->text().isEmpty()) return {};
    return w->sizeHint();
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    if (button->text().isEmpty()) return {};
    // The text and a little of the frame on either side; a button keeps its own height.
    return {fm.boundingRect(QRect(), Qt::AlignCenter, button->text()).width() + 6, 0};
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    if (group->title().isEmpty()) return {};
    return {fm.horizontalAdvance(group->title()) + 20, 0};
  }
  return {};
}

void fitToTexts(QWidget* window) {
  const QSize need = layOut(window).expandedTo(window->size());
  if (need == window->size()) return;
  const bool fixed = window->minimumSize() == window->maximumSize();
  if (fixed)
    window->setFixedSize(need);
  else
    window->resize(need);
}

}  // namespace velk::platform::forms::detail
