// The exports that open the search settings dialogs and template editors.
#include <sstream>

#include "core/dialogs.h"
#include "search/search.h"

std::vector<std::string> AllContourObject;
std::atomic<ContourCallback> CallBackFuncForGetContour{nullptr};

namespace {

void showModal(const char* dialog) { velk::ui::dialogService().showModal(dialog); }

// Catches what a dialog throws at the export boundary.
template <class Fn>
void openGuarded(Fn&& fn) {
  try {
    fn();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

}  // namespace

VELK_API void SearhSetting() {
  try {
    if (!useSearchAll) {
      showModal("Dorvan::SettingSearch");
      return;
    }
    switch (SearchAlgType.load()) {
      case searchAlg::Templates:
        showModal("Dorvan::SearchTemplateSetting");
        break;
      case searchAlg::Circle:
        showModal("Dorvan::SearchCircleSetting");
        break;
      case searchAlg::Contour:
        showModal("Dorvan::SearchContourSettings");
        break;
      default:
        break;
    }
  } catch (...) {
    std::printf("Error Open SearchSetting\n");
  }
}

VELK_API void OpenCoinTemplate() {
  openGuarded(
      [] { showModal(useSearchAll ? "Dorvan::SearchCircleSetting" : "Dorvan::CoinTemplate"); });
}

VELK_API void SearchTemplate() {
  openGuarded([] {
    if (useSearchAll && SearchAlgType == searchAlg::Circle)
      OpenCoinTemplate();
    else
      showModal("Dorvan::Temple");
  });
}

VELK_API void OpenContourSettings() {
  openGuarded([] { showModal("Dorvan::ContourSettings"); });
}

// The process locale is left alone: numbers the library formats stay in the "C" form.
VELK_API void SearhSettingWithCallback(const char* AllContourObjects, ContourCallback callback) {
  openGuarded([&] {
    CallBackFuncForGetContour = callback;
    AllContourObject.clear();
    std::istringstream text(AllContourObjects ? AllContourObjects : "");
    std::string name;
    // getline keeps empty names between separators and adds none after a final one.
    while (std::getline(text, name, '|')) {
      AllContourObject.push_back(name);
      std::printf("%s\n", name.c_str());
    }
    SearhSetting();
  });
}
