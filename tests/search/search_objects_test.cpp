// Which object each generation and class builds, and when the stream object is rebuilt.
#include <vector>

#include "search/circle/search_circle.h"
#include "search/contour/search_contour.h"
#include "search/template/search_templates.h"
#include "search_fixture.h"

namespace {

using velk::test::SearchTest;

// These tests check which SearchCommon subclass gets built, held in SearchforShow for the stream
// and SearchOld for one-shot searches, and when a held object is replaced, refreshed or left
// alone. The choice follows two globals, useSearchAll for the generation and SearchAlgType for the
// class, which the fixture's SetUp resets, so each test sets them before the call it checks. Kind
// reduces a dynamic type to a value that the table can compare. Identity is tested by comparing
// shared pointers taken before and after a call.
enum class Kind { Templates, Circle, Contour };

// Tries the circle and contour casts first. Anything else, a null pointer included, must pass the
// template cast or the test is marked failed, though Templates is still returned.
Kind kindOf(const std::shared_ptr<SearchCommon>& object) {
  if (dynamic_cast<SearchCircle*>(object.get())) return Kind::Circle;
  if (dynamic_cast<SearchContour*>(object.get())) return Kind::Contour;
  EXPECT_NE(dynamic_cast<SearchTemplates*>(object.get()), nullptr);
  return Kind::Templates;
}

struct BuildCase {
  bool classBased;
  int32_t alg;
  Kind built;
};

// GoogleTest finds this by argument-dependent lookup and prints the case in readable form when it
// fails.
void PrintTo(const BuildCase& c, std::ostream* os) {
  *os << (c.classBased ? "class-based" : "older") << " class " << c.alg;
}

class BuildTable : public SearchTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildTable, StreamObjectFollowsTheClassInEitherGeneration) {
  const BuildCase c = GetParam();
  useSearchAll = c.classBased;
  // The cast writes the global directly. useNewSearchType ignores an unknown class, so going
  // through it would keep 5 and -1 from reaching the builder.
  SearchAlgType = static_cast<searchAlg>(c.alg);
  // Holding the old object keeps its address in use, so the new object cannot land there and make
  // the inequality below fail by chance.
  std::shared_ptr<SearchCommon> before = SearchforShow.load();
  ASSERT_EQ(ShowSearchInStream(true), ReturnCode::Ok);
  EXPECT_TRUE(ShowSearch);
  std::shared_ptr<SearchCommon> built = SearchforShow.load();
  EXPECT_NE(built, before);
  EXPECT_EQ(kindOf(built), c.built);
}

// In the older generation the one-shot search still returns Ok but SearchOld stays the same
// object; in the class-based one it becomes a new object of the expected kind.
TEST_P(BuildTable, OneShotSearchReplacesSearchOldOnlyInTheClassBasedGeneration) {
  const BuildCase c = GetParam();
  useSearchAll = c.classBased;
  SearchAlgType = static_cast<searchAlg>(c.alg);
  std::shared_ptr<SearchCommon> before = SearchOld;
  cv::Mat image = pattern(32, 24);
  ASSERT_EQ(TakeMatAndSearch(image.data, image.cols, image.rows), ReturnCode::Ok);
  if (c.classBased) {
    EXPECT_NE(SearchOld, before);
    EXPECT_EQ(kindOf(SearchOld), c.built);
  } else {
    EXPECT_EQ(SearchOld, before);
  }
  // The temporary object of the frame search leaves SearchOld alone.
  std::shared_ptr<SearchCommon> afterSearch = SearchOld;
  EXPECT_EQ(SearchAll_in_Frame(), ReturnCode::Ok);
  EXPECT_EQ(SearchOld, afterSearch);
}

// Classes 0, 1 and 2 map to templates, circle and contour. Values outside them, 5 and -1, fall
// back to templates.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildTable,
    ::testing::Values(BuildCase{true, 0, Kind::Templates}, BuildCase{true, 1, Kind::Circle},
                      BuildCase{true, 2, Kind::Contour}, BuildCase{true, 5, Kind::Templates},
                      BuildCase{true, -1, Kind::Templates}, BuildCase{false, 0, Kind::Templates},
                      BuildCase{false, 1, Kind::Circle}, BuildCase{false, 2, Kind::Contour},
                      BuildCase{false, 5, Kind::Templates}));

