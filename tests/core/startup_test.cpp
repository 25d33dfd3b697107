// Library start and stop, the start-up files and the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <opencv2/core.hpp>

#include "core/core.h"
#include "support/temp_folder.h"

namespace {

using velk::test::TempFolder;

// The library keeps its settings in globals, so each test starts by putting them back to known
// values and pointing the data folder at its own temporary one. Tests may close the library
// themselves, because TearDown relies on a repeated CloseVelk() being harmless.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PathToSaveFiles = dir.path();
    USB_Camera_enabled = true;
    GigE_Camera_enabled = true;
    CXP_Camera_enabled = false;
    // The init list cases expect this 4000 whenever their JSON gives no delay or a delay of 0.
    CXP_Camera_start_delay = 4000;
    Kestrum = false;
    useSearchAll = false;
    SearchAlgType = searchAlg::Templates;
  }
  void TearDown() override { CloseVelk(); }

  int readInt(const std::string& name, const char* key) {
    cv::FileStorage fs(dir.file(name), cv::FileStorage::READ);
    EXPECT_TRUE(fs.isOpened()) << name;
    // An absent key also converts to 0, so without this check it would pass for a stored 0. EXPECT
    // is used because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_FALSE(fs[key].empty()) << key;
    return static_cast<int>(fs[key]);
  }

  TempFolder dir;
};

// The folder is empty, so the values written are those SetUp left in the globals. The USB flag is
// stored under the key "WEB".
TEST_F(StartupTest, FirstStartWritesDefaults) {
  EXPECT_EQ(InitVelk(), ReturnCode::Ok);
  EXPECT_EQ(readInt("initList.json", "WEB"), 1);
  EXPECT_EQ(readInt("initList.json", "GigE"), 1);
  EXPECT_EQ(readInt("initList.json", "CXP"), 0);
  EXPECT_EQ(readInt("initList.json", "CXP_start_delay"), 4000);
  EXPECT_EQ(readInt("Search.yml", "Search"), 0);
  EXPECT_EQ(readInt("Search.yml", "Type"), 0);
  const std::string json = dir.read("initList.json");
  EXPECT_NE(json.find("Initialization parametrs"), std::string::npos);
  EXPECT_NE(json.find("Delay in miliseconds (ms) before camera discovery:"), std::string::npos);
  EXPECT_NE(dir.read("Search.yml").find("Type of search: 0 - Template, 1 - circle, 2 - contour"),
            std::string::npos);
}

// Both flags start out opposite to the expected result, USB off and GigE on, so the checks prove
// that the start itself changed them. The changed GigE value must also reach the new file.
TEST_F(StartupTest, MissingListInScannerModeTurnsGigEOff) {
  Kestrum = true;
  USB_Camera_enabled = false;
  EXPECT_EQ(InitVelk(), ReturnCode::Ok);
  EXPECT_TRUE(USB_Camera_enabled);
  EXPECT_FALSE(GigE_Camera_enabled);
  EXPECT_EQ(readInt("initList.json", "GigE"), 0);
}

// The expected values describe what the file asks for. For cxp this differs from the running flag,
// which is expected to be off in all rows.
struct ListCase {
  const char* json;
  bool usb, gige, cxp;
  int delay;
};

class InitListTable : public StartupTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(InitListTable, ReadsAndWritesBack) {
  const ListCase& c = GetParam();
  dir.write("initList.json", c.json);
  // CoaXPress stays switched on only with a grabber library; none is installed here.
  unsetenv("VELK_CXP_LIBRARY");
  // A grabber that fails to start does not make the whole start fail.
  EXPECT_EQ(InitVelk(), ReturnCode::Ok);
  EXPECT_EQ(USB_Camera_enabled, c.usb);
  EXPECT_EQ(GigE_Camera_enabled, c.gige);
  EXPECT_EQ(CXP_Camera_start_delay, c.delay);
  EXPECT_FALSE(CXP_Camera_enabled);  // the grabber start failed and switched the kind off
  EXPECT_EQ(readInt("initList.json", "WEB"), c.usb ? 1 : 0);
  EXPECT_EQ(readInt("initList.json", "GigE"), c.gige ? 1 : 0);
  // The file keeps the requested value, not the state after the failed grabber start. With {"CXP":
  // 1} the flag ends up false but the file still says 1, so the request is not lost for the next
  // start.
  EXPECT_EQ(readInt("initList.json", "CXP"), c.cxp ? 1 : 0);
  EXPECT_EQ(readInt("initList.json", "CXP_start_delay"), c.delay);
}

