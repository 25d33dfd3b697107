// The dialogs' control model: forms, controls, timers and the OK box, with the event rules the
// dialogs were written against, drawn with Qt 5 Widgets. No Qt header is needed to use it.
//
// Rules every form and control follows (later dialogs rely on them):
// - A form and its controls live on the application's thread, and every event handler runs
//   there. Nothing here takes a lock.
// - Events are the public std::function members named like the events (Click, ValueChanged,
//   ...). A handler may be empty.
// - A property set fires its change event at once, before the set returns, and only when the
//   value really changes. A handler that sets the same property again fires it again, nested.
// - A value set outside [Minimum, Maximum] throws std::out_of_range and changes nothing; the
//   throw aborts the rest of the handler that made it.
// - Moving Minimum above Maximum (or Maximum below Minimum) moves the other limit with it, and
//   a value outside the new limits is pulled in, with its ValueChanged.
// - Slider Scroll comes from the user only (mouse, keys), after the ValueChanged of that move;
//   a set from code fires ValueChanged alone.
// - A number typed into a NumericUpDown commits on Enter or when the box loses the focus,
//   clamped into its limits; arrows commit each step.
// - One boundary stands around every event Qt delivers: whatever escapes the outermost handler
//   is printed (its text, or "Unknown exception") and the form goes on. Events fired by sets
//   inside a handler pass their exceptions up to that handler, as the sets themselves do.
// - Texts come from a catalogue of two languages: Russian as the forms were drawn, English
//   when the form is constructed with LocalID 9. The language is fixed at construction.
// - objectName of every Qt widget is the control's name, so tests find controls by it.
// - Places are in the forms' own pixels; a control whose text needs more room at this
//   system's font grows to it when the form shows, and what stood right of or below it moves
//   on by as much; boxes, pages and the form grow to hold what they contain.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

class QWidget;
class QDialog;
class QPushButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QCheckBox;
class QRadioButton;
class QGroupBox;
class QComboBox;
class QDoubleSpinBox;
class QSlider;
class QMenu;
class QAction;
class QTimer;

namespace velk::platform::forms {

using Handler = std::function<void()>;

// One text in both languages (UTF-8).
struct Text {
  const char* ru;
  const char* en;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A character key as the control is about to take it: printable characters, 8 backspace,
// 13 Enter. Handled = true swallows it.
struct KeyPressEventArgs {
  char32_t KeyChar = 0;
  bool Handled = false;
};
using KeyPressHandler = std::function<void(KeyPressEventArgs&)>;

// --- The application ---------------------------------------------------------------------

// True when forms can be shown: the host's QApplication is taken, or one is made on the
// calling thread when a display answers. A made application is kept for the process; its
// making leaves the process locale as it was and makes Qt's local codec UTF-8. Without a
// display, or with a host application that has no widgets, it answers false (and prints
// nothing: the caller's headless answer says what did not open).
bool ensureApplication();
// Is there an application whose forms could be shown, and is this its thread?
bool onApplicationThread();
// Does a display answer where Qt would open one (QT_QPA_PLATFORM, else the X display)?
bool displayAnswers();
// Runs fn on the application's thread later; false when there is no application.
bool postToApplication(std::function<void()> fn);
// Runs the application's events for up to maxMilliseconds (0: only what is pending) and
// answers the number of forms open; -1 off the application's thread or without one.
int32_t processEvents(int32_t maxMilliseconds);
// Forms shown and not closed.
int32_t openFormCount();

// Runs a handler inside the event boundary described above.
void runHandler(const Handler& handler);

// The OK box: modal, returns when it is closed.
void messageBox(const std::string& text, const std::string& caption);

// --- Forms -------------------------------------------------------------------------------

class Form;

class Control {
 public:
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  const std::string& name() const { return name_; }
  bool enabled() const;
  void setEnabled(bool on);
  bool visible() const;
  void setVisible(bool on);
  QWidget* widget() const { return widget_; }
  // Takes the keyboard focus (as the form's focused control even while its window is not
  // active); the control that had it fires Leave.
  void focus();
  bool focused() const;
  // A character key typed into the control, before it takes it.
  KeyPressHandler KeyPress;
  // The focus left the control (a typed text is committed before).
  Handler Leave;
  // Place and size in the form's client area.
  Rect bounds() const;
  void setBounds(Rect at);
  // Fills the form's client area and follows its size from now on; with a left margin, the
  // part right of that many pixels.
  void dockFill(int leftMargin = 0);
  // The background drawn behind the control's contents.
  void setBackColor(uint8_t r, uint8_t g, uint8_t b);
  // Grows the control until its whole text shows at the font it is drawn with: the forms were
  // laid out at another font. Left-aligned texts grow to the right, right-aligned ones to the
  // left, centred ones both ways; a box grows to its caption. A label or button does so when
  // its text changes; when a form shows, all its controls are grown and what stood right of or
  // below a grown one moves on by as much.
  void fitToText();
  // The colour of the control's text.
  void setForeColor(uint8_t r, uint8_t g, uint8_t b);
  // The control's font, in points; a family this system lacks falls back to a near one.
  void setFont(const std::string& family, double points, bool bold = false);

