// The dialogs drawn with Qt: the service the library's openers reach through dialogService(),
// and the registry of forms by the names the openers pass.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"
#include "ui/ui.h"

namespace velk::ui::qt {

// Makes a form; owner is the form that opens it, or null.
using FormFactory =
    std::function<std::unique_ptr<platform::forms::Form>(platform::forms::Form* owner)>;

// Registers (or replaces) the form behind a dialog name. Registration is done by calls from
// registerAllDialogs(), never by static initialisers, so every program that links the
// service gets every form.
void registerDialog(const std::string& name, FormFactory factory);
bool hasDialog(const std::string& name);
// The registered names, in order, and the form behind one (empty when there is none).
std::vector<std::string> dialogNames();
FormFactory dialogFactory(const std::string& name);
// Every dialog of the library; runs once, when the service is made.
void registerAllDialogs();

// Opens a registered dialog modeless, owned by `owner`; the headless line and false when
// there is none, or when called off the application's thread.
bool openOwnedDialog(const std::string& name, platform::forms::Form* owner);

// The Qt service, made on first use when forms can be shown; null otherwise.
DialogService* qtDialogService();

}  // namespace velk::ui::qt
