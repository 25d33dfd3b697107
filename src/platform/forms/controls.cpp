// The controls over their Qt widgets. The model keeps each value; the widget only shows it,
// and what the user does to a widget comes back through the model's rules.
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <cfloat>
#include <sstream>
#include <stdexcept>

#include "platform/forms/forms.h"
#include "platform/forms/text_layout.h"
#include "platform/forms/value_range.h"

namespace velk::platform::forms {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The dialog becomes the widget's Qt parent and deletes it, so callers keep a plain pointer. The
// rectangle is relative to the dialog until the widget is moved into a container.
template <class W>
W* place(Form& form, const std::string& name, Rect at) {
  W* w = new W(form.dialog());
  w->setObjectName(qs(name));
  w->setGeometry(at.x, at.y, at.width, at.height);
  return w;
}

using detail::outOfRange;

// The index setters call this before they touch the widget or the model, so a refused index leaves
// both as they were.
[[noreturn]] void badIndex(const std::string& control, int index) {
  throw std::out_of_range("InvalidArgument=Value of '" + std::to_string(index) +
                          "' is not valid for 'SelectedIndex' of " + control + ".");
}

}  // namespace

// --- Control -----------------------------------------------------------------------------

// Character keys and focus loss of one control, as its KeyPress and Leave.
class ControlEvents : public QObject {
 public:
  // Being a child of the control's widget, the filter is deleted with it. It refers to the model
  // object, which therefore has to stay at its address while the widget can still deliver events.
  explicit ControlEvents(Control& control) : QObject(control.widget()), control_(control) {}

 protected:
  // Returning false lets the widget go on with the event, so Leave only observes the focus loss. A
  // key is swallowed only when the KeyPress handler sets Handled.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      runHandler(control_.Leave);
      return false;
    }
    if (event->type() != QEvent::KeyPress || !control_.KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    KeyPressEventArgs args;
    // Backspace and both Enter keys get fixed codes before the key's text is looked at. Other keys
    // report the first code point of their text, and keys without text, such as the arrows, raise
    // no KeyPress.
    if (key->key() == Qt::Key_Backspace)
      args.KeyChar = 8;
    else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
      args.KeyChar = 13;
    else if (!key->text().isEmpty())
      args.KeyChar = key->text().toUcs4().value(0);
    else
      return false;
    // args is captured by reference so that the handler's change to Handled is seen by the return
    // below.
    runHandler([this, &args] { control_.KeyPress(args); });
    return args.Handled;
  }

 private:
  Control& control_;
};

Control::Control(Form& form, std::string name, QWidget* widget)
    : form_(form), name_(std::move(name)), widget_(widget) {
  widget_->installEventFilter(new ControlEvents(*this));
}

void Control::focus() {
  QWidget* top = widget_->window();
  QWidget* before = top->focusWidget();
  // A control that already has the window's focus is left alone, so asking twice raises no second
  // Leave.
  if (before == widget_) return;
  widget_->setFocus(Qt::OtherFocusReason);
  // An inactive window moves its focus without telling the control that had it.
  if (before && !top->isActiveWindow()) {
    // The made-up event passes through the event filter of the control that lost the focus, and
    // that raises its Leave just as a real focus loss does.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(before, &out);
  }
}
// Focus on a nested widget counts too, so a group box reports true while one of its adopted
// controls has the focus.
bool Control::focused() const {
  QWidget* now = widget_->window()->focusWidget();
  return now && (now == widget_ || widget_->isAncestorOf(now));
}

// Qt's effective state: a control inside a disabled container reads as disabled even if it was
// never disabled itself. The performClick methods rely on this.
bool Control::enabled() const { return widget_->isEnabled(); }
void Control::setEnabled(bool on) { widget_->setEnabled(on); }
// Asks for the control's own hidden flag. isVisible would also be false for every control as long
// as the form is not on screen.
bool Control::visible() const { return !widget_->isHidden(); }
void Control::setVisible(bool on) { widget_->setVisible(on); }
Rect Control::bounds() const {
  QRect g = widget_->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}
void Control::setBounds(Rect at) { widget_->setGeometry(at.x, at.y, at.width, at.height); }

