// The code-reading settings dialog offscreen: "CPS.yml" into the boxes and the bar, the
// writes of every change and of closing, the two languages, and the export headless and modal.
#include "ui/search/code_settings.h"

#include <QTest>
#include <QWidget>
#include <filesystem>
#include <optional>

#include "api/velk_codes.h"
#include "camera/camera_fixture.h"
#include "codes/driver.h"
#include "forms_fixture.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

using ui::search::CameraAPI_CodeSettings;
namespace forms = velk::platform::forms;

// Fixture that reduces "CPS.yml" and the dialog to short strings a test can compare. Switch
// strings run from EPISODE 1 to 7. Box strings have five characters, because the first box stands
// for switches 1 to 3 and the other four for switches 4 to 7: "1110101" shows as "10101".
class CodeSettingsDialog : public QtDialogTest {
 protected:
  CodeSettingsDialog() : QtDialogTest(1049) {}

  // "CPS.yml" with the seven switches as '0'/'1' and the depth (none: no "DEPTH" key).
  void writeCps(const std::string& flags, std::optional<int> depth) {
    std::string text = "%YAML:1.0\n---\n";
    // Keys count from 1 while the string counts from 0, so "0001010" sets EPISODE 4 and EPISODE 6.
    for (size_t i = 0; i < flags.size(); ++i)
      text += "EPISODE " + std::to_string(i + 1) + ": " + flags[i] + "\n";
    if (depth) text += "DEPTH: " + std::to_string(*depth) + "\n";
    data.write("CPS.yml", text);
  }
  // The file as the seven switches and the depth, "" without a file.
  std::string cps() const {
    // The empty result keeps a missing file apart from one whose switches are all 0.
    if (!platform::fileExists(data.file("CPS.yml"))) return "";
    cv::FileStorage file(data.file("CPS.yml"), cv::FileStorage::READ);
    std::string text;
    for (int i = 1; i <= 7; ++i)
      text += std::to_string(static_cast<int>(file["EPISODE " + std::to_string(i)]));
    // An absent key reads as 0 in OpenCV, so a file without "DEPTH" ends in " 0" here.
    return text + " " + std::to_string(static_cast<int>(file["DEPTH"]));
  }
  // Modeless showing returns at once, so the test can work on the open dialog, which the caller
  // owns.
  static std::unique_ptr<CameraAPI_CodeSettings> open() {
    auto d = std::make_unique<CameraAPI_CodeSettings>();
    d->showModeless();
    return d;
  }
  static std::string boxes(CameraAPI_CodeSettings& d) {
    std::string shown;
    for (forms::CheckBox* b :
         {&d.checkBox1, &d.checkBox2, &d.checkBox3, &d.checkBox4, &d.checkBox5})
      shown += b->checked() ? '1' : '0';
    return shown;
  }
};

