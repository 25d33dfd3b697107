// "Dorvan::SearchContourSettings": the class-based contour search's settings, with the template
// contour and the chooser. While it is open the stream shows the search over its
// pre-processed frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "api/velk_core.h"
#include "api/velk_search.h"
#include "core/core.h"
#include "search/search.h"
#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

namespace {

using forms::Rect;
using forms::Text;

constexpr Text kNoObjects{"Нет объектов для выбора контура!",
                          "No objects to choose a contour from!"};
constexpr Text kAttention{"Внимание", "Attention"};

forms::NumericUpDown& box(forms::Form& f, const char* name, Rect at, double low, double high,
                          double step, int places) {
  auto& b = f.add<forms::NumericUpDown>(name, at);
  b.setMaximum(high);
  b.setMinimum(low);
  b.setIncrement(step);
  b.setDecimalPlaces(places);
  return b;
}

// A stored value outside the box's range shows at its nearest end (NaN at the low end).
void showClamped(forms::NumericUpDown& b, double stored) {
  // NaN is handled apart because std::clamp needs values that can be ordered.
  b.setValue(std::isnan(stored) ? b.minimum() : std::clamp(stored, b.minimum(), b.maximum()));
}

void adoptAll(forms::GroupBox& group, std::initializer_list<forms::Control*> controls) {
  for (forms::Control* c : controls) group.adopt(*c);
}

}  // namespace

