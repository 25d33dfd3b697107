// "Dorvan::ContourSettings": the older contour search's levels, with a live preview of the
// camera's frames as that search's overlay pre-processes them. It opens and starts the
// camera itself when needed, and undoes only what it did.
#include <cstdio>
#include <exception>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "api/velk_camera.h"
#include "api/velk_core.h"
#include "api/velk_frame.h"
#include "core/core.h"
#include "search/search.h"
#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

namespace {

using forms::Rect;
using forms::Text;

constexpr int kNarrow = 316, kWide = 800, kHigh = 500;

forms::TrackBar& bar(forms::Form& f, const char* name, Rect at, int low, int high, int tick) {
  auto& b = f.add<forms::TrackBar>(name, at);
  b.setMaximum(high);
  b.setMinimum(low);
  b.setSteps(1, tick);
  return b;
}

forms::ComboBox& list(forms::Form& f, const char* name, Rect at,
                      std::initializer_list<const char*> items) {
  auto& c = f.add<forms::ComboBox>(name, at);
  for (const char* item : items) c.add(item);
  return c;
}

}  // namespace

ContourSettings::ContourSettings()
    : Form("Dorvan::ContourSettings", Text{"", ""}, LocalID.load(), {0, 0, kNarrow, kHigh}),
      panel1(add<forms::Panel>("panel1", Rect{0, 0, 315, kHigh})),
      trackBar1(bar(*this, "trackBar1", {10, 40, 200, 30}, 5, 255, 10)),
      KannyLabel(add<forms::Label>("KannyLabel", Text{"150", "150"}, Rect{215, 40, 40, 24})),
      trackBar2(bar(*this, "trackBar2", {10, 100, 200, 30}, 0, 10, 1)),
      ContourErrLabel(add<forms::Label>("ContourErrLabel", Text{"0", "0"}, Rect{215, 100, 40, 24})),
      comboBox2(list(*this, "comboBox2", {100, 20, 155, 24}, {"Center of mass", "Minimal shape"})),
      comboBox1(list(*this, "comboBox1", {100, 50, 155, 24},
                     {"No", "Blur", "Gaussian", "Median", "Bilateral"})),
      trackBar3(bar(*this, "trackBar3", {10, 100, 200, 30}, 0, 250, 10)),
      TozeroLabel(add<forms::Label>("TozeroLabel", Text{"0", "0"}, Rect{215, 100, 40, 24})),
      trackBar4(bar(*this, "trackBar4", {10, 160, 200, 30}, 5, 255, 10)),
      TruncLabel(add<forms::Label>("TruncLabel", Text{"255", "255"}, Rect{215, 160, 40, 24})),
      button1(add<forms::Button>("button1", Text{">>", ">>"}, Rect{285, 0, 30, kHigh})),
      panel2(add<forms::Panel>("panel2", Rect{315, 0, kWide - 315, kHigh})),
      pictureBox1(add<forms::PictureBox>("pictureBox1", Rect{0, 0, kWide - 315, kHigh})),
      timer1(addTimer("timer1")) {
  auto& levels = add<forms::GroupBox>("groupBox1", Text{"", ""}, Rect{});
  levels.adopt(
      add<forms::Label>("label1", Text{"Настройка порога", "Threshold"}, Rect{10, 18, 230, 20}));
  for (forms::Control* c :
       {static_cast<forms::Control*>(&trackBar1), static_cast<forms::Control*>(&KannyLabel)})
    levels.adopt(*c);
  levels.adopt(add<forms::Label>(
      "label2", Text{"Уровень соотвествия контура", "Contour match level"}, Rect{10, 78, 230, 20}));
  levels.adopt(trackBar2);
  levels.adopt(ContourErrLabel);
  auto& process = add<forms::GroupBox>("groupBox2", Text{"", ""}, Rect{});
  process.adopt(add<forms::Label>("label3", Text{"Алгоритм", "Algorithm"}, Rect{10, 20, 85, 24}));
  process.adopt(comboBox2);
  process.adopt(add<forms::Label>("label4", Text{"Размытие", "Blur"}, Rect{10, 50, 85, 24}));
  process.adopt(comboBox1);
  process.adopt(
      add<forms::Label>("label5", Text{"Уровень черного", "Black level"}, Rect{10, 80, 230, 20}));
  process.adopt(trackBar3);
  process.adopt(TozeroLabel);
  process.adopt(
      add<forms::Label>("label6", Text{"Уровень белого", "White level"}, Rect{10, 140, 230, 20}));
  process.adopt(trackBar4);
  process.adopt(TruncLabel);
  panel1.adopt(levels, Rect{5, 5, 275, 145});
  panel1.adopt(process, Rect{5, 155, 275, 205});
  panel1.adopt(button1, Rect{285, 0, 30, kHigh});
  panel2.adopt(pictureBox1, Rect{0, 0, kWide - 315, kHigh});
  panel2.setVisible(false);
  setWhiteBackground(panel2);
  pictureBox1.setSizeMode(forms::PictureSizeMode::Zoom);
  KannyLabel.setEnabled(false);
  // It only shows the level the host set.
  trackBar1.setEnabled(false);
  setFixedDialog();
  setTopMost(true);
  timer1.setInterval(100);
  timer1.stop();

  auto whenLoaded = [](std::function<void()> store) {
    return [store] {
      if (CountourFormLoaded) store();
    };
  };
  trackBar1.Scroll = whenLoaded([this] {
    contourSetting.ContourCannyTreashhold = trackBar1.value();
    KannyLabel.setText(std::to_string(trackBar1.value()));
  });
  trackBar2.Scroll = whenLoaded([this] {
    ContourErrLabel.setText(std::to_string(trackBar2.value()));
    contourSetting.ContourMatchError = matchErrorOf(trackBar2.value());
  });
  trackBar3.Scroll = whenLoaded([this] {
    contourSetting.ContourTozeroTreashhold = trackBar3.value();
    TozeroLabel.setText(std::to_string(trackBar3.value()));
  });
  trackBar4.Scroll = whenLoaded([this] {
    contourSetting.ContourTruncTreashhold = trackBar4.value();
    TruncLabel.setText(std::to_string(trackBar4.value()));
  });
  comboBox1.SelectedIndexChanged = whenLoaded([this] {
    contourSetting.ContourAlgorithm =
        withSmoothing(contourSetting.ContourAlgorithm, comboBox1.selectedIndex());
  });
  comboBox2.SelectedIndexChanged = whenLoaded([this] {
    contourSetting.ContourAlgorithm =
        withMethod(contourSetting.ContourAlgorithm, comboBox2.selectedIndex());
  });
  button1.Click = whenLoaded([this] { toggle(); });
  timer1.Tick = [this] { tick(); };
  Load = [this] { load(); };
  FormClosed = [this] { closed(); };
}

