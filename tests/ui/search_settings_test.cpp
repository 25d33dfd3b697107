// The template search settings dialogs of both generations.
#include <QPushButton>

#include "api/velk_search.h"
#include "search_dialogs_fixture.h"

namespace velk::test {
namespace {

// Drives two search settings dialogs through their controls and checks the effects on the shared
// search record, the settings files in the data folder and the reloads counted by the stream stub.
// Both fixtures open their dialog modelessly, so the test body keeps control and reads the widgets
// directly. The exported call blocks in a modal window instead and is driven by handlers
// registered beforehand. The second fixture switches the search globals first, and under them the
// same export shows the other dialog.
class SettingSearchDialog : public SearchDialogTest {
 protected:
  std::unique_ptr<sd::SettingSearch> open() {
    auto d = std::make_unique<sd::SettingSearch>();
    d->showModeless();
    return d;
  }
  // Marks a USB camera as open in the records alone; no device is involved.
  void openCamera() {
    cameraSetting.cameraType = CameraType::USB;
    cameraSetting.opened = true;
    CurrentCameraNameUSB = "Search Cam";
  }
};

// A stored record and what the dialog shows for it: each name or method number is paired with the
// list entry expected, and angleBoxes is the state of both angle inputs.
struct LoadCase {
  const char* detector;
  int detectorEntry;
  const char* descriptor;
  int descriptorEntry;
  int method, methodEntry;
  bool angleBoxes;
};

TEST_F(SettingSearchDialog, LoadingShowsTheStoredNamesAndKeepsUnknownOnes) {
  // Methods 1, 3 and 5 map to entries 0, 1 and 2. The last row's 7, which no pick stores, falls
  // back to entry 0. Method 3 alone enables the angle boxes.
  for (const LoadCase& c :
       {LoadCase{"MSER", 10, "orb", 1, 1, 0, false}, LoadCase{"SURF", 6, "daisy", 2, 3, 1, true},
        LoadCase{"Shi - Tomasi", 1, "akaze", 4, 5, 2, false},
        LoadCase{"FAST", 2, "sift", 0, 7, 0, false}}) {
    searchSetting.FeaturesDetectType = c.detector;
    searchSetting.FeaturesDescType = c.descriptor;
    searchSetting.Match_method = c.method;
    auto d = open();
    EXPECT_EQ(d->DetectorList.selectedIndex(), c.detectorEntry) << c.detector;
    EXPECT_EQ(d->comboBox1.selectedIndex(), c.descriptorEntry) << c.descriptor;
    EXPECT_EQ(d->comboBox3.selectedIndex(), c.methodEntry);
    EXPECT_EQ(d->numericUpDown3.enabled(), c.angleBoxes);
    EXPECT_EQ(d->numericUpDown4.enabled(), c.angleBoxes);
    // Selecting entries during the load must not write a list name over the stored one.
    EXPECT_EQ(searchSetting.FeaturesDetectType, c.detector);
    EXPECT_EQ(searchSetting.FeaturesDescType, c.descriptor);
    // The feature lists show the stored names but stay disabled until checkBox1 is ticked.
    EXPECT_FALSE(d->DetectorList.enabled());
    d->close();
  }
}

TEST_F(SettingSearchDialog, PicksStoreTheirNamesAndPrintThem) {
  auto d = open();
  d->checkBox1.setChecked(true);
  EXPECT_TRUE(searchSetting.FeaturesSearch);
  EXPECT_TRUE(d->DetectorList.enabled() && d->comboBox1.enabled() && d->comboBox2.enabled());
  // Capture starts after the tick, so the expected text holds just the three picks, in the order
  // they are made.
  testing::internal::CaptureStdout();
  d->DetectorList.setSelectedIndex(1);
  d->comboBox1.setSelectedIndex(0);
  d->comboBox2.setSelectedIndex(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Detect Shi - Tomasi\nDisc: sift\nmatch: bf\n");
  EXPECT_EQ(searchSetting.FeaturesDetectType, "Shi - Tomasi");
  EXPECT_EQ(searchSetting.FeaturesMatchType, "bf");
  // Entry n stores method 2n + 1: entry 1 gives 3 and entry 2 gives 5.
  d->comboBox3.setSelectedIndex(1);
  EXPECT_EQ(searchSetting.Match_method, 3);
  EXPECT_TRUE(d->numericUpDown3.enabled());
  d->comboBox3.setSelectedIndex(0);
  EXPECT_EQ(searchSetting.Match_method, 1);
  EXPECT_FALSE(d->numericUpDown3.enabled());
  d->comboBox3.setSelectedIndex(2);
  EXPECT_EQ(searchSetting.Match_method, 5);
  d->numericUpDown5.setValue(4);
  EXPECT_EQ(searchSetting.SearchCount, 4);
}

TEST_F(SettingSearchDialog, TheLevelTextRule) {
  auto d = open();
  // Text that is no number, too large or negative goes to 99 and not to the nearest limit, so "-3"
  // ends up where "150" does.
  for (const char* text : {"abc", "150", "-3"}) {
    // Starting from 50 in each round proves that 99 comes from this text and not from the round
    // before.
    d->numericUpDown1.setValue(50);
    d->numericUpDown1.setText(text);
    EXPECT_EQ(d->numericUpDown1.value(), 99) << text;
    EXPECT_EQ(searchSetting.SearchLevel, 99) << text;
  }
  d->numericUpDown1.setText("42");
  EXPECT_EQ(searchSetting.SearchLevel, 42);
  // An emptied box follows another rule: once the focus has moved on, it holds 0, not 99.
  d->numericUpDown1.focus();
  d->numericUpDown1.typeText("");
  d->checkBox1.focus();
  EXPECT_EQ(d->numericUpDown1.value(), 0);
  EXPECT_EQ(d->numericUpDown1.text(), "0");
  EXPECT_EQ(searchSetting.SearchLevel, 0);
}

TEST_F(SettingSearchDialog, OnlyAnOpenCameraGetsItsSettingsFile) {
  searchSetting.TMatchAngleMax = 15;
  {
    auto d = open();
    d->comboBox3.setSelectedIndex(1);
    d->numericUpDown4.setValue(2);
    d->close();
  }
  // Edits and closing reached the record only; without an open camera neither wrote a file.
  EXPECT_EQ(settingsFiles(), 0);
  // Open: the loaded 15 differs from the box's 90, so loading saves; and closing saves.
  openCamera();
  searchSetting.TMatchAngleMax = 15;
  auto d = open();
  EXPECT_EQ(d->numericUpDown3.value(), 15);
  EXPECT_EQ(settingsFiles(), 1);
  // With the first file gone, the next count shows that closing writes one itself.
  for (const auto& f : std::filesystem::directory_iterator(data.path()))
    if (f.path().string().find("_setting.yml") != std::string::npos)
      std::filesystem::remove(f.path());
  d->close();
  EXPECT_EQ(settingsFiles(), 1);
  // The same value as the box's: no change, no save while loading.
  for (const auto& f : std::filesystem::directory_iterator(data.path()))
    if (f.path().string().find("_setting.yml") != std::string::npos)
      std::filesystem::remove(f.path());
  searchSetting = SearchParam();
  searchSetting.TMatchAngleMax = 90;
  auto again = open();
  // Counted while the dialog is still open, because closing it would save.
  EXPECT_EQ(settingsFiles(), 0);
}

TEST_F(SettingSearchDialog, OutOfRangeValuesShowClampedAndAreStoredSo) {
  searchSetting.TMatchAngleMax = -120;
  searchSetting.TMatchAngleStep = 95;
  auto d = open();
  // The box stops -120 at -89 and the step stops 95 at 90. The record takes the clamped numbers
  // during the load, without any edit.
  EXPECT_EQ(d->numericUpDown3.value(), -89);
  EXPECT_EQ(searchSetting.TMatchAngleMax, -89);
  EXPECT_EQ(searchSetting.TMatchAngleStep, 90);
}

TEST_F(SettingSearchDialog, TheOlderGenerationsExportOpensItModally) {
  ModalDriver driver;
  // Registered before the export is called, because that call returns only after the modal window
  // has closed.
  driver.on("Dorvan::SettingSearch", [](QWidget* w) { w->close(); });
  SearhSetting();
  EXPECT_TRUE(driver.done());
}

class SearchTemplateSettingDialog : public SearchDialogTest {
 protected:
  // Runs after the base set-up, which clears these same globals. The template is 30 wide and 20
  // high, since cv::Mat takes rows first.
  void SetUp() override {
    SearchDialogTest::SetUp();
    useSearchAll = true;
    SearchAlgType = searchAlg::Templates;
    TemplImg = cv::Mat(20, 30, CV_8UC1, cv::Scalar(80));
  }
  std::unique_ptr<sd::SearchTemplateSetting> open() {
    auto d = std::make_unique<sd::SearchTemplateSetting>();
    d->showModeless();
    return d;
  }
};

TEST_F(SearchTemplateSettingDialog, MethodsAndTheAngleTick) {
  searchSetting.Match_method = 3;
  searchSetting.TMatchAngleMax = 15;
  auto d = open();
  EXPECT_EQ(d->comboBox3.selectedIndex(), 1);
  EXPECT_TRUE(d->checkBox1.checked());
  EXPECT_TRUE(d->groupBox2.enabled());
  EXPECT_EQ(d->label1.text(), "Метод поиска:");
  // Filling the controls asks for no reload, so what is counted later comes from edits.
  EXPECT_EQ(stream->updates, 0);
  // Unticking sets the maximum angle to 0 and turns the group off. Ticking again enables the group
  // but does not bring the 15 back.
  d->checkBox1.setChecked(false);
  EXPECT_EQ(d->numericUpDown3.value(), 0);
  EXPECT_EQ(searchSetting.TMatchAngleMax, 0);
  EXPECT_FALSE(d->groupBox2.enabled());
  d->checkBox1.setChecked(true);
  EXPECT_TRUE(d->groupBox2.enabled());
  EXPECT_EQ(searchSetting.TMatchAngleMax, 0);
  // Taken after the tick changes, so that the five edits below count apart: two method picks, the
  // level, the count and the step.
  const int before = stream->updates;
  EXPECT_GT(before, 0);
  // TM_SQDIFF keeps the angle boxes here.
  d->comboBox3.setSelectedIndex(0);
  EXPECT_EQ(searchSetting.Match_method, 1);
  // Enabled itself; the unticked box keeps its group off.
  EXPECT_TRUE(d->numericUpDown3.widget()->isEnabledTo(d->groupBox2.widget()));
  EXPECT_TRUE(d->checkBox1.enabled());
  d->comboBox3.setSelectedIndex(2);
  EXPECT_EQ(searchSetting.Match_method, 5);
  EXPECT_FALSE(d->checkBox1.enabled() || d->checkBox1.checked());
  d->numericUpDown1.setValue(70);
  d->numericUpDown5.setValue(3);
  d->numericUpDown4.setValue(2.5);
  EXPECT_EQ(searchSetting.SearchLevel, 70);
  EXPECT_EQ(searchSetting.SearchCount, 3);
  EXPECT_FLOAT_EQ(searchSetting.TMatchAngleStep, 2.5f);
  EXPECT_EQ(stream->updates, before + 5);
  d->close();
  // No camera is open here, so closing writes no settings file.
  EXPECT_EQ(settingsFiles(), 0);
}

TEST_F(SearchTemplateSettingDialog, ThePreviewFollowsTheTemplateOnEachTick) {
  auto d = open();
  EXPECT_EQ(d->updateTemplate.interval(), 2000);
  ASSERT_TRUE(d->updateTemplate.enabled());
  EXPECT_EQ(d->TemplatePic.image().size(), cv::Size(30, 20));
  {
    // The lock ends with this block, before the tick that reads the template is fired.
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = cv::Mat(10, 40, CV_8UC3, cv::Scalar(1, 2, 3));
  }
  EXPECT_TRUE(d->updateTemplate.fire());
  EXPECT_EQ(d->TemplatePic.image().size(), cv::Size(40, 10));
  // The three-channel template is shown with four channels: the order 1, 2, 3 is kept and an
  // opaque 255 is added.
  EXPECT_EQ(d->TemplatePic.image().at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 255));
  d->close();
  EXPECT_FALSE(d->updateTemplate.enabled());
  EXPECT_TRUE(sd::TemplateForShow.empty());
}

TEST_F(SearchTemplateSettingDialog, AnEmptyTemplateShowsNothingAndStartsNoTimer) {
  TemplImg.release();
  testing::internal::CaptureStdout();
  auto d = open();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LoadTemplateError \n");
  EXPECT_FALSE(d->updateTemplate.enabled());
  EXPECT_TRUE(d->TemplatePic.image().empty());
  // A missing template does not stop the load: the form still counts as loaded, and edits reach
  // the record.
  EXPECT_TRUE(d->isFormLoad);
  d->numericUpDown1.setValue(55);
  EXPECT_EQ(searchSetting.SearchLevel, 55);
}

TEST_F(SearchTemplateSettingDialog, ChangeOpensTheEditorNestedFromTheExport) {
  ModalDriver driver;
  bool nested = false;
  // The settings window is handled twice: the first handler clicks through to the editor, and the
  // last closes the window once the editor is gone.
  driver.on("Dorvan::SearchTemplateSetting",
            [](QWidget* w) { w->findChild<QPushButton*>("button2")->click(); });
  driver.on("Dorvan::Temple", [&](QWidget* w) {
    // Either sign counts as nested: the editor has a parent, or another top-level window exists
    // beside it.
    nested = w->parentWidget() != nullptr || QApplication::topLevelWidgets().size() > 1;
    w->close();
  });
  driver.on("Dorvan::SearchTemplateSetting", [](QWidget* w) { w->close(); });
  SearhSetting();
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(nested);
}

}  // namespace
}  // namespace velk::test