// Creates every control on the form first, then moves them into group boxes and the boxes into tab
// pages, and wires the handlers last. The kernel boxes start at 3 and step by 2, so from there the
// arrows walk 3, 5, 7. Every handler that stores a setting goes through changed(), which ignores
// it until the first loading is done.
SearchContourSettings::SearchContourSettings()
    : Form("Dorvan::SearchContourSettings", Text{"Поиск контура", "Contour search"}, LocalID.load(),
           {0, 0, 900, 420}),
      levels(*this, 290, Text{"Сглаживание", "Smoothing"}),
      OpenKernelSize(box(*this, "OpenKernelSize", {90, 40, 80, 24}, 3, 100, 2, 0)),
      OpentIter(box(*this, "OpentIter", {180, 40, 80, 24}, 0, 15, 1, 0)),
      CloseKernelSize(box(*this, "CloseKernelSize", {90, 70, 80, 24}, 3, 100, 2, 0)),
      CloseIter(box(*this, "CloseIter", {180, 70, 80, 24}, 0, 15, 1, 0)),
      checkBox2(add<forms::CheckBox>("checkBox2",
                                     Text{"Проверять разворот на 180", "Check the 180 turn"},
                                     Rect{10, 20, 260, 24})),
      axeX(box(*this, "axeX", {190, 50, 80, 24}, -100, 100, 0.01, 2)),
      axeY(box(*this, "axeY", {190, 80, 80, 24}, -100, 100, 0.01, 2)),
      pointsLabel(add<forms::Label>("pointsLabel", Text{"0", "0"}, Rect{140, 20, 100, 22})),
      closedLabel(add<forms::Label>("closedLabel", Text{"Нет", "No"}, Rect{140, 44, 100, 22})),
      widthLabel(add<forms::Label>("widthLabel", Text{"0", "0"}, Rect{80, 92, 100, 22})),
      heightLabel(add<forms::Label>("heightLabel", Text{"0", "0"}, Rect{80, 116, 100, 22})),
      changeButton(
          add<forms::Button>("button1", Text{"Изменить", "Change"}, Rect{200, 114, 90, 26})),
      TemplateShowC(add<forms::PictureBox>("TemplateShowC", Rect{640, 10, 250, 400})) {
  // Positions above are in the boxes that adopt them.
  auto label = [this](const char* name, Text text, Rect at) -> forms::Control* {
    // Returns a pointer so that new labels can stand in the same list as the existing members
    // passed to adoptAll().
    return &add<forms::Label>(name, text, at);
  };
  auto& tabs = add<forms::TabControl>("tabControl1", Rect{10, 10, 316, 400});
  auto& mainPage = tabs.addPage("tabPage1", Text{"Основные настройки", "Main settings"});
  auto& extraPage = tabs.addPage("tabPage2", Text{"Дополнительно", "Advanced"});
  // ContourLevels creates both boxes at the origin, so they are placed here: the second starts at
  // 152, which is 6 + 140 plus a gap of 6.
  levels.levelsBox.setBounds(Rect{4, 6, 290, 140});
  levels.processBox.setBounds(Rect{4, 152, 290, 205});
  mainPage.adopt(levels.levelsBox);
  mainPage.adopt(levels.processBox);
  auto& morph = add<forms::GroupBox>(
      "groupBox3", Text{"Морф. трансформация", "Morph. transformation"}, Rect{4, 6, 300, 105});
  adoptAll(morph,
           {label("label7", Text{"Ker. Size", "Ker. Size"}, Rect{90, 18, 80, 20}),
            label("label8", Text{"Iterations", "Iterations"}, Rect{180, 18, 80, 20}),
            label("label9", Text{"Openning", "Openning"}, Rect{10, 40, 80, 24}), &OpenKernelSize,
            &OpentIter, label("label10", Text{"Closing", "Closing"}, Rect{10, 70, 80, 24}),
            &CloseKernelSize, &CloseIter});
  auto& extra = add<forms::GroupBox>("groupBox4", Text{"Extra ", "Extra "}, Rect{4, 116, 300, 115});
  adoptAll(
      extra,
      {&checkBox2,
       label("label11", Text{"Смещение по оси X, мм", "Offset along X, mm"}, Rect{10, 50, 175, 24}),
       &axeX,
       label("label12", Text{"Смещение по оси Y, мм", "Offset along Y, mm"}, Rect{10, 80, 175, 24}),
       &axeY});
  extraPage.adopt(morph);
  extraPage.adopt(extra);
  auto& contour =
      add<forms::GroupBox>("groupBox5", Text{"Контур", "Contour"}, Rect{334, 10, 300, 145});
  adoptAll(contour,
           {label("label13", Text{"Кол. точек:", "Points:"}, Rect{10, 20, 125, 22}), &pointsLabel,
            label("label14", Text{"Замкнут:", "Closed:"}, Rect{10, 44, 125, 22}), &closedLabel,
            label("label15", Text{"Мин. размеры, мм: ", "Min. sizes, mm: "}, Rect{10, 68, 180, 22}),
            label("label16", Text{"Ширина", "Width"}, Rect{10, 92, 65, 22}), &widthLabel,
            label("label17", Text{"Высота", "Height"}, Rect{10, 116, 65, 22}), &heightLabel,
            &changeButton});

  setFixedDialog();
  setTopMost(true);
  TemplateShowC.setSizeMode(forms::PictureSizeMode::CenterImage);
  TemplateShowC.setBackColor(255, 255, 255);

  // Makes changed() the gate for the shared level handlers too, so they follow the same rule as
  // this dialog's own controls.
  levels.bind([this](const std::function<void()>& store) { changed(store); });
  // The box holds a double and the field an integer; lround keeps a value a hair under 5 from
  // being cut down to 4.
  auto boxStores = [this](forms::NumericUpDown& b, int32_t SearchContourSetting::*field) {
    b.ValueChanged = [this, &b, field] {
      changed(
          [&b, field] { contourSetting.*field = static_cast<int32_t>(std::lround(b.value())); });
    };
  };
  boxStores(OpenKernelSize, &SearchContourSetting::ContourOpeningKsize);
  boxStores(OpentIter, &SearchContourSetting::ContourOpeningIter);
  boxStores(CloseKernelSize, &SearchContourSetting::ContourClosingKsize);
  boxStores(CloseIter, &SearchContourSetting::ContourClosingIter);
  // The offsets are fractions of a millimetre in steps of 0.01, so they bypass boxStores and its
  // rounding.
  axeX.ValueChanged = [this] {
    changed([this] { contourSetting.ContourOffsetX_mm = axeX.value(); });
  };
  axeY.ValueChanged = [this] {
    changed([this] { contourSetting.ContourOffsetY_mm = axeY.value(); });
  };
  checkBox2.CheckedChanged = [this] {
    changed([this] { contourSetting.ExtraAngle180 = checkBox2.checked(); });
  };
  changeButton.Click = [this] { chooseContour(); };
  Load = [this] { load(); };
  FormClosed = [this] { closed(); };
}

// The single path by which this dialog's controls reach contourSetting. The store runs before
// UpdateSearchConfig(), so that call finds the new value in place.
void SearchContourSettings::changed(const std::function<void()>& store) {
  if (!FormLoaded) return;
  store();
  UpdateSearchConfig();
}

