/*
 * Chooses the object that answers dialog requests: an installed service first, then whatever the
 * default maker returns, then a static one that only prints. A lookup stores nothing, so the maker
 * runs again on each lookup until a service is installed. Both pointers are atomics, and nothing
 * here deletes what they point to.
 */
#include <atomic>
#include <cstdio>

#include "core/dialogs.h"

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
std::atomic<DialogService* (*)()> makeDefault{nullptr};

}  // namespace

void DialogService::messageBox(const std::string& text, const std::string& caption) {
  std::printf("%s: %s\n", caption.c_str(), text.c_str());
}

DialogService& headlessDialogService() { return headless; }

DialogService& dialogService() {
  DialogService* service = current.load();
  if (service) return *service;
  // The maker is loaded once into a local, so the null test and the call use the same pointer.
  DialogService* (*make)() = makeDefault.load();
  service = make ? make() : nullptr;
  return service ? *service : headless;
}

void setDefaultDialogService(DialogService* (*make)()) { makeDefault = make; }

DialogService* setDialogService(DialogService* service) {
  DialogService* previous = current.exchange(service);
  // Null stood for the default choice; handing back the headless one keeps this call free of
  // making an application.
  return previous ? previous : &headless;
}

}  // namespace velk::ui
