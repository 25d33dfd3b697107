// The circle search settings dialog offscreen: loading from CoinSettings and the template,
// refused stored values, the handlers with the stream's search object and the settings file,
// the tick, the preview pixels and the nested circular template editor.
#include "ui/search/search_circle_setting.h"

#include <QImage>
#include <QPixmap>
#include <QSlider>
#include <QWidget>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/camera_fixture.h"
#include "forms_fixture.h"
#include "search/search.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

using ui::search::SearchCircleSetting;
namespace forms = velk::platform::forms;

// The stream's search object: counts its UpdateConfig calls and what CoinSettings held then.
class RecordingSearch : public SearchCommon {
 public:
  void Search(cv::Mat) override {}
  void Search() override {}
  // Copying the global at the moment of the call shows whether a handler stored its field before
  // it told the search; a bare counter would miss the wrong order.
  void UpdateConfig() override { seen.push_back(CoinSettings); }
  void printInfo() override {}
  void makeOldStyle() override {}
  void useGPU(bool) override {}
  std::vector<SearchCoinSettings> seen;
};

// The dialog works on global settings, the global template and the shared stream search, so the
// fixture puts them into a known state before each test. Camera closed, a grey 200 x 200 template
// and the recorder as stream search are the starting point that the tests then change.
class SearchCircleSettingDialog : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    offscreenApplication();
    // The template editor and the openers reach their dialogs through this service, so it has to
    // be installed before a button or opener is used.
    ui::setDialogService(ui::qt::qtDialogService());
    CoinSettings = SearchCoinSettings();
    ::calibration = CalibCam();
    useSearchAll = true;
    SearchAlgType = searchAlg::Circle;
    SearchforShow.store(stream);
    cameraSetting.cameraType = CameraType::USB;
    cameraSetting.opened = false;
    // The camera name forms the start of the settings file name that settingsFile() looks for.
    CurrentCameraNameUSB = "Circle Cam";
    TemplImg = cv::Mat(200, 200, CV_8UC1, cv::Scalar(90));
  }
  void TearDown() override {
    // The global search pointer and the template images outlive a test, so they are emptied here
    // to keep one test's object and pixels out of the next.
    SearchforShow.store(nullptr);
    TemplImg.release();
    ui::search::TemplateCircleOrig.release();
    ui::search::TemplateCircleTemp.release();
    CameraTest::TearDown();
  }

  // Showing the dialog runs its loading, and doing it modeless returns control at once, so a test
  // can inspect the controls and fire ticks by hand.
  static std::unique_ptr<SearchCircleSetting> open() {
    auto d = std::make_unique<SearchCircleSetting>();
    d->showModeless();
    return d;
  }
  static std::vector<std::string> templateLabels(SearchCircleSetting& d) {
    return {d.Diametr.text(), d.CheckAngle.text(), d.CutCenter.text(), d.CutRadius.text()};
  }
  // The five settings controls: method, smoothing, angle, black, white.
  static std::vector<int> controls(SearchCircleSetting& d) {
    // The check box state becomes 0 or 1 here, which lets one integer vector compare all five
    // controls.
    return {d.comboBox3.selectedIndex(), d.comboBox1.selectedIndex(), d.checkBox1.checked(),
            d.BlackLevel.value(), d.WhiteLevel.value()};
  }
  // The preview as drawn, at the centre of the picture box.
  static QColor centreShown(SearchCircleSetting& d) {
    // Grabbing the widget paints it anew, so this reads what the user would see, not the image
    // object the box holds.
    QImage shown = d.TemplateShowC.widget()->grab().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  }
  std::string settingsFile() const { return data.file("Circle Cam_setting.yml"); }

  std::shared_ptr<RecordingSearch> stream = std::make_shared<RecordingSearch>();
};

// These are the texts before any template is read. The third one tells the states apart: a loaded
// template with a cut radius of 0 shows "Нет" there, so "Да" beside two zeros means the labels
// were not filled.
const std::vector<std::string> kUntouchedLabels = {"0", "Нет", "Да", "0"};

