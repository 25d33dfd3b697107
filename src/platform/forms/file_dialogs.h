// The open and save file dialogs, with answers that tests and scripts give in advance.
// Application's thread only, as every form.
#pragma once

#include <string>

#include "platform/forms/forms.h"

namespace velk::platform::forms {

// The next file dialog answers `path` without showing ("" answers as a cancel). Answers queue
// up in order.
void scriptFileDialogAnswer(const std::string& path);
// Modal; the chosen file, "" when cancelled. The filter is "Name|*.a;*.b|Other|*.*".
std::string openFileDialog(Form* owner, Text title, const std::string& filter);
std::string saveFileDialog(Form* owner, Text title, const std::string& filter,
                           const std::string& fileName);

}  // namespace velk::platform::forms