 protected:
  Control(Form& form, std::string name, QWidget* widget);
  Form& form_;

 private:
  std::string name_;
  QWidget* widget_;
};

class Label : public Control {
 public:
  Label(Form& form, std::string name, Text text, Rect at);
  std::string text() const;
  void setText(const std::string& text);
  Handler DoubleClick;  // a user's left double click on the caption
};

class Button : public Control {
 public:
  Button(Form& form, std::string name, Text text, Rect at);
  std::string text() const;
  void setText(const std::string& text);
  // Fires Click as a user's press would (nothing when disabled).
  void performClick();
  // Drawn flat instead of in the standard style.
  void setFlat(bool on);
  bool flat() const;
  Handler Click;
};

class TextBox : public Control {
 public:
  TextBox(Form& form, std::string name, Rect at);
  std::string text() const;
  void setText(const std::string& text);
  // In characters, as the box counts them; 0: no limit.
  void setMaxLength(int characters);
  int maxLength() const;
  Handler TextChanged;

 private:
  QLineEdit* edit() const;
  std::string text_;
};

class CheckBox : public Control {
 public:
  CheckBox(Form& form, std::string name, Text text, Rect at);
  bool checked() const { return checked_; }
  void setChecked(bool on);
  Handler CheckedChanged;
  Handler Click;  // the user's toggle, after CheckedChanged

 private:
  bool checked_ = false;
};

// A framed, captioned container. Controls moved into it take positions inside the box.
class GroupBox : public Control {
 public:
  GroupBox(Form& form, std::string name, Text text, Rect at);
  std::string text() const;
  void setText(const std::string& text);
  // Moves a control into the box (its Rect is then relative to the box); a radio button
  // moved in leaves the set it was in and joins the box's.
  void adopt(Control& control);
};

class TabControl;

// One page of a TabControl. Controls moved into it take positions inside the page and show
// only while the page is the selected one.
class TabPage : public Control {
 public:
  TabPage(Form& form, std::string name, TabControl& tabs, Text text);
  std::string text() const;
  // Moves a control onto the page (its Rect is then relative to the page); a radio button
  // keeps the set it was in.
  void adopt(Control& control);

 private:
  TabControl& tabs_;
};

// Pages with a tab each; the first page added is selected.
class TabControl : public Control {
 public:
  TabControl(Form& form, std::string name, Rect at);
  TabPage& addPage(std::string name, Text text);
  int count() const;
  int selectedIndex() const;
  void setSelectedIndex(int index);  // 0 .. count-1, else std::out_of_range
  Handler SelectedIndexChanged;

 private:
  std::vector<TabPage*> pages_;
  friend class TabPage;
};

// Radio buttons of one container (the form, or one GroupBox) are exclusive. Setting one
// checked clears the checked one of its set first, whose CheckedChanged fires first; then
// its own fires. A user's click checks it (when it was not), then fires Click.
class RadioButton : public Control {
 public:
  RadioButton(Form& form, std::string name, Text text, Rect at, GroupBox* container = nullptr);
  bool checked() const { return checked_; }
  void setChecked(bool on);
  // As a user's click (nothing when disabled).
  void performClick();
  // The set this button belongs to: its GroupBox, or null for the form.
  GroupBox* container() const { return container_; }
  Handler CheckedChanged;
  Handler Click;

 private:
  void show();
  bool checked_ = false;
  GroupBox* container_;
  friend class GroupBox;
};

class ListBox : public Control {
 public:
  ListBox(Form& form, std::string name, Rect at);
  void clear();
  void add(const std::string& item);
  int count() const;
  std::string item(int index) const;
  // -1: nothing selected. A set outside -1 .. count-1 throws std::out_of_range.
  int selectedIndex() const;
  void setSelectedIndex(int index);
  Handler SelectedIndexChanged;
  Handler Click;        // a user's click anywhere in the list, after the selection moved
  Handler DoubleClick;  // a user's double click, after its Click

