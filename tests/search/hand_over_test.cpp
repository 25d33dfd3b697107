// The hand-over of found objects in both generations, "ImageFinished.txt", the array helpers
// and the null-buffer cases of the search exports.
#include <opencv2/imgcodecs.hpp>

#include "search/circle/search_circle.h"
#include "search/older_results.h"
#include "search_fixture.h"

namespace {

using velk::test::SearchTest;

// Tests publish these records and read them back through the count, copy and pointer exports. The
// fields are X, Y, Angle and Quality; fractions, negative values and a large number are mixed so
// that a swapped or rounded field shows.
const _MYSEARCHDATA kThree[3] = {
    {10.5, 20.25, -3, 97.5}, {123.456789, 0.1, 15, 90.0001}, {1e7, -2, 0, 100}};

// Exact comparison is right here because the records are copied, never computed.
bool same(const _MYSEARCHDATA& a, const _MYSEARCHDATA& b) {
  return a.X == b.X && a.Y == b.Y && a.Angle == b.Angle && a.Quality == b.Quality;
}

// What an older-generation search leaves behind: its array, its count and the published copy.
void olderSearchFound(const _MYSEARCHDATA* records, int count) {
  // Searchpoints owns its array, so the old one is freed first and the constant records are cloned
  // rather than pointed to.
  delete[] Searchpoints;
  Searchpoints = CloneObject(records, count);
  sizeOfArray = count;
  publishFoundObjects(Searchpoints, count);
}

TEST_F(SearchTest, OlderGenerationHandsOverThroughBothExports) {
  olderSearchFound(kThree, 3);
  // This call comes before the copy because its answer sets how many records SearchArrayOfStructsC
  // writes.
  ASSERT_EQ(FoundObjectsValue(), 3);
  _MYSEARCHDATA buffer[4] = {};
  // A marker behind the three expected records; it changes if the copy runs one too far.
  buffer[3].X = -77;
  ASSERT_EQ(SearchArrayOfStructsC(buffer), ReturnCode::Ok);
  _MYSEARCHDATA* array = nullptr;
  int32_t size = -1;
  ASSERT_EQ(SearchArrayOfStructs(&array, &size), ReturnCode::Ok);
  ASSERT_EQ(size, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(same(buffer[i], kThree[i])) << i;
    EXPECT_TRUE(same(array[i], kThree[i])) << i;
  }
  EXPECT_EQ(buffer[3].X, -77);

  // Without a new search the same count and records come again.
  _MYSEARCHDATA again[3] = {};
  EXPECT_EQ(FoundObjectsValue(), 3);
  SearchArrayOfStructsC(again);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(again[i], kThree[i]));
}

