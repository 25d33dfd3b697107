// The contour dialogs by the names their openers pass.
#include <memory>

#include "ui/qt/qt_dialogs.h"
#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

// Each factory builds a new dialog per call. The chooser is handed the owner it was opened from;
// the two settings dialogs take no owner and ignore theirs.
void registerContourDialogs() {
  qt::registerDialog("Dorvan::SearchContourSettings",
                     [](forms::Form*) { return std::make_unique<SearchContourSettings>(); });
  qt::registerDialog("Dorvan::ContourChooseSettings", [](forms::Form* owner) {
    return std::make_unique<ContourChooseSettings>(owner);
  });
  qt::registerDialog("Dorvan::ContourSettings",
                     [](forms::Form*) { return std::make_unique<ContourSettings>(); });
}

}  // namespace velk::ui::contour
