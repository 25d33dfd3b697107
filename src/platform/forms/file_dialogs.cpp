// The file dialogs: Qt's own (not the desktop's, so that tests and scripts find them by name)
// or a scripted answer.
#include "platform/forms/file_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QStringList>
#include <deque>

namespace velk::platform::forms {

namespace {

// Answers a file dialog request either from a queue of scripted answers or by running a Qt dialog
// modally. The open and save calls both end in run(), which takes the oldest queued answer first
// and builds a dialog only when the queue is empty. The queue is shared by both kinds, so answers
// must be queued in the order the dialogs will be asked for.
std::deque<std::string>& scripted() {
  static auto* answers = new std::deque<std::string>;
  return *answers;
}

// "Images|*.png;*.jpg|All|*.*" as Qt writes it: "Images (*.png *.jpg);;All (*)".
QString qtFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  // Parts are read in pairs; a last name without a pattern is dropped, so "A|*.a|B" gives just "A
  // (*.a)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    if (patterns == "*.*") patterns = "*";
    out << parts[i] + " (" + patterns + ")";
  }
  return out.join(";;");
}

std::string run(Form* owner, Text title, const std::string& filter, const std::string& name,
                QFileDialog::AcceptMode mode) {
  // Taken before any widget is made: the owner, title, filter and mode play no part in a scripted
  // answer.
  if (!scripted().empty()) {
    std::string answer = scripted().front();
    scripted().pop_front();
    return answer;
  }
  const char* caption = owner ? owner->tr(title) : title.ru;
  QFileDialog dialog(owner ? owner->dialog() : nullptr, QString::fromUtf8(caption));
  dialog.setObjectName("FileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  // AnyFile lets a save name a file that does not exist yet.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilter(qtFilter(filter));
  if (!name.empty()) dialog.selectFile(QString::fromStdString(name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

void scriptFileDialogAnswer(const std::string& path) { scripted().push_back(path); }

std::string openFileDialog(Form* owner, Text title, const std::string& filter) {
  return run(owner, title, filter, {}, QFileDialog::AcceptOpen);
}

std::string saveFileDialog(Form* owner, Text title, const std::string& filter,
                           const std::string& fileName) {
  return run(owner, title, filter, fileName, QFileDialog::AcceptSave);
}

}  // namespace velk::platform::forms
