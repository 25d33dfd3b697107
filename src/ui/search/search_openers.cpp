// The search dialogs' registration with the Qt service, by the names the openers pass.
#include "ui/qt/qt_dialogs.h"
#include "ui/search/search_dialogs.h"

namespace velk::ui::search {

void registerSearchDialogs() {
  qt::registerDialog("Dorvan::Temple", [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<Temple>();
  });
  qt::registerDialog("Dorvan::SettingSearch", [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<SettingSearch>();
  });
  qt::registerDialog("Dorvan::SearchTemplateSetting",
                     [](forms::Form*) -> std::unique_ptr<forms::Form> {
                       return std::make_unique<SearchTemplateSetting>();
                     });
}

}  // namespace velk::ui::search