namespace {
// Keeps a control over its parent's whole client area.
class DockFill : public QObject {
 public:
  // The filter belongs to the control but listens to the parent. The direct call to place gives
  // the first fit, since the parent may not be resized again for a long time.
  DockFill(QWidget* control, QWidget* parent, int left)
      : QObject(control), control_(control), left_(left) {
    parent->installEventFilter(this);
    place(parent);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) place(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  // Only the left edge is moved in: a 400 x 300 parent with a left margin of 40 gives a control at
  // 40, 0 of 360 x 300.
  void place(QWidget* parent) { control_->setGeometry(parent->rect().adjusted(left_, 0, 0, 0)); }
  QWidget* control_;
  int left_;
};
}  // namespace

// The filter is installed on the parent the widget has now. A control meant to fill a container
// must be adopted by it before this call, because a later change of parent is not followed.
void Control::dockFill(int leftMargin) {
  if (QWidget* parent = widget_->parentWidget()) new DockFill(widget_, parent, leftMargin);
  widget_->setProperty(detail::kDockedProperty, true);
}

void Control::setBackColor(uint8_t r, uint8_t g, uint8_t b) {
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, QColor(r, g, b));
  widget_->setPalette(palette);
  // Without this a child such as a label lets its parent's background show through and the palette
  // colour is not painted.
  widget_->setAutoFillBackground(true);
}

// Grows the control to the room its text needs and never shrinks it. The edge or centre the text
// is aligned to stays in place: a right-aligned label at 100, 50 wide, that needs 70 moves its
// left edge to 80 and keeps its right edge.
void Control::fitToText() {
  const QSize room = detail::textRoom(widget_);
  if (room.width() <= 0 && room.height() <= 0) return;
  QRect at = widget_->geometry();
  const int grow = room.width() - at.width();
  if (grow > 0) {
    Qt::Alignment align = Qt::AlignLeft;
    if (auto* label = qobject_cast<QLabel*>(widget_)) align = label->alignment();
    // Push buttons draw their text centred and have no alignment to ask for, so they grow to both
    // sides.
    if (qobject_cast<QPushButton*>(widget_)) align = Qt::AlignHCenter;
    if (align & Qt::AlignRight)
      at.setLeft(at.left() - grow);
    else if (align & Qt::AlignHCenter)
      at.setLeft(at.left() - grow / 2);
    at.setWidth(room.width());
  }
  if (room.height() > at.height()) at.setHeight(room.height());
  if (at != widget_->geometry()) widget_->setGeometry(at);
}

void Control::setForeColor(uint8_t r, uint8_t g, uint8_t b) {
  QPalette palette = widget_->palette();
  // Widgets take their text colour from different roles: labels from WindowText, push buttons from
  // ButtonText and edit fields from Text. Setting all three makes one call work for each of them.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(role, QColor(r, g, b));
  widget_->setPalette(palette);
}

namespace {
QFont fontOf(const std::string& family, double points, bool bold) {
  QFont font(QString::fromStdString(family));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}
}  // namespace

void Control::setFont(const std::string& family, double points, bool bold) {
  widget_->setFont(fontOf(family, points, bold));
}

// --- Label, Button -----------------------------------------------------------------------

namespace {
// A caption's double click, which QLabel does not report itself.
class LabelEvents : public QObject {
 public:
  explicit LabelEvents(Label& label) : QObject(label.widget()), label_(label) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // A left double click ends here and does not travel on to the parent; other buttons pass
      // through.
      runHandler(label_.DoubleClick);
      return true;
    }
    return false;
  }

 private:
  Label& label_;
};
}  // namespace

// The name is copied into the base and not moved, because place reads it in the same argument list
// and the order of evaluation is not fixed.
Label::Label(Form& form, std::string name, Text text, Rect at)
    : Control(form, name, place<QLabel>(form, name, at)) {
  // A caption starts at its top left corner, whatever room it was given below.
  static_cast<QLabel*>(widget())->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The first caption goes straight to the widget and keeps the given rectangle; a later setText
  // may enlarge it through fitToText.
  static_cast<QLabel*>(widget())->setText(QString::fromUtf8(form.tr(text)));
  widget()->installEventFilter(new LabelEvents(*this));
}
std::string Label::text() const { return static_cast<QLabel*>(widget())->text().toStdString(); }
void Label::setText(const std::string& text) {
  static_cast<QLabel*>(widget())->setText(qs(text));
  fitToText();
}

