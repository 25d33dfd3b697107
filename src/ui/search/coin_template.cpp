// The circular template editor's form: its controls, loading, the buttons' actions, the
// coordinate boxes and closing.
#include "ui/search/coin_template.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "api/velk_frame.h"
#include "api/velk_search.h"
#include "core/core.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/search/dialog_parts.h"

namespace CoinTemplateValue {
// Lets the user cut a round grey template out of an image and keeps the result on closing. An
// image handed in through ForceImage or taken by camera() goes to ImageFromCam in its own pixels
// and to BackImg as a square canvas; the circle is kept in ImageFromCam's pixels. The boxes and
// bars write to the circle and to CoinSettings and then redraw. cut() previews the disc, cancel()
// and reset() put back the saved levels, and closing() cuts again and saves when UpdateTemplate is
// set. TemplateFormLoaded holds the handlers' redraws back while it is false.
float DeltaX = 0, DeltaY = 0;
bool DrawCircle = false;
bool Ok_button = false;
bool AdvancedMode = false;
bool NetField = false;
bool ChangeCenterCircle = false, ChangeRadiusCircle = false, CursourHided = false;
double MouseX = 0, MouseY = 0;
velk::platform::forms::CanvasZoomState zoomState;
// References into zoomState, so the scale set here and the one the view is given are the same
// variable.
double& indexSize = zoomState.indexSize;
double& XPositionScrollCam = zoomState.XPositionScrollCam;
double& YPositionScrollCam = zoomState.YPositionScrollCam;
float deltaWheel = 0.1f;
bool TemplateFormLoaded = false;
// Levels as they were when the editor loaded; restoreLevels() writes them back on cancel and
// reset.
int32_t CannyTreashhold = 150, TozeroTreashhold = 0, TruncTreashhold = 255;
int32_t SaveCutCenterRadius = 0;
}  // namespace CoinTemplateValue