// A missing switch counts as off: {} turns USB and GigE off although SetUp had them on. A missing
// or zero delay gives 4000, while 2500 is taken as it is.
INSTANTIATE_TEST_SUITE_P(
    Keys, InitListTable,
    ::testing::Values(ListCase{R"({"CXP": 1})", false, false, true, 4000},
                      ListCase{R"({"WEB": 1, "GigE": 0, "CXP": 0, "CXP_start_delay": 0})", true,
                               false, false, 4000},
                      ListCase{R"({"WEB": 0, "GigE": 1, "CXP": 0, "CXP_start_delay": 2500})",
                               false, true, false, 2500},
                      ListCase{R"({})", false, false, false, 4000}));

// The known search types run from 0 to 2. A 7 is neither clamped nor rejected, and it must survive
// the rewrite of the file.
TEST_F(StartupTest, SearchTypeOutOfRangeIsKeptAndWrittenBack) {
  dir.write("Search.yml", "%YAML:1.0\n---\nSearch: 1\nType: 7\n");
  EXPECT_EQ(InitVelk(), ReturnCode::Ok);
  EXPECT_TRUE(useSearchAll);
  EXPECT_EQ(static_cast<int>(SearchAlgType.load()), 7);
  EXPECT_EQ(readInt("Search.yml", "Type"), 7);
  EXPECT_EQ(readInt("Search.yml", "Search"), 1);
}

// Between the two starts the USB flag, the delay and both search settings are changed to values
// that differ from the files. They can match again at the end only if the second start really read
// them back.
TEST_F(StartupTest, RewrittenFilesReadBackTheSameValues) {
  dir.write("initList.json", R"({"WEB": 0, "GigE": 1, "CXP": 0, "CXP_start_delay": 1234})");
  dir.write("Search.yml", "%YAML:1.0\n---\nSearch: 1\nType: 2\n");
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  // A second start reads what the first one wrote, comments included.
  USB_Camera_enabled = true;
  CXP_Camera_start_delay = 1;
  useSearchAll = false;
  SearchAlgType = searchAlg::Templates;
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  EXPECT_FALSE(USB_Camera_enabled);
  EXPECT_TRUE(GigE_Camera_enabled);
  EXPECT_EQ(CXP_Camera_start_delay, 1234);
  EXPECT_TRUE(useSearchAll);
  EXPECT_EQ(SearchAlgType, searchAlg::Contour);
}

// The JSON breaks off in the middle and the YAML has an unclosed bracket. Both file names must be
// printed by the same start, so a failure in the first file must not keep the second from being
// tried.
TEST_F(StartupTest, MalformedFilesAreReportedAndKept) {
  const std::string badJson = "{\"WEB\": 0, \"GigE\": ";
  const std::string badYaml = "%YAML:1.0\n---\nSearch: [1\nType: : 3\n";
  dir.write("initList.json", badJson);
  dir.write("Search.yml", badYaml);
  testing::internal::CaptureStdout();
  EXPECT_EQ(InitVelk(), ReturnCode::Error);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("initList.json"), std::string::npos);
  EXPECT_NE(printed.find("Search.yml"), std::string::npos);
  // A file that cannot be parsed must not be overwritten with defaults, or the user's text would
  // be lost.
  EXPECT_EQ(dir.read("initList.json"), badJson);
  EXPECT_EQ(dir.read("Search.yml"), badYaml);
  EXPECT_TRUE(criticalsectionInit);  // the lock step still ran

  // PathToSave ignores the same failures and keeps the folder it was given.
  EXPECT_EQ(PathToSave(dir.path().c_str()), ReturnCode::Ok);
  EXPECT_EQ(PathToSaveFiles, dir.path());
  EXPECT_EQ(dir.read("initList.json"), badJson);
}

// Null is refused before the stored folder is touched, so the previous one stays in force.
TEST_F(StartupTest, PathToSaveNullChangesNothing) {
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  const std::string before = PathToSaveFiles;
  EXPECT_EQ(PathToSave(nullptr), ReturnCode::NullArgument);
  EXPECT_EQ(PathToSaveFiles, before);
  EXPECT_EQ(PathToAPITavin(nullptr), ReturnCode::NullArgument);
  EXPECT_EQ(PathToAPITavinWorkOn(nullptr), ReturnCode::NullArgument);
}