void ContourSettings::load() {
  CountourFormLoaded = false;
  ShowAdvancedContour = true;
  if (ShowContour) {
    ContourShowed = true;
  } else {
    ContourShowed = false;
    ShowContour = true;
  }
  // The stored values are shown as they are; the first one a control refuses ends the
  // loading, the rest keep their defaults.
  try {
    const SearchContourSetting& s = contourSetting;
    trackBar1.setValue(s.ContourCannyTreashhold);
    KannyLabel.setText(std::to_string(s.ContourCannyTreashhold));
    const std::optional<int> level = matchLevelOf(s.ContourMatchError);
    if (!level) throw std::out_of_range("the match error has no level");
    trackBar2.setValue(*level);
    ContourErrLabel.setText(std::to_string(*level));
    trackBar3.setValue(s.ContourTozeroTreashhold);
    TozeroLabel.setText(std::to_string(s.ContourTozeroTreashhold));
    trackBar4.setValue(s.ContourTruncTreashhold);
    TruncLabel.setText(std::to_string(s.ContourTruncTreashhold));
    comboBox1.setSelectedIndex(s.ContourAlgorithm / 100);
    comboBox2.setSelectedIndex(s.ContourAlgorithm % 10);
    setClientSize(*this, kNarrow, kHigh);
  } catch (...) {
    std::printf("Error col\n");
  }
  if (cameraSetting.streaming) button1.setEnabled(false);
  CountourFormLoaded = true;
  button1.focus();
}

void ContourSettings::toggle() {
  if (!panel2.visible()) {
    panel2.setVisible(true);
    setClientSize(*this, kWide, kHigh);
    button1.setText("<<");
    if (!cameraSetting.opened && ReloadListCam(false, false) == ReturnCode::Ok)
      CameraConnectforShow = true;
    if (!cameraSetting.streaming && StartCam() == ReturnCode::Ok) {
      timer1.start();
      CameraStartforShow = true;
    }
  } else {
    timer1.stop();
    if (CameraStartforShow.exchange(false)) StopCam();
    if (CameraConnectforShow.exchange(false)) ExitCam();
    panel2.setVisible(false);
    setClientSize(*this, kNarrow, kHigh);
    button1.setText(">>");
  }
  button1.focus();
}

void ContourSettings::tick() {
  if (cameraSetting.streaming) {
    std::unique_ptr<cv::Mat> frame(FrameC(true));
    if (frame && !frame->empty()) frame->copyTo(ContourImageFromCamera);
  }
  if (ContourImageFromCamera.empty()) return;
  try {
    cv::Mat bgra;
    cv::cvtColor(ContourImageFromCamera, bgra, cv::COLOR_BGR2BGRA);
    pictureBox1.setImage(bgra);
  } catch (...) {
    std::printf("ConFrame error 1 \n");
  }
}

void ContourSettings::closed() {
  ShowAdvancedContour = false;
  if (ContourShowed)
    ContourShowed = false;
  else
    ShowContour = false;
  SaveParamStandart();
  if (CameraStartforShow.exchange(false)) StopCam();
  if (CameraConnectforShow.exchange(false)) ExitCam();
  timer1.stop();
}

}  // namespace velk::ui::contour
