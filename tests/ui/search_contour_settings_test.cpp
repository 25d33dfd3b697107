// The contour search settings dialog offscreen: the stored values it shows and repairs, the
// handlers that store them, the stream search it switches, the template preview and the
// chooser it opens.
#include <QPushButton>
#include <cmath>
#include <limits>

#include "camera/camera.h"
#include "contour_fixture.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

using ui::contour::SearchContourSettings;

// The alias gives these tests their own suite name while the shared contour fixture does the
// set-up.
class SearchContourSettingsDialog : public ContourDialogTest {};

TEST_F(SearchContourSettingsDialog, ListsEncodeSmoothingAndMethod) {
  contourSetting.ContourAlgorithm = 0;
  {
    SearchContourSettings f;
    f.showModeless();
    f.levels.comboBox1.setSelectedIndex(2);
    f.levels.comboBox2.setSelectedIndex(1);
    // The smoothing index is stored in the hundreds and the method index below them: 2 * 100 + 1 =
    // 201.
    EXPECT_EQ(contourSetting.ContourAlgorithm, 201);
    f.close();
  }
  // Smoothing code 3 with the method 5, outside the list: "Minimal shape"; above 4: "No".
  struct Case {
    int32_t stored;
    int smoothing, method;
  };
  // 305 splits into smoothing 3 and method 5, and the unknown method falls back to 1. 701 has
  // smoothing 7, above the list, so it becomes 0 while method 1 stands. The negative code falls
  // back to 0 and 1.
  for (Case c : {Case{305, 3, 1}, Case{701, 0, 1}, Case{-5, 0, 1}}) {
    contourSetting.ContourAlgorithm = c.stored;
    SearchContourSettings f;
    f.showModeless();
    EXPECT_EQ(f.levels.comboBox1.selectedIndex(), c.smoothing) << c.stored;
    EXPECT_EQ(f.levels.comboBox2.selectedIndex(), c.method) << c.stored;
    f.close();
  }
}

TEST_F(SearchContourSettingsDialog, LoadingRepairsTheLevels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int canny;
    double error;
    int black, white;
    int cannyAfter;
    double errorAfter;
    int level, blackAfter, whiteAfter;
  };
  // The error bar shows 3 - log10(error): 0.01 gives 5, 1 gives 3, 1000 gives 0 and 1e-7 gives 10.
  // Zero, negative, NaN, the tiny 1e-320 and 5000 all become 1000, level 0. Canny values 3 and 300
  // become 150 while 5 stays; black 251 becomes 0 while 250 stays; white 4 becomes 255 while 5
  // stays.
  const Case cases[] = {
      {3, 0.01, 0, 255, 150, 0.01, 5, 0, 255},
      {300, 0.01, 10, 200, 150, 0.01, 5, 10, 200},
      {155, 0.0, 0, 255, 155, 1000, 0, 0, 255},
      {155, -1, 0, 255, 155, 1000, 0, 0, 255},
      {155, nan, 0, 255, 155, 1000, 0, 0, 255},
      {155, 1e-320, 0, 255, 155, 1000, 0, 0, 255},
      {155, 1e-7, 0, 255, 155, 1e-7, 10, 0, 255},
      {155, 5000, 0, 255, 155, 1000, 0, 0, 255},
      {155, 1000, 251, 255, 155, 1000, 0, 0, 255},
      {155, 1, 250, 4, 155, 1, 3, 250, 255},
      {5, 10, 0, 5, 5, 10, 2, 0, 5},
  };
  for (const Case& c : cases) {
    contourSetting.ContourCannyTreashhold = c.canny;
    contourSetting.ContourMatchError = c.error;
    contourSetting.ContourTozeroTreashhold = c.black;
    contourSetting.ContourTruncTreashhold = c.white;
    SearchContourSettings f;
    // The repair happens while the dialog loads and is written back to the global settings, not
    // only to the bars.
    f.showModeless();
    SCOPED_TRACE(testing::Message()
                 << c.canny << " " << c.error << " " << c.black << " " << c.white);
    EXPECT_EQ(contourSetting.ContourCannyTreashhold, c.cannyAfter);
    // The comparison is exact on purpose: an accepted error must not be rewritten through its
    // rounded bar level.
    EXPECT_EQ(contourSetting.ContourMatchError, c.errorAfter);
    EXPECT_EQ(contourSetting.ContourTozeroTreashhold, c.blackAfter);
    EXPECT_EQ(contourSetting.ContourTruncTreashhold, c.whiteAfter);
    EXPECT_EQ(f.levels.trackBar1.value(), c.cannyAfter);
    EXPECT_EQ(f.levels.KannyLabel.text(), std::to_string(c.cannyAfter));
    EXPECT_EQ(f.levels.trackBar2.value(), c.level);
    EXPECT_EQ(f.levels.ContourErrLabel.text(), std::to_string(c.level));
    EXPECT_EQ(f.levels.trackBar3.value(), c.blackAfter);
    EXPECT_EQ(f.levels.trackBar4.value(), c.whiteAfter);
    f.close();
  }
}

