// The dialogs as the library calls them. On a host without a dialog layer the headless
// service answers every modal dialog with "cancelled" and says so on standard output.
#pragma once

#include <string>
#include <vector>

namespace velk::ui {

enum class DialogResult {
  Cancelled,
  Applied,
  // The dialog ran its own logic (a choice dialog sets ReloadAnswer itself).
  Handled,
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows the named modal dialog and returns how it closed.
  virtual DialogResult showModal(const std::string& dialog) = 0;
  // Shows the named modeless dialog; false when none can be shown.
  virtual bool showModeless(const std::string& dialog) = 0;
  // Shows a modal choice among entries with `selected` pre-selected (-1: none); on Applied,
  // `selected` is the chosen entry. A service without a list dialog shows the plain modal.
  virtual DialogResult chooseFromList(const std::string& dialog,
                                      const std::vector<std::string>& entries, int& selected) {
    (void)entries;
    (void)selected;
    return showModal(dialog);
  }
  // True when the service runs the named choice dialog with its own rows and logic (it sets
  // ReloadAnswer itself): the caller then lists nothing and shows it with showModal.
  virtual bool runsOwnChoice(const std::string& dialog) {
    (void)dialog;
    return false;
  }
  // Shows a modal message box with an OK button and returns when it is closed. The headless
  // service prints the text and the caption on one line and returns at once.
  virtual void messageBox(const std::string& text, const std::string& caption);
};

// The service in use: an installed one, else the default one (the library installs the Qt
// dialogs, which answer when an application with widgets is there or a display answers),
// else the headless one.
DialogService& dialogService();
// Installs the default service's maker (null: headless); it may answer null.
void setDefaultDialogService(DialogService* (*make)());
// The headless service: every modal dialog "cancelled", said on standard output.
DialogService& headlessDialogService();
// Installs a service (null restores the default choice above); returns the previous one.
DialogService* setDialogService(DialogService* service);

}  // namespace velk::ui
