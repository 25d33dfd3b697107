// The DataBar region path with a scripted region driver linked in place of the stand-in: the
// regions it is handed, the visited map, the sample window, the result limit and the status.
#include <zint.h>

#include <functional>

#include "codes/gs1/gs1.h"
#include "linear_image_fixture.h"

namespace velk::codes {

namespace testing {
namespace {

struct RegionCall {
  TL_Region region;
  int32_t index;
  float windowLow, windowHigh;
  int32_t regionMode, resultCount;
};

struct RegionScript {
  std::vector<RegionCall> calls;
  std::vector<std::array<int32_t, 11>> current;  // currentRegion and currentReady at each store
  std::function<int32_t(TL_Decoder*, TL_Region*)> decode;
  std::function<bool(TL_Decoder*, int32_t)> store;
  void reset() { *this = RegionScript{}; }
};

RegionScript script;

}  // namespace
}  // namespace testing

int32_t RSS_DecodeRegion(TL_Decoder* decoder, TL_Region* region, int32_t index) {
  auto& s = testing::script;
  s.calls.push_back({*region, index, decoder->windowLow, decoder->windowHigh, decoder->regionMode,
                     decoder->resultCount});
  // A driver narrows the window; the path must reset it before the next region.
  decoder->windowLow = 123.0f;
  decoder->windowHigh = 456.0f;
  decoder->rssState.regionReady = 0;
  return s.decode ? s.decode(decoder, region) : -1;
}

bool RSS_StoreResult(TL_Decoder* decoder, int32_t symbology) {
  auto& s = testing::script;
  std::array<int32_t, 11> words;
  std::copy(decoder->rssState.currentRegion, decoder->rssState.currentRegion + 10, words.begin());
  words[10] = decoder->rssState.currentReady;
  s.current.push_back(words);
  return s.store ? s.store(decoder, symbology) : false;
}

namespace testing {
namespace {

// A read that is ready for storing.
int32_t readDataBar(TL_Decoder* d, TL_Region*) {
  d->summary.status = 0;
  d->rssState.regionReady = 1;
  return 11;
}

// Stores "DB<n>" as the next record, its box a square about the region's centre.
bool storeRecord(TL_Decoder* d, int32_t symbology, int32_t half) {
  LinearResult& r = d->resultSlots[d->resultCount];
  r = LinearResult{};
  r.length = std::snprintf(r.text(), kLinearTextSize, "DB%d", d->resultCount);
  L_ResultSymbologyId(r, symbology);
  const int32_t row = d->rssState.currentRegion[1], col = d->rssState.currentRegion[2];
  const TL_Point quad[4] = {{std::max(row - half, 0), std::max(col - half, 0)},
                            {std::max(row - half, 0), std::min(col + half, d->cols - 1)},
                            {std::min(row + half, d->rows - 1), std::min(col + half, d->cols - 1)},
                            {std::min(row + half, d->rows - 1), std::max(col - half, 0)}};
  for (int k = 0; k < 4; ++k) r.corners[2 * k] = quad[k].row, r.corners[2 * k + 1] = quad[k].col;
  r.status = d->summary.status;
  L_MarkQuadVisited(d, quad);
  return true;
}

class LinearRegionPath : public LinearImageTest {
 protected:
  void SetUp() override {
    LinearImageTest::SetUp();
    script.reset();
    // Three symbols of several regions each.
    image = cv::Mat(480, 640, CV_8UC1, cv::Scalar(255));
    velk::test::LinearRenderStyle style;
    style.modulePx = 2;
    style.heightPx = 40;
    velk::test::ZintRequest request;
    request.symbology = BARCODE_CODE128;
    request.data = "Region";
    const auto pattern = velk::test::linearPattern(velk::test::encodeWithZint(request));
    for (const cv::Point2d at :
         {cv::Point2d(170, 80), cv::Point2d(450, 240), cv::Point2d(200, 400)})
      velk::test::drawLinear(image, pattern, style, at);
  }
  TL_Decoder& decoder() { return *handle->decoder; }
  TL_OptMode options(int32_t maxResults = 10) {
    TL_OptMode o = optionsDataBar();
    o.maxResults = maxResults;
    return o;
  }
  cv::Mat image;
};

TEST_F(LinearRegionPath, EveryRegionInOrderWithAFreshWindow) {
  EXPECT_TRUE(read(image, options()).empty());
  const TL_Decoder& d = decoder();
  ASSERT_GT(d.regionCount, 5);
  ASSERT_EQ(static_cast<int32_t>(script.calls.size()), d.regionCount);
  for (int32_t i = 0; i < d.regionCount; ++i) {
    const RegionCall& c = script.calls[i];
    EXPECT_EQ(c.index, i);
    EXPECT_EQ(std::memcmp(&c.region, &d.regions[i], sizeof(TL_Region)), 0) << i;
    EXPECT_EQ(c.windowLow, 0.0f);
    EXPECT_EQ(c.windowHigh, 16000.0f);
    EXPECT_EQ(c.regionMode, 1);
    EXPECT_EQ(c.resultCount, 0);
  }
  EXPECT_TRUE(script.current.empty());  // nothing ready, nothing stored
  EXPECT_EQ(lastValue, 0);
  EXPECT_EQ(lastStatus, 1);  // tried, nothing read
}

TEST_F(LinearRegionPath, StoredResultsAndTheirVisitedCellsSkipLaterRegions) {
  script.decode = readDataBar;
  script.store = [](TL_Decoder* d, int32_t v) { return storeRecord(d, v, 80); };
  const auto reads = read(image, options());
  const TL_Decoder& d = decoder();
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads[0].text, "DB0");
  EXPECT_EQ(reads[0].ident, "]e0");
  EXPECT_EQ(reads[0].status, 0);
  EXPECT_EQ(lastValue, 1);
  EXPECT_EQ(lastStatus, 0);
  // A region is tried only while its centre is clear, and every read was stored.
  EXPECT_LT(static_cast<int32_t>(script.calls.size()), d.regionCount);
  EXPECT_EQ(reads.size(), script.calls.size());
  for (size_t k = 0; k < script.calls.size(); ++k) {
    const TL_Region& tried = script.calls[k].region;
    for (size_t j = 0; j < k; ++j) {
      const TL_Region& earlier = script.calls[j].region;
      EXPECT_FALSE(std::abs(tried.centreRow - earlier.centreRow) < 76 &&
                   std::abs(tried.centreCol - earlier.centreCol) < 76);
    }
    // The record handed over is the region's own, with the ready count.
    EXPECT_EQ(std::memcmp(script.current[k].data(), &tried, sizeof(TL_Region)), 0);
    EXPECT_EQ(script.current[k][10], 1);
  }
}

TEST_F(LinearRegionPath, StopsAtTheResultLimit) {
  script.decode = readDataBar;
  script.store = [](TL_Decoder*, int32_t) { return true; };
  EXPECT_EQ(read(image, options(2)).size(), 2u);
  EXPECT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(lastValue, 1);
}

TEST_F(LinearRegionPath, OnlyAPendingPositiveReadIsStored) {
  struct Case {
    int32_t value, ready;
    bool stores;
  };
  for (const Case& c : {Case{11, 0, false}, Case{0, 1, false}, Case{13, 2, true}}) {
    SCOPED_TRACE(c.value);
    script.reset();
    script.decode = [c](TL_Decoder* d, TL_Region*) {
      d->rssState.regionReady = c.ready;
      return c.value;
    };
    read(image, options());
    EXPECT_EQ(!script.current.empty(), c.stores);
  }
}

TEST_F(LinearRegionPath, AReadThatStoresNothingEndsWithStatusTwo) {
  script.decode = readDataBar;  // sets the status word to 0
  EXPECT_TRUE(read(image, options()).empty());
  EXPECT_EQ(lastValue, 0);
  EXPECT_EQ(lastStatus, 2);
  EXPECT_EQ(script.current.size(), script.calls.size());
}

}  // namespace
}  // namespace testing
}  // namespace velk::codes
