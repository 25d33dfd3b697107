// The OK box and the Yes/No/Cancel question: Qt's message box, or a scripted answer.
#include "platform/forms/message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <deque>
#include <optional>

namespace velk::platform::forms {

namespace {

// A box's text is recorded first, then the queue of scripted answers is tried, and a modal box is
// shown only when that queue is empty. The OK box and the question draw from the same queue, so
// answers must be queued in the order the boxes come up. Queue and record are function statics,
// created on first use and not destroyed at exit.
std::deque<DialogResult>& scripted() {
  static auto* answers = new std::deque<DialogResult>;
  return *answers;
}

std::deque<AskedMessage>& asked() {
  static auto* record = new std::deque<AskedMessage>;
  return *record;
}

void record(const std::string& text, const std::string& caption, bool question) {
  asked().push_back({text, caption, question});
  // Once a 65th entry goes in the oldest is dropped, so a record that is not taken stays bounded.
  if (asked().size() > 64) asked().pop_front();
}

std::optional<DialogResult> takeScripted() {
  if (scripted().empty()) return std::nullopt;
  DialogResult answer = scripted().front();
  scripted().pop_front();
  return answer;
}

}  // namespace

void scriptMessageBoxAnswer(DialogResult answer) { scripted().push_back(answer); }

std::vector<AskedMessage> takeAskedMessages() {
  std::vector<AskedMessage> out(asked().begin(), asked().end());
  asked().clear();
  return out;
}

void messageBox(const std::string& text, const std::string& caption) {
  record(text, caption, false);
  // Tests that an answer was queued, not its value: even None dismisses the OK box.
  if (takeScripted()) return;
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("MessageBox");
  box.exec();
}

DialogResult askYesNoCancel(Form* owner, const std::string& text, const std::string& caption) {
  record(text, caption, true);
  if (auto answer = takeScripted()) return *answer;
  QWidget* parent = owner && owner->dialog() ? owner->dialog() : QApplication::activeWindow();
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption),
                  QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  box.setObjectName("MessageBox");
  // Escape or closing the window then counts as Cancel, which the default case returns.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return DialogResult::Yes;
    case QMessageBox::No:
      return DialogResult::No;
    default:
      return DialogResult::Cancel;
  }
}

}  // namespace velk::platform::forms