TEST_F(SearchTest, ObjectsAtLoadAreTemplateSearchesWithAnEmptyTemplate) {
  auto* stream = dynamic_cast<SearchTemplates*>(SearchforShow.load().get());
  auto* old = dynamic_cast<SearchTemplates*>(SearchOld.get());
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(stream->Template.empty());
  EXPECT_EQ(stream->sizeOfArray, 0u);
  EXPECT_EQ(stream->Maximum_count, 1u);
  EXPECT_EQ(stream->match_algorithm, 1);
  EXPECT_EQ(stream->quality, 90);
  EXPECT_FALSE(stream->showBackground);
}

TEST_F(SearchTest, TemplateSearchIsBuiltFromTheSettingsAndSharesTheTemplate) {
  searchSetting.SearchCount = 4;
  searchSetting.Match_method = 5;
  searchSetting.TMatchAngleMax = 30;
  searchSetting.TMatchAngleStep = 2.5f;
  searchSetting.SearchLevel = 70;
  {
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = pattern(20, 10);
  }
  ShowSearchInStream(true);
  auto* built = dynamic_cast<SearchTemplates*>(SearchforShow.load().get());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->Maximum_count, 4u);
  EXPECT_EQ(built->match_algorithm, 5);
  EXPECT_EQ(built->MaxAngle, 30.0);
  EXPECT_EQ(built->AngleStep, 2.5);
  EXPECT_EQ(built->quality, 70);
  // Equal data pointers show that building takes a header on TemplImg's pixels rather than a copy,
  // unlike the refresh through UpdateSearchConfig.
  EXPECT_EQ(built->Template.data, templateHeader().data);
}

// The second call finds the stream search already on and must leave the object in place, so
// results held by it would survive.
TEST_F(SearchTest, SwitchedOnTwiceBuildsOnce) {
  ShowSearchInStream(true);
  std::shared_ptr<SearchCommon> first = SearchforShow.load();
  ShowSearchInStream(true);
  EXPECT_EQ(SearchforShow.load(), first);
  // Switching off keeps the object; switching on again builds a new one.
  ShowSearchInStream(false);
  EXPECT_FALSE(ShowSearch);
  EXPECT_EQ(SearchforShow.load(), first);
  ShowSearchInStream(true);
  EXPECT_NE(SearchforShow.load(), first);
}

TEST_F(SearchTest, ClassChangeRebuildsOnlyWhileTheStreamSearchIsOn) {
  std::vector<int> sleeps;
  // The hook records each requested delay in a local vector by reference, so it must not outlive
  // this body; the fixture's TearDown clears it.
  velk::platform::setSleepHook([&](int ms) { sleeps.push_back(ms); });
  std::shared_ptr<SearchCommon> idle = SearchforShow.load();
  useNewSearchType(2);
  EXPECT_EQ(usedNewSearchType(), 2);
  // With the stream search off, only the stored class changes: no rebuild and no delay.
  EXPECT_EQ(SearchforShow.load(), idle);
  EXPECT_TRUE(sleeps.empty());

  ShowSearchInStream(true);
  std::shared_ptr<SearchCommon> on = SearchforShow.load();
  EXPECT_EQ(kindOf(on), Kind::Contour);
  // An unknown class keeps the class but still switches the stream search off and on.
  useNewSearchType(7);
  EXPECT_EQ(usedNewSearchType(), 2);
  // Comparing the whole vector pins both the number of delays and their length: one of 200 ms,
  // between switching off and on again.
  EXPECT_EQ(sleeps, std::vector<int>{200});
  EXPECT_TRUE(ShowSearch);
  EXPECT_NE(SearchforShow.load(), on);
  EXPECT_EQ(kindOf(SearchforShow.load()), Kind::Contour);
  useNewSearchType(1);
  EXPECT_EQ(kindOf(SearchforShow.load()), Kind::Circle);
}