namespace velk::ui::search {

using namespace CoinTemplateValue;
using forms::Rect;
using forms::Text;

namespace {

constexpr int kLeftWidth = 192;
constexpr int kFormWidth = 1000, kFormHeight = 720;
constexpr int kGroup1Height = 268;

void print(const char* tag) {
  std::printf("%s", tag);
  std::fflush(stdout);
}

// The canvas: the image centred on a white square of its larger side; DeltaX, DeltaY follow.
void buildCoinCanvas(const cv::Mat& image) {
  buildCanvas(image, 255);
  // Whole-pixel margins, cut by integer division: a 640 by 481 image on a 640 canvas gives DeltaX
  // 0 and DeltaY 159 / 2 = 79.
  DeltaX = static_cast<float>((BackImg.cols - image.cols) / 2);
  DeltaY = static_cast<float>((BackImg.rows - image.rows) / 2);
}

std::string templateFile() { return velk::platform::joinPath(PathToSaveFiles, "Template.jpg"); }

void setVisible(std::initializer_list<forms::Control*> controls, bool on) {
  for (forms::Control* c : controls) c->setVisible(on);
}

// Converts between the boxes, in millimetres, and the circle, in image pixels. At 0.05 a radius of
// 200 pixels shows as a diameter of 2 * 200 * 0.05 = 20, and typing 20 gives 20 / 2 / 0.05 = 200
// back.
double mmPerPixel() { return ::calibration.Correlation_mm_px; }

void setupBox(forms::NumericUpDown& box, double minimum, double maximum, double value) {
  box.setDecimalPlaces(2);
  box.setMinimum(minimum);
  box.setMaximum(maximum);
  box.setValue(value);
}

}  // namespace

// Cuts the square around the circle and leaves white what lies outside it. Sizes are truncated:
// centre (200, 150) with radius 50.7 gives d = 101, a mask circle of radius 50 about (50, 50) and
// a source square from (149, 99). The result has its own pixels, so later changes to source do not
// reach it.
cv::Mat cutCircle(const cv::Mat& source, cv::Point2f centre, float radius) {
  const int d = static_cast<int>(2 * radius);
  if (d < 1) throw std::invalid_argument("the circle has no pixels");
  cv::Mat mask = cv::Mat::zeros(d, d, CV_8UC1);
  cv::circle(mask, cv::Point(d / 2, d / 2), static_cast<int>(radius), cv::Scalar(255), cv::FILLED);
  // Starts all white because copyTo() writes only where the mask is set; the corners keep 255.
  cv::Mat templ(d, d, CV_8UC1, cv::Scalar(255));
  // A square that leaves the source throws here.
  source(cv::Rect(static_cast<int>(centre.x - radius), static_cast<int>(centre.y - radius), d, d))
      .copyTo(templ, mask);
  return templ;
}

CoinTemplate::CoinTemplate()
    : Form("Dorvan::CoinTemplate", {"Настройки шаблона", "Template settings"}, LocalID.load(),
           {0, 0, kFormWidth, kFormHeight}),
      groupBox1(add<forms::GroupBox>("groupBox1", Text{"Новый шаблон", "New template"},
                                     Rect{0, 0, kLeftWidth, kGroup1Height})),
      button1(add<forms::Button>("button1", Text{"Камера", "Camera"}, Rect{8, 20, 84, 26})),
      button2(add<forms::Button>("button2", Text{"Загрузить..", "Load.."}, Rect{100, 20, 84, 26})),
      button3(add<forms::Button>("button3", Text{"ОК", "OK"}, Rect{8, 52, 84, 26})),
      button4(add<forms::Button>("button4", Text{"Отмена", "Cancel"}, Rect{100, 52, 84, 26})),
      button5(add<forms::Button>("button5", Text{"Сбросить изменения", "Reset changes"},
                                 Rect{8, 84, 176, 26})),
      label1(add<forms::Label>("label1", Text{"X =", "X ="}, Rect{8, 118, 70, 22})),
      numericUpDown1(add<forms::NumericUpDown>("numericUpDown1", Rect{80, 116, 104, 24})),
      label2(add<forms::Label>("label2", Text{"Y =", "Y ="}, Rect{8, 146, 70, 22})),
      numericUpDown2(add<forms::NumericUpDown>("numericUpDown2", Rect{80, 144, 104, 24})),
      label3(add<forms::Label>("label3", Text{"Diametr =", "Diameter ="}, Rect{8, 174, 70, 22})),
      numericUpDown3(add<forms::NumericUpDown>("numericUpDown3", Rect{80, 172, 104, 24})),
      button6(
          add<forms::Button>("button6", Text{"Find circle", "Find circle"}, Rect{8, 204, 176, 26})),
      checkBox1(add<forms::CheckBox>("checkBox1", Text{"Настроки поиска", "Search settings"},
                                     Rect{8, 238, 176, 22})),
      groupBox2(add<forms::GroupBox>("groupBox2", Text{"Коррекция шаблона", "Template correction"},
                                     Rect{0, kGroup1Height, kLeftWidth, 200})),
      checkBox3(add<forms::CheckBox>("checkBox3", Text{"Вырезать центр", "Cut out the centre"},
                                     Rect{8, 20, 176, 22})),
      trackBar4(add<forms::TrackBar>("trackBar4", Rect{8, 46, 176, 30})),
      label4(add<forms::Label>("label4", Text{"Изменить угол", "Change the angle"},
                               Rect{8, 82, 176, 20})),
      numericUpDown4(add<forms::NumericUpDown>("numericUpDown4", Rect{8, 104, 176, 24})),
      button7(add<forms::Button>("button7", Text{"Сохранить", "Save"}, Rect{8, 134, 176, 26})),
      checkBox4(add<forms::CheckBox>("checkBox4", Text{"Показать линии ", "Show lines "},
                                     Rect{8, 168, 176, 22})),
      groupBox3(
          add<forms::GroupBox>("groupBox3", Text{"", ""}, Rect{0, kGroup1Height, kLeftWidth, 226})),
      label5(add<forms::Label>("label5", Text{"Уровень черного", "Black level"},
                               Rect{8, 18, 176, 20})),
      trackBar2(add<forms::TrackBar>("trackBar2", Rect{8, 40, 176, 30})),
      label6(
          add<forms::Label>("label6", Text{"Уровень белого", "White level"}, Rect{8, 76, 176, 20})),
      trackBar3(add<forms::TrackBar>("trackBar3", Rect{8, 98, 176, 30})),
      checkBox2(add<forms::CheckBox>("checkBox2", Text{"Показать контур", "Show edges"},
                                     Rect{8, 134, 176, 22})),
      label7(add<forms::Label>("label7", Text{"Пороговое значение", "Threshold"},
                               Rect{8, 160, 176, 20})),
      trackBar1(add<forms::TrackBar>("trackBar1", Rect{8, 182, 176, 30})),
      view(*this, "splitContainer1.Panel2", "pictureT", "hScrollBar1", "vScrollBar1",
           Rect{kLeftWidth, 0, kFormWidth - kLeftWidth, kFormHeight},
           forms::CanvasZoom{deltaWheel, 10000, deltaWheel, deltaWheel, false}, zoomState,
           &TemplateFormLoaded),
      panel(view.panel),
      pictureT(view.picture) {
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &button1, &button2, &button3, &button4, &button5, &label1, &numericUpDown1, &label2,
           &numericUpDown2, &label3, &numericUpDown3, &button6, &checkBox1})
    groupBox1.adopt(*c);
  // groupBox2 and groupBox3 occupy the same place under groupBox1, so only one should be visible
  // at a time; checkBox1 swaps them.
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &checkBox3, &trackBar4, &label4, &numericUpDown4, &button7, &checkBox4})
    groupBox2.adopt(*c);
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &label5, &trackBar2, &label6, &trackBar3, &checkBox2, &label7, &trackBar1})
    groupBox3.adopt(*c);
  panel.dockFill(kLeftWidth);
  panel.setBackColor(255, 255, 255);

  // Limits and start values before the handlers: these sets must not act.
  for (forms::NumericUpDown* box : {&numericUpDown1, &numericUpDown2, &numericUpDown3})
    setupBox(*box, -10000, 10000, 1);
  setupBox(numericUpDown4, -359.99, 359.99, 0);
  numericUpDown4.setIncrement(0.5);
  for (forms::TrackBar* t : {&trackBar2, &trackBar3, &trackBar4}) t->setMaximum(255);
  trackBar3.setValue(255);
  trackBar1.setMaximum(500);
  trackBar1.setValue(150);
  trackBar1.setEnabled(false);
  button2.setEnabled(false);
  setVisible({&button3, &button4, &button5, &label1, &numericUpDown1, &label2, &numericUpDown2,
              &label3, &numericUpDown3, &button6, &checkBox1, &button7, &groupBox3},
             false);

  // Each handler gets its own copy of this lambda. It guards only the drawing: handlers without
  // their own test still store their value while TemplateFormLoaded is false.
  auto redraw = [this] {
    if (TemplateFormLoaded) DrawNewImage();
  };
  Load = [this] { Temple_Load(); };
  FormClosed = [this] { tagged("Error MC05! \n", [this] { closing(); }); };
  button1.Click = [this] { tagged("Error BC01! \n", [this] { camera(); }); };
  button3.Click = [this] { tagged("Error MC03! \n", [this] { cut(); }); };
  button4.Click = [this] { cancel(); };
  button5.Click = [this] { tagged("Error MC05! \n", [this] { reset(); }); };
  button6.Click = [this] { findCircle(); };
  button7.Click = [this] { saveAngle(); };
  numericUpDown4.ValueChanged = [this, redraw] {
    if (!TemplateFormLoaded) return;
    addAngleChanged = true;
    button7.setVisible(true);
    CoinSettings.CoinTemplateAngle = numericUpDown4.value();
    redraw();
  };
  checkBox3.CheckedChanged = [this, redraw] {
    if (!TemplateFormLoaded) return;
    trackBar4.setEnabled(checkBox3.checked());
    // Ticking starts the central disc at half the circle's radius, so 240 gives 120; unticking
    // stores 0, which means no cut centre. setLevel() then brings the value into the bar's range.
    CoinSettings.CoinCutCenterRadius =
        checkBox3.checked() ? static_cast<int32_t>(CircleRadius * 0.5) : 0;
    setLevel(trackBar4, CoinSettings.CoinCutCenterRadius);
    redraw();
  };
  trackBar4.ValueChanged = [this, redraw] {
    CoinSettings.CoinCutCenterRadius = trackBar4.value();
    redraw();
  };
  trackBar1.ValueChanged = [this, redraw] {
    CoinSettings.CoinCannyTreashhold = trackBar1.value();
    redraw();
  };
  trackBar2.ValueChanged = [this, redraw] {
    CoinSettings.CoinTozeroTreashhold = trackBar2.value();
    redraw();
  };
  trackBar3.ValueChanged = [this, redraw] {
    CoinSettings.CoinTruncTreashhold = trackBar3.value();
    redraw();
  };
  checkBox2.CheckedChanged = [this, redraw] {
    trackBar1.setEnabled(checkBox2.checked());
    redraw();
  };
  checkBox4.CheckedChanged = [this, redraw] {
    NetField = checkBox4.checked();
    redraw();
  };
  checkBox1.CheckedChanged = [this, redraw] {
    AdvancedMode = checkBox1.checked();
    setVisible({&trackBar1, &trackBar2, &trackBar3, &label5, &label6, &checkBox2, &groupBox3},
               AdvancedMode);
    groupBox2.setVisible(!AdvancedMode);
    redraw();
  };
  numericUpDown1.ValueChanged = [this, redraw] {
    // Millimetres back to pixels. The centre counts from the image's corner, not the canvas's, so
    // DeltaX is not involved.
    CircleCenter.x = static_cast<float>(numericUpDown1.value() / mmPerPixel());
    redraw();
  };
  numericUpDown2.ValueChanged = [this, redraw] {
    CircleCenter.y = static_cast<float>(numericUpDown2.value() / mmPerPixel());
    redraw();
  };
  numericUpDown3.ValueChanged = [this, redraw] {
    CircleRadius = static_cast<float>(numericUpDown3.value() / 2 / mmPerPixel());
    redraw();
  };
  pictureT.MouseDown = [this](const forms::MouseEventArgs& e) { mouseDown(e); };
  pictureT.MouseMove = [this](const forms::MouseEventArgs& e) { mouseMove(e); };
  pictureT.MouseUp = [this](const forms::MouseEventArgs&) { mouseUp(); };
  // Leaving the picture is handled as a release, because the button may come up outside it.
  pictureT.MouseLeave = [this] { mouseUp(); };
  view.CanvasSize = [] { return BackImg.size(); };
  view.Redraw = [this] {
    if (!Ok_button) DrawNewImage();
  };
}

