// The forms layer's message boxes, test-fired timers, the number box that sees any typed text
// and the picture's mouse leave.
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms/message_boxes.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;

class FormsAdditions : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    forms::takeAskedMessages();
  }
};

TEST_F(FormsAdditions, ScriptedAnswersComeInOrderAndEveryBoxIsRecorded) {
  forms::scriptMessageBoxAnswer(forms::DialogResult::No);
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
  EXPECT_TRUE(forms::takeAskedMessages().empty());
}

TEST_F(FormsAdditions, TheQuestionShowsItsThreeButtonsAndAnswersTheOnePressed) {
  for (auto [button, expected] : {std::pair{QMessageBox::Yes, forms::DialogResult::Yes},
                                  std::pair{QMessageBox::Cancel, forms::DialogResult::Cancel}}) {
    ModalDriver driver;
    QMessageBox::StandardButtons shown;
    driver.on("MessageBox", [&, button = button](QWidget* w) {
      auto* box = static_cast<QMessageBox*>(w);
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
  timer.setInterval(60000);
  int ticks = 0;
  timer.Tick = [&] {
    ++ticks;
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
  box.setValue(90);
  std::vector<std::string> seen;
  // A rule like the level boxes': an unreadable or too large text gives 99.
  box.TextChanged = [&] {
    seen.push_back(box.text());
    if (box.text().empty()) return;
    try {
      int v = std::stoi(box.text());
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
  edit->selectAll();
  QTest::keyClicks(spin, "a");
  EXPECT_EQ(seen.front(), "a");
  EXPECT_EQ(box.value(), 99);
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
  QApplication::sendEvent(picture.widget(), &leave);
  EXPECT_EQ(left, 1);
  form.close();
}

}  // namespace
}  // namespace velk::test