Button::Button(Form& form, std::string name, Text text, Rect at)
    : Control(form, name, place<QPushButton>(form, name, at)) {
  auto* b = static_cast<QPushButton*>(widget());
  b->setText(QString::fromUtf8(form.tr(text)));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit field
  // could then press one of them.
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, b, [this] { runHandler(Click); });
}
std::string Button::text() const {
  return static_cast<QPushButton*>(widget())->text().toStdString();
}
void Button::setText(const std::string& text) {
  static_cast<QPushButton*>(widget())->setText(qs(text));
  fitToText();
}
// Raises Click directly without going through the widget's clicked signal, so there is no pressed
// look. A disabled button does nothing.
void Button::performClick() {
  if (enabled()) runHandler(Click);
}
void Button::setFlat(bool on) { static_cast<QPushButton*>(widget())->setFlat(on); }
bool Button::flat() const { return static_cast<QPushButton*>(widget())->isFlat(); }

// --- TextBox -----------------------------------------------------------------------------

TextBox::TextBox(Form& form, std::string name, Rect at)
    : Control(form, name, place<QLineEdit>(form, name, at)) {
  // 32767 is QLineEdit's own default and serves here as the mark for no limit: maxLength reports
  // it as 0, and setMaxLength turns 0 or less back into it.
  edit()->setMaxLength(32767);
  // textEdited is emitted for the user's edits only. Text set from code takes the path through
  // setText, so each change raises TextChanged once.
  QObject::connect(edit(), &QLineEdit::textEdited, edit(), [this](const QString& t) {
    text_ = t.toStdString();
    runHandler(TextChanged);
  });
}
QLineEdit* TextBox::edit() const { return static_cast<QLineEdit*>(widget()); }
std::string TextBox::text() const { return text_; }
void TextBox::setText(const std::string& text) {
  QString shown = qs(text);
  // The text is cut before it is compared and stored, so text_ equals what the field shows. With a
  // limit of 3 and "abc" in the field, setting "abcdef" is no change and raises nothing.
  if (maxLength() > 0) shown = shown.left(maxLength());
  {
    QSignalBlocker quiet(edit());
    edit()->setText(shown);
  }
  std::string now = shown.toStdString();
  if (now == text_) return;
  text_ = now;
  runHandler(TextChanged);
}
void TextBox::setMaxLength(int characters) {
  edit()->setMaxLength(characters > 0 ? characters : 32767);
}
int TextBox::maxLength() const {
  int n = edit()->maxLength();
  return n == 32767 ? 0 : n;
}

// --- CheckBox ----------------------------------------------------------------------------

CheckBox::CheckBox(Form& form, std::string name, Text text, Rect at)
    : Control(form, name, place<QCheckBox>(form, name, at)) {
  auto* box = static_cast<QCheckBox*>(widget());
  box->setText(QString::fromUtf8(form.tr(text)));
  // By the time clicked arrives the box has already flipped. setChecked brings the model up to
  // date and raises CheckedChanged, and Click follows, so a Click handler reads the new state.
  QObject::connect(box, &QCheckBox::clicked, box, [this](bool on) {
    runHandler([this, on] {
      setChecked(on);
      if (Click) Click();
    });
  });
}
// The widget is set even if the model already holds the value, which keeps the two in step; only a
// real change of checked_ raises the event.
void CheckBox::setChecked(bool on) {
  {
    QSignalBlocker quiet(widget());
    static_cast<QCheckBox*>(widget())->setChecked(on);
  }
  if (on == checked_) return;
  checked_ = on;
  runHandler(CheckedChanged);
}

// --- GroupBox, RadioButton ---------------------------------------------------------------

