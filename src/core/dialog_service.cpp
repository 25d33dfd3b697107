#include <atomic>
#include <cstdio>

#include "ui/qt/qt_dialogs.h"
#include "ui/ui.h"

namespace velk::ui {

namespace {

class HeadlessDialogs : public DialogService {
 public:
  DialogResult showModal(const std::string& dialog) override {
    std::printf("No dialog is available on this host: %s\n", dialog.c_str());
    return DialogResult::Cancelled;
  }
  bool showModeless(const std::string& dialog) override {
    std::printf("No dialog is available on this host: %s\n", dialog.c_str());
    return false;
  }
};

HeadlessDialogs headless;
std::atomic<DialogService*> current{nullptr};

}  // namespace

void DialogService::messageBox(const std::string& text, const std::string& caption) {
  std::printf("%s: %s\n", caption.c_str(), text.c_str());
}

DialogService& headlessDialogService() { return headless; }

DialogService& dialogService() {
  DialogService* service = current.load();
  if (service) return *service;
  service = qt::qtDialogService();
  return service ? *service : headless;
}

DialogService* setDialogService(DialogService* service) {
  DialogService* previous = current.exchange(service);
  // Null stood for the default choice; handing back the headless one keeps this call free of
  // making an application.
  return previous ? previous : &headless;
}

}  // namespace velk::ui