TEST_F(CodeSettingsDialog, LoadingShowsTheFileAndClosingWritesItWithAValidDepth) {
  struct Case {
    const char* flags;  // null: no file
    std::optional<int> depth;
    std::string boxes;
    int bar;
    std::string closed;  // the file after closing unchanged
  };
  // Depths 0 and 4 and a missing depth put the bar at 1, while 2 and 3 stay. Closing keeps the
  // linear switches as they were: "0110000" shows an unchecked box, yet the file still has
  // switches 2 and 3 set.
  const Case cases[] = {
      {"1110101", 2, "10101", 2, "1110101 2"},
      {"0001010", 3, "01010", 3, "0001010 3"},
      // The linear box shows the first linear switch.
      {"1000000", 0, "10000", 1, "1000000 1"},
      {"0110000", 4, "00000", 1, "0110000 1"},
      {"0000001", std::nullopt, "00001", 1, "0000001 1"},
      {nullptr, std::nullopt, "01000", 1, "0001000 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags ? c.flags : "no file");
    // Closing writes the file, so without this the "no file" case would find the one left by the
    // case before.
    std::filesystem::remove(data.file("CPS.yml"));
    if (c.flags) writeCps(c.flags, c.depth);
    const std::string before = c.flags ? data.read("CPS.yml") : "";
    auto d = open();
    EXPECT_EQ(boxes(*d), c.boxes);
    EXPECT_EQ(d->trackBar1.value(), c.bar);
    EXPECT_TRUE(d->formLoad);
    // Loading writes nothing.
    EXPECT_EQ(platform::fileExists(data.file("CPS.yml")), c.flags != nullptr);
    // Comparing the raw text also catches a rewrite with equal values, which cps() would not show.
    if (c.flags) EXPECT_EQ(data.read("CPS.yml"), before);
    d->close();
    EXPECT_EQ(cps(), c.closed);
    // The search depth follows the corrected bar, not the file's number: a stored 4 gives 1.
    EXPECT_EQ(depthOfSearch.load(), c.bar);
  }
}

// The steps build on one another, so each expected string carries the earlier changes and the
// order matters. The dialog stays open throughout, so closing cannot be what wrote the file.
TEST_F(CodeSettingsDialog, EachChangeWritesTheFileAtOnce) {
  writeCps("1110000", 1);
  auto d = open();
  // The linear box stands for all three linear switches.
  d->checkBox1.setChecked(false);
  EXPECT_EQ(cps(), "0000000 1");
  d->checkBox1.setChecked(true);
  EXPECT_EQ(cps(), "1110000 1");
  struct Case {
    forms::CheckBox* box;
    std::string file;
  };
  const Case cases[] = {{&d->checkBox2, "1111000 1"},
                        {&d->checkBox3, "1111100 1"},
                        {&d->checkBox4, "1111110 1"},
                        {&d->checkBox5, "1111111 1"}};
  for (const Case& c : cases) {
    c.box->setChecked(true);
    EXPECT_EQ(cps(), c.file) << c.box->name();
  }
  // Box 3 is switch 5, so only the fifth digit drops.
  d->checkBox3.setChecked(false);
  EXPECT_EQ(cps(), "1111011 1");
  d->trackBar1.setValue(3);
  EXPECT_EQ(cps(), "1111011 3");
  EXPECT_EQ(depthOfSearch.load(), 3);
  // A user's click reaches the same handler.
  QTest::mouseClick(d->dialog()->findChild<QWidget*>("checkBox4"), Qt::LeftButton, {},
                    QPoint(5, 10));
  // The box was checked in the loop above, so the click clears switch 6.
  EXPECT_EQ(cps(), "1111001 3");
}

TEST_F(CodeSettingsDialog, TextsFollowTheLanguage) {
  struct Case {
    int32_t language;
    const char* caption;
    const char* linear;
    const char* depthEnd;
  };
  const Case cases[] = {{9, "Settings", "Linear codes", "Hard"},
                        {1049, "Настройка", "Линейные коды", "Сложно"}};
  for (const Case& c : cases) {
    // The language is set before the dialog is built, and each case opens a new one.
    LocalID = c.language;
    auto d = open();
    EXPECT_EQ(d->dialog()->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(d->checkBox1.widget()->property("text").toString().toStdString(), c.linear);
    EXPECT_EQ(d->label6.text(), c.depthEnd);
  }
  LocalID = 1049;
  auto d = open();
  EXPECT_EQ(d->label2.text(), "QR, MicroQR\r\n");
  EXPECT_EQ(d->label3.text(), "Чтение кодов");
}

TEST_F(CodeSettingsDialog, CodeVariantsIsHeadlessWithoutDialogsAndModalWithThem) {
  // Depth 4 is out of range, so closing a dialog would change it to 1. An untouched file therefore
  // shows that the headless call wrote nothing.
  writeCps("1010101", 4);
  const std::string before = data.read("CPS.yml");
  ui::setDialogService(&ui::headlessDialogService());
  testing::internal::CaptureStdout();
  CodeVariants();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No dialog is available on this host: Dorvan::CameraAPI_CodeSettings\n");
  EXPECT_EQ(data.read("CPS.yml"), before);

  ui::setDialogService(ui::qt::qtDialogService());
  ModalDriver driver;
  bool seen = false;
  // The step is queued before the call, because a modal dialog holds CodeVariants() until
  // something closes it.
  driver.on("CameraAPI_CodeSettings", [&](QWidget* w) {
    seen = true;
    w->close();
  });
  CodeVariants();
  EXPECT_TRUE(seen);
  EXPECT_EQ(cps(), "1010101 1");
}

}  // namespace
}  // namespace velk::test