TEST_F(SearchCircleSettingDialog, LoadingShowsTheStoredSettingsAndTheTemplate) {
  struct Case {
    int algorithm, smooth;
    bool angle;
    int black, white, cut;
    bool gpu;
    double mmPerPixel;
    std::vector<std::string> labels;
  };
  // The first and last labels are pixels times millimetres per pixel. In the second case the 200
  // px template gives 200 * 0.1 = 20 and the cut radius 3 * 0.1 = 0.3; in the third they are 200 *
  // 0.25 = 50 and 12 * 0.25 = 3. A cut of 0 turns the third label to "Нет".
  const Case cases[] = {
      {0, 0, false, 0, 255, 0, false, 1.0, {"200", "Нет", "Нет", "0"}},
      {3, 2, true, 250, 5, 3, true, 0.1, {"20", "Да", "Да", "0.3"}},
      {1, 4, false, 40, 180, 12, false, 0.25, {"50", "Нет", "Да", "3"}},
  };
  for (const Case& c : cases) {
    CoinSettings.CoinAlgorithm = c.algorithm;
    CoinSettings.CoinSmooth = c.smooth;
    CoinSettings.CoinSearchAngle = c.angle;
    CoinSettings.CoinTozeroTreashhold = c.black;
    CoinSettings.CoinTruncTreashhold = c.white;
    CoinSettings.CoinCutCenterRadius = c.cut;
    CoinSettings.CoinUseGPU = c.gpu;
    ::calibration.Correlation_mm_px = c.mmPerPixel;
    auto d = open();
    SCOPED_TRACE(c.algorithm);
    EXPECT_EQ(controls(*d), (std::vector<int>{c.algorithm, c.smooth, c.angle, c.black, c.white}));
    EXPECT_EQ(d->GpuStatus.visible(), c.gpu);
    EXPECT_EQ(templateLabels(*d), c.labels);
    ASSERT_FALSE(d->TemplateShowC.image().empty());
    // The template is single-channel grey, but the picture box takes only BGRA, so the preview has
    // to be converted.
    EXPECT_EQ(d->TemplateShowC.image().type(), CV_8UC4);
    EXPECT_TRUE(d->isFormLoad);
    EXPECT_TRUE(d->UpdateTick.enabled());
    EXPECT_EQ(d->UpdateTick.interval(), 3000);
    // Loading stores nothing and leaves the stream's object alone.
    EXPECT_TRUE(stream->seen.empty());
    EXPECT_FALSE(platform::fileExists(settingsFile()));
  }
}

