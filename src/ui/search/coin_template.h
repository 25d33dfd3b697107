// The circular template editor: a circle placed on a camera frame (or on the host's image),
// an optional centre disc masked out, the template's angle, a preview of the circle search's
// pre-processing, and on closing the cut circle stored as "Template.jpg" with "Template.yml".
#pragma once

#include <opencv2/core.hpp>

#include "platform/forms/zoom_view.h"
#include "search/search.h"

// The editor's own process-wide state beside what the rotated template reads (search.h).
// Editor thread only; it persists between openings except what loading sets.
namespace CoinTemplateValue {
// Offset of the source image on the square canvas.
extern float DeltaX, DeltaY;
// The circle is shown and can be moved.
extern bool DrawCircle;
extern bool Ok_button;
// The view shows the search's pre-processing.
extern bool AdvancedMode;
// A 20 x 20 grid over the cut template.
extern bool NetField;
// The mouse drags the centre, the rim; the cursor is hidden during a drag.
extern bool ChangeCenterCircle, ChangeRadiusCircle, CursourHided;
// Last mouse point in canvas pixels during a drag.
extern double MouseX, MouseY;
// The mouse point of the last wheel turn.
extern double XPositionScrollCam, YPositionScrollCam;
extern double indexSize;  // zoom, 1.0 at load
extern float deltaWheel;  // zoom step, 0.1
// Redraws and the gated handlers act.
extern bool TemplateFormLoaded;
// The levels as loading found them (150, 0, 255 at load) and the centre disc radius, which
// "Отмена" and "Сбросить изменения" restore.
extern int32_t CannyTreashhold, TozeroTreashhold, TruncTreashhold;
extern int32_t SaveCutCenterRadius;
}  // namespace CoinTemplateValue

namespace velk::ui::search {

namespace forms = velk::platform::forms;

class CoinTemplate : public forms::Form {
 public:
  CoinTemplate();

  // "Новый шаблон".
  forms::GroupBox& groupBox1;
  forms::Button& button1;  // camera
  forms::Button& button2;  // load (stays disabled)
  forms::Button& button3;  // OK: cut
  forms::Button& button4;  // cancel
  forms::Button& button5;  // reset changes
  forms::Label& label1;
  forms::NumericUpDown& numericUpDown1;  // X, mm
  forms::Label& label2;
  forms::NumericUpDown& numericUpDown2;  // Y, mm
  forms::Label& label3;
  forms::NumericUpDown& numericUpDown3;  // diameter, mm
  forms::Button& button6;                // find circle
  forms::CheckBox& checkBox1;            // search settings (advanced view)
  // "Коррекция шаблона".
  forms::GroupBox& groupBox2;
  forms::CheckBox& checkBox3;  // cut out the centre
  forms::TrackBar& trackBar4;  // centre disc radius
  forms::Label& label4;
  forms::NumericUpDown& numericUpDown4;  // template angle
  forms::Button& button7;                // save the turned template
  forms::CheckBox& checkBox4;            // grid
  // The pre-processing levels.
  forms::GroupBox& groupBox3;
  forms::Label& label5;
  forms::TrackBar& trackBar2;  // to-zero level
  forms::Label& label6;
  forms::TrackBar& trackBar3;  // white cut level
  forms::CheckBox& checkBox2;  // edges
  forms::Label& label7;
  forms::TrackBar& trackBar1;  // Canny level

  forms::Panel& panel;  // the right side, white
  forms::PictureBox& pictureT;
  forms::ScrollBar& hScrollBar1;
  forms::ScrollBar& vScrollBar1;

  void UpdateCoinInfo(bool on);
  void DrawNewImage();

 private:
  void Temple_Load();
  void camera();
  void cut();
  void cancel();
  void reset();
  void findCircle();
  void saveAngle();
  void closing();
  void mouseDown(const forms::MouseEventArgs& e);
  void mouseMove(const forms::MouseEventArgs& e);
  void mouseUp();
  void wheel(const forms::MouseEventArgs& e);
  void ScrollUse();
  void scrolled(bool vertical);
  void hideCursor(bool hidden);
  void restoreLevels();
  void showLevels();
  void showBoxes(bool on);
  void setRadiusBoxes();
  void fitZoom();
  cv::Point2f toCanvas(int x, int y) const;
  bool overCentre(cv::Point2f p) const;
  bool overRim(cv::Point2f p) const;
  void setLevel(forms::TrackBar& bar, int value);
  bool docked_ = true;
};

// The circle cut from the source image: d x d, d = (int)(2 r), white outside the disc of
// radius (int) r. Throws cv::Exception when the square leaves the image.
cv::Mat cutCircle(const cv::Mat& source, cv::Point2f centre, float radius);

// Registers "Dorvan::CoinTemplate" with the Qt service.
void registerCoinTemplateDialog();

}  // namespace velk::ui::search
