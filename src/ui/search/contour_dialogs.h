// The contour search settings, the contour chooser that asks the host for a contour through
// its callback, and the older contour search's settings with a live preview; over the forms
// layer, modal on the dialogs' thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/settings_records.h"
#include "platform/forms/forms.h"
#include "platform/forms/zoom_view.h"

namespace velk::ui::contour {

namespace forms = velk::platform::forms;

// Process-wide: each stays set after the first loading of its dialog.
extern std::atomic<bool> FormLoaded;          // SearchContourSettings
extern std::atomic<bool> FormLoad;            // ContourChooseSettings
extern std::atomic<bool> CountourFormLoaded;  // ContourSettings (cleared while it loads)
// The settings dialog switched the stream search on and switches it off again.
extern std::atomic<bool> isShowSearchDisabled;
// The older overlay was on before ContourSettings opened.
extern std::atomic<bool> ContourShowed;
// ContourSettings opened, started the camera: it closes, stops it again.
extern std::atomic<bool> CameraConnectforShow;
extern std::atomic<bool> CameraStartforShow;
// The last previews (dialogs' thread only).
extern cv::Mat ImageWithContour;        // the template contour drawn by the settings dialog
extern cv::Mat ImageforShowContours;    // the chooser's preview
extern cv::Mat ContourImageFromCamera;  // ContourSettings' last camera frame

// --- Levels --------------------------------------------------------------------------------

// The match error of a track bar level: 1000 / 10^level.
double matchErrorOf(int level);
// The level of a stored match error, when it lies in 0..10; none for errors that are not
// positive, not finite, or whose level is outside (tested before any integer cast).
std::optional<int> matchLevelOf(double error);
// The loading repair: Canny 5..255 else 150, a match error with no level 0..10 becomes 1000
// (level 0), black 0..250 else 0, white 5..255 else 255. Answers the match level.
int repairContourLevels(SearchContourSetting& setting);
// ContourAlgorithm with a new smoothing (hundreds) or method (units).
int32_t withSmoothing(int32_t algorithm, int smoothing);
int32_t withMethod(int32_t algorithm, int method);

// --- Drawing -------------------------------------------------------------------------------

struct ContourStatistics {
  int points = 0;
  bool closed = false;
  float width = 0, height = 0;  // of the minimum-area rectangle, millimetres
};

// The template contour (millimetres) in pixels of mmPerPx, centred in its minimum-area
// rectangle's bounding box plus 5 pixels each side and mirrored top to bottom; BGR, white.
// colourful: the rectangle in grey, the points in blue and the contour in green (the
// settings dialog); else the contour alone in black (the chooser). Throws std::runtime_error
// for a scale that is not positive and finite, points beyond int, or an image too large.
cv::Mat drawContourPreview(const std::vector<cv::Point2f>& contourMm, double mmPerPx,
                           bool colourful);
ContourStatistics contourStatistics(const std::vector<cv::Point2f>& contourMm);
// A float in its shortest round-trip text ("180", "12.5").
std::string floatText(float value);
// Shows a BGR preview as BGRA: centred when it fits the box both ways, zoomed otherwise.
void showPreview(forms::PictureBox& box, const cv::Mat& bgr);
// A copy of the template contour, read under its lock.
std::vector<cv::Point2f> templateContour();

// --- The dialogs ---------------------------------------------------------------------------

// The controls both settings dialogs share: the Canny and match levels in groupBox1, the
// method and smoothing lists with the black and white levels in groupBox2 (width w each; the
// dialog places the boxes).
struct ContourLevels {
  ContourLevels(forms::Form& form, int w, forms::Text smoothingCaption);
  // Each handler stores its control's value in contourSetting through `changed`, which
  // decides whether it runs and what follows: the bars on the user's moves, the lists on
  // every value change.
  void bind(const std::function<void(const std::function<void()>&)>& changed);

  forms::GroupBox& levelsBox;
  forms::GroupBox& processBox;
  forms::TrackBar& trackBar1;  // Canny 5..255
  forms::Label& KannyLabel;
  forms::TrackBar& trackBar2;  // match level 0..10
  forms::Label& ContourErrLabel;
  forms::ComboBox& comboBox2;  // position method
  forms::ComboBox& comboBox1;  // smoothing
  forms::TrackBar& trackBar3;  // black 0..250
  forms::Label& TozeroLabel;
  forms::TrackBar& trackBar4;  // white 5..255
  forms::Label& TruncLabel;
};

// "Dorvan::SearchContourSettings": the class-based contour search.
class SearchContourSettings : public forms::Form {
 public:
  SearchContourSettings();

  ContourLevels levels;
  forms::NumericUpDown& OpenKernelSize;
  forms::NumericUpDown& OpentIter;
  forms::NumericUpDown& CloseKernelSize;
  forms::NumericUpDown& CloseIter;
  forms::CheckBox& checkBox2;  // 180-degree check
  forms::NumericUpDown& axeX;
  forms::NumericUpDown& axeY;
  forms::Label& pointsLabel;  // "Кол. точек:" value
  forms::Label& closedLabel;  // "Нет" / "Да"
  forms::Label& widthLabel;
  forms::Label& heightLabel;
  forms::Button& changeButton;  // "Изменить"
  forms::PictureBox& TemplateShowC;

  // The template contour with its statistics (when it has more than one point).
  void DrawContours();

 private:
  void load();
  void closed();
  void changed(const std::function<void()>& store);
  void chooseContour();
};

// "Dorvan::ContourChooseSettings": the host's contours by name; the chosen one becomes the
// template contour on "Применить".
class ContourChooseSettings : public forms::Form {
 public:
  explicit ContourChooseSettings(forms::Form* owner = nullptr);
  ~ContourChooseSettings() override;

  forms::PictureBox& pictureBox_Contours;
  forms::ListBox& listBox1;
  forms::Button& button1;  // "Применить"
  forms::Button& button2;  // "Отмена"
  forms::Timer& WaiterToUpdateContour;

 private:
  void load();
  void selected();
  void tick();
  void apply();
  // Black on white, in the box's zoom.
  void preview(const std::vector<cv::Point2f>& contour);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "Dorvan::ContourSettings": the older contour search, with the camera preview.
class ContourSettings : public forms::Form {
 public:
  ContourSettings();

  forms::Panel& panel1;  // left, the controls
  ContourLevels levels;
  forms::Button& button1;  // ">>" / "<<"
  forms::Panel& panel2;    // right, the preview
  forms::PictureBox& pictureBox1;
  forms::Timer& timer1;

 private:
  void load();
  void closed();
  void toggle();
  void tick();
};

// The client area of a fixed form, changed while it shows (the forms layer sizes a form only
// at construction).
void setClientSize(forms::Form& form, int width, int height);
cv::Size clientSize(const forms::Form& form);

// Registers the three dialogs with the Qt service.
void registerContourDialogs();

}  // namespace velk::ui::contour
