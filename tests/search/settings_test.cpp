// The search settings by index: clamps, name tables and the files written.
#include <opencv2/core.hpp>

#include "search_fixture.h"

namespace {

using velk::test::SearchTest;

// Settings are written by index through TakeSearchSetting and read back through GetSearchSetting,
// with searchSetting as the state between them. Out-of-range numbers are replaced by a fixed value
// for that setting, and the feature types are stored as names, so reading them maps a name back to
// its index. TemplateQuality also goes to Template.yml in the folder named by PathToSaveFiles.
// Each case here pairs a written value with the one expected back.
struct NumericCase {
  SearchSettingType index;
  int32_t value;
  int32_t stored;
};

void PrintTo(const NumericCase& c, std::ostream* os) {
  *os << static_cast<int>(c.index) << " <- " << c.value;
}

class NumericSettings : public SearchTest, public ::testing::WithParamInterface<NumericCase> {};

// For the feature types the round trip passes through the name tables, so it checks both
// directions of the mapping at once.
TEST_P(NumericSettings, ClampsAndReadsBack) {
  const NumericCase c = GetParam();
  EXPECT_EQ(TakeSearchSetting(c.index, c.value), ReturnCode::Ok);
  EXPECT_EQ(GetSearchSetting(c.index), c.stored);
}

// Out of range does not mean nearest bound: QualityFrame -3 becomes 10 and SearchLevel 0 becomes
// 99, the top of their ranges. MatchMethod keeps 3 and 5 but turns 2 and 4 into 1, and
// FeaturesSearch stores any nonzero value tried here as 1.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericSettings,
    ::testing::Values(NumericCase{SearchSettingType::QualityFrame, 5, 5},
                      NumericCase{SearchSettingType::QualityFrame, 10, 10},
                      NumericCase{SearchSettingType::QualityFrame, 0, 10},
                      NumericCase{SearchSettingType::QualityFrame, -3, 10},
                      NumericCase{SearchSettingType::TemplateQuality, 9, 9},
                      NumericCase{SearchSettingType::TemplateQuality, 11, 10},
                      NumericCase{SearchSettingType::SearchLevel, 1, 1},
                      NumericCase{SearchSettingType::SearchLevel, 99, 99},
                      NumericCase{SearchSettingType::SearchLevel, 100, 99},
                      NumericCase{SearchSettingType::SearchLevel, 0, 99},
                      NumericCase{SearchSettingType::MatchMethod, 3, 3},
                      NumericCase{SearchSettingType::MatchMethod, 5, 5},
                      NumericCase{SearchSettingType::MatchMethod, 2, 1},
                      NumericCase{SearchSettingType::MatchMethod, 4, 1},
                      NumericCase{SearchSettingType::FeaturesSearch, 7, 1},
                      NumericCase{SearchSettingType::FeaturesSearch, 0, 0},
                      NumericCase{SearchSettingType::FeaturesDetectType, 0, 0},
                      NumericCase{SearchSettingType::FeaturesDetectType, 9, 9},
                      NumericCase{SearchSettingType::FeaturesDetectType, 10, 7},
                      NumericCase{SearchSettingType::FeaturesDetectType, -1, 7},
                      NumericCase{SearchSettingType::FeaturesDescType, 8, 8},
                      NumericCase{SearchSettingType::FeaturesDescType, 9, 3},
                      NumericCase{SearchSettingType::FeaturesMatchType, 1, 1},
                      NumericCase{SearchSettingType::FeaturesMatchType, 0, 0},
                      NumericCase{SearchSettingType::FeaturesMatchType, 5, 0}));

TEST_F(SearchTest, IndexSetsTheNamesOfItsTable) {
  // The position in each array is the index, so the order matters as much as the spelling,
  // including the spaces in "Shi - Tomasi".
  const char* detectors[] = {"Harris", "Shi - Tomasi", "FAST",  "BLOB", "SIFT",
                             "SURF",   "ORB",          "BRISK", "KAZE", "AKAZE"};
  for (int i = 0; i < 10; ++i) {
    TakeSearchSetting(SearchSettingType::FeaturesDetectType, i);
    EXPECT_EQ(searchSetting.FeaturesDetectType, detectors[i]);
    EXPECT_EQ(GetSearchSetting(SearchSettingType::FeaturesDetectType), i);
  }
  const char* descriptors[] = {"surf",  "sift",  "orb",   "brisk", "kaze",
                               "akaze", "freak", "daisy", "brief"};
  for (int i = 0; i < 9; ++i) {
    TakeSearchSetting(SearchSettingType::FeaturesDescType, i);
    EXPECT_EQ(searchSetting.FeaturesDescType, descriptors[i]);
    EXPECT_EQ(GetSearchSetting(SearchSettingType::FeaturesDescType), i);
  }
  // Index 42 lies past both tables and gives the name at the default position: 7 for detectors, 3
  // for descriptors.
  TakeSearchSetting(SearchSettingType::FeaturesDetectType, 42);
  EXPECT_EQ(searchSetting.FeaturesDetectType, "BRISK");
  TakeSearchSetting(SearchSettingType::FeaturesDescType, 42);
  EXPECT_EQ(searchSetting.FeaturesDescType, "brisk");
  TakeSearchSetting(SearchSettingType::FeaturesMatchType, 5);
  EXPECT_EQ(searchSetting.FeaturesMatchType, "bf");
  TakeSearchSetting(SearchSettingType::FeaturesMatchType, 1);
  EXPECT_EQ(searchSetting.FeaturesMatchType, "knn");
}