// Makes sure the handler has stored the clamped value. With a range of 0 to 255, a value of 300
// while the bar stands at 100 moves it to 255 and the change raises the handler; if it already
// stands at 255 nothing changes, so the handler is called by hand.
void CoinTemplate::setLevel(forms::TrackBar& bar, int value) {
  const int shown = std::clamp(value, bar.minimum(), bar.maximum());
  if (bar.value() != shown)
    bar.setValue(shown);
  else if (shown != value && bar.ValueChanged)
    bar.ValueChanged();  // the bar stores what it shows
}

void CoinTemplate::fitZoom() {
  // Scale at which the canvas fills the picture's width: a picture 808 wide over a canvas of 1616
  // gives 0.5. An empty canvas leaves the old scale and avoids dividing by zero.
  if (BackImg.cols > 0) indexSize = static_cast<double>(pictureT.bounds().width) / BackImg.cols;
}

// Chooses the source in order: a handed-in image, then the stored file. A hand-in that is flagged
// but empty does not fall back to the file. A failure inside the try is printed and the editor
// still opens.
void CoinTemplate::Temple_Load() {
  int s = 1;
  try {
    TemplateFormLoaded = DrawCircle = UpdateTemplate = false;
    if (ForceImageTemplate && !ForceImage.empty()) {
      if (ForceImage.channels() > 1) ForceImage = grey(ForceImage);
      s = std::max(ForceImage.rows, ForceImage.cols);
      const int m = std::min(ForceImage.rows, ForceImage.cols);
      buildCoinCanvas(ForceImage);
      // The largest circle about the centre that fits: 640 by 480 gives radius 240 and centre
      // (320, 240).
      CircleRadius = static_cast<float>(m / 2);
      CircleCenter = cv::Point2f(static_cast<float>(ForceImage.cols / 2),
                                 static_cast<float>(ForceImage.rows / 2));
      ImageFromCam = ForceImage.clone();
      button1.setEnabled(false);
      button2.setEnabled(false);
      button3.setVisible(true);
      button4.setVisible(true);
      DrawCircle = true;
      // A handed-in image counts as a new template at once, so closing without OK saves the circle
      // as it stands.
      UpdateTemplate = true;
      UpdateCoinInfo(true);
    } else if (ForceImageTemplate) {
      print("Cant find template! \n");
    } else if (velk::platform::fileExists(templateFile())) {
      const cv::Mat stored = cv::imread(templateFile(), cv::IMREAD_GRAYSCALE);
      buildCoinCanvas(stored);
      s = std::max(stored.rows, stored.cols);
      button1.setEnabled(true);
      button3.setVisible(false);
      button4.setVisible(false);
    } else {
      print("Cant find template! \n");
    }
    fitZoom();
    // Saved before the bars are touched, because setting a bar runs its handler and may overwrite
    // the setting with a clamped value.
    CannyTreashhold = CoinSettings.CoinCannyTreashhold;
    TozeroTreashhold = CoinSettings.CoinTozeroTreashhold;
    TruncTreashhold = CoinSettings.CoinTruncTreashhold;
    // Taken here too: a cancel without "Камера" restores the radius the editor opened with.
    SaveCutCenterRadius = CoinSettings.CoinCutCenterRadius;
    setLevel(trackBar1, CoinSettings.CoinCannyTreashhold);
    setLevel(trackBar2, CoinSettings.CoinTozeroTreashhold);
    setLevel(trackBar3, CoinSettings.CoinTruncTreashhold);
    trackBar4.setMaximum(s / 2);
    if (CoinSettings.CoinCutCenterRadius > 0) {
      checkBox3.setChecked(true);
      trackBar4.setEnabled(true);
      // A radius beyond the limit is dropped, not shortened: 400 with a side of 640 exceeds 320
      // and becomes 0.
      if (CoinSettings.CoinCutCenterRadius > s / 2) CoinSettings.CoinCutCenterRadius = 0;
      setLevel(trackBar4, CoinSettings.CoinCutCenterRadius);
    } else {
      checkBox3.setChecked(false);
      trackBar4.setEnabled(false);
      setLevel(trackBar4, 0);
    }
    groupBox2.setVisible(true);
    groupBox3.setVisible(false);
    ScrollUse();
    DrawNewImage();
  } catch (...) {
    print("Error LF01! \n");
  }
  // Outside the try, so LoadTemplate() runs and redraws are enabled even after a failure above.
  LoadTemplate();
  TemplateFormLoaded = true;
}