GroupBox::GroupBox(Form& form, std::string name, Text text, Rect at)
    : Control(form, name, place<QGroupBox>(form, name, at)) {
  static_cast<QGroupBox*>(widget())->setTitle(QString::fromUtf8(form.tr(text)));
}
std::string GroupBox::text() const {
  return static_cast<QGroupBox*>(widget())->title().toStdString();
}
void GroupBox::setText(const std::string& text) {
  static_cast<QGroupBox*>(widget())->setTitle(qs(text));
}
namespace {
// Moves a control's widget into a container, keeping its place and whether it is hidden.
void reparent(QWidget* w, QWidget* container) {
  // setParent hides a widget and moves it to the origin of its new parent, so both facts are read
  // beforehand and restored afterwards. The numbers stay the same but now count from the
  // container's corner.
  bool hidden = w->isHidden();
  QRect at = w->geometry();
  w->setParent(container);
  w->setGeometry(at);
  if (!hidden) w->show();
}
}  // namespace

void GroupBox::adopt(Control& control) {
  reparent(control.widget(), widget());
  // Exclusivity goes by container_, so the button leaves its former set and joins the one of this
  // box.
  if (auto* radio = dynamic_cast<RadioButton*>(&control)) radio->container_ = this;
}

// --- TabControl, TabPage -----------------------------------------------------------------

TabControl::TabControl(Form& form, std::string name, Rect at)
    : Control(form, name, place<QTabWidget>(form, name, at)) {
  auto* tabs = static_cast<QTabWidget*>(widget());
  // currentChanged comes for the user's and the code's changes alike. setSelectedIndex therefore
  // raises nothing itself, and selecting the current page again is silent.
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                   [this](int) { runHandler(SelectedIndexChanged); });
}
// The page enters itself into pages_ from its constructor, so nothing is stored here.
TabPage& TabControl::addPage(std::string name, Text text) {
  return form_.add<TabPage>(std::move(name), *this, text);
}
int TabControl::count() const { return static_cast<int>(pages_.size()); }
int TabControl::selectedIndex() const { return static_cast<QTabWidget*>(widget())->currentIndex(); }
void TabControl::setSelectedIndex(int index) {
  // Unlike the list and combo boxes, a tab control does not accept -1 as a way to select nothing.
  if (index < 0 || index >= count()) badIndex(name(), index);
  static_cast<QTabWidget*>(widget())->setCurrentIndex(index);
}

// The page's widget starts without a parent; addTab places it in the tab widget, which owns it
// from then on.
TabPage::TabPage(Form& form, std::string name, TabControl& tabs, Text text)
    : Control(form, name, new QWidget), tabs_(tabs) {
  widget()->setObjectName(qs(this->name()));
  {
    // Adding the first page selects it; that is no change the form's handlers see.
    QSignalBlocker quiet(tabs.widget());
    static_cast<QTabWidget*>(tabs.widget())->addTab(widget(), QString::fromUtf8(form.tr(text)));
  }
  tabs.pages_.push_back(this);
}
std::string TabPage::text() const {
  auto* tabs = static_cast<QTabWidget*>(tabs_.widget());
  return tabs->tabText(tabs->indexOf(widget())).toStdString();
}
void TabPage::adopt(Control& control) { reparent(control.widget(), widget()); }

RadioButton::RadioButton(Form& form, std::string name, Text text, Rect at, GroupBox* container)
    : Control(form, name, place<QRadioButton>(form, name, at)), container_(container) {
  auto* button = static_cast<QRadioButton*>(widget());
  if (container) {
    // Changing the parent loses the place, so the rectangle is set again on the next line,
    // relative to the container.
    button->setParent(container->widget());
    button->setGeometry(at.x, at.y, at.width, at.height);
  }
  button->setText(QString::fromUtf8(form.tr(text)));
  // The model keeps the set exclusive; Qt's own exclusivity would clear buttons silently.
  button->setAutoExclusive(false);
  // One list holds the form's radio buttons of all containers. setChecked picks out a set by
  // comparing container_, and the buttons with a null container form a set of their own.
  form.radios_.push_back(this);
  QObject::connect(button, &QRadioButton::clicked, button, [this] {
    runHandler([this] {
      show();  // a click on a checked button leaves it checked
      setChecked(true);
      if (Click) Click();
    });
  });
}
void RadioButton::show() {
  QSignalBlocker quiet(widget());
  static_cast<QRadioButton*>(widget())->setChecked(checked_);
}
// The new state is stored before the others are cleared, so their handlers already find this
// button checked. If A is checked and B is clicked, the order is A's CheckedChanged, B's
// CheckedChanged, B's Click. The nested calls pass false and so do not run the loop again.
void RadioButton::setChecked(bool on) {
  if (on == checked_) {
    show();
    return;
  }
  checked_ = on;
  show();
  if (on) {
    for (RadioButton* other : form_.radios_)
      if (other != this && other->container_ == container_ && other->checked_)
        other->setChecked(false);
  }
  runHandler(CheckedChanged);
}
// Follows the same steps as a real click: Click is raised even if the button was already checked,
// CheckedChanged only on a change.
void RadioButton::performClick() {
  if (!enabled()) return;
  runHandler([this] {
    setChecked(true);
    if (Click) Click();
  });
}