// Names set directly, bypassing the index, still have to read as a valid number.
TEST_F(SearchTest, NamesOutsideTheTablesReadAsTheDefaults) {
  searchSetting.FeaturesDetectType = "MSER";
  searchSetting.FeaturesDescType = "agast";
  searchSetting.FeaturesMatchType = "flann";
  EXPECT_EQ(GetSearchSetting(SearchSettingType::FeaturesDetectType), 7);
  EXPECT_EQ(GetSearchSetting(SearchSettingType::FeaturesDescType), 3);
  // The match type has different fallbacks in each direction: an unknown index is stored as "bf",
  // which is 0, but an unknown name reads as 1.
  EXPECT_EQ(GetSearchSetting(SearchSettingType::FeaturesMatchType), 1);
  // Compared exactly.
  searchSetting.FeaturesDetectType = "harris";
  EXPECT_EQ(GetSearchSetting(SearchSettingType::FeaturesDetectType), 7);
}

// Writing an unknown index still returns Ok, so a caller cannot detect it from the return code;
// reading one gives -1.
TEST_F(SearchTest, UnknownIndexChangesNothing) {
  const SearchParam before = searchSetting;
  EXPECT_EQ(TakeSearchSetting(static_cast<SearchSettingType>(9), 3), ReturnCode::Ok);
  EXPECT_EQ(TakeSearchSetting(static_cast<SearchSettingType>(-1), 3), ReturnCode::Ok);
  EXPECT_EQ(searchSetting.QualityFrame, before.QualityFrame);
  EXPECT_EQ(searchSetting.SearchLevel, before.SearchLevel);
  EXPECT_EQ(searchSetting.Match_method, before.Match_method);
  EXPECT_EQ(GetSearchSetting(static_cast<SearchSettingType>(8)), -1);
  EXPECT_EQ(GetSearchSetting(static_cast<SearchSettingType>(-1)), -1);
}

// SizeQFrame is set beforehand so that a recalculation from the new quality would show up as a
// changed size.
TEST_F(SearchTest, QualityFrameLeavesTheScaledSizeAlone) {
  searchSetting.SizeQFrame = cv::Size(1280, 1024);
  TakeSearchSetting(SearchSettingType::QualityFrame, 5);
  EXPECT_EQ(searchSetting.SizeQFrame, cv::Size(1280, 1024));
}

TEST_F(SearchTest, TemplateQualityRewritesTemplateYml) {
  // The extra key reveals how the file is saved: it would survive an edit in place, but disappears
  // when the whole file is written anew.
  dir.write("Template.yml", "%YAML:1.0\n---\nQuality: 3\nOther: 1\n");
  TakeSearchSetting(SearchSettingType::TemplateQuality, 4);
  cv::FileStorage fs(dir.file("Template.yml"), cv::FileStorage::READ);
  ASSERT_TRUE(fs.isOpened());
  EXPECT_EQ(static_cast<int>(fs["Quality"]), 4);
  // A missing key yields an empty node in OpenCV's FileStorage, not an error.
  EXPECT_TRUE(fs["Other"].empty());
  // Closes the file before the next setting is written, so this reader cannot interfere with it.
  fs.release();
  // Other settings do not touch it.
  TakeSearchSetting(SearchSettingType::SearchLevel, 50);
  cv::FileStorage again(dir.file("Template.yml"), cv::FileStorage::READ);
  EXPECT_EQ(static_cast<int>(again["Quality"]), 4);
}

TEST_F(SearchTest, TemplateYmlThatCannotBeWrittenIsIgnored) {
  // These folders do not exist under the temporary one, and FileStorage does not create
  // directories, so opening the file for writing fails.
  PathToSaveFiles = dir.path() + "missing/folder/";
  EXPECT_EQ(TakeSearchSetting(SearchSettingType::TemplateQuality, 4), ReturnCode::Ok);
  // The value in memory is kept even though nothing reached the disk.
  EXPECT_EQ(searchSetting.TemplateQuality, 4);
}

// Changing a setting does not replace either object. A new value reaches the stream object when it
// is rebuilt or refreshed, as by ShowSearchInStream or UpdateSearchForShow.
TEST_F(SearchTest, SettingsLeaveTheSearchObjectsAlone) {
  std::shared_ptr<SearchCommon> stream = SearchforShow.load();
  std::shared_ptr<SearchCommon> old = SearchOld;
  TakeSearchSetting(SearchSettingType::MatchMethod, 3);
  EXPECT_EQ(SearchforShow.load(), stream);
  EXPECT_EQ(SearchOld, old);
}

}  // namespace
