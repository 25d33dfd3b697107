// The Qt dialog service: registered forms on the application's thread, the headless answers
// everywhere else.
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/forms/forms.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::ui::qt {

namespace forms = velk::platform::forms;

namespace {

// Turns a dialog name into a form on the application's thread. Registration stores factories in
// one map; a request checks the thread, copies the factory out under registryLock, builds the form
// and either runs it modal or hands it to the forms layer to keep. A name with no factory is
// passed to the headless service. Requests from another thread are refused, except message boxes,
// which are posted.
std::mutex registryLock;

// Allocated once and never deleted, so the map outlives static destructors at exit. Callers hold
// registryLock while they use the reference.
std::map<std::string, FormFactory>& registry() {
  static auto* dialogs = new std::map<std::string, FormFactory>;
  return *dialogs;
}

// Returns a copy, so the lock is released before the factory runs; a form's constructor may then
// use the registry without deadlocking on this non-recursive mutex.
FormFactory factoryOf(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryLock);
  auto it = registry().find(name);
  return it == registry().end() ? FormFactory() : it->second;
}

bool onFormsThread(const std::string& dialog) {
  if (forms::onApplicationThread()) return true;
  std::printf("No dialog is available on this thread: %s\n", dialog.c_str());
  return false;
}

class QtDialogs : public DialogService {
 public:
  DialogResult showModal(const std::string& dialog) override {
    if (!onFormsThread(dialog)) return DialogResult::Cancelled;
    FormFactory make = factoryOf(dialog);
    if (!make) return headlessDialogService().showModal(dialog);
    // The form lives until this function returns; Handled tells that it ran, not what the user
    // chose.
    std::unique_ptr<forms::Form> form = make(nullptr);
    if (!form) return DialogResult::Cancelled;
    form->showModal();
    return DialogResult::Handled;
  }

  bool showModeless(const std::string& dialog) override { return openOwnedDialog(dialog, nullptr); }

  DialogResult chooseFromList(const std::string& dialog, const std::vector<std::string>& entries,
                              int& selected) override {
    if (!onFormsThread(dialog)) return DialogResult::Cancelled;
    // A registered choice dialog runs its own logic; others keep the plain list answer.
    if (!hasDialog(dialog))
      return headlessDialogService().chooseFromList(dialog, entries, selected);
    // selected stays untouched on this path; runsOwnChoice() is true for the same names.
    return showModal(dialog);
  }

  bool runsOwnChoice(const std::string& dialog) override { return hasDialog(dialog); }

  void messageBox(const std::string& text, const std::string& caption) override {
    if (forms::onApplicationThread()) {
      forms::messageBox(text, caption);
      return;
    }
    // From another thread (a driver's event thread) the box is shown later and the caller
    // goes on.
    if (!forms::postToApplication([text, caption] { forms::messageBox(text, caption); }))
      DialogService::messageBox(text, caption);
  }
};

}  // namespace

void registerDialog(const std::string& name, FormFactory factory) {
  std::lock_guard<std::mutex> lock(registryLock);
  registry()[name] = std::move(factory);
}

bool hasDialog(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryLock);
  return registry().count(name) != 0;
}

std::vector<std::string> dialogNames() {
  std::lock_guard<std::mutex> lock(registryLock);
  std::vector<std::string> names;
  for (const auto& entry : registry()) names.push_back(entry.first);
  return names;
}

FormFactory dialogFactory(const std::string& name) { return factoryOf(name); }

bool openOwnedDialog(const std::string& name, forms::Form* owner) {
  if (!onFormsThread(name)) return false;
  FormFactory make = factoryOf(name);
  if (!make) return headlessDialogService().showModeless(name);
  std::unique_ptr<forms::Form> form = make(owner);
  if (!form) return false;
  // The owner is set first, as showKept() takes the form over.
  if (owner) form->setOwner(owner);
  forms::showKept(std::move(form));
  return true;
}

DialogService* qtDialogService() {
  if (!forms::ensureApplication()) return nullptr;
  // Built only after ensureApplication() succeeds, so a null answer does not use up the static and
  // a later call can still make the service.
  static QtDialogs* service = [] {
    registerAllDialogs();
    return new QtDialogs;
  }();
  return service;
}

}  // namespace velk::ui::qt
