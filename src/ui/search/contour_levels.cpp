// The level controls both contour settings dialogs share, and their handlers.
#include "core/core.h"
#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

namespace {

using forms::Rect;
using forms::Text;

// The width leaves room on the right for the value label: with width 290 the bar spans x 6 to 231
// and the label starts at 240.
forms::TrackBar& bar(forms::GroupBox& in, const char* name, int y, int width, int low, int high,
                     int tick, forms::Form& f) {
  auto& b = f.add<forms::TrackBar>(name, Rect{6, y, width - 65, 30});
  b.setMaximum(high);
  b.setMinimum(low);
  b.setSteps(1, tick);
  in.adopt(b);
  return b;
}

forms::Label& label(forms::GroupBox& in, const char* name, Text text, Rect at, forms::Form& f) {
  auto& l = f.add<forms::Label>(name, text, at);
  in.adopt(l);
  return l;
}

forms::ComboBox& list(forms::GroupBox& in, const char* name, int y, int width,
                      std::initializer_list<const char*> items, forms::Form& f) {
  auto& c = f.add<forms::ComboBox>(name, Rect{110, y, width - 120, 24});
  for (const char* item : items) c.add(item);
  in.adopt(c);
  return c;
}

}  // namespace

// The two boxes have to be declared before the controls in the class, because C++ initialises
// members in declaration order and every bar, label and list is adopted by a box. The bar ranges
// agree with repairContourLevels(): 5 to 255, 0 to 250 and 5 to 255, with 0 to 10 for the match
// level. The order of the list items is part of the stored setting, since the selected index
// itself goes into ContourAlgorithm.
ContourLevels::ContourLevels(forms::Form& f, int w, Text smoothingCaption)
    : levelsBox(f.add<forms::GroupBox>("groupBox1", Text{"", ""}, Rect{0, 0, w, 140})),
      processBox(f.add<forms::GroupBox>("groupBox2", Text{"", ""}, Rect{0, 0, w, 205})),
      trackBar1(bar(levelsBox, "trackBar1", 40, w, 5, 255, 10, f)),
      KannyLabel(label(levelsBox, "KannyLabel", Text{"150", "150"}, Rect{w - 50, 40, 40, 24}, f)),
      trackBar2(bar(levelsBox, "trackBar2", 100, w, 0, 10, 1, f)),
      ContourErrLabel(
          label(levelsBox, "ContourErrLabel", Text{"0", "0"}, Rect{w - 50, 100, 40, 24}, f)),
      comboBox2(list(processBox, "comboBox2", 20, w, {"Center of mass", "Minimal shape"}, f)),
      comboBox1(list(processBox, "comboBox1", 50, w,
                     {"No", "Blur", "Gaussian", "Median", "Bilateral"}, f)),
      trackBar3(bar(processBox, "trackBar3", 100, w, 0, 250, 10, f)),
      TozeroLabel(label(processBox, "TozeroLabel", Text{"0", "0"}, Rect{w - 50, 100, 40, 24}, f)),
      trackBar4(bar(processBox, "trackBar4", 160, w, 5, 255, 10, f)),
      TruncLabel(
          label(processBox, "TruncLabel", Text{"255", "255"}, Rect{w - 50, 160, 40, 24}, f)) {
  label(levelsBox, "label1", Text{"Настройка порога", "Threshold"}, Rect{6, 18, 230, 20}, f);
  label(levelsBox, "label2", Text{"Уровень соотвествия контура", "Contour match level"},
        Rect{6, 78, 230, 20}, f);
  label(processBox, "label3", Text{"Алгоритм", "Algorithm"}, Rect{6, 20, 95, 24}, f);
  label(processBox, "label4", smoothingCaption, Rect{6, 50, 95, 24}, f);
  label(processBox, "label5", Text{"Уровень черного", "Black level"}, Rect{6, 80, 230, 20}, f);
  label(processBox, "label6", Text{"Уровень белого", "White level"}, Rect{6, 140, 230, 20}, f);
  KannyLabel.setEnabled(false);
  trackBar3.setTickFrequency(10);
  trackBar4.setTickFrequency(10);
}

// Each handler wraps its store in an action and hands it to `changed`, which decides whether the
// action runs, so filling the controls can be told apart from a user's change. The handlers keep
// `this` and references to the controls, so this object must stay at its address while they can
// fire.
void ContourLevels::bind(const std::function<void(const std::function<void()>&)>& changed) {
  // The references captured here bind to the controls themselves, not to this call's parameters,
  // so they stay valid after it returns.
  auto onBar = [changed](forms::TrackBar& b, forms::Label& shown,
                         int32_t SearchContourSetting::*field) {
    b.Scroll = [changed, &b, &shown, field] {
      changed([&b, &shown, field] {
        contourSetting.*field = b.value();
        shown.setText(std::to_string(b.value()));
      });
    };
  };
  onBar(trackBar1, KannyLabel, &SearchContourSetting::ContourCannyTreashhold);
  onBar(trackBar3, TozeroLabel, &SearchContourSetting::ContourTozeroTreashhold);
  onBar(trackBar4, TruncLabel, &SearchContourSetting::ContourTruncTreashhold);
  // The label shows the level while the setting gets the error made from it: level 3 shows "3" and
  // stores 1000 / 10^3 = 1.
  trackBar2.Scroll = [this, changed] {
    changed([this] {
      ContourErrLabel.setText(std::to_string(trackBar2.value()));
      contourSetting.ContourMatchError = matchErrorOf(trackBar2.value());
    });
  };
  // Replaces the hundreds and keeps the method digit: index 3 turns 201 into 301.
  comboBox1.SelectedIndexChanged = [this, changed] {
    changed([this] {
      contourSetting.ContourAlgorithm =
          withSmoothing(contourSetting.ContourAlgorithm, comboBox1.selectedIndex());
    });
  };
  // Replaces the units and keeps the hundreds: index 0 turns 301 into 300.
  comboBox2.SelectedIndexChanged = [this, changed] {
    changed([this] {
      contourSetting.ContourAlgorithm =
          withMethod(contourSetting.ContourAlgorithm, comboBox2.selectedIndex());
    });
  };
}

}  // namespace velk::ui::contour