// A host sizes its buffer by FoundObjectsValue, so the copy is bound to that answer even when more
// objects have been found since.
TEST_F(SearchTest, CopyNeverExceedsTheCountLastAnswered) {
  olderSearchFound(kThree, 1);
  ASSERT_EQ(FoundObjectsValue(), 1);
  // The stream worker publishes three more before the host collects.
  publishFoundObjects(const_cast<_MYSEARCHDATA*>(kThree), 3);
  // Three records are now published but there is room for two, so copying by the new count would
  // overrun the buffer.
  _MYSEARCHDATA buffer[2] = {};
  buffer[1].X = -77;
  SearchArrayOfStructsC(buffer);
  EXPECT_TRUE(same(buffer[0], kThree[0]));
  EXPECT_EQ(buffer[1].X, -77);

  // Class-based: the host sized its buffer by the last answer, a later search found more.
  useSearchAll = true;
  // The results are placed in the object by hand, so the count can change between two calls
  // without running a search.
  auto circle = std::make_shared<SearchCircle>(cv::Mat(), SearchCoinSettings());
  circle->sizeOfArray = 0;
  SearchOld = circle;
  ASSERT_EQ(FoundObjectsValue(), 0);
  delete[] circle->Data;
  circle->Data = new _COINSEARCHDATA[2]{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  circle->sizeOfArray = 2;
  buffer[0].X = -55;
  // Two coins are ready, yet the last answer was 0, so nothing may be written until the count is
  // asked for again.
  SearchArrayOfStructsC(buffer);
  EXPECT_EQ(buffer[0].X, -55);
  ASSERT_EQ(FoundObjectsValue(), 2);
  SearchArrayOfStructsC(buffer);
  // The radius is dropped on the way out: coin {1, 2, 3, 4, 5} arrives as X 1, Y 2, Angle 4,
  // Quality 5.
  EXPECT_TRUE(same(buffer[0], _MYSEARCHDATA{1, 2, 4, 5}));
  EXPECT_TRUE(same(buffer[1], _MYSEARCHDATA{6, 7, 9, 10}));
}

TEST_F(SearchTest, ClassBasedSearchThatFindsNothingCopiesNothing) {
  useSearchAll = true;
  cv::Mat image = pattern(40, 30);
  ASSERT_EQ(TakeMatAndSearch(image.data, image.cols, image.rows), ReturnCode::Ok);
  EXPECT_EQ(FoundObjectsValue(), 0);
  // The record is filled with -1 so that an untouched buffer can be told from one overwritten with
  // zeros.
  _MYSEARCHDATA buffer[1] = {{-1, -1, -1, -1}};
  EXPECT_EQ(SearchArrayOfStructsC(buffer), ReturnCode::Ok);
  EXPECT_EQ(buffer[0].X, -1);
}

TEST_F(SearchTest, ImageFinishedHasOneLinePerObject) {
  writeImageFinished(kThree, 3);
  // Numbers have six significant digits: 123.456789 becomes 123.457, 90.0001 just fits, and 1e7
  // turns to exponent form.
  EXPECT_EQ(dir.read("ImageFinished.txt"),
            "0: x =10.5, y = 20.25, Angle = -3, Quality = 97.5%\n"
            "1: x =123.457, y = 0.1, Angle = 15, Quality = 90.0001%\n"
            "2: x =1e+07, y = -2, Angle = 0, Quality = 100%\n");
}

TEST_F(SearchTest, OlderOneShotSearchReplacesTheResults) {
  // A line from an earlier search, which has to vanish even though the new search writes no line
  // of its own.
  dir.write("ImageFinished.txt", "0: x =1, y = 1, Angle = 0, Quality = 99%\n");
  olderSearchFound(kThree, 3);
  cv::Mat image = pattern(40, 30);
  ASSERT_EQ(TakeMatAndSearch(image.data, image.cols, image.rows), ReturnCode::Ok);
  // Nothing found (there is no template): empty file, nothing published, and the
  // previous array stays with a count of 0.
  EXPECT_EQ(dir.read("ImageFinished.txt"), "");
  EXPECT_EQ(FoundObjectsValue(), 0);
  _MYSEARCHDATA* array = nullptr;
  int32_t size = -1;
  SearchArrayOfStructs(&array, &size);
  // The pointer alone does not tell a host that nothing was found; it must go by the size.
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(same(array[0], kThree[0]));
}

TEST_F(SearchTest, LoadAndSearchWritesBothFiles) {
  cv::Mat scene(30, 40, CV_8UC3, cv::Scalar(10, 200, 30));
  const std::string path = dir.file("scene.png");
  ASSERT_TRUE(cv::imwrite(path, scene));
  ASSERT_EQ(LoadAndSearch(path.c_str()), ReturnCode::Ok);
  cv::Mat written = cv::imread(dir.file("ImageFinished.jpg"), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(written.size(), scene.size());
  // JPEG is lossy, so only size and channel count are compared, not the pixels.
  EXPECT_EQ(written.channels(), 3);
  EXPECT_EQ(dir.read("ImageFinished.txt"), "");
}

TEST_F(SearchTest, LoadAndSearchRefusesWhatIsNoImage) {
  // File and published results are both filled beforehand, to show that a refused load leaves the
  // previous search intact.
  dir.write("ImageFinished.txt", "kept\n");
  olderSearchFound(kThree, 2);
  // This file exists but cannot be decoded, unlike the missing path below.
  dir.write("notes.txt", "not an image");
  for (const char* path : {"", "/no/such/file.png"})
    EXPECT_EQ(LoadAndSearch(path), ReturnCode::Error);
  EXPECT_EQ(LoadAndSearch(nullptr), ReturnCode::Error);
  EXPECT_EQ(LoadAndSearch(dir.file("notes.txt").c_str()), ReturnCode::Error);
  EXPECT_EQ(dir.read("ImageFinished.txt"), "kept\n");
  EXPECT_EQ(FoundObjectsValue(), 2);
}

TEST_F(SearchTest, NullAndEmptyBuffersAreRefused) {
  olderSearchFound(kThree, 2);
  // Holding a reference keeps any earlier object alive, so an equal pointer cannot be a new object
  // at a reused address.
  std::shared_ptr<SearchCommon> old = SearchOld;
  // One real byte makes the pointer valid, so the calls with a size of 0 or -1 are refused for
  // their size alone.
  unsigned char pixel = 0;
  for (bool classBased : {false, true}) {
    useSearchAll = classBased;
    EXPECT_EQ(TakeMatAndSearch(nullptr, 10, 10), ReturnCode::Error);
    EXPECT_EQ(TakeMatAndSearch(&pixel, 0, 10), ReturnCode::Error);
    EXPECT_EQ(TakeMatAndSearch(&pixel, 1, -1), ReturnCode::Error);
    EXPECT_EQ(SearchOld, old);
  }
  // Back to the older generation, where the two published records must have survived all the
  // refused searches.
  useSearchAll = false;
  EXPECT_EQ(FoundObjectsValue(), 2);
  EXPECT_EQ(SearchArrayOfStructsC(nullptr), ReturnCode::Error);
  int32_t size = -1;
  _MYSEARCHDATA* array = nullptr;
  EXPECT_EQ(SearchArrayOfStructs(nullptr, &size), ReturnCode::Error);
  // With one output missing, the other must stay unwritten, so both start with values that would
  // show a change.
  EXPECT_EQ(size, -1);
  EXPECT_EQ(SearchArrayOfStructs(&array, nullptr), ReturnCode::Error);
  EXPECT_EQ(array, nullptr);
}

TEST_F(SearchTest, FrameSearchPrintsOnlyInTheClassBasedGeneration) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(SearchAll_in_Frame(), ReturnCode::Ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  useSearchAll = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(SearchAll_in_Frame(), ReturnCode::Ok);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Found objects: 0"), std::string::npos);
}

TEST(SearchArrays, GrowAndCopy) {
  // Cloning nothing gives an array that the growing helper can take over and replace.
  _MYSEARCHDATA* array = CloneObject(static_cast<const _MYSEARCHDATA*>(nullptr), 0);
  int count = 0;
  for (const auto& record : kThree) {
    // The helper only makes room; the caller stores the record and raises the count, which must be
    // current at the next call.
    AddOneMoreObject(array, count);
    array[count++] = record;
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(array[i], kThree[i]));
  AddObject(array, 3);
  // The added record starts out zeroed, so a slot that is never filled does not hold stray values.
  EXPECT_TRUE(same(array[3], _MYSEARCHDATA{0, 0, 0, 0}));

  // The target starts with no room, so reading copy[1] afterwards relies on the helper having
  // replaced it with a larger array.
  _MYSEARCHDATA* copy = new _MYSEARCHDATA[0];
  int two = 2;
  CopyAllSearchData(array, copy, two);
  EXPECT_TRUE(same(copy[1], kThree[1]));
  delete[] copy;
  delete[] array;

  _COINSEARCHDATA* coins = new _COINSEARCHDATA[0];
  AddObject(coins, 0);
  coins[0] = {1, 2, 3, 4, 5};
  // The second coin is left unfilled on purpose; its zero Quality is checked through the clone.
  AddObject(coins, 1);
  _COINSEARCHDATA* clone = CloneObject(coins, 2);
  EXPECT_EQ(clone[0].R, 3);
  EXPECT_EQ(clone[1].Quality, 0);
  delete[] clone;
  delete[] coins;
}

}  // namespace