TEST_F(SearchContourSettingsDialog, HandlersStoreAfterTheFirstLoading) {
  contourSetting.ContourOpeningKsize = 200;  // beyond the box: shown at 100
  contourSetting.ContourOffsetX_mm = -150;
  contourSetting.ContourMatchError = 1000;  // level 0
  {
    SearchContourSettings f;
    f.showModeless();
    // Filling the controls for the first time must not reach the handlers, so the search hears
    // nothing and the out-of-range values stay stored although the boxes show their limits.
    EXPECT_EQ(recorder->updates, 0);
    EXPECT_EQ(f.OpenKernelSize.value(), 100);
    EXPECT_EQ(f.axeX.value(), -100);
    EXPECT_EQ(contourSetting.ContourOpeningKsize, 200);
    EXPECT_EQ(contourSetting.ContourOffsetX_mm, -150);

    drag(f.levels.trackBar2, 5);
    // Level 5 is turned back into an error as 10^(3 - 5) = 0.01; the power may differ in its last
    // bits, so the comparison allows for that.
    EXPECT_DOUBLE_EQ(contourSetting.ContourMatchError, 0.01);
    EXPECT_EQ(f.levels.ContourErrLabel.text(), "5");
    drag(f.levels.trackBar1, 77);
    drag(f.levels.trackBar3, 30);
    drag(f.levels.trackBar4, 200);
    EXPECT_EQ(contourSetting.ContourCannyTreashhold, 77);
    EXPECT_EQ(f.levels.KannyLabel.text(), "77");
    EXPECT_EQ(contourSetting.ContourTozeroTreashhold, 30);
    EXPECT_EQ(contourSetting.ContourTruncTreashhold, 200);
    // Each of the four drags tells the search once.
    EXPECT_EQ(recorder->updates, 4);

    f.OpentIter.setValue(7);
    f.CloseKernelSize.setValue(9);
    f.CloseIter.setValue(2);
    f.axeY.setValue(12.25);
    f.checkBox2.setChecked(!f.checkBox2.checked());
    EXPECT_EQ(contourSetting.ContourOpeningIter, 7);
    EXPECT_EQ(contourSetting.ContourClosingKsize, 9);
    EXPECT_EQ(contourSetting.ContourClosingIter, 2);
    EXPECT_EQ(contourSetting.ContourOffsetY_mm, 12.25);
    EXPECT_EQ(contourSetting.ExtraAngle180, f.checkBox2.checked());
    // Four number boxes and one check box add five calls to the earlier four.
    EXPECT_EQ(recorder->updates, 9);
    f.close();
  }
  // The second opening: the boxes and lists store what they show while loading; the bars not.
  contourSetting.ContourOpeningKsize = 200;
  contourSetting.ContourCannyTreashhold = 100;
  // Clearing the counter leaves only the calls made by the second opening.
  recorder->updates = 0;
  // This is a new object, so whatever marks the first loading as done has to outlive the dialog
  // that did it.
  SearchContourSettings f;
  f.showModeless();
  EXPECT_EQ(contourSetting.ContourOpeningKsize, 100);
  // The offset is still the -150 left by the first opening; this loading shows it as -100 and
  // stores that.
  EXPECT_EQ(contourSetting.ContourOffsetX_mm, -100);
  EXPECT_EQ(contourSetting.ContourCannyTreashhold, 100);
  EXPECT_GT(recorder->updates, 0);
  f.close();
}

