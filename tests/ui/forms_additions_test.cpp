// The forms layer's message boxes, test-fired timers, the number box that sees any typed text,
// the picture's mouse leave, tab pages, text colour, fonts, ticks and controls that grow to
// their texts.
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms/message_boxes.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;

// Exercises the forms layer through small forms built inside the tests: handlers record what they
// saw, then the control is set through the layer or driven through its Qt widget. Message box
// answers and the record of asked boxes are shared by the whole process, so SetUp empties the
// record before a test runs. Answers queued by a test have to be used up by it, or a later box
// would take them. Checks on visibility, focus and size come after showModeless(), when the
// controls have their final state.
class FormsAdditions : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    forms::takeAskedMessages();
  }
};

TEST_F(FormsAdditions, ScriptedAnswersComeInOrderAndEveryBoxIsRecorded) {
  forms::scriptMessageBoxAnswer(forms::DialogResult::No);
  // Meant for the plain messageBox() call, which takes an answer from the same queue although it
  // returns nothing that is checked. If it took none, the second question would get OK instead of
  // Yes.
  forms::scriptMessageBoxAnswer(forms::DialogResult::OK);
  forms::scriptMessageBoxAnswer(forms::DialogResult::Yes);
  EXPECT_EQ(forms::askYesNoCancel(nullptr, "Save?", "Attention"), forms::DialogResult::No);
  forms::messageBox("Done", "Info");
  EXPECT_EQ(forms::askYesNoCancel(nullptr, "Again?", "Attention"), forms::DialogResult::Yes);
  std::vector<forms::AskedMessage> asked = forms::takeAskedMessages();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, "Save?");
  EXPECT_TRUE(asked[0].question);
  EXPECT_EQ(asked[1].caption, "Info");
  EXPECT_FALSE(asked[1].question);
  // Taking the record also clears it.
  EXPECT_TRUE(forms::takeAskedMessages().empty());
}

TEST_F(FormsAdditions, TheQuestionShowsItsThreeButtonsAndAnswersTheOnePressed) {
  for (auto [button, expected] : {std::pair{QMessageBox::Yes, forms::DialogResult::Yes},
                                  std::pair{QMessageBox::Cancel, forms::DialogResult::Cancel}}) {
    ModalDriver driver;
    QMessageBox::StandardButtons shown;
    // The init-capture copies the button, since C++17 does not let a lambda capture a structured
    // binding directly. The other captures are references, which hold because the step runs during
    // the blocking call below.
    driver.on("MessageBox", [&, button = button](QWidget* w) {
      auto* box = static_cast<QMessageBox*>(w);
      // Read before the click, which ends the box's loop.
      shown = box->standardButtons();
      box->button(button)->click();
    });
    EXPECT_EQ(forms::askYesNoCancel(nullptr, "Save?", "Attention"), expected);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(shown, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  }
}

TEST_F(FormsAdditions, AFiredTimerTicksOnlyWhileItRuns) {
  forms::Form form("Timed", {"Т", "T"}, 9, {0, 0, 100, 100});
  forms::Timer& timer = form.addTimer("timer1");
  // A minute is far longer than the test, so the ticks counted come from fire() and not from the
  // clock.
  timer.setInterval(60000);
  int ticks = 0;
  timer.Tick = [&] {
    ++ticks;
    // The exception stays inside the layer: fire() still answers true and the test goes on. The
    // count was raised before the throw.
    throw std::runtime_error("inside the boundary");
  };
  EXPECT_FALSE(timer.fire());
  timer.start();
  EXPECT_TRUE(timer.fire());
  timer.stop();
  EXPECT_FALSE(timer.fire());
  EXPECT_EQ(ticks, 1);
}

TEST_F(FormsAdditions, ANumberBoxSeesAnyTypedTextAndItsHandlerMayOverrideIt) {
  forms::Form form("Numbers", {"Ч", "N"}, 9, {0, 0, 200, 100});
  auto& box = form.add<forms::NumericUpDown>("numericUpDown1", forms::Rect{0, 0, 80, 24});
  auto& other = form.add<forms::TextBox>("textBox1", forms::Rect{0, 30, 80, 24});
  box.setAcceptsAnyText(true);
  // Set before TextChanged is assigned, so the 90 does not appear in the seen list.
  box.setValue(90);
  std::vector<std::string> seen;
  // A rule like the level boxes': an unreadable or too large text gives 99.
  box.TextChanged = [&] {
    seen.push_back(box.text());
    // Leaves an emptied box empty. Without this, stoi would throw on the empty text and the box
    // would jump to 99.
    if (box.text().empty()) return;
    try {
      int v = std::stoi(box.text());
      // Writing the value here changes the text from inside its own handler. The result is at most
      // 100, so running the handler again on it sets the same number and the chain ends.
      box.setValue(v > 100 ? 99 : v);
    } catch (const std::exception&) {
      box.setValue(99);
    }
  };
  std::string atLeave;
  box.Leave = [&] { atLeave = box.text(); };
  form.showModeless();
  box.focus();
  auto* spin = form.dialog()->findChild<QDoubleSpinBox*>("numericUpDown1");
  QLineEdit* edit = spin->findChild<QLineEdit*>();
  // Makes the key replace the 90 instead of joining it.
  edit->selectAll();
  QTest::keyClicks(spin, "a");
  // Just the first entry is checked, as the handler's own write may add more.
  EXPECT_EQ(seen.front(), "a");
  EXPECT_EQ(box.value(), 99);
  // stoi reads 150, which is above 100, so the handler puts 99 in its place.
  box.setText("150");
  EXPECT_EQ(box.value(), 99);
  EXPECT_EQ(box.text(), "99");
  box.typeText("");
  EXPECT_EQ(box.text(), "");
  other.focus();
  EXPECT_EQ(atLeave, "");
  form.close();
}

TEST_F(FormsAdditions, ThePictureReportsTheMouseLeaving) {
  forms::Form form("Pictures", {"К", "P"}, 9, {0, 0, 200, 100});
  auto& picture = form.add<forms::PictureBox>("pictureBox1", forms::Rect{0, 0, 80, 80});
  int left = 0;
  picture.MouseLeave = [&] { ++left; };
  form.showModeless();
  QEvent leave(QEvent::Leave);
  // sendEvent delivers at once, so no real pointer has to move and no event loop has to run.
  QApplication::sendEvent(picture.widget(), &leave);
  EXPECT_EQ(left, 1);
  form.close();
}

TEST_F(FormsAdditions, TabPagesShowTheirControlsOnlyWhileSelected) {
  forms::Form form("Tabs", {"Вкладки", "Tabs"}, 1049, {0, 0, 300, 200});
  auto& tabs = form.add<forms::TabControl>("tabControl1", forms::Rect{4, 4, 292, 192});
  auto& first = tabs.addPage("tabPage1", {"Основные настройки", "Main"});
  auto& second = tabs.addPage("tabPage2", {"Дополнительно", "More"});
  auto& onFirst =
      form.add<forms::CheckBox>("checkBox1", forms::Text{"А", "A"}, forms::Rect{4, 4, 80, 22});
  auto& onSecond =
      form.add<forms::Label>("label1", forms::Text{"Б", "B"}, forms::Rect{4, 4, 80, 22});
  // Both controls are created on the form at the same spot and then moved into their pages. From
  // there their bounds count from the page's corner and the page decides whether they show.
  first.adopt(onFirst);
  second.adopt(onSecond);
  int changes = 0;
  // Assigned before the form shows, so the single change counted below also proves that showing
  // the form raised none.
  tabs.SelectedIndexChanged = [&] { ++changes; };
  form.showModeless();
  EXPECT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.selectedIndex(), 0);
  EXPECT_EQ(second.text(), "Дополнительно");
  EXPECT_EQ(onFirst.bounds().x, 4);  // inside the page
  EXPECT_TRUE(onFirst.widget()->isVisibleTo(form.dialog()));
  EXPECT_FALSE(onSecond.widget()->isVisibleTo(form.dialog()));
  tabs.setSelectedIndex(1);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(onFirst.widget()->isVisibleTo(form.dialog()));
  EXPECT_TRUE(onSecond.widget()->isVisibleTo(form.dialog()));
  // With two pages the valid indexes are 0 and 1.
  EXPECT_THROW(tabs.setSelectedIndex(2), std::out_of_range);
  form.close();
}