// Shows or hides the circle's boxes and, when showing, fills them in millimetres. The flag is
// lowered so that the three sets do not each redraw; callers that need a new picture draw it
// afterwards. It ends true whatever it was before.
void CoinTemplate::UpdateCoinInfo(bool on) {
  TemplateFormLoaded = false;
  try {
    setVisible(
        {&label1, &numericUpDown1, &label2, &numericUpDown2, &label3, &numericUpDown3, &button6},
        on);
    if (on) {
      const double k = mmPerPixel();
      numericUpDown1.setValue(CircleCenter.x * k);
      numericUpDown2.setValue(CircleCenter.y * k);
      numericUpDown3.setValue(2 * CircleRadius * k);
    }
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
  // Also after a failure: the redraws go on.
  TemplateFormLoaded = true;
}

void CoinTemplate::camera() {
  if (!cameraSetting.streaming) return;
  CLearGigEBuffer();
  std::unique_ptr<cv::Mat> frame(FrameC(true));
  if (!frame || frame->empty()) return;
  const int m = std::min(frame->rows, frame->cols);
  // Cloned so that ImageFromCam has its own pixels, whatever grey() returns, before the frame is
  // freed on the next line.
  ImageFromCam = grey(*frame).clone();
  frame.reset();
  buildCoinCanvas(ImageFromCam);
  CircleCenter = cv::Point2f(static_cast<float>(ImageFromCam.cols / 2),
                             static_cast<float>(ImageFromCam.rows / 2));
  CircleRadius = static_cast<float>(m / 2);
  SaveCutCenterRadius = CoinSettings.CoinCutCenterRadius;
  const bool disc =
      CoinSettings.CoinCutCenterRadius > 0 && CoinSettings.CoinCutCenterRadius < CircleRadius;
  checkBox3.setChecked(disc);
  trackBar4.setEnabled(disc);
  DrawCircle = true;
  button1.setEnabled(false);
  button2.setEnabled(false);
  button3.setVisible(true);
  button4.setVisible(true);
  setVisible({&button5, &label4, &numericUpDown4, &checkBox4}, false);
  checkBox1.setVisible(true);
  trackBar4.setMaximum(static_cast<int>(CircleRadius));
  UpdateCoinInfo(true);
  fitZoom();
  ScrollUse();
  DrawNewImage();
}

// Turns the circle into a preview of the template. The template file is not written here:
// UpdateTemplate makes closing() cut the circle again and save it.
void CoinTemplate::cut() {
  Ok_button = true;
  DrawCircle = false;
  UpdateTemplate = true;
  if (AdvancedMode) {
    checkBox1.setChecked(false);
    AdvancedMode = false;
  }
  const cv::Mat templ = cutCircle(ImageFromCam, CircleCenter, CircleRadius);
  cv::cvtColor(templ, OutImage, cv::COLOR_GRAY2BGRA);
  BackImg = templ;
  const int side = std::min(panel.width(), panel.height());
  view.resizePicture(side, side);
  // The template is fitted to the panel's shorter side, within 0.05 to 4: a side of 720 shows 960
  // pixels at 0.75, and 100 pixels would need 7.2 and get 4.
  indexSize = std::clamp(static_cast<double>(side) / OutImage.cols, 0.05, 4.0);
  pictureT.setImage(OutImage);
  button1.setEnabled(true);
  button3.setVisible(false);
  button4.setVisible(false);
  button5.setVisible(true);
  checkBox1.setChecked(false);
  checkBox1.setVisible(false);
  setVisible({&label4, &numericUpDown4, &checkBox4}, true);
  UpdateCoinInfo(false);
  ScrollUse();
  DrawNewImage();
}

// Writes the settings only; Temple_Load() moves the bars to them, which is why reset() calls this
// first.
void CoinTemplate::restoreLevels() {
  CoinSettings.CoinCannyTreashhold = CannyTreashhold;
  CoinSettings.CoinTozeroTreashhold = TozeroTreashhold;
  CoinSettings.CoinTruncTreashhold = TruncTreashhold;
  CoinSettings.CoinCutCenterRadius = SaveCutCenterRadius;
}

// Gives up the current cut and rebuilds the canvas from the handed-in image or the stored file.
// With UpdateTemplate off, closing() then saves no template.
void CoinTemplate::cancel() {
  try {
    Ok_button = false;
    UpdateTemplate = false;
    checkBox1.setChecked(false);
    checkBox1.setVisible(false);
    restoreLevels();
    const bool handedIn = ForceImageTemplate && !ForceImage.empty();
    if (!handedIn) {
      button1.setEnabled(true);
      setVisible({&button3, &button4, &button5}, false);
      setVisible({&label4, &numericUpDown4, &checkBox4}, true);
    } else {
      button5.setVisible(false);
    }
    bool rebuilt = false;
    if (handedIn) {
      buildCoinCanvas(grey(ForceImage));
      rebuilt = true;
    } else if (velk::platform::fileExists(templateFile())) {
      buildCoinCanvas(cv::imread(templateFile(), cv::IMREAD_GRAYSCALE));
      DrawCircle = false;
      rebuilt = true;
    } else {
      print("Cant find template! \n");
    }
    if (rebuilt) {
      fitZoom();
      ScrollUse();
      DrawNewImage();
    }
  } catch (...) {
    print("Error MC04! \n");
  }
  UpdateCoinInfo(false);
  DrawNewImage();
}

// Restores the settings, then loads as on opening. The buttons are hidden before Temple_Load()
// because it shows OK and Cancel again for a handed-in image; the coordinate boxes it also shows
// are hidden after it.
void CoinTemplate::reset() {
  Ok_button = false;
  UpdateTemplate = false;
  button1.setEnabled(true);
  setVisible({&button3, &button4, &button5}, false);
  restoreLevels();
  Temple_Load();
  UpdateCoinInfo(false);
}

// Searches ImageFromCam for the circle with the angle search switched off, and puts the user's
// choice back on both ways out. If nothing is found the present circle stays.
void CoinTemplate::findCircle() {
  const bool angle = CoinSettings.CoinSearchAngle;
  CoinSettings.CoinSearchAngle = false;
  try {
    float x = 0, y = 0, r = 0;
    // The call takes no row step, so rows must lie without gaps; ImageFromCam comes from clone(),
    // which stores them so. The circle comes back in that image's pixels.
    if (SearchCoinMyFrame(ImageFromCam.data, ImageFromCam.cols, ImageFromCam.rows, &x, &y, &r)) {
      CircleCenter = cv::Point2f(x, y);
      CircleRadius = r;
      UpdateCoinInfo(true);
      ScrollUse();
      if (TemplateFormLoaded) DrawNewImage();
      trackBar4.setMaximum(static_cast<int>(CircleRadius));
    }
  } catch (...) {
    CoinSettings.CoinSearchAngle = angle;
    throw;
  }
  CoinSettings.CoinSearchAngle = angle;
}

void CoinTemplate::saveAngle() {
  // Takes no argument, so it must run before the angle is set to zero.
  MakeTemplatewithAngle();
  CoinSettings.CoinTemplateAngle = 0;
  numericUpDown4.setValue(0);
  // Hidden after setValue(0), whose handler can show button7 and set addAngleChanged again.
  button7.setVisible(false);
  addAngleChanged = false;
  if (TemplateFormLoaded) DrawNewImage();
}

// Cuts from the current circle rather than from the preview, so the saved disc follows the latest
// circle values. The save comes before LoadTemplate() so that the load finds the new template
// stored.
void CoinTemplate::closing() {
  DrawCircle = false;
  AdvancedMode = false;
  DrawNewImage();
  if (UpdateTemplate) saveCoinTemplate(cutCircle(ImageFromCam, CircleCenter, CircleRadius));
  LoadTemplate();
  // exchange() reads and clears the flag in one step, so the next opening uses the stored file
  // unless a new image is handed in.
  if (ForceImageTemplate.exchange(false)) ForceImage.release();
  OutImage.release();
  BackImg.release();
  SaveParam(static_cast<int>(cameraSetting.cameraType));
}

void registerCoinTemplateDialog() {
  qt::registerDialog("Dorvan::CoinTemplate", [](forms::Form*) -> std::unique_ptr<forms::Form> {
    return std::make_unique<CoinTemplate>();
  });
}

}  // namespace velk::ui::search