TEST_F(SearchTest, ConfigurationRefreshesTheExistingObject) {
  useSearchAll = true;
  ShowSearchInStream(true);
  // This shared pointer keeps the raw templates pointer below valid for the whole test, even if
  // the stream object were replaced.
  std::shared_ptr<SearchCommon> object = SearchforShow.load();
  auto* templates = dynamic_cast<SearchTemplates*>(object.get());
  ASSERT_NE(templates, nullptr);
  searchSetting.SearchCount = 9;
  {
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = pattern(16, 16);
  }
  EXPECT_EQ(UpdateSearchConfig(), ReturnCode::Ok);
  // The refresh changes the object's fields in place, so pointers to it stay valid while the count
  // goes to 9 and the template to 16 x 16.
  EXPECT_EQ(SearchforShow.load(), object);
  EXPECT_EQ(templates->Maximum_count, 9u);
  EXPECT_EQ(templates->Template.size(), cv::Size(16, 16));
  // A clone: the object never shares the pixels it was refreshed from.
  EXPECT_NE(templates->Template.data, templateHeader().data);

  // The older generation: UpdateSearchConfig does nothing, UpdateSearchForShow refreshes.
  useSearchAll = false;
  searchSetting.SearchCount = 3;
  EXPECT_EQ(UpdateSearchConfig(), ReturnCode::Ok);
  // The count is still 9 although the setting is already 3; it moves only with the
  // UpdateSearchForShow call.
  EXPECT_EQ(templates->Maximum_count, 9u);
  UpdateSearchForShow();
  EXPECT_EQ(templates->Maximum_count, 3u);
}

TEST_F(SearchTest, BackgroundAndCoinSwitchesFollowTheGeneration) {
  ShowBackground(true);
  // In the older generation ShowBackground does not reach the stream object.
  EXPECT_FALSE(SearchforShow.load()->showBackground);
  ShowCoinInStream(true);
  EXPECT_TRUE(ShowCoin);
  EXPECT_FALSE(ShowSearch);

  useSearchAll = true;
  ShowBackground(true);
  EXPECT_TRUE(SearchforShow.load()->showBackground);
  // Cleared by hand because the older-generation call above set it; otherwise the check below
  // could not tell whether the class-based call touches it.
  ShowCoin = false;
  EXPECT_EQ(ShowCoinInStream(true), ReturnCode::Ok);
  EXPECT_FALSE(ShowCoin);
  // The class-based generation turns the coin switch into the general stream search and leaves
  // ShowCoin alone.
  EXPECT_TRUE(ShowSearch);

  EXPECT_EQ(ShowContourInStream(true), ReturnCode::Ok);
  EXPECT_TRUE(ShowContour);
  useAccelerateGPU(true);
  EXPECT_TRUE(CoinSettings.CoinUseGPU);
  useNewSearch(false);
  EXPECT_FALSE(useSearchAll);
}

TEST_F(SearchTest, DataClassesHandOverWithoutTheRadius) {
  auto circle = std::make_shared<SearchCircle>(cv::Mat(), SearchCoinSettings());
  circle->makeOldStyle();
  EXPECT_EQ(circle->sizeOfArray, 0u);
  // Data is a new[] array, so the current one is freed with delete[] before another is put in its
  // place.
  delete[] circle->Data;
  circle->Data = new _COINSEARCHDATA[2]{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  // Has to match the two entries of Data, because makeOldStyle takes no length argument.
  circle->sizeOfArray = 2;
  circle->makeOldStyle();
  EXPECT_EQ(circle->oldStyleData[0].X, 1);
  EXPECT_EQ(circle->oldStyleData[0].Y, 2);
  // The third value of each entry, the radius, is dropped: {1, 2, 3, 4, 5} becomes X 1, Y 2, Angle
  // 4, Quality 5.
  EXPECT_EQ(circle->oldStyleData[0].Angle, 4);
  EXPECT_EQ(circle->oldStyleData[0].Quality, 5);
  EXPECT_EQ(circle->oldStyleData[1].Quality, 10);
  // A search that finds nothing replaces the results.
  cv::Mat image = pattern(8, 8);
  circle->Search(image);
  // The count falls from the 2 set by hand to 0, so stale entries are not reported after an empty
  // search.
  EXPECT_EQ(circle->sizeOfArray, 0u);
}

}  // namespace