TEST_F(SearchCircleSettingDialog, AStoredValueOutsideItsControlStopsLoadingAndEveryTick) {
  struct Case {
    const char* what;
    // A pointer to member lets one loop body set, change and check a different field in each case.
    int32_t SearchCoinSettings::*field;
    int32_t stored;
    std::function<void(SearchCircleSetting&)> change;  // the user sets that control
    int32_t changed;
  };
  const Case cases[] = {
      {"black 252", &SearchCoinSettings::CoinTozeroTreashhold, 252,
       [](SearchCircleSetting& d) { d.BlackLevel.setValue(100); }, 100},
      {"white 3", &SearchCoinSettings::CoinTruncTreashhold, 3,
       [](SearchCircleSetting& d) { d.WhiteLevel.setValue(120); }, 120},
      {"smoothing 7", &SearchCoinSettings::CoinSmooth, 7,
       [](SearchCircleSetting& d) { d.comboBox1.setSelectedIndex(2); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoinSettings = SearchCoinSettings();
    // The GPU flag and the cut radius are given values that would show if loading got that far, so
    // an invisible GPU status and untouched labels prove it stopped at the refused control.
    CoinSettings.CoinUseGPU = true;
    CoinSettings.CoinCutCenterRadius = 4;
    CoinSettings.*c.field = c.stored;
    auto d = open();
    EXPECT_FALSE(d->GpuStatus.visible());
    EXPECT_TRUE(d->TemplateShowC.image().empty());
    EXPECT_EQ(templateLabels(*d), kUntouchedLabels);
    EXPECT_TRUE(d->isFormLoad);
    // A tick reads the same settings again and stops at the same value, so the preview and labels
    // stay as they were until the value is put right.
    ASSERT_TRUE(d->UpdateTick.fire());
    EXPECT_TRUE(d->TemplateShowC.image().empty());
    EXPECT_EQ(templateLabels(*d), kUntouchedLabels);
    // The dialog still works: the control stores, and the next tick completes.
    d->checkBox3.setChecked(true);
    c.change(*d);
    EXPECT_EQ(CoinSettings.*c.field, c.changed);
    // The vector must hold an entry before back() is called on it, hence the assertion that ends
    // the test.
    ASSERT_FALSE(stream->seen.empty());
    EXPECT_EQ(stream->seen.back().*c.field, c.changed);
    ASSERT_TRUE(d->UpdateTick.fire());
    // With the value accepted the tick gets through to the template: 200 px at the default scale
    // of 1 and the cut radius of 4 set above.
    EXPECT_EQ(templateLabels(*d), (std::vector<std::string>{"200", "Нет", "Да", "4"}));
    EXPECT_FALSE(d->TemplateShowC.image().empty());
  }
}

TEST_F(SearchCircleSettingDialog, AnEmptyTemplateLeavesTheLabelsAndShowsNoPreview) {
  TemplImg.release();
  CoinSettings.CoinSearchAngle = true;
  CoinSettings.CoinCutCenterRadius = 0;
  CoinSettings.CoinUseGPU = true;
  // Loading shows the settings first and the template last, so with no template the GPU status and
  // the angle box are right while the labels keep their first texts.
  auto d = open();
  EXPECT_TRUE(d->GpuStatus.visible());  // the settings before the template are shown
  EXPECT_TRUE(d->checkBox1.checked());
  EXPECT_EQ(templateLabels(*d), kUntouchedLabels);
  EXPECT_TRUE(d->TemplateShowC.image().empty());
  ASSERT_TRUE(d->UpdateTick.fire());
  EXPECT_EQ(templateLabels(*d), kUntouchedLabels);
  // Handlers must go on storing even though there is no template to show.
  d->checkBox1.setChecked(false);
  EXPECT_FALSE(CoinSettings.CoinSearchAngle);
  d->checkBox3.setChecked(true);  // nothing to preview
  EXPECT_TRUE(d->TemplateShowC.image().empty());
}

TEST_F(SearchCircleSettingDialog, ValueHandlersStoreTheirFieldsAndReachTheStreamSearch) {
  struct Case {
    const char* what;
    std::function<void(SearchCircleSetting&)> act;
    std::function<bool(const SearchCoinSettings&)> stored;
  };
  const Case cases[] = {
      {"smoothing", [](SearchCircleSetting& d) { d.comboBox1.setSelectedIndex(3); },
       [](const SearchCoinSettings& s) { return s.CoinSmooth == 3; }},
      {"method", [](SearchCircleSetting& d) { d.comboBox3.setSelectedIndex(2); },
       [](const SearchCoinSettings& s) { return s.CoinAlgorithm == 2; }},
      {"angle", [](SearchCircleSetting& d) { d.checkBox1.setChecked(true); },
       [](const SearchCoinSettings& s) { return s.CoinSearchAngle; }},
      {"black", [](SearchCircleSetting& d) { d.BlackLevel.setValue(70); },
       [](const SearchCoinSettings& s) { return s.CoinTozeroTreashhold == 70; }},
      {"white", [](SearchCircleSetting& d) { d.WhiteLevel.setValue(160); },
       [](const SearchCoinSettings& s) { return s.CoinTruncTreashhold == 160; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings and recorder start afresh for each case, so a value or a call left by the previous
    // one cannot satisfy the checks.
    CoinSettings = SearchCoinSettings();
    stream->seen.clear();
    auto d = open();
    // Ticking this box is not reported to the stream search: the count checked below is one, and
    // that one belongs to the control under test.
    d->checkBox3.setChecked(true);
    c.act(*d);
    EXPECT_TRUE(c.stored(CoinSettings));
    ASSERT_EQ(stream->seen.size(), 1u);
    EXPECT_TRUE(c.stored(stream->seen[0]));
    // No camera open: nothing is written.
    EXPECT_FALSE(platform::fileExists(settingsFile()));
  }
}

TEST_F(SearchCircleSettingDialog, TheListsSaveAndReloadTheTemplateOnlyWithACameraOpen) {
  // The file has 40 rows and 30 columns, which cv::Size gives as width 30, height 40. That differs
  // from the 200 x 200 template in memory, so a reload can be told by the size.
  cv::imwrite(data.file("Template.jpg"), cv::Mat(40, 30, CV_8UC1, cv::Scalar(128)));
  auto d = open();
  d->comboBox1.setSelectedIndex(1);
  d->comboBox3.setSelectedIndex(1);
  EXPECT_FALSE(platform::fileExists(settingsFile()));
  EXPECT_EQ(TemplImg.size(), cv::Size(200, 200));

  cameraSetting.opened = true;
  // Captured output is thrown away; it only keeps the messages of saving and loading out of the
  // test log.
  testing::internal::CaptureStdout();
  d->comboBox1.setSelectedIndex(4);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(platform::fileExists(settingsFile()));
  cv::FileStorage file(settingsFile(), cv::FileStorage::READ);
  EXPECT_EQ(static_cast<int>(file["CoinSmooth"]), 4);
  EXPECT_EQ(TemplImg.size(), cv::Size(30, 40));
  // Removing the file and putting a 10 x 10 template in memory makes the second list prove its own
  // save and reload instead of passing on the first one's results.
  std::filesystem::remove(settingsFile());
  TemplImg = cv::Mat(10, 10, CV_8UC1, cv::Scalar(1));
  testing::internal::CaptureStdout();
  d->comboBox3.setSelectedIndex(3);
  testing::internal::GetCapturedStdout();
  cv::FileStorage again(settingsFile(), cv::FileStorage::READ);
  EXPECT_EQ(static_cast<int>(again["CoinAlgorithm"]), 3);
  EXPECT_EQ(TemplImg.size(), cv::Size(30, 40));
}

TEST_F(SearchCircleSettingDialog, ATickWritesNothingAndShowsWhatChangedElsewhere) {
  // With a camera open a list change would save, so the missing file at the end shows that a tick
  // sets the controls without running their storing and saving.
  cameraSetting.opened = true;
  auto d = open();
  CoinSettings.CoinAlgorithm = 2;
  CoinSettings.CoinSmooth = 1;
  CoinSettings.CoinSearchAngle = true;
  CoinSettings.CoinTozeroTreashhold = 30;
  CoinSettings.CoinTruncTreashhold = 200;
  CoinSettings.CoinCutCenterRadius = 5;
  ::calibration.Correlation_mm_px = 0.5;
  // The size and scale give 64 * 0.5 = 32 for the first label and 5 * 0.5 = 2.5 for the last.
  TemplImg = cv::Mat(64, 64, CV_8UC3, cv::Scalar(10, 20, 30));
  ASSERT_TRUE(d->UpdateTick.fire());
  EXPECT_EQ(controls(*d), (std::vector<int>{2, 1, 1, 30, 200}));
  EXPECT_EQ(templateLabels(*d), (std::vector<std::string>{"32", "Да", "Да", "2.5"}));
  // A BGR template keeps its colours.
  EXPECT_EQ(d->TemplateShowC.image().at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 255));
  EXPECT_TRUE(d->isFormLoad);
  EXPECT_TRUE(stream->seen.empty());
  EXPECT_FALSE(platform::fileExists(settingsFile()));
}

TEST_F(SearchCircleSettingDialog, TheLevelsBoxEnablesTheBarsAndSwitchesThePreview) {
  // A ramp 0..255 with a centre disc of 20 px.
  cv::Mat ramp(16, 16, CV_8UC1);
  // Value i goes to row i / 16 and column i % 16, so each grey level occurs exactly once; 100, for
  // example, is at row 6, column 4.
  for (int i = 0; i < 256; ++i) ramp.at<uchar>(i / 16, i % 16) = static_cast<uchar>(i);
  // Nearest-neighbour scaling turns each pixel into a 10 x 10 block without blending, so the
  // levels stay exact.
  cv::resize(ramp, TemplImg, {160, 160}, 0, 0, cv::INTER_NEAREST);
  CoinSettings.CoinCutCenterRadius = 20;
  CoinSettings.CoinTozeroTreashhold = 100;
  CoinSettings.CoinTruncTreashhold = 200;
  auto d = open();
  forms::Control* levels[] = {&d->BlackLevel, &d->WhiteLevel, &d->label3,
                              &d->label4,     &d->label5,     &d->label6};
  for (forms::Control* c : levels) EXPECT_FALSE(c->enabled()) << c->name();
  // Plain: the translucent disc over the box's ground, (155, 155, 205) over white.
  const QImage box = d->TemplateShowC.widget()->grab().toImage();
  EXPECT_EQ(box.pixelColor(1, box.height() / 2), QColor(255, 255, 255));  // beside the template
  // The disc pixel is blue 50 with alpha 100, its colour already multiplied by alpha. White shows
  // through as 255 * (255 - 100) / 255 = 155 in each channel and blue adds 50, giving 205. The
  // tolerance of 2 allows for rounding while painting.
  const QColor disc = centreShown(*d);
  EXPECT_NEAR(disc.red(), 155, 2);
  EXPECT_NEAR(disc.green(), 155, 2);
  EXPECT_NEAR(disc.blue(), 205, 2);

  d->checkBox3.setChecked(true);
  for (forms::Control* c : levels) EXPECT_TRUE(c->enabled()) << c->name();
  const cv::Mat& shown = d->TemplateShowC.image();
  // The loop below indexes the template with the preview's coordinates, so unequal sizes have to
  // end the test here.
  ASSERT_EQ(shown.size(), TemplImg.size());
  for (int y = 0; y < shown.rows; ++y)
    for (int x = 0; x < shown.cols; ++x) {
      const int v = TemplImg.at<uchar>(y, x);
      // The black level itself goes to black and the white level itself is kept: 100 becomes 0,
      // 101 stays, 200 stays, 201 becomes 255.
      const int want = v <= 100 ? 0 : v > 200 ? 255 : v;
      ASSERT_EQ(shown.at<cv::Vec4b>(y, x), cv::Vec4b(want, want, want, 255)) << x << "," << y;
    }
  d->checkBox3.setChecked(false);
  // Turning the box off must bring back the disc at the centre, (80, 80), in place of the levelled
  // grey.
  EXPECT_EQ(d->TemplateShowC.image().at<cv::Vec4b>(80, 80), cv::Vec4b(50, 0, 0, 100));
}

TEST_F(SearchCircleSettingDialog, ClosingStopsTheTimerAndSavesOnlyWithACameraOpen) {
  // The closed camera comes first, while no settings file exists; in the other order the file from
  // the saving pass would still be there.
  for (bool opened : {false, true}) {
    cameraSetting.opened = opened;
    auto d = open();
    testing::internal::CaptureStdout();
    d->close();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(d->UpdateTick.enabled());
    EXPECT_TRUE(ui::search::TemplateCircleTemp.empty());
    EXPECT_EQ(platform::fileExists(settingsFile()), opened);
  }
}

// The preview keeps its own image: releasing TemplateCircleTemp before a template read that
// fails leaves it painting what it showed.
TEST_F(SearchCircleSettingDialog, ATickAfterTheTemplateWasEmptiedStillPaintsTheOldPreview) {
  TemplImg = cv::Mat(100, 100, CV_8UC1, cv::Scalar(60));
  auto d = open();
  TemplImg.release();
  // The tick releases the working image and then finds no template, so it ends before the labels
  // or the preview are set. The labels therefore keep the 100 px of the old template.
  ASSERT_TRUE(d->UpdateTick.fire());
  EXPECT_TRUE(ui::search::TemplateCircleTemp.empty());
  const QColor shown = centreShown(*d);
  EXPECT_EQ(shown, QColor(60, 60, 60));
  EXPECT_EQ(templateLabels(*d), (std::vector<std::string>{"100", "Нет", "Нет", "0"}));
  d->close();
  EXPECT_EQ(centreShown(*d), QColor(60, 60, 60));
}

// "Изменить" opens the circular template editor nested; the disc set there shows after one tick.
TEST_F(SearchCircleSettingDialog, ChangeOpensTheCircularEditorAndATickShowsItsDisc) {
  cv::imwrite(data.file("Template.jpg"), cv::Mat(120, 120, CV_8UC1, cv::Scalar(70)));
  // The template is read from the file before opening, so memory and file agree on 120 px when the
  // editor comes up.
  LoadTemplate();
  auto d = open();
  ASSERT_EQ(templateLabels(*d), (std::vector<std::string>{"120", "Нет", "Нет", "0"}));
  ModalDriver driver;
  bool nested = false;
  // The handler has to be registered before the click, because performClick does not return until
  // the modal editor is closed.
  driver.on("Dorvan::CoinTemplate", [&](QWidget* editor) {
    nested = editor->parentWidget() == nullptr && editor->isModal();
    // Moving the slider stores the disc radius in CoinSettings, and closing then ends the nested
    // modal loop.
    editor->findChild<QSlider*>("trackBar4")->setValue(15);
    editor->close();
  });
  testing::internal::CaptureStdout();
  d->ChangeTemplateB.performClick();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(nested);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 15);
  // The labels still show the old state after the editor closes; it is the next tick that picks up
  // the new radius.
  EXPECT_EQ(templateLabels(*d), (std::vector<std::string>{"120", "Нет", "Нет", "0"}));
  ASSERT_TRUE(d->UpdateTick.fire());
  EXPECT_EQ(templateLabels(*d), (std::vector<std::string>{"120", "Нет", "Да", "15"}));
  EXPECT_EQ(d->TemplateShowC.image().at<cv::Vec4b>(60, 60), cv::Vec4b(50, 0, 0, 100));
}

// The openers of the class-based generation show the dialog modal through the service.
TEST_F(SearchCircleSettingDialog, TheOpenersShowItModal) {
  // Each opener blocks until its dialog closes, so the handler closes it at once. A fresh driver
  // and flag per opener keep the first from vouching for the second.
  for (auto opener : {&SearhSetting, &OpenCoinTemplate}) {
    ModalDriver driver;
    bool seen = false;
    driver.on("SearchCircleSetting", [&](QWidget* w) {
      seen = true;
      w->close();
    });
    opener();
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace velk::test