TEST_F(FormsAdditions, TextColourFontTicksAndTextThatNeedsRoom) {
  forms::Form form("Looks", {"В", "L"}, 9, {0, 0, 400, 200});
  form.setFont("Segoe UI", 9.75);
  // The 20 by 12 rectangle is deliberately too small for two lines of text, so the label has to
  // grow.
  auto& warning = form.add<forms::Label>("label16", forms::Text{"Н", "Invalid\r\nnetwork settings"},
                                         forms::Rect{10, 10, 20, 12});
  warning.setForeColor(128, 0, 0);
  auto& bar = form.add<forms::TrackBar>("trackBar1", forms::Rect{10, 60, 200, 30});
  bar.setMaximum(250);
  bar.setTickFrequency(10);
  auto& box = form.add<forms::CheckBox>("checkBox1", forms::Text{"Ч", "A long caption for a box"},
                                        forms::Rect{10, 140, 30, 10});
  form.showModeless();
  EXPECT_EQ(warning.widget()->palette().color(QPalette::WindowText), QColor(128, 0, 0));
  EXPECT_DOUBLE_EQ(warning.widget()->font().pointSizeF(), 9.75);
  EXPECT_EQ(bar.tickFrequency(), 10);
  EXPECT_EQ(static_cast<QSlider*>(bar.widget())->tickInterval(), 10);
  // Shown, the label and the box have grown to their texts, from where they were placed.
  const QFontMetrics fm = warning.widget()->fontMetrics();
  EXPECT_EQ(warning.bounds().x, 10);
  // The second line is the longer one, so it sets the least width.
  EXPECT_GE(warning.bounds().width, fm.horizontalAdvance("network settings"));
  EXPECT_GT(warning.bounds().height, fm.height());  // both lines
  EXPECT_EQ(box.bounds().x, 10);
  EXPECT_GE(box.bounds().width, box.widget()->sizeHint().width());
  // What stood below the grown label moved down by as much.
  EXPECT_GE(bar.bounds().y, 60 + warning.bounds().height - 12);
  // Growing is not a one-time step at show: a new text on a visible label widens it again.
  warning.setText("A caption far longer than the one before");
  EXPECT_GE(warning.bounds().width,
            fm.horizontalAdvance("A caption far longer than the one before"));
  form.close();
}

}  // namespace
}  // namespace velk::test
