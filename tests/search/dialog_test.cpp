// The dialog openers by generation and class, and the contour chooser's text.
#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "ui/ui.h"

namespace {

using velk::test::SearchTest;

// Stands in for the host's dialog service so the openers run without a window: each request is
// recorded by name, in call order, and answered with Cancelled or false. DialogTest installs it
// for the length of a test, and the tests compare the recorded names with the dialog that
// useSearchAll and SearchAlgType should select.
class RecordingDialogs : public velk::ui::DialogService {
 public:
  velk::ui::DialogResult showModal(const std::string& dialog) override {
    shown.push_back(dialog);
    // The name is recorded before the throw, so a failing dialog still counts as requested. Only
    // modal requests fail; showModeless does not look at the flag.
    if (fail) throw std::runtime_error("dialog failed");
    // The template editor works on the host image while it is open.
    if (dialog == "Dorvan::Temple") editorSawHostImage = ForceImageTemplate && !ForceImage.empty();
    return velk::ui::DialogResult::Cancelled;
  }
  bool showModeless(const std::string& dialog) override {
    shown.push_back(dialog);
    return false;
  }
  std::vector<std::string> shown;
  bool fail = false;
  // Sampled while the dialog is open, because the export has cleared both globals again by the
  // time it returns.
  bool editorSawHostImage = false;
};

class DialogTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // The service is a member of this fixture, so TearDown has to put the previous pointer back
    // before the fixture is destroyed.
    previous = velk::ui::setDialogService(&dialogs);
  }
  void TearDown() override {
    velk::ui::setDialogService(previous);
    SearchTest::TearDown();
  }
  // Clearing first means the result holds just the requests of this one opener, even when a test
  // calls it repeatedly.
  std::vector<std::string> open(void (*opener)()) {
    dialogs.shown.clear();
    opener();
    return dialogs.shown;
  }
  RecordingDialogs dialogs;
  velk::ui::DialogService* previous = nullptr;
};

struct OpenerCase {
  const char* opener;
  // The openers take no arguments; generation and class reach them through globals, which the test
  // sets from the next two fields.
  void (*call)();
  bool classBased;
  int32_t alg;
  const char* dialog;  // null: none
};

// Found by gtest through the argument's namespace, so a failure reads like "SearhSetting
// class-based 2" instead of raw bytes.
void PrintTo(const OpenerCase& c, std::ostream* os) {
  *os << c.opener << (c.classBased ? " class-based " : " older ") << c.alg;
}

class OpenerTable : public DialogTest, public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(OpenerTable, OpensTheDialogOfTheGenerationAndClass) {
  const OpenerCase c = GetParam();
  useSearchAll = c.classBased;
  SearchAlgType = static_cast<searchAlg>(c.alg);
  std::vector<std::string> expected;
  // A null dialog leaves the list empty, so the test then demands that nothing at all was
  // requested.
  if (c.dialog) expected.push_back(c.dialog);
  EXPECT_EQ(open(c.call), expected) << c.opener;
}

// The class matters only in some rows: class-based SearchTemplate opens the circle settings for 1
// but the template editor for 0 and 2, while OpenContourSettings gives the same dialog in both
// generations. Class 4 opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenerTable,
    ::testing::Values(
        OpenerCase{"SearhSetting", SearhSetting, false, 1, "Dorvan::SettingSearch"},
        OpenerCase{"SearhSetting", SearhSetting, true, 0, "Dorvan::SearchTemplateSetting"},
        OpenerCase{"SearhSetting", SearhSetting, true, 1, "Dorvan::SearchCircleSetting"},
        OpenerCase{"SearhSetting", SearhSetting, true, 2, "Dorvan::SearchContourSettings"},
        OpenerCase{"SearhSetting", SearhSetting, true, 4, nullptr},
        OpenerCase{"SearchTemplate", SearchTemplate, false, 1, "Dorvan::Temple"},
        OpenerCase{"SearchTemplate", SearchTemplate, true, 0, "Dorvan::Temple"},
        OpenerCase{"SearchTemplate", SearchTemplate, true, 1, "Dorvan::SearchCircleSetting"},
        OpenerCase{"SearchTemplate", SearchTemplate, true, 2, "Dorvan::Temple"},
        OpenerCase{"OpenCoinTemplate", OpenCoinTemplate, false, 0, "Dorvan::CoinTemplate"},
        OpenerCase{"OpenCoinTemplate", OpenCoinTemplate, true, 0, "Dorvan::SearchCircleSetting"},
        OpenerCase{"OpenContourSettings", OpenContourSettings, false, 0, "Dorvan::ContourSettings"},
        OpenerCase{"OpenContourSettings", OpenContourSettings, true, 2,
                   "Dorvan::ContourSettings"}));