// --- ListBox -----------------------------------------------------------------------------

// Clicks anywhere in the list, as the list reports them after the selection moved.
class ListBoxEvents : public QObject {
 public:
  explicit ListBoxEvents(ListBox& box) : QObject(box.widget()), box_(box) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // The zero delay puts the handler behind the list's own processing of this event. With the
      // filter as context, a pending call is dropped if the list is destroyed first.
      QTimer::singleShot(0, this, [this] { runHandler(box_.Click); });
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // The second release of a double click also counts as a click, so the handlers run in the
      // order Click, DoubleClick, Click.
      QTimer::singleShot(0, this, [this] { runHandler(box_.DoubleClick); });
    }
    return false;
  }

 private:
  ListBox& box_;
};

ListBox::ListBox(Form& form, std::string name, Rect at)
    : Control(form, name, place<QListWidget>(form, name, at)) {
  list()->setSelectionMode(QAbstractItemView::SingleSelection);
  // The filter sits on the viewport because a scrolling view receives its mouse events there and
  // not on the outer widget.
  list()->viewport()->installEventFilter(new ListBoxEvents(*this));
  // The selection, not the current row: a list that takes the focus makes its first row
  // current without selecting it.
  QObject::connect(list(), &QListWidget::itemSelectionChanged, list(), [this] {
    QList<QListWidgetItem*> picked = list()->selectedItems();
    // An empty selection is reported as -1, the same value clear and setSelectedIndex use.
    int row = picked.empty() ? -1 : list()->row(picked.front());
    runHandler([this, row] {
      if (row == selected_) return;
      selected_ = row;
      if (SelectedIndexChanged) SelectedIndexChanged();
    });
  });
}
QListWidget* ListBox::list() const { return static_cast<QListWidget*>(widget()); }
// The signals are blocked so that the model alone reports the loss of the selection. The handler
// runs once, after the list is empty and selected_ is -1, and not at all if nothing was selected.
void ListBox::clear() {
  {
    QSignalBlocker quiet(list());
    list()->clear();
  }
  if (selected_ != -1) {
    selected_ = -1;
    runHandler(SelectedIndexChanged);
  }
}
void ListBox::add(const std::string& item) { list()->addItem(qs(item)); }
int ListBox::count() const { return list()->count(); }
// An index outside the list gives an empty string; only setSelectedIndex throws.
std::string ListBox::item(int index) const {
  QListWidgetItem* it = list()->item(index);
  return it ? it->text().toStdString() : std::string();
}
int ListBox::selectedIndex() const { return selected_; }
void ListBox::setSelectedIndex(int index) {
  if (index < -1 || index >= count()) badIndex(name(), index);
  {
    // Clearing and selecting would each signal a change. Blocked, a move from row 2 to row 5
    // raises one event and handlers never see the -1 in between.
    QSignalBlocker quiet(list());
    list()->clearSelection();
    if (index >= 0) list()->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  }
  if (index == selected_) return;
  selected_ = index;
  runHandler(SelectedIndexChanged);
}

// --- ComboBox ----------------------------------------------------------------------------

