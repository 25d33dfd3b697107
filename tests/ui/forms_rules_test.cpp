// The event rules of the forms layer, case by case over one form with every kind of control.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <stdexcept>
#include <vector>

#include "forms_fixture.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;

// One form with the controls under test writes a line to its log for each event its handlers get,
// and a table of cases compares that log, order included, with the expected one. A case acts on
// the shown form by setting values through the layer or by sending keys, clicks and events to the
// Qt widgets, and may replace a handler. Exceptions that reach the layer's boundary are printed,
// so stdout is captured around the action. Two separate tests cover the choice of language and a
// timer inside a modal loop.
class RulesForm : public forms::Form {
 public:
  explicit RulesForm(int localId)
      : Form("RulesForm", {"Правила", "Rules"}, localId, {0, 0, 300, 300}),
        number(add<forms::NumericUpDown>("numericUpDown1", forms::Rect{10, 10, 100, 24})),
        bar(add<forms::TrackBar>("trackBar1", forms::Rect{10, 40, 200, 30})),
        check(add<forms::CheckBox>("checkBox1", forms::Text{"Авто", "Auto"},
                                   forms::Rect{10, 80, 100, 24})),
        list(add<forms::ListBox>("listBox1", forms::Rect{10, 110, 200, 80})),
        button(add<forms::Button>("button1", forms::Text{"Применить", "Apply"},
                                  forms::Rect{10, 200, 100, 28})),
        group(add<forms::GroupBox>("groupBox1", forms::Text{"Формат", "Format"},
                                   forms::Rect{120, 200, 170, 90})),
        radio1(add<forms::RadioButton>("radioButton1", forms::Text{"RGB", "RGB"},
                                       forms::Rect{5, 20, 60, 24}, &group)),
        radio2(add<forms::RadioButton>("radioButton2", forms::Text{"Моно", "Mono"},
                                       forms::Rect{5, 50, 60, 24}, &group)),
        radio3(add<forms::RadioButton>("radioButton3", forms::Text{"Один", "One"},
                                       forms::Rect{10, 240, 60, 24})) {
    // The limits come before the handlers are attached, so setting them leaves the log empty.
    number.setMaximum(100);
    bar.setMaximum(10);
    number.ValueChanged = [this] { log.push_back("number " + fmt(number.value())); };
    bar.ValueChanged = [this] { log.push_back("bar " + std::to_string(bar.value())); };
    bar.Scroll = [this] { log.push_back("scroll " + std::to_string(bar.value())); };
    check.CheckedChanged = [this] { log.push_back(check.checked() ? "checked" : "unchecked"); };
    check.Click = [this] { log.push_back("check click"); };
    for (forms::RadioButton* r : {&radio1, &radio2, &radio3}) {
      // The loop pointer is captured by value, since the variable is gone when the handler runs;
      // the control it points to stays.
      r->CheckedChanged = [this, r] { log.push_back(r->name() + (r->checked() ? " on" : " off")); };
      r->Click = [this, r] { log.push_back(r->name() + " click"); };
    }
  }
  // Drops the fraction, which suits the whole numbers used in the cases.
  static std::string fmt(double v) { return std::to_string(static_cast<int>(v)); }

  forms::NumericUpDown& number;
  forms::TrackBar& bar;
  forms::CheckBox& check;
  forms::ListBox& list;
  forms::Button& button;
  // Must stay declared before radio1 and radio2. Members are initialised in declaration order, and
  // both of those take the address of this one as their parent.
  forms::GroupBox& group;
  forms::RadioButton& radio1;
  forms::RadioButton& radio2;
  forms::RadioButton& radio3;
  std::vector<std::string> log;
};

// A row of the table. The log must match entirely, so an extra event fails a case just as a lost
// one does.
struct RuleCase {
  const char* what;
  std::function<void(RulesForm&)> act;
  std::vector<std::string> log;
  const char* printed;  // a text the boundary prints, or null
};

// GoogleTest finds this by overload and shows the sentence instead of the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class FormsRules : public ::testing::TestWithParam<RuleCase> {
 protected:
  void SetUp() override { offscreenApplication(); }
};