// Turns the views on, repairs the stored levels, fills the controls and draws the template, in
// that order. FormLoaded is set last, so at the first opening filling the controls stores nothing
// back.
void SearchContourSettings::load() {
  // Remembers whether the search view had to be switched on, so that closed() leaves a view that
  // was already showing as it was.
  if (!ShowSearch) {
    ShowSearchInStream(true);
    isShowSearchDisabled = true;
  } else {
    isShowSearchDisabled = false;
  }
  ShowBackground(true);

  SearchContourSetting& s = contourSetting;
  // Has to precede the setValue calls, because it brings each level into its bar's range: a stored
  // threshold of 300 becomes 150 before trackBar1 sees it. The repaired values stay in
  // contourSetting.
  const int level = repairContourLevels(s);
  levels.trackBar1.setValue(s.ContourCannyTreashhold);
  levels.KannyLabel.setText(std::to_string(s.ContourCannyTreashhold));
  levels.trackBar2.setValue(level);
  levels.ContourErrLabel.setText(std::to_string(level));
  levels.trackBar3.setValue(s.ContourTozeroTreashhold);
  levels.TozeroLabel.setText(std::to_string(s.ContourTozeroTreashhold));
  levels.trackBar4.setValue(s.ContourTruncTreashhold);
  levels.TruncLabel.setText(std::to_string(s.ContourTruncTreashhold));
  // At later openings each of these stores what it shows (FormLoaded stays set).
  showClamped(OpenKernelSize, s.ContourOpeningKsize);
  showClamped(OpentIter, s.ContourOpeningIter);
  showClamped(CloseKernelSize, s.ContourClosingKsize);
  showClamped(CloseIter, s.ContourClosingIter);
  // 301 splits into method 1 and smoothing 3. A method digit other than 0 or 1 shows as entry 1,
  // while an unknown smoothing shows as entry 0, so 705 shows method 1 and no smoothing.
  const int method = s.ContourAlgorithm % 10;
  levels.comboBox2.setSelectedIndex(method == 0 || method == 1 ? method : 1);
  const int smoothing = s.ContourAlgorithm / 100;
  levels.comboBox1.setSelectedIndex(smoothing >= 0 && smoothing <= 4 ? smoothing : 0);
  showClamped(axeX, s.ContourOffsetX_mm);
  showClamped(axeY, s.ContourOffsetY_mm);
  checkBox2.setChecked(s.ExtraAngle180);

  DrawContours();
  FormLoaded = true;
}

// Redraws the preview first and the figures after it, so a failed drawing leaves the old figures
// standing too. The inner handler prints the reason and rethrows; the outer one prints the general
// message and keeps the exception out of the caller, which may be load() or chooseContour().
void SearchContourSettings::DrawContours() {
  try {
    const std::vector<cv::Point2f> contour = templateContour();
    // With no template, or just one point, the picture and the labels keep what they showed
    // before.
    if (contour.size() <= 1) return;
    try {
      // The contour is in millimetres, so the camera calibration sets the scale; one that is zero,
      // negative or not finite ends up in the handlers below.
      ImageWithContour = drawContourPreview(contour, calibration.Correlation_mm_px, true);
      showPreview(TemplateShowC, ImageWithContour);
    } catch (const std::exception& e) {
      std::printf("%s\n", e.what());
      throw;
    }
    const ContourStatistics stats = contourStatistics(contour);
    pointsLabel.setText(std::to_string(stats.points));
    closedLabel.setText(stats.closed ? tr(Text{"Да", "Yes"}) : tr(Text{"Нет", "No"}));
    widthLabel.setText(floatText(stats.width));
    heightLabel.setText(floatText(stats.height));
  } catch (...) {
    std::printf("Error draw template contour\n");
  }
}

// Asks for a choice only when there are objects to choose from, and otherwise explains with a
// message box.
void SearchContourSettings::chooseContour() {
  if (AllContourObject.empty()) {
    forms::messageBox(tr(kNoObjects), tr(kAttention));
    return;
  }
  {
    // The inner block destroys the chooser before the redraw. The redraw follows however the
    // chooser was closed, so an unchanged template is simply drawn again.
    ContourChooseSettings chooser(this);
    chooser.setOwner(this);
    chooser.showModal();
  }
  DrawContours();
}

// Undoes load(): the background goes off in every case, the search view only if load() turned it
// on. Saving needs an open camera, because SaveParam is given that camera's type; otherwise the
// changes stay in memory here.
void SearchContourSettings::closed() {
  ShowBackground(false);
  if (isShowSearchDisabled) ShowSearchInStream(false);
  if (cameraSetting.opened) SaveParam(static_cast<int>(cameraSetting.cameraType));
}

}  // namespace velk::ui::contour