ComboBox::ComboBox(Form& form, std::string name, Rect at)
    : Control(form, name, place<QComboBox>(form, name, at)) {
  // activated reports the user's choices only, including a repeated choice of the same item, which
  // setSelectedIndex then filters out.
  QObject::connect(combo(), QOverload<int>::of(&QComboBox::activated), combo(),
                   [this](int index) { runHandler([this, index] { setSelectedIndex(index); }); });
}
QComboBox* ComboBox::combo() const { return static_cast<QComboBox*>(widget()); }
void ComboBox::clear() {
  {
    QSignalBlocker quiet(combo());
    combo()->clear();
  }
  if (selected_ != -1) {
    selected_ = -1;
    runHandler(SelectedIndexChanged);
  }
}
void ComboBox::add(const std::string& item) {
  QSignalBlocker quiet(combo());
  combo()->addItem(qs(item));
  // Qt selects the first item added to an empty combo box by itself. Putting selected_ back keeps
  // the box without a selection until someone chooses.
  combo()->setCurrentIndex(selected_);
}
int ComboBox::count() const { return combo()->count(); }
void ComboBox::setSelectedIndex(int index) {
  if (index < -1 || index >= count()) badIndex(name(), index);
  {
    QSignalBlocker quiet(combo());
    combo()->setCurrentIndex(index);
  }
  if (index == selected_) return;
  selected_ = index;
  runHandler(SelectedIndexChanged);
}

// --- NumericUpDown -----------------------------------------------------------------------

namespace {
// A spin box whose editor may hold any text while the user types, when the model asks for it:
// the box's own validator would refuse a keystroke that does not make a number.
class NumberBox : public QDoubleSpinBox {
 public:
  using QDoubleSpinBox::QDoubleSpinBox;
  bool anyText = false;

 protected:
  QValidator::State validate(QString& text, int& pos) const override {
    QValidator::State state = QDoubleSpinBox::validate(text, pos);
    // Intermediate lets the keystroke stand without making the text a valid value; Invalid would
    // reject it.
    return anyText && state == QValidator::Invalid ? QValidator::Intermediate : state;
  }
};
}  // namespace