// The folder string is put in front of the file names as it stands, with no separator added. A
// value ending in "cam1" therefore gives "cam1initList.json" in the parent folder.
TEST_F(StartupTest, FolderWithoutSeparatorPrefixesFileNames) {
  TempFolder other;
  const std::string prefix = other.path() + "cam1";
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  EXPECT_EQ(PathToSave(prefix.c_str()), ReturnCode::Ok);
  EXPECT_TRUE(velk::platform::fileExists(other.path() + "cam1initList.json"));
  EXPECT_TRUE(velk::platform::fileExists(other.path() + "cam1Search.yml"));
}

TEST_F(StartupTest, BackslashFoldersWorkOnThisPlatform) {
  std::string windowsStyle = dir.path();
  // Only the final separator is swapped, so the path still names the same temporary folder.
  windowsStyle.back() = '\\';
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  // InitVelk has already written this file. Deleting it means that its return can only come from
  // PathToSave.
  std::remove(dir.file("Search.yml").c_str());
  EXPECT_EQ(PathToSave(windowsStyle.c_str()), ReturnCode::Ok);
  EXPECT_TRUE(velk::platform::fileExists(dir.file("Search.yml")));
}

TEST_F(StartupTest, StartAndStopCountLocks) {
  CriticalSection* const* locks = velk::core::globalLocks();
  EXPECT_FALSE(criticalsectionInit);
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  // Two starts create each lock twice and delete it once, which leaves one live set. The first
  // stop brings the deletions to 2, and the second finds nothing left to delete.
  for (int i = 0; i < velk::core::kGlobalLockCount; ++i) {
    EXPECT_EQ(locks[i]->createCount(), 2) << i;
    EXPECT_EQ(locks[i]->deleteCount(), 1) << i;  // the second start deleted the first set
    EXPECT_TRUE(locks[i]->isCreated());
  }
  EXPECT_EQ(CloseVelk(), ReturnCode::Ok);
  EXPECT_EQ(CloseVelk(), ReturnCode::Ok);
  for (int i = 0; i < velk::core::kGlobalLockCount; ++i) {
    EXPECT_EQ(locks[i]->deleteCount(), 2) << i;  // nothing deleted the second time
    EXPECT_FALSE(locks[i]->isCreated());
  }
  EXPECT_FALSE(criticalsectionInit);
  // A lock taken after the stop still works rather than touching freed memory.
  velk::platform::ScopedLock hold(Protect_frame);
}

// The folder is filled one level deep, so removing it takes a recursive delete. The file beside it
// shows that the clean-up goes no further.
TEST_F(StartupTest, CloseRemovesRotatedTemplates) {
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  std::filesystem::create_directories(dir.file("TemplateVars/sub"));
  dir.write("TemplateVars/sub/a.png", "x");
  dir.write("keep.txt", "x");
  EXPECT_EQ(CloseVelk(), ReturnCode::Ok);
  EXPECT_FALSE(velk::platform::fileExists(dir.file("TemplateVars")));
  EXPECT_TRUE(velk::platform::fileExists(dir.file("keep.txt")));
}

TEST_F(StartupTest, EngineFolderIsRecorded) {
  EXPECT_EQ(PathToAPITavin("Engine\\"), ReturnCode::Ok);
  EXPECT_EQ(PathToAPIFiles, "Engine\\");
  // The call below changes the working directory of the whole process, so the old one is kept and
  // put back at the end for the tests that follow.
  const auto cwd = std::filesystem::current_path();
  EXPECT_EQ(PathToAPITavinWorkOn(dir.path().c_str()), ReturnCode::Ok);
  // The temporary path ends in a separator, which current_path() does not report. Here
  // parent_path() just strips that separator and does not go up a folder.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()).parent_path());
  std::filesystem::current_path(cwd);
}

TEST_F(StartupTest, LanguageIsStoredUnchecked) {
  // This expects the initial value, so nothing earlier in the same process may have called
  // SetLcID.
  EXPECT_EQ(LocalID, 1049);
  SetLcID(9);
  EXPECT_EQ(LocalID, 9);
  SetLcID(-5);
  EXPECT_EQ(LocalID, -5);
}

}  // namespace

namespace {

// The worker writes to a local variable by reference, so the test is sound only if CloseVelk
// blocks until the worker is done. The 200 ms sleep keeps the worker running when the close
// begins, and a close that did not wait would find the flag still false.
TEST(Shutdown, CloseWaitsForRunningWorkers) {
  velk::test::TempFolder dir;
  PathToSaveFiles = dir.path();
  ASSERT_EQ(InitVelk(), ReturnCode::Ok);
  std::atomic<bool> finished{false};
  velk::platform::startDetachedThread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    finished = true;
  });
  EXPECT_EQ(CloseVelk(), ReturnCode::Ok);
  EXPECT_TRUE(finished);
}

}  // namespace