 private:
  QListWidget* list() const;
  int selected_ = -1;
  friend class ListBoxEvents;
};

class ComboBox : public Control {
 public:
  ComboBox(Form& form, std::string name, Rect at);
  void clear();
  void add(const std::string& item);
  int count() const;
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);  // -1 .. count-1, else std::out_of_range
  Handler SelectedIndexChanged;

 private:
  QComboBox* combo() const;
  int selected_ = -1;
};

// A numeric box; the value is a double shown with decimalPlaces.
class NumericUpDown : public Control {
 public:
  NumericUpDown(Form& form, std::string name, Rect at);
  double value() const { return value_; }
  void setValue(double v);
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  void setMinimum(double v);
  void setMaximum(double v);
  void setIncrement(double step);
  double increment() const;
  void setDecimalPlaces(int places);
  Handler ValueChanged;
  // The text the box shows; while the user types it runs ahead of the value.
  std::string text() const;
  // As if typed and committed: the number is clamped into the limits; a text that is no
  // number shows the value again. A value set by the TextChanged handler wins over the text.
  void setText(const std::string& text);
  // As if typed and not yet committed (Enter or the focus leaving commit it): the box shows
  // the text and fires TextChanged.
  void typeText(const std::string& text);
  // The user may type any text (off: a keystroke that makes no number is refused); the text
  // events then see it, and a commit of a text that is no number shows the value again.
  void setAcceptsAnyText(bool on);
  bool acceptsAnyText() const;
  Handler TextChanged;  // every change of the shown text by the user, setText or typeText

 private:
  void commitTyped(double typed);
  void show();
  QDoubleSpinBox* box() const;
  double value_ = 0, minimum_ = 0, maximum_ = 100;
  unsigned valueSets_ = 0;  // setValue calls, to tell whether a text handler set the value
};

// A slider (track bar) over integers.
class TrackBar : public Control {
 public:
  TrackBar(Form& form, std::string name, Rect at);
  int value() const { return value_; }
  void setValue(int v);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  void setMinimum(int v);
  void setMaximum(int v);
  void setSteps(int smallChange, int largeChange);
  // A tick mark every that many values (0: none).
  void setTickFrequency(int every);
  int tickFrequency() const;
  Handler ValueChanged;
  Handler Scroll;

 private:
  void userMoved(int v);
  void show();
  QSlider* slider() const;
  int value_ = 0, minimum_ = 0, maximum_ = 10;
};

// --- Picture box ---------------------------------------------------------------------------

enum class MouseButton { None, Left, Right, Middle };

// A mouse event over a control, in the control's own pixels.
struct MouseEventArgs {
  MouseButton button = MouseButton::None;
  int x = 0, y = 0;
  int clicks = 0;  // 1 press or click, 2 double click, 0 move and wheel
  int delta = 0;   // wheel: 120 per notch, positive away from the user
};
using MouseHandler = std::function<void(const MouseEventArgs&)>;

enum class PictureSizeMode {
  Normal,        // image at the top left, unscaled, clipped
  StretchImage,  // scaled to the box, aspect not kept
  Zoom,          // scaled to fit with the aspect kept, centred
  CenterImage,   // unscaled, centred
};

// Shows an 8-bit BGRA image as 32-bit premultiplied ARGB over the image's own pixel rows
// (no copy; the row step as stored). The box holds a reference to the image it shows until
// the next setImage has replaced it, so the caller may drop its own at once. A matrix that
// does not own its pixels must be kept alive by the caller while it is on show.
class PictureBox : public Control {
 public:
  PictureBox(Form& form, std::string name, Rect at);
  // An empty matrix clears the box; anything but 8-bit four channels throws
  // std::invalid_argument and leaves the shown image as it was. Redraws.
  void setImage(const cv::Mat& bgra);
  const cv::Mat& image() const { return image_; }
  PictureSizeMode sizeMode() const { return mode_; }
  void setSizeMode(PictureSizeMode mode);
  // Scaled drawing: smooth (default) or nearest pixel.
  void setSmoothScaling(bool on);
  // Where the image is drawn, in the box's pixels (empty without an image).
  Rect imageRect() const;
  // Redraws now (the pixels may have been changed in place).
  void refresh();