TEST_F(DialogTest, FailingDialogsStayInsideTheLibrary) {
  dialogs.fail = true;
  useSearchAll = true;
  testing::internal::CaptureStdout();
  SearhSetting();
  // The exception must end inside the opener and become this one line of output; the other openers
  // are only required not to throw.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error Open SearchSetting\n");
  for (void (*opener)() : {SearchTemplate, OpenCoinTemplate, OpenContourSettings})
    EXPECT_NO_THROW(opener());
  cv::Mat image = pattern(8, 8);
  // The 8 by 8 image is valid, so the Error comes from the failed dialog and not from a refused
  // buffer.
  EXPECT_EQ(TakeMatAndMakeTemplate(image.data, image.cols, image.rows), ReturnCode::Error);
}

TEST_F(DialogTest, TemplateEditorWorksOnACopyOfTheHostImage) {
  cv::Mat image = pattern(12, 9);
  ASSERT_EQ(TakeMatAndMakeTemplate(image.data, image.cols, image.rows), ReturnCode::Ok);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Dorvan::Temple"});
  EXPECT_TRUE(dialogs.editorSawHostImage);
  EXPECT_FALSE(ForceImageTemplate);
  EXPECT_TRUE(ForceImage.empty());

  // Forgets the successful request above, so the empty list below proves that a refused buffer
  // opens no dialog.
  dialogs.shown.clear();
  unsigned char pixel = 0;
  EXPECT_EQ(TakeMatAndMakeTemplate(nullptr, 12, 9), ReturnCode::Error);
  // The pointer is valid here, which leaves the zero size as the only ground for refusal.
  EXPECT_EQ(TakeMatAndMakeTemplate(&pixel, 0, 0), ReturnCode::Error);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(ForceImageTemplate);
}

// Does nothing, since the tests only compare its address.
void pickedContour(int) {}

struct SplitCase {
  const char* text;
  std::vector<std::string> names;
};

// Streaming a null char pointer is undefined, so the null case prints a word instead.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << (c.text ? c.text : "null"); }

class CallbackText : public DialogTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(CallbackText, SplitsAtEverySeparator) {
  const SplitCase c = GetParam();
  // The leftover entry shows that the list is replaced, not extended, even when the text is null
  // or empty.
  AllContourObject = {"stale"};
  useSearchAll = true;
  SearchAlgType = searchAlg::Contour;
  testing::internal::CaptureStdout();
  SearhSettingWithCallback(c.text, pickedContour);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(AllContourObject, c.names);
  std::string lines;
  // An empty name still prints its line: "a||b|" gives "a", a blank line and "b".
  for (const std::string& name : c.names) lines += name + "\n";
  EXPECT_EQ(printed, lines);
  EXPECT_EQ(CallBackFuncForGetContour.load(), &pickedContour);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Dorvan::SearchContourSettings"});
}

// A separator ends a name, so a trailing one adds no empty name: "a||b|" gives three names and "|"
// a single empty one. A leading separator does give an empty first name, and empty text gives
// none.
INSTANTIATE_TEST_SUITE_P(Table, CallbackText,
                         ::testing::Values(SplitCase{"a||b|", {"a", "", "b"}},
                                           SplitCase{nullptr, {}}, SplitCase{"", {}},
                                           SplitCase{"|", {""}}, SplitCase{"one", {"one"}},
                                           SplitCase{"|x", {"", "x"}},
                                           // Names are data, never a format.
                                           SplitCase{"%s%n|100%", {"%s%n", "100%"}}));

TEST_F(DialogTest, CallbackLeavesTheProcessLocaleAlone) {
  // Passing null only queries the locale. The answer is copied into a string because a later
  // setlocale call may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  testing::internal::CaptureStdout();
  SearhSettingWithCallback("a|b", pickedContour);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Dorvan::SettingSearch"});
}

TEST_F(DialogTest, HeadlessHostSaysNoDialogIsAvailable) {
  // TearDown still restores the service that was there before the test, as previous is not touched
  // here.
  velk::ui::setDialogService(nullptr);
  testing::internal::CaptureStdout();
  SearhSetting();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("No dialog is available"), std::string::npos);
  EXPECT_NE(printed.find("Dorvan::SettingSearch"), std::string::npos);
}

}  // namespace
