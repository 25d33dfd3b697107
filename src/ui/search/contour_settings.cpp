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

// The narrow width holds panel1 alone, 315 px wide; the wide one adds panel2 with 800 - 315 = 485
// px for the camera picture.
constexpr int kNarrow = 316, kWide = 800, kHigh = 500;

}  // namespace

// Puts the shared levels and the ">>" strip in panel1 and the picture in panel2, which stays
// hidden until toggle() shows it.
ContourSettings::ContourSettings()
    : Form("Dorvan::ContourSettings", Text{"", ""}, LocalID.load(), {0, 0, kNarrow, kHigh}),
      panel1(add<forms::Panel>("panel1", Rect{0, 0, 315, kHigh})),
      levels(*this, 280, Text{"Размытие", "Blur"}),
      button1(add<forms::Button>("button1", Text{">>", ">>"}, Rect{282, 0, 33, kHigh})),
      panel2(add<forms::Panel>("panel2", Rect{315, 0, kWide - 315, kHigh})),
      pictureBox1(add<forms::PictureBox>("pictureBox1", Rect{0, 0, kWide - 315, kHigh})),
      timer1(addTimer("timer1")) {
  panel1.adopt(levels.levelsBox, Rect{2, 5, 280, 145});
  panel1.adopt(levels.processBox, Rect{2, 155, 280, 205});
  panel1.adopt(button1, Rect{282, 0, 33, kHigh});
  panel2.adopt(pictureBox1, Rect{0, 0, kWide - 315, kHigh});
  panel2.setVisible(false);
  panel2.setBackColor(255, 255, 255);
  pictureBox1.setSizeMode(forms::PictureSizeMode::Zoom);
  // It only shows the level the host set.
  levels.trackBar1.setEnabled(false);
  setFixedDialog();
  setTopMost(true);
  // A tick every 100 ms limits the preview to about ten frames a second. The timer is left stopped
  // here; toggle() starts it.
  timer1.setInterval(100);
  timer1.stop();

  // Stores go straight to contourSetting with no further call; closed() saves them with
  // SaveParamStandart().
  levels.bind([](const std::function<void()>& store) {
    if (CountourFormLoaded) store();
  });
  button1.Click = [this] {
    if (CountourFormLoaded) toggle();
  };
  timer1.Tick = [this] { tick(); };
  Load = [this] { load(); };
  FormClosed = [this] { closed(); };
}

// Clears the loaded flag first, so handlers fired while the controls are being filled store
// nothing, and sets it again even when the filling stopped early.
void ContourSettings::load() {
  CountourFormLoaded = false;
  ShowAdvancedContour = true;
  // Notes whether the contour overlay was already on, so closed() can put back the state found
  // here.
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
    levels.trackBar1.setValue(s.ContourCannyTreashhold);
    levels.KannyLabel.setText(std::to_string(s.ContourCannyTreashhold));
    const std::optional<int> level = matchLevelOf(s.ContourMatchError);
    // Joins the path of a value refused by a control: a stored error of 2000, for example, lies
    // below level 0 and leaves trackBar2 and everything after it unfilled.
    if (!level) throw std::out_of_range("the match error has no level");
    levels.trackBar2.setValue(*level);
    levels.ContourErrLabel.setText(std::to_string(*level));
    levels.trackBar3.setValue(s.ContourTozeroTreashhold);
    levels.TozeroLabel.setText(std::to_string(s.ContourTozeroTreashhold));
    levels.trackBar4.setValue(s.ContourTruncTreashhold);
    levels.TruncLabel.setText(std::to_string(s.ContourTruncTreashhold));
    levels.comboBox1.setSelectedIndex(s.ContourAlgorithm / 100);
    levels.comboBox2.setSelectedIndex(s.ContourAlgorithm % 10);
    setClientSize(*this, kNarrow, kHigh);
  } catch (...) {
    std::printf("Error col\n");
  }
  // With a stream already running the preview cannot be unfolded; toggle() starts the timer only
  // for a stream it started itself.
  if (cameraSetting.streaming) button1.setEnabled(false);
  CountourFormLoaded = true;
  button1.focus();
}

// Unfolds or folds the preview. Unfolding opens the camera before starting it, each only if
// needed, and sets a flag only for a step that succeeded. Folding goes backwards: timer, stream,
// then camera. If the start fails, the panel stays open with no timer running.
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
    // exchange reads and clears the flag in one step, so closing the window after folding does not
    // stop the camera a second time.
    if (CameraStartforShow.exchange(false)) StopCam();
    if (CameraConnectforShow.exchange(false)) ExitCam();
    panel2.setVisible(false);
    setClientSize(*this, kNarrow, kHigh);
    button1.setText(">>");
  }
  button1.focus();
}

// Keeps a copy of the latest usable frame and shows that, so a missing or empty frame repeats the
// previous picture instead of blanking it.
void ContourSettings::tick() {
  if (cameraSetting.streaming) {
    // The unique_ptr takes ownership of the frame and deletes it at the end of the block, so the
    // pixels have to be copied out first.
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

// Puts ShowContour back as load() found it and saves the settings. The camera steps matter when
// the window is closed while unfolded; after folding both flags are already false.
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
