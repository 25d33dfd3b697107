// Writing the per-camera settings file: key order and comments, the file name, and what
// the writer does when a group or the whole file cannot be written.
#include <filesystem>
#include <map>
#include <stdexcept>

#include "settings_fixture.h"

namespace settings_test {
namespace {

// The whole list of top-level keys is compared with kFileKeys in one go, so a missing key, a
// repeated key or two swapped keys each fail here. setEverything() has to run before the save
// because the lines checked below expect the values it puts in the records.
TEST_F(SettingsFileTest, WritesEachKeyOnceInOrderWithComments) {
  setEverything();
  EXPECT_EQ(SaveParamStandart(), ReturnCode::Ok);
  const std::string text = dir.read("cam_setting.yml");
  EXPECT_EQ(topLevelKeys(text), kFileKeys);
  EXPECT_NE(text.find("#  Camera: WebCam"), std::string::npos);
  EXPECT_NE(text.find("# Kernel 0 - Rect, 1 - Cross 2 - Ellipse"), std::string::npos);
  // lineOf results are compared in full, which pins the value, the spacing and the trailing
  // comment together. Rewording a comment in the writer breaks these checks.
  EXPECT_EQ(lineOf(text, "ChoosenColor"),
            "ChoosenColor: 2 # One color mode 1 - blue, 2 - green, 3 - red");
  EXPECT_EQ(lineOf(text, "TriggerMode"), "TriggerMode: 1 # 0 - off, 1 - on");
  EXPECT_EQ(lineOf(text, "TriggerSource"), "TriggerSource: 2 # 0 - SoftWare, 1 - line1, 2 - line2");
  EXPECT_EQ(lineOf(text, "TriggerSelector"),
            "TriggerSelector: 1 # 0 - FrameStart, 1 - Acquisition Start");
  EXPECT_EQ(lineOf(text, "TriggerActivation"),
            "TriggerActivation: 4 # 0 - Rising, 1 - Falling, 2 - High, 3 - Low, 4 - Any");
  // Only the comment is checked for the delay, which leaves the formatting of the number free.
  EXPECT_NE(lineOf(text, "TriggerDelay").find(" # delay ms"), std::string::npos);
  EXPECT_EQ(lineOf(text, "ContourSize"), "ContourSize: 3");
  // A successful save must leave no ".part" sibling next to the finished file.
  EXPECT_FALSE(std::filesystem::exists(path() + ".part"));
}

// The repair has to reach both places: a focus of 0.5 becomes 8 and a pixel size of 0.0001 becomes
// 0.0049, in the record in memory and in the file. The doubles are compared exactly, so the
// written text must keep enough digits to read back as the same number.
TEST_F(SettingsFileTest, SavingRepairsLensValuesInTheRecord) {
  calibration.Focus_mm = 0.5;
  calibration.PxsSize_mm = 0.0001;
  save();
  EXPECT_EQ(calibration.Focus_mm, 8);
  EXPECT_EQ(calibration.PxsSize_mm, 0.0049);
  cv::FileStorage fs(path(), cv::FileStorage::READ);
  EXPECT_EQ(static_cast<double>(fs["Focus_mm"]), 8);
  EXPECT_EQ(static_cast<double>(fs["PxsSize_mm"]), 0.0049);
}

// Both names carry slashes and "..", which would lead out of the data folder if they were joined
// to the path unchanged. The save must still give exactly one file, directly inside that folder.
TEST_F(SettingsFileTest, DeviceAndHostNamesStayInsideTheDataFolder) {
  const std::string data = dir.path() + "data/";
  std::filesystem::create_directory(data);
  PathToSaveFiles = data;
  CurrentCameraNameUSB = "../../escape/cam";
  LensID = "_../lens/x";
  save();
  std::vector<std::string> inData, inRoot;
  for (const auto& e : std::filesystem::directory_iterator(data))
    inData.push_back(e.path().filename().string());
  // The listing is not recursive, so "data" is the one entry expected here. A file that climbed
  // one level up would appear beside it.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    inRoot.push_back(e.path().filename().string());
  ASSERT_EQ(inData.size(), 1u);
  EXPECT_EQ(inData[0].find('/'), std::string::npos);
  EXPECT_EQ(inData[0].find(".."), std::string::npos);
  EXPECT_EQ(inRoot, std::vector<std::string>{"data"});
  // The path helper must return the same cleaned name that the writer used. With both names empty
  // only the fixed ending is left, giving "_setting.yml" in the data folder.
  EXPECT_EQ(settingsFilePath(CurrentCameraNameUSB, LensID), data + inData[0]);
  EXPECT_EQ(settingsFilePath("", ""), data + "_setting.yml");
}

// The fake driver reads this each time it is asked for the name, so a test can rename the camera
// between saves just by assigning a new value.
std::string gigeName;
std::string fakeGigEName(int32_t, CameraProperty code) {
  return code == CameraProperty::DeviceUserID ? gigeName : std::string();
}

TEST_F(SettingsFileTest, CameraNameFromTheDriver) {
  velk::camera::PropertyDriver fake{};
  fake.getString = fakeGigEName;
  velk::camera::setPropertyDriver(CameraType::GigE, &fake);
  cameraSetting.cameraType = CameraType::GigE;
  LensID = "_8mm";

  // The file name is the driver's name, the lens suffix and the fixed ending joined: "line-3" +
  // "_8mm" + "_setting.yml".
  gigeName = "line-3";
  save();
  EXPECT_TRUE(std::filesystem::exists(dir.file("line-3_8mm_setting.yml")));
  EXPECT_NE(dir.read("line-3_8mm_setting.yml").find("#  Camera: GigE"), std::string::npos);

  gigeName = "";  // a camera without a name is legitimate
  save();
  EXPECT_TRUE(std::filesystem::exists(dir.file("_8mm_setting.yml")));

  // These one-byte names mark a failed name read, unlike the empty name above. The save must print
  // a message and write nothing, and the path helper must answer with an empty string.
  for (const char* failure : {"\xFD", "\xFE", "\xFF"}) {
    gigeName = failure;
    const std::string out = save();
    EXPECT_NE(out.find("no settings file"), std::string::npos);
    EXPECT_EQ(settingsFilePath(gigeName, LensID), "");
  }
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // The two files come from the "line-3" save and the empty-name save. A third entry would mean
  // that a failed name still left something behind, even a partial file.
  EXPECT_EQ(files, 2u);
}

// The value 7 is forced in by the cast. The save has to stop before it creates anything, since
// even an unfinished file would make the folder non-empty.
TEST_F(SettingsFileTest, UnknownCameraKindWritesNothing) {
  cameraSetting.cameraType = static_cast<CameraType>(7);
  EXPECT_NE(save().find("not saved"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(SettingsFileTest, UnwritableFileIsReportedAndOldFileSurvives) {
  PathToSaveFiles = dir.path() + "missing/";
  EXPECT_NE(save().find("cannot be written"), std::string::npos);

  // A file the new one cannot replace stays as it was.
  PathToSaveFiles = dir.path();
  // A directory standing at the target path cannot be replaced by a file, although the folder
  // around it is writable. This reaches the failure at the replacement step, while the missing
  // folder above fails earlier.
  std::filesystem::create_directory(path());
  EXPECT_NE(save().find("cannot be written"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(path()));
}

// One row names the key whose write throws, what the file must and must not hold afterwards, and
// the text expected on the console.
struct GroupFailureCase {
  const char* name;
  const char* failingKey;
  std::vector<std::string> absent;   // keys of the failed group after the failure
  std::vector<std::string> present;  // keys written anyway, each once
  const char* printed;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in its
// messages.
void PrintTo(const GroupFailureCase& c, std::ostream* os) { *os << c.name; }

class GroupFailure : public SettingsFileTest,
                     public ::testing::WithParamInterface<GroupFailureCase> {};

// An exception in one group may cost that group its remaining keys, but must not stop the groups
// after it or leave a key in the file twice.
TEST_P(GroupFailure, LaterGroupsStillWritten) {
  const GroupFailureCase& g = GetParam();
  // Fails the first write of the key only, as a passing fault would.
  bool failed = false;
  velk::core::setSettingsKeyHook([&](const char* key) {
    // The flag makes the fault happen once. In PerspectiveLate the failing key square_width_mm is
    // still expected in the file, so its second write has to get through.
    if (!failed && std::string(key) == g.failingKey) {
      failed = true;
      throw std::runtime_error("write failed");
    }
  });
  calibrationPerspective.visible_area_width_mm = 120;
  const std::string out = save();
  EXPECT_NE(out.find(g.printed), std::string::npos) << out;
  const std::vector<std::string> keys = topLevelKeys(dir.read("cam_setting.yml"));
  std::map<std::string, int> count;
  for (const auto& k : keys) ++count[k];
  // count.count(k) tells only whether the key occurs, as a map holds each key once. Duplicates are
  // caught by the last loop, which looks at the stored numbers.
  for (const auto& k : g.absent) EXPECT_EQ(count.count(k), 0u) << k;
  for (const auto& k : g.present) EXPECT_EQ(count.count(k), 1u) << k;
  for (const auto& [k, n] : count) EXPECT_EQ(n, 1) << k;
}

// The perspective rows expect a fallback: after "Ax" or "square_width_mm" fails, the size keys are
// still present once and "error FrameSize" is printed. The other two rows expect the exception
// text, and the rest of the group is lost. When "Gain" fails, for example, "FrameRateCam" is
// absent, while "Exposition" and the later "TriggerDelay" are there.
INSTANTIATE_TEST_SUITE_P(
    Writer, GroupFailure,
    ::testing::Values(
        GroupFailureCase{
            "PerspectiveEarly",
            "Ax",
            {"Ay", "oversize_width_mm", "Correlation_mm_px"},
            {"Homograph", "visible_area_width_mm", "visible_area_height_mm", "square_width_mm",
             "square_height_mm", "Dist_enable", "Focus_mm", "SearchLevel", "TriggerDelay"},
            "error FrameSize"},
        GroupFailureCase{"PerspectiveLate",
                         "square_width_mm",
                         {"oversize_width_mm"},
                         {"visible_area_width_mm", "square_width_mm", "square_height_mm",
                          "CameraMatrix", "TriggerMode"},
                         "error FrameSize"},
        GroupFailureCase{"General",
                         "Gain",
                         {"FrameRateCam", "PosB", "QualityFrame"},
                         {"version", "Exposition", "Homograph_enable", "TriggerDelay"},
                         "write failed\n"},
        GroupFailureCase{"Search",
                         "CoinSmooth",
                         {"ContourAlgorithm", "Contour"},
                         {"CoinAlgorithm", "TriggerMode"},
                         "write failed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fallback output must be readable, not just present. The visible width of 120 survives the
// failure, while the square width of 100 is lost and reads back as -1.
TEST_F(SettingsFileTest, PerspectiveFallbackFileReadsBack) {
  bool failed = false;
  velk::core::setSettingsKeyHook([&](const char* key) {
    if (!failed && std::string(key) == "square_width_mm") {
      failed = true;
      throw std::runtime_error("write failed");
    }
  });
  calibrationPerspective.visible_area_width_mm = 120;
  calibrationPerspective.square_width_mm = 100;
  save();
  velk::core::setSettingsKeyHook({});
  // Without this reset the records would still hold 120 and 100 from above, and the checks could
  // not show what came from the file.
  resetRecords();
  load();
  EXPECT_EQ(calibrationPerspective.visible_area_width_mm, 120);
  EXPECT_EQ(calibrationPerspective.square_width_mm, -1);
}

}  // namespace
}  // namespace settings_test
