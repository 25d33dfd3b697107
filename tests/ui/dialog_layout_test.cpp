// Every registered dialog, opened offscreen at the platform's default font in both languages:
// no visible control's text runs into another's, is cut off by its own control, or crosses
// the frame of the group box it stands in.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <sstream>
#include <vector>

#include "forms_fixture.h"
#include "search/search.h"

namespace velk::test {
namespace {

struct TextArea {
  std::string control;
  QRect rect;        // in the dialog's pixels
  QRect own;         // the part of the control that shows, in the dialog's pixels
  bool mayOverflow;  // an input box draws inside its frame by itself
};

QRect inDialog(const QWidget* w, const QWidget* dialog, const QRect& r) {
  return QRect(w->mapTo(dialog, r.topLeft()), r.size());
}

// One shown text of a control, where it is drawn; false for a control that shows none.
// The part of a control its containers let show, in the dialog's pixels.
QRect shownPart(const QWidget* w, const QWidget* dialog) {
  QRect part = inDialog(w, dialog, w->rect());
  for (const QWidget* up = w->parentWidget(); up && up != dialog; up = up->parentWidget())
    part &= inDialog(up, dialog, up->rect());
  return part & dialog->rect();
}

bool textArea(const QWidget* w, const QWidget* dialog, TextArea& out) {
  const QFontMetrics fm = w->fontMetrics();
  const QRect own = shownPart(w, dialog);
  out = {w->objectName().toStdString(), {}, own, false};
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().trimmed().isEmpty()) return false;
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    out.rect = inDialog(w, dialog, fm.boundingRect(label->contentsRect(), flags, label->text()));
    return true;
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    if (static_cast<const QAbstractButton*>(w)->text().isEmpty()) return false;
    const QSize hint = w->sizeHint();
    out.rect = inDialog(w, dialog,
                        QRect(0, (w->height() - hint.height()) / 2, hint.width(), hint.height()));
    return true;
  }
  if (auto* button = qobject_cast<const QPushButton*>(w)) {
    if (button->text().isEmpty()) return false;
    QRect text = fm.boundingRect(QRect(), Qt::AlignCenter, button->text());
    text.moveCenter(w->rect().center());
    out.rect = inDialog(w, dialog, text);
    return true;
  }
  if (auto* group = qobject_cast<const QGroupBox*>(w)) {
    if (group->title().isEmpty()) return false;
    // The caption sits on the top line, after a short indent.
    out.rect =
        inDialog(w, dialog, QRect(6, 0, fm.horizontalAdvance(group->title()) + 4, fm.height()));
    return true;
  }
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
      qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QListWidget*>(w)) {
    out.rect = own;
    out.mayOverflow = true;
    return true;
  }
  return false;
}

std::vector<TextArea> shownTexts(QDialog* dialog) {
  std::vector<TextArea> areas;
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    // Qt's own parts of a control (a spin box's editor, a tab widget's bar) are not controls.
    if (name.isEmpty() || name.startsWith("qt_") || !w->isVisibleTo(dialog)) continue;
    TextArea area;
    if (textArea(w, dialog, area)) areas.push_back(area);
  }
  return areas;
}

// What is wrong with the dialog's texts, one line each.
std::string layoutFaults(QDialog* dialog) {
  std::ostringstream faults;
  const std::vector<TextArea> areas = shownTexts(dialog);
  auto shown = [](const QRect& r) {
    std::ostringstream s;
    s << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
    return s.str();
  };
  for (size_t i = 0; i < areas.size(); ++i) {
    const TextArea& a = areas[i];
    if (!a.mayOverflow && !a.own.contains(a.rect))
      faults << a.control << " text " << shown(a.rect) << " cut off at " << shown(a.own) << "\n";
    for (size_t j = i + 1; j < areas.size(); ++j)
      if (a.rect.intersects(areas[j].rect))
        faults << a.control << " " << shown(a.rect) << " overlaps " << areas[j].control << " "
               << shown(areas[j].rect) << "\n";
  }
  return faults.str();
}

class DialogLayout : public QtDialogTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  DialogLayout() : QtDialogTest(GetParam()) {}
};

TEST_P(DialogLayout, NoShownTextsOverlap) {
  // A message box a dialog opens while it loads is answered at once.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
  });
  answer.start(5);
  // The contour chooser lists the host's contours; without any it closes at once.
  AllContourObject = {"Triangle", "Square"};
  // The dialogs opened from the camera choice's menu need it as their owner.
  std::unique_ptr<platform::forms::Form> choice = ui::qt::dialogFactory("CamChoise")(nullptr);
  choice->showModeless();
  for (const std::string& name : ui::qt::dialogNames()) {
    SCOPED_TRACE(name);
    std::unique_ptr<platform::forms::Form> form = ui::qt::dialogFactory(name)(nullptr);
    if (!form) form = ui::qt::dialogFactory(name)(choice.get());
    ASSERT_TRUE(form);
    form->showModeless();
    platform::forms::processEvents(20);
    if (!form->isOpen()) {
      ADD_FAILURE() << "closed while loading";
      continue;
    }
    EXPECT_EQ(layoutFaults(form->dialog()), "");
    form->close();
    platform::forms::processEvents(0);
  }
  choice->close();
  AllContourObject.clear();
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLayout, ::testing::Values(0, 9),
                         [](const auto& info) { return info.param == 9 ? "English" : "Russian"; });

}  // namespace
}  // namespace velk::test
