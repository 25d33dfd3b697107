// The dialogs as the library calls them. On a host without a dialog layer the headless
// service answers every modal dialog with "cancelled" and says so on standard output.
#pragma once

#include <string>

namespace velk::ui {

enum class DialogResult {
  Cancelled,
  Applied,
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows the named modal dialog and returns how it closed.
  virtual DialogResult showModal(const std::string& dialog) = 0;
  // Shows the named modeless dialog; false when none can be shown.
  virtual bool showModeless(const std::string& dialog) = 0;
};

// The service in use; the headless one until another is installed.
DialogService& dialogService();
// Installs a service (null restores the headless one); returns the previous one.
DialogService* setDialogService(DialogService* service);

}  // namespace velk::ui