  MouseHandler MouseDown;
  MouseHandler MouseUp;
  MouseHandler MouseMove;
  MouseHandler MouseDoubleClick;
  MouseHandler MouseWheel;
  Handler Click;        // a left press and release inside the box
  Handler DoubleClick;  // after its MouseDoubleClick
  Handler Resize;       // the box's size changed
  Handler MouseLeave;   // the mouse left the box

 private:
  cv::Mat image_;
  PictureSizeMode mode_ = PictureSizeMode::Normal;
  bool smooth_ = true;
  friend class PictureWidget;
};

// A context menu; its items fire Click.
class MenuItem {
 public:
  MenuItem(QAction* action, std::string name);
  const std::string& name() const { return name_; }
  bool enabled() const;
  void setEnabled(bool on);
  void performClick();  // as a user's choice (nothing when disabled)
  QAction* action() const { return action_; }
  Handler Click;

 private:
  QAction* action_;
  std::string name_;
};

class ContextMenu {
 public:
  ContextMenu(Form& form, std::string name);
  MenuItem& add(std::string name, Text text);
  // The control (or, with null, the form itself) whose right click opens this menu.
  void attachTo(Control* control);
  const std::string& name() const { return name_; }
  QMenu* menu() const { return menu_; }

 private:
  Form& form_;
  std::string name_;
  QMenu* menu_;
  std::vector<std::unique_ptr<MenuItem>> items_;
};

class Timer {
 public:
  Timer(Form& form, std::string name);
  void setInterval(int milliseconds);
  int interval() const;
  void setEnabled(bool on);
  bool enabled() const;
  void start() { setEnabled(true); }
  void stop() { setEnabled(false); }
  // Runs Tick now, as if the interval had elapsed, when the timer runs (tests use it instead
  // of waiting); false, and nothing runs, when it is stopped.
  bool fire();
  Handler Tick;

 private:
  QTimer* timer_;
};

// A dialog window. Controls are made by the form's own add<...>() calls and live as long as
// the form. A form is shown once: modal (its own loop, returning when it closes) or modeless.
class Form {
 public:
  // localId picks the catalogue language (9: English).
  Form(std::string name, Text title, int32_t localId, Rect size);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return name_; }
  bool english() const { return english_; }
  // The catalogue text in this form's language.
  const char* tr(const Text& text) const { return english_ ? text.en : text.ru; }

  template <class C, class... Args>
  C& add(std::string name, Args&&... args) {
    auto control = std::make_unique<C>(*this, std::move(name), std::forward<Args>(args)...);
    C& made = *control;
    controls_.push_back(std::move(control));
    return made;
  }
  ContextMenu& addContextMenu(std::string name);
  Timer& addTimer(std::string name);
  // The form's own context menu (right click on the form outside its controls).
  void setContextMenu(ContextMenu& menu) { menu.attachTo(nullptr); }

  // The font of the form and of every control that sets none of its own, in points; a
  // family this system lacks falls back to a near one.
  void setFont(const std::string& family, double points);

  // Fixed frame without the system buttons; always on top.
  void setFixedDialog();
  // A sizable frame with only the close button, never smaller than the given size.
  void setSizableDialog(int minimumWidth, int minimumHeight);
  // The window's native id (made on first use).
  int64_t nativeHandle() const;
  void setTopMost(bool on);
  // The window stays above its owner and is closed with it.
  void setOwner(Form* owner);
  Form* owner() const { return owner_; }

  // Shows the form modal and runs its loop until it closes. Load fires before it shows.
  void showModal();
  // Shows it modeless; the caller keeps the form alive while it is open.
  void showModeless();
  void hide();
  // Closes the form (FormClosed fires); a modal loop then returns.
  void close();
  bool isOpen() const { return open_; }

  Handler Load;
  Handler FormClosed;
  // A mouse button pressed or released on the form itself, outside its controls.
  MouseHandler MouseDown;
  MouseHandler MouseUp;

  QDialog* dialog() const;

 private:
  void closed();
  std::string name_;
  bool english_;
  Form* owner_ = nullptr;
  bool open_ = false;
  bool loaded_ = false;
  struct Window;
  std::unique_ptr<Window> window_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<ContextMenu>> menus_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<RadioButton*> radios_;
  friend class ContextMenu;
  friend class RadioButton;
};

// Shows a form modeless and keeps it until it has closed (then deletes it, later, on the
// application's thread).
void showKept(std::unique_ptr<Form> form);

}  // namespace velk::platform::forms