NumericUpDown::NumericUpDown(Form& form, std::string name, Rect at)
    : Control(form, name, place<NumberBox>(form, name, at)) {
  // The widget takes any number; the model clamps it on commit.
  box()->setRange(-1e12, 1e12);
  box()->setDecimals(0);
  // Without tracking, a typed number arrives when it is committed and not digit by digit. With a
  // minimum of 10, typing 150 would otherwise first deliver 1 and have it pulled up to 10.
  box()->setKeyboardTracking(false);
  box()->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  show();
  QObject::connect(box(), QOverload<double>::of(&QDoubleSpinBox::valueChanged), box(),
                   [this](double typed) { runHandler([this, typed] { commitTyped(typed); }); });
  // The editor's own signal: the box reports its text only once the text is a number.
  if (auto* edit = box()->findChild<QLineEdit*>())
    QObject::connect(edit, &QLineEdit::textEdited, box(),
                     [this](const QString&) { runHandler(TextChanged); });
}
QDoubleSpinBox* NumericUpDown::box() const { return static_cast<QDoubleSpinBox*>(widget()); }
std::string NumericUpDown::text() const { return box()->text().toStdString(); }
// Acts like typing followed by a commit. With a range of 0 to 100, "150" is on show while
// TextChanged runs, then the value becomes 100. A text that is no number reaches the handler as
// well, after which the old value's text returns.
void NumericUpDown::setText(const std::string& text) {
  QString shown = qs(text);
  bool number = false;
  double typed = box()->locale().toDouble(shown, &number);
  if (!number) typed = QLocale::c().toDouble(shown, &number);
  // Counting the calls of setValue, and not comparing values, also notices a handler that sets the
  // value it already had.
  const unsigned setsBefore = valueSets_;
  typeText(text);
  // The shown text becomes the value's again, as a commit leaves it; a value the text
  // handler has set wins over the typed number.
  show();
  if (number && valueSets_ == setsBefore) setValue(std::min(std::max(typed, minimum_), maximum_));
}
// Puts the text in the editor and raises TextChanged but commits no value, like a user who is
// still typing.
void NumericUpDown::typeText(const std::string& text) {
  if (auto* edit = box()->findChild<QLineEdit*>()) {
    QSignalBlocker quiet(edit);
    edit->setText(qs(text));
  }
  runHandler(TextChanged);
}
void NumericUpDown::setAcceptsAnyText(bool on) { static_cast<NumberBox*>(box())->anyText = on; }
bool NumericUpDown::acceptsAnyText() const { return static_cast<NumberBox*>(box())->anyText; }
// Redraws the box from value_. The block keeps valueChanged from coming back through commitTyped.
// The box rounds to its decimals while value_ stays exact: 2.75 with no decimals shows as 3.
void NumericUpDown::show() {
  QSignalBlocker quiet(box());
  box()->setValue(value_);
  // The same value again leaves a typed text in the editor: put the value's text back.
  if (auto* edit = box()->findChild<QLineEdit*>()) {
    const QString own = box()->textFromValue(value_);
    if (edit->text() != own) {
      QSignalBlocker quietEdit(edit);
      edit->setText(own);
    }
  }
}
// User input is clamped where setValue would throw: with a maximum of 100, a typed 150 is
// committed as 100.
void NumericUpDown::commitTyped(double typed) {
  double v = std::min(std::max(typed, minimum_), maximum_);
  if (v != typed) show();
  setValue(v);
}
void NumericUpDown::setValue(double v) {
  if (v < minimum_ || v > maximum_) outOfRange(name(), v, minimum_, maximum_);
  // Counted even if the value stays the same, since setText relies on it; a refused value has
  // already thrown and does not count.
  ++valueSets_;
  if (v == value_) {
    show();
    return;
  }
  value_ = v;
  show();
  runHandler(ValueChanged);
}
// The maximum and the value are pushed up as needed, so minimum <= value <= maximum still holds
// when the handler runs. With 0 to 100 and value 20, a minimum of 120 makes all three 120 and
// raises ValueChanged once.
void NumericUpDown::setMinimum(double v) {
  minimum_ = v;
  if (maximum_ < v) maximum_ = v;
  if (value_ < minimum_) {
    value_ = minimum_;
    show();
    runHandler(ValueChanged);
  }
}
// The mirror image of setMinimum: a maximum below the minimum drags the minimum down with it.
void NumericUpDown::setMaximum(double v) {
  maximum_ = v;
  if (minimum_ > v) minimum_ = v;
  if (value_ > maximum_) {
    value_ = maximum_;
    show();
    runHandler(ValueChanged);
  }
}
void NumericUpDown::setIncrement(double step) { box()->setSingleStep(step); }
double NumericUpDown::increment() const { return box()->singleStep(); }
void NumericUpDown::setDecimalPlaces(int places) {
  box()->setDecimals(places);
  // With more decimals, digits of value_ that were rounded away on screen become visible again.
  show();
}

// --- TrackBar ----------------------------------------------------------------------------