TEST_P(FormsRules, FireAsTheDialogsExpect) {
  const RuleCase& c = GetParam();
  RulesForm form(9);
  form.showModeless();
  // Lets the events caused by showing the form run first, so they do not mix with those of the
  // case.
  QApplication::processEvents();
  testing::internal::CaptureStdout();
  c.act(form);
  // Delivers what the action left queued, so a late event still lands in the log and late output
  // in the capture.
  QApplication::processEvents();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(form.log, c.log) << c.what;
  if (c.printed) {
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
  form.close();
}

// Reaches the Qt widget behind a control by its object name, for input that has to come from the
// user's side.
QWidget* child(RulesForm& f, const char* name) { return f.dialog()->findChild<QWidget*>(name); }

INSTANTIATE_TEST_SUITE_P(
    Table, FormsRules,
    ::testing::Values(
        RuleCase{"a set fires its event before it returns",
                 [](RulesForm& f) {
                   // The event runs inside setValue, not from a queue, so its line stands before
                   // "returned".
                   f.number.setValue(5);
                   f.log.push_back("returned");
                 },
                 {"number 5", "returned"},
                 nullptr},
        RuleCase{"a set of the same value fires nothing",
                 [](RulesForm& f) {
                   // The values are those the controls start with: 0, unchecked and 0.
                   f.number.setValue(0);
                   f.check.setChecked(false);
                   f.bar.setValue(0);
                 },
                 {},
                 nullptr},
        RuleCase{"a set inside its own handler fires again, nested",
                 [](RulesForm& f) {
                   f.number.ValueChanged = [&f] {
                     f.log.push_back("number " + RulesForm::fmt(f.number.value()));
                     // The test for 5 ends the recursion. Setting 7 runs the whole inner handler
                     // before the outer one goes on, so both "end" lines read 7.
                     if (f.number.value() == 5) f.number.setValue(7);
                     f.log.push_back("end " + RulesForm::fmt(f.number.value()));
                   };
                   f.number.setValue(5);
                 },
                 {"number 5", "number 7", "end 7", "end 7"},
                 nullptr},
        RuleCase{"a set out of range throws and aborts the rest of the handler",
                 [](RulesForm& f) {
                   f.button.Click = [&f] {
                     f.log.push_back("before");
                     // The bar ends at 10, so 11 throws: the value stays 0 and "after" is not
                     // reached. The boundary around the click prints the message with the
                     // control's name.
                     f.bar.setValue(11);
                     f.log.push_back("after");
                   };
                   QTest::mouseClick(child(f, "button1"), Qt::LeftButton);
                   f.log.push_back("value " + std::to_string(f.bar.value()));
                 },
                 {"before", "value 0"},
                 "is not valid for 'Value' of trackBar1"},
        RuleCase{"a nested handler's throw reaches the handler that set it",
                 [](RulesForm& f) {
                   // Replaces the logging handler, so no "number 3" is expected. The throw passes
                   // out through setValue into the click handler, skips "after" and is printed
                   // once it leaves that handler.
                   f.number.ValueChanged = [] { throw std::runtime_error("nested failure"); };
                   f.button.Click = [&f] {
                     f.number.setValue(3);
                     f.log.push_back("after");
                   };
                   f.button.performClick();
                 },
                 {},
                 "nested failure"},
        RuleCase{"whatever escapes is printed and the form goes on",
                 [](RulesForm& f) {
                   // An int is no std::exception, so there is no message to print and a general
                   // text is used. The set that follows shows that events still work.
                   f.button.Click = [] { throw 42; };
                   QTest::mouseClick(child(f, "button1"), Qt::LeftButton);
                   f.number.setValue(1);
                 },
                 {"number 1"},
                 "Unknown exception"},
        RuleCase{"a minimum past the maximum moves it and pulls the value in",
                 [](RulesForm& f) {
                   f.number.setValue(50);
                   // 150 is above the maximum of 100, so the maximum moves to 150 as well. That
                   // leaves 150 as the one allowed value, and 50 is pulled up to it with a single
                   // event.
                   f.number.setMinimum(150);
                   f.log.push_back("max " + RulesForm::fmt(f.number.maximum()));
                 },
                 {"number 50", "number 150", "max 150"},
                 nullptr},
        RuleCase{"a maximum below the value pulls it in; below the minimum moves it",
                 [](RulesForm& f) {
                   f.bar.setValue(8);
                   f.bar.setMaximum(4);
                   // The value is 4 by now, so a minimum of 2 changes nothing and logs nothing.
                   f.bar.setMinimum(2);
                   // 1 is below the minimum of 2, so the minimum drops to 1 too, and the value
                   // follows from 4 to 1.
                   f.bar.setMaximum(1);
                   f.log.push_back("min " + std::to_string(f.bar.minimum()));
                 },
                 {"bar 8", "bar 4", "bar 1", "min 1"},
                 nullptr},
        RuleCase{"a limit that leaves the value inside fires nothing",
                 [](RulesForm& f) {
                   f.number.setValue(10);
                   // 10 lies within 5 to 20, so neither limit has a reason to touch it.
                   f.number.setMinimum(5);
                   f.number.setMaximum(20);
                 },
                 {"number 10"},
                 nullptr},
        RuleCase{"slider Scroll comes from the user only",
                 [](RulesForm& f) {
                   // A set from code raises ValueChanged without Scroll.
                   f.bar.setValue(3);
                   // One step takes 3 to 4. ValueChanged comes before Scroll, so a Scroll handler
                   // already reads the new value. End then goes straight to the maximum of 10.
                   QTest::keyClick(child(f, "trackBar1"), Qt::Key_Right);
                   QTest::keyClick(child(f, "trackBar1"), Qt::Key_End);
                 },
                 {"bar 3", "bar 4", "scroll 4", "bar 10", "scroll 10"},
                 nullptr},
        RuleCase{"a typed number commits on Enter, clamped",
                 [](RulesForm& f) {
                   auto* box = static_cast<QDoubleSpinBox*>(child(f, "numericUpDown1"));
                   QLineEdit* edit = box->findChild<QLineEdit*>();
                   // Makes the digits replace the shown number rather than extend it.
                   edit->selectAll();
                   QTest::keyClicks(edit, "250");
                   // No number line stands before this one: typing alone does not change the
                   // value.
                   f.log.push_back("typed");
                   // Unlike a set from code, which throws when out of range, a typed 250 is cut to
                   // the maximum of 100, and the box then shows that.
                   QTest::keyClick(edit, Qt::Key_Return);
                   f.log.push_back("shown " + box->text().toStdString());
                 },
                 {"typed", "number 100", "shown 100"},
                 nullptr},
        RuleCase{"a typed number commits on focus loss",
                 [](RulesForm& f) {
                   auto* box = static_cast<QDoubleSpinBox*>(child(f, "numericUpDown1"));
                   QLineEdit* edit = box->findChild<QLineEdit*>();
                   edit->selectAll();
                   QTest::keyClicks(edit, "42");
                   f.log.push_back("typed");
                   // Sent directly, so the case does not depend on the offscreen platform giving
                   // or taking real focus.
                   QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                   QApplication::sendEvent(box, &out);
                 },
                 {"typed", "number 42"},
                 nullptr},
        RuleCase{"a user's check fires CheckedChanged, then Click; a set only the first",
                 [](RulesForm& f) {
                   QTest::mouseClick(child(f, "checkBox1"), Qt::LeftButton);
                   // Going back from code logs "unchecked" and no click.
                   f.check.setChecked(false);
                 },
                 {"checked", "check click", "unchecked"},
                 nullptr},
        RuleCase{"a list selection outside its rows throws",
                 [](RulesForm& f) {
                   f.list.add("one");
                   f.button.Click = [&f] {
                     f.list.setSelectedIndex(0);
                     f.log.push_back("selected 0");
                     // With one row, 0 is the last valid index. The throw skips "selected 1" and
                     // leaves the earlier selection in place.
                     f.list.setSelectedIndex(1);
                     f.log.push_back("selected 1");
                   };
                   f.button.performClick();
                   f.log.push_back("now " + std::to_string(f.list.selectedIndex()));
                 },
                 {"selected 0", "now 0"},
                 "is not valid for 'SelectedIndex' of listBox1"},
        RuleCase{"a radio set clears the checked one of its box first, not the form's",
                 [](RulesForm& f) {
                   // radio3 stands on the form itself while the other two share the box, so
                   // checking radio1 next leaves it on.
                   f.radio3.setChecked(true);
                   f.radio1.setChecked(true);
                   f.log.push_back("set 2");
                   // The old choice goes off before the new one comes on, so a handler that sees
                   // "off" runs while the change is still under way.
                   f.radio2.setChecked(true);
                   // Already checked, so this adds nothing to the log.
                   f.radio2.setChecked(true);
                   f.log.push_back(std::string(f.radio1.checked() ? "1" : "-") +
                                   (f.radio2.checked() ? "2" : "-") +
                                   (f.radio3.checked() ? "3" : "-"));
                 },
                 {"radioButton3 on", "radioButton1 on", "set 2", "radioButton1 off",
                  "radioButton2 on", "-23"},
                 nullptr},
        RuleCase{"a user's radio click checks it, then fires Click; again only Click",
                 [](RulesForm& f) {
                   f.radio1.setChecked(true);
                   QTest::mouseClick(child(f, "radioButton2"), Qt::LeftButton);
                   // The button is on already: no CheckedChanged follows, but the click is still
                   // reported.
                   QTest::mouseClick(child(f, "radioButton2"), Qt::LeftButton);
                   // Asks the Qt widgets rather than the layer, to show that what is drawn agrees
                   // with the events: one button on and the other off.
                   auto* shown = static_cast<QRadioButton*>(child(f, "radioButton2"));
                   auto* cleared = static_cast<QRadioButton*>(child(f, "radioButton1"));
                   f.log.push_back(std::string(shown->isChecked() ? "shown" : "lost") +
                                   (cleared->isChecked() ? " both" : " one"));
                 },
                 {"radioButton1 on", "radioButton1 off", "radioButton2 on", "radioButton2 click",
                  "radioButton2 click", "shown one"},
                 nullptr},
        RuleCase{"a radio moved into a box leaves the form's set",
                 [](RulesForm& f) {
                   f.radio1.setChecked(true);
                   // Moving raises no event by itself. From here radio3 belongs to the box's set,
                   // so checking it turns radio1 off.
                   f.group.adopt(f.radio3);
                   f.radio3.setChecked(true);
                   // The widget has to change its parent too, not just the set it belongs to.
                   f.log.push_back(f.radio3.widget()->parentWidget() == f.group.widget() ? "inside"
                                                                                         : "out");
                 },
                 {"radioButton1 on", "radioButton1 off", "radioButton3 on", "inside"},
                 nullptr}));

TEST(FormsCatalogue, PicksTheLanguageAtConstruction) {
  offscreenApplication();
  // 9 gives the English texts and 25 the Russian ones. Both forms exist at once, so the choice
  // belongs to the form and not to the process.
  RulesForm english(9), russian(25);
  EXPECT_EQ(english.button.text(), "Apply");
  EXPECT_EQ(russian.button.text(), "Применить");
  EXPECT_EQ(russian.dialog()->windowTitle().toStdString(), "Правила");
  EXPECT_EQ(english.dialog()->objectName().toStdString(), "RulesForm");
  // Searching by type as well as name also proves that the track bar is a QSlider underneath.
  EXPECT_NE(english.dialog()->findChild<QSlider*>("trackBar1"), nullptr);
}

TEST(FormsTimer, TicksWhileAModalLoopRuns) {
  offscreenApplication();
  forms::Form form("Timed", {"Т", "T"}, 9, {0, 0, 100, 100});
  forms::Timer& timer = form.addTimer("timer1");
  timer.setInterval(5);
  int ticks = 0;
  timer.Tick = [&] {
    // Closing on the third tick is what lets showModal return; without it the test would hang. A
    // count of exactly 3 afterwards shows that no tick followed the close.
    if (++ticks == 3) form.close();
  };
  bool closed = false;
  form.FormClosed = [&] { closed = true; };
  // Started from Load, so the timer begins as the form opens and its ticks fall within the modal
  // loop.
  form.Load = [&] { timer.start(); };
  // Blocks until the form closes, so the handlers above have to be in place before it.
  form.showModal();
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form.isOpen());
}

}  // namespace
}  // namespace velk::test
