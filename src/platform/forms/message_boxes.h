// The message boxes: the OK box of forms.h and the Yes/No/Cancel question, with answers that
// tests and scripts give in advance, and a record of what was asked. Application's thread
// only, as every form.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace velk::platform::forms {

enum class DialogResult { None, OK, Cancel, Yes, No };

// The next message box (OK box or question) answers `answer` without showing. Answers queue
// up in order; an OK box takes any answer.
void scriptMessageBoxAnswer(DialogResult answer);

// A box that was asked, scripted or shown.
struct AskedMessage {
  std::string text;
  std::string caption;
  bool question = false;  // Yes/No/Cancel rather than OK
};
// The boxes asked since the last call (at most the last 64), oldest first; clears the record.
std::vector<AskedMessage> takeAskedMessages();

// Modal, above `owner` (or the active window); Yes, No or Cancel (closing the box: Cancel).
// Shown as a QMessageBox named "MessageBox" with the buttons Yes, No and Cancel.
DialogResult askYesNoCancel(Form* owner, const std::string& text, const std::string& caption);

}  // namespace velk::platform::forms