TEST_F(SearchContourSettingsDialog, SwitchesTheStreamSearchForItsLifetime) {
  // With the stream search off, the dialog must put in a search of its own and turn showing on,
  // then undo the switch when it closes.
  ShowSearch = false;
  {
    SearchContourSettings f;
    f.showModeless();
    EXPECT_TRUE(ShowSearch);
    // This copy of the shared pointer keeps the dialog's search alive, so its flag can still be
    // read after closing.
    auto shown = SearchforShow.load();
    EXPECT_NE(shown, recorder);
    EXPECT_TRUE(shown->showBackground);
    f.close();
    EXPECT_FALSE(ShowSearch);
    EXPECT_FALSE(shown->showBackground);
  }
  // With showing already on, the dialog must use the search that is there, and leave both it and
  // the switch in place afterwards, changing only the background flag.
  ShowSearch = true;
  SearchforShow.store(recorder);
  SearchContourSettings f;
  f.showModeless();
  EXPECT_TRUE(recorder->showBackground);
  f.close();
  EXPECT_TRUE(ShowSearch);
  EXPECT_EQ(SearchforShow.load(), recorder);
  EXPECT_FALSE(recorder->showBackground);
}

TEST_F(SearchContourSettingsDialog, ClosingSavesOnlyWithACameraOpen) {
  // These globals are changed below, so they are copied here and put back at the end for the tests
  // that follow.
  const CamSeting saved = cameraSetting;
  const std::string savedName = CurrentCameraNameUSB;
  cameraSetting.cameraType = CameraType::USB;
  CurrentCameraNameUSB = "Cam";
  const std::string file = settingsFilePath("Cam", LensID);
  // The closed camera goes first, since the file written in the second pass would spoil a check
  // that none exists.
  for (bool opened : {false, true}) {
    cameraSetting.opened = opened;
    testing::internal::CaptureStdout();
    {
      SearchContourSettings f;
      f.showModeless();
      f.close();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(platform::fileExists(file), opened);
  }
  cameraSetting = saved;
  CurrentCameraNameUSB = savedName;
}

TEST_F(SearchContourSettingsDialog, ChangeWithoutNamesShowsTheBoxOnly) {
  // The answer is scripted beforehand so that the message box does not wait for a user.
  forms::scriptMessageBoxAnswer(forms::DialogResult::OK);
  SearchContourSettings f;
  f.showModeless();
  // Counting after the dialog is shown includes the dialog itself, so an equal count later means
  // that no chooser was added.
  const int open = forms::openFormCount();
  f.changeButton.performClick();
  EXPECT_EQ(askedBoxes(), std::vector<std::string>{"Нет объектов для выбора контура!|Внимание"});
  EXPECT_EQ(forms::openFormCount(), open);
  EXPECT_FALSE(contoursChooser.chooserOpen);
  f.close();
}

TEST_F(SearchContourSettingsDialog, ChangeOpensTheChooserAndDrawsItsChoice) {
  // A single name is enough to get past the message box and open the chooser.
  AllContourObject = {"Triangle"};
  ModalDriver driver;
  driver.on("Dorvan::ContourChooseSettings", [](QWidget* w) {
    // Nothing was asked of the host: "Применить" keeps the template.
    w->findChild<QPushButton*>("button1")->click();
  });
  SearchContourSettings f;
  f.showModeless();
  // The template is changed after the dialog has drawn the old one, so the label can read 3 only
  // if the choice causes a new drawing. The last point repeats the first and is not counted.
  ContourTemplate = {{0, 0}, {10, 0}, {10, 5}, {0, 0}};
  f.changeButton.performClick();
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(f.pointsLabel.text(), "3");
  f.close();
}

TEST_F(SearchContourSettingsDialog, PreviewOfTheTemplate) {
  SearchContourSettings f;
  f.showModeless();
  // The default 180 x 250 rectangle: its minimum-area rectangle's bounding box plus 5 a side.
  ASSERT_EQ(f.TemplateShowC.image().size(), cv::Size(192, 261));
  EXPECT_EQ(f.TemplateShowC.sizeMode(), forms::PictureSizeMode::CenterImage);
  cv::Mat shown = f.TemplateShowC.image();
  // This pixel lies within the 5 px margin, so it must be plain white.
  EXPECT_EQ(shown.at<cv::Vec4b>(2, 2), cv::Vec4b(255, 255, 255, 255));
  int green = 0;
  for (int y = 0; y < shown.rows; ++y)
    for (int x = 0; x < shown.cols; ++x)
      green += shown.at<cv::Vec4b>(y, x) == cv::Vec4b(0, 255, 0, 255);
  // The outline is about 2 * (180 + 250) = 860 px long; the lower bound of 700 leaves room for how
  // the line is drawn.
  EXPECT_GT(green, 700);
  EXPECT_EQ(f.pointsLabel.text(), "4");
  EXPECT_EQ(f.closedLabel.text(), "Да");
  // The width label gives the 250 side although the picture is taller than wide, so these labels
  // do not follow the picture's axes.
  EXPECT_EQ(f.widthLabel.text(), "250");
  EXPECT_EQ(f.heightLabel.text(), "180");

  // Half a millimetre per pixel doubles the drawing: 180 / 0.5 = 360 and 250 / 0.5 = 500 px. The
  // margin stays in pixels, and the larger picture is shown with Zoom instead of at its own size.
  calibration.Correlation_mm_px = 0.5;
  f.DrawContours();
  EXPECT_EQ(f.TemplateShowC.image().size(), cv::Size(372, 511));
  EXPECT_EQ(f.TemplateShowC.sizeMode(), forms::PictureSizeMode::Zoom);

  calibration.Correlation_mm_px = 1;
  ContourTemplate = {{0, 0}, {10, 0}, {10, 5}, {0, 0}};
  f.DrawContours();
  EXPECT_EQ(f.pointsLabel.text(), "3");
  EXPECT_EQ(f.closedLabel.text(), "Да");
  // Without the repeated last point the count is still 3, but the contour is reported as open.
  ContourTemplate = {{0, 0}, {10, 0}, {10, 5}};
  f.DrawContours();
  EXPECT_EQ(f.pointsLabel.text(), "3");
  EXPECT_EQ(f.closedLabel.text(), "Нет");
  f.close();
}

TEST_F(SearchContourSettingsDialog, RefusedDrawingsSayWhatFailed) {
  SearchContourSettings f;
  f.showModeless();
  // This header keeps the old pixels alive, so an equal data address later really means the same
  // image and not a new one at a reused address.
  const cv::Mat before = f.TemplateShowC.image();
  struct Case {
    double scale;
    std::vector<cv::Point2f> contour;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An empty contour keeps the current template and tests the scale alone. A scale of 1e-30 would
  // ask for 180 / 1e-30 = 1.8e32 px, and the last case, at scale 1, for a picture a million pixels
  // on each side.
  for (const Case& c : {Case{0, {}}, Case{-1, {}}, Case{inf, {}}, Case{std::nan(""), {}},
                        Case{1e-30, {}}, Case{1, {{0, 0}, {1e6f, 0}, {1e6f, 1e6f}}}}) {
    calibration.Correlation_mm_px = c.scale;
    if (!c.contour.empty()) ContourTemplate = c.contour;
    testing::internal::CaptureStdout();
    f.DrawContours();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error draw template contour\n"), std::string::npos) << c.scale;
    // A failed drawing must leave the previous preview on show, with the very same pixels.
    EXPECT_EQ(f.TemplateShowC.image().data, before.data);
  }
  f.close();
}

TEST_F(SearchContourSettingsDialog, TheOpenersShowBothSettingsDialogs) {
  // The openers find their dialogs through this service, which is taken out again once both have
  // returned.
  ui::setDialogService(ui::qt::qtDialogService());
  std::vector<std::string> seen;
  ModalDriver driver;
  // Both handlers are registered before the first opener runs, since each opener blocks until its
  // dialog is closed.
  driver
      .on("Dorvan::SearchContourSettings",
          [&](QWidget* w) {
            seen.push_back(w->objectName().toStdString());
            w->close();
          })
      .on("Dorvan::ContourSettings", [&](QWidget* w) {
        seen.push_back(w->objectName().toStdString());
        w->close();
      });
  testing::internal::CaptureStdout();
  // The names arrive in one string separated by a bar, and "A|B" has to end up as two entries in
  // AllContourObject.
  SearhSettingWithCallback("A|B", nullptr);
  OpenContourSettings();
  testing::internal::GetCapturedStdout();
  ui::setDialogService(nullptr);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Dorvan::SearchContourSettings", "Dorvan::ContourSettings"}));
  EXPECT_EQ(AllContourObject, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace velk::test