TrackBar::TrackBar(Form& form, std::string name, Rect at)
    : Control(form, name, place<QSlider>(form, name, at)) {
  slider()->setOrientation(Qt::Horizontal);
  slider()->setTickPosition(QSlider::TicksBelow);
  show();
  // Only the user's moves reach valueChanged: every set from code is blocked.
  QObject::connect(slider(), &QSlider::valueChanged, slider(),
                   [this](int v) { runHandler([this, v] { userMoved(v); }); });
}
QSlider* TrackBar::slider() const { return static_cast<QSlider*>(widget()); }
void TrackBar::show() {
  QSignalBlocker quiet(slider());
  // The range has to come first, because the slider clamps a value to the range it has at that
  // moment: 300 set under an old maximum of 99 would end up as 99.
  slider()->setRange(minimum_, maximum_);
  slider()->setValue(value_);
}
// ValueChanged comes before Scroll, and Scroll is raised even when the value did not change.
void TrackBar::userMoved(int v) {
  setValue(std::min(std::max(v, minimum_), maximum_));
  if (Scroll) Scroll();
}
void TrackBar::setValue(int v) {
  if (v < minimum_ || v > maximum_) outOfRange(name(), v, minimum_, maximum_);
  if (v == value_) return;
  value_ = v;
  show();
  runHandler(ValueChanged);
}
void TrackBar::setMinimum(int v) {
  bool pulled = detail::moveMinimum(v, minimum_, maximum_, value_);
  // The slider takes the new range and value before the handler runs, so the handler never meets
  // an outdated widget.
  show();
  if (pulled) runHandler(ValueChanged);
}
void TrackBar::setMaximum(int v) {
  bool pulled = detail::moveMaximum(v, minimum_, maximum_, value_);
  show();
  if (pulled) runHandler(ValueChanged);
}
void TrackBar::setSteps(int smallChange, int largeChange) {
  slider()->setSingleStep(smallChange);
  slider()->setPageStep(largeChange);
}
// Zero or less hides the ticks. An interval of 0 alone would not do that, as Qt then chooses a
// spacing from the slider's steps.
void TrackBar::setTickFrequency(int every) {
  slider()->setTickInterval(std::max(every, 0));
  slider()->setTickPosition(every > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
}
int TrackBar::tickFrequency() const {
  return slider()->tickPosition() == QSlider::NoTicks ? 0 : slider()->tickInterval();
}

// --- Menus, timers -----------------------------------------------------------------------

MenuItem::MenuItem(QAction* action, std::string name) : action_(action), name_(std::move(name)) {
  action_->setObjectName(qs(name_));
  QObject::connect(action_, &QAction::triggered, action_, [this] { runHandler(Click); });
}
bool MenuItem::enabled() const { return action_->isEnabled(); }
void MenuItem::setEnabled(bool on) { action_->setEnabled(on); }
// A disabled item ignores the call, as it would ignore the user.
void MenuItem::performClick() {
  if (enabled()) runHandler(Click);
}

ContextMenu::ContextMenu(Form& form, std::string name)
    : form_(form), name_(std::move(name)), menu_(new QMenu(form.dialog())) {
  menu_->setObjectName(qs(name_));
}
MenuItem& ContextMenu::add(std::string name, Text text) {
  QAction* action = menu_->addAction(QString::fromUtf8(form_.tr(text)));
  // Each item is held through its own pointer, so the returned reference and the this captured in
  // its connection stay valid when items_ grows.
  items_.push_back(std::make_unique<MenuItem>(action, std::move(name)));
  return *items_.back();
}
// A null control means the form itself. The same menu can be attached to several controls, as each
// call only adds a connection that ends with the menu or the widget.
void ContextMenu::attachTo(Control* control) {
  if (!control) {
    QDialog* d = form_.dialog();
    if (!d) return;
    // The form's own right click, outside its controls.
    d->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(d, &QWidget::customContextMenuRequested, menu_,
                     [this, d](const QPoint& at) { menu_->popup(d->mapToGlobal(at)); });
    return;
  }
  QWidget* w = control->widget();
  // With this policy the widget asks for a menu through the signal and does not open one of its
  // own, such as the edit menu of a text field.
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives the point relative to the widget while popup expects screen coordinates.
  // popup also returns at once and does not wait for the menu to close.
  QObject::connect(w, &QWidget::customContextMenuRequested, menu_,
                   [this, w](const QPoint& at) { menu_->popup(w->mapToGlobal(at)); });
}

Timer::Timer(Form& form, std::string name) : timer_(new QTimer(form.dialog())) {
  timer_->setObjectName(QString::fromStdString(name));
  // A new timer has an interval of 100 milliseconds and stands still until setEnabled(true).
  timer_->setInterval(100);
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] { runHandler(Tick); });
}
void Timer::setInterval(int milliseconds) { timer_->setInterval(milliseconds); }
int Timer::interval() const { return timer_->interval(); }
// Enabling a timer that is already running starts its current interval over.
void Timer::setEnabled(bool on) {
  if (on)
    timer_->start();
  else
    timer_->stop();
}
bool Timer::enabled() const { return timer_->isActive(); }
// Raises Tick at once without touching the running interval; a stopped timer raises nothing and
// returns false.
bool Timer::fire() {
  if (!enabled()) return false;
  runHandler(Tick);
  return true;
}

}  // namespace velk::platform::forms
