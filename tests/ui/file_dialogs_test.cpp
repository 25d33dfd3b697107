// The file dialogs: scripted answers in order, and Qt's own dialog otherwise, found by name.
#include "platform/forms/file_dialogs.h"

#include <QFileDialog>
#include <QLineEdit>

#include "forms_fixture.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;

// Scripted answers wait in one queue shared by open and save calls and are handed out in the order
// given, the empty one included. With the queue used up, the second test gets Qt's real dialog: a
// ModalDriver step queued beforehand finds it by object name, types a file name and accepts it,
// which lets the blocked save call return the full path.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }
};

TEST_F(FileDialogTest, ScriptedAnswersComeInOrderWithoutShowing) {
  forms::scriptFileDialogAnswer("/tmp/a.png");
  forms::scriptFileDialogAnswer("");
  EXPECT_EQ(forms::openFileDialog(nullptr, {"Открыть", "Open"}, "Images|*.png"), "/tmp/a.png");
  EXPECT_EQ(forms::saveFileDialog(nullptr, {"Сохранить", "Save"}, "Images|*.png", "b.png"), "");
}

TEST_F(FileDialogTest, TheDialogShowsWithItsFilterAndAnswersTheChosenFile) {
  ModalDriver driver;
  QStringList filters;
  // Queued before saveFileDialog, which blocks until the dialog closes. The filters are copied out
  // here, while the dialog still exists.
  driver.on("FileDialog", [&](QWidget* w) {
    auto* files = static_cast<QFileDialog*>(w);
    filters = files->nameFilters();
    files->setDirectory("/tmp");
    files->findChild<QLineEdit*>("fileNameEdit")->setText("chosen.yml");
    QMetaObject::invokeMethod(files, "accept");
  });
  std::string chosen = forms::saveFileDialog(nullptr, {"Сохранить", "Save"},
                                             "Settings|*.yml;*.yaml|All|*.*", "x.yml");
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(chosen, "/tmp/chosen.yml");
  // Patterns split by semicolons come out split by spaces, and *.* becomes a plain *.
  EXPECT_EQ(filters, QStringList({"Settings (*.yml *.yaml)", "All (*)"}));
}

}  // namespace
}  // namespace velk::test
