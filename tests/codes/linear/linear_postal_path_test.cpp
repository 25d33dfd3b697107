// The postal path with scripted postal locators and decoders linked in place of the stand-ins:
// the locator gives the true line through the bars of a libzint rendering, the decoders check
// what the path sampled and report scripted reads.
#include <zint.h>

#include "codes/postal/postal.h"
#include "linear_image_fixture.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace velk::codes {

namespace testing {
namespace {

// Holds both what the scripted functions shall answer and what they saw when called. A test fills
// in the first part before the read and checks the second after it.
struct PostalScript {
  // Locator
  int32_t bars = 0;
  bool found = true;  // false leaves the points as the caller preset them
  int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0, pitch = 0;
  // The row, column and pitch values as they came in, one entry per locator call.
  std::vector<std::array<int32_t, 5>> presets;
  std::vector<int32_t> located;  // symbology of each locator called
  // Decoders
  int32_t elements = 0;  // widths a read needs
  uint8_t checkOk = 1;
  int32_t firstElement = 0;  // the read leaves this many elements out at each end
  int32_t barCount = 0;      // four-state: the count it reports
  // Entry i becomes the decoder's postalThreshold during read i. Once the entries run out the
  // threshold is left alone.
  std::vector<int32_t> lowerTo;
  // One entry per decoder call, refused calls included, whereas reads counts the accepted ones
  // alone.
  std::vector<int32_t> widthCounts, strengths;
  int32_t reads = 0;
  void reset() { *this = PostalScript{}; }
};

// The replaced functions have fixed signatures with no room for test data, so they reach their
// script through this one object. It outlives a test, hence the reset in SetUp and before each
// case of a loop.
PostalScript script;

int32_t locate(int32_t symbology, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
               int32_t* pitch) {
  auto& s = script;
  // Recorded before the writes below, which would otherwise hide what the caller passed in.
  s.presets.push_back({*row1, *col1, *row2, *col2, *pitch});
  s.located.push_back(symbology);
  *pitch = s.pitch;
  // The pitch is written even when no line is found; only the four coordinates depend on found.
  if (s.found) *row1 = s.row1, *col1 = s.col1, *row2 = s.row2, *col2 = s.col2;
  return s.bars;
}

// Accepts a call only when the path sampled exactly the scripted number of widths, so a wrongly
// placed line or a lost bar shows up as no read. The text carries the code and the read number,
// such as P9-0 for the first read of code 9.
int32_t decode(TL_Decoder* d, float* quality, uint8_t* checkOk, int32_t strength, int32_t id) {
  auto& s = script;
  s.widthCounts.push_back(d->widthCount);
  s.strengths.push_back(strength);
  if (d->widthCount != s.elements) return -1;
  *quality = -1.0f;
  *checkOk = s.checkOk;
  d->reversed = 0;
  d->readFirstElement = s.firstElement;
  // The elements are left out at both ends: firstElement 2 on 129 widths leaves 125.
  d->readElementCount = d->widthCount - 2 * s.firstElement;
  d->textLength = std::snprintf(d->text, sizeof d->text, "P%d-%d", id, s.reads);
  // The reads counter is raised further down, so the first read takes entry 0.
  if (s.reads < static_cast<int32_t>(s.lowerTo.size())) d->postalThreshold = s.lowerTo[s.reads];
  if (id == 17) d->barCount = s.barCount;
  ++s.reads;
  return id;
}

}  // namespace
}  // namespace testing

// The definitions stand in velk::codes, outside the testing namespace, because their names and
// signatures must match the functions the postal path calls. The position arguments are ignored,
// and each wrapper adds its own code number.
int32_t POSTNET_Locate(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t* row1,
                       int32_t* col1, int32_t* row2, int32_t* col2, int32_t* pitch) {
  return testing::locate(8, row1, col1, row2, col2, pitch);
}
int32_t IMB_Locate(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t* row1, int32_t* col1,
                   int32_t* row2, int32_t* col2, int32_t* pitch) {
  return testing::locate(9, row1, col1, row2, col2, pitch);
}
int32_t FourStateRS_Locate(TL_Decoder*, int32_t, int32_t, int32_t, int32_t, int32_t* row1,
                           int32_t* col1, int32_t* row2, int32_t* col2, int32_t* pitch) {
  return testing::locate(17, row1, col1, row2, col2, pitch);
}
// This decoder receives no strength, so 0 is recorded for it.
int32_t POSTNET_Decode(TL_Decoder* d, float* quality, uint8_t* checkOk) {
  return testing::decode(d, quality, checkOk, 0, 8);
}
int32_t IMB_Decode(TL_Decoder* d, float* quality, uint8_t* checkOk, int32_t strength) {
  return testing::decode(d, quality, checkOk, strength, 9);
}
int32_t FourStateRS_Decode(TL_Decoder* d, float* quality, uint8_t* checkOk, int32_t strength) {
  return testing::decode(d, quality, checkOk, strength, 17);
}

namespace testing {
namespace {

constexpr int kModule = 4;
// The longest extension the tests expect is 2 * 3 pitches of 8 px, 48 px at each end, which stays
// inside this border.
constexpr int kBorder = 100;  // light room beyond the quiet zone, for the line's extensions

// All positions are pixels of the bordered image, not of the bare rendering.
struct PostalImage {
  cv::Mat image;
  int32_t row, col1, col2;  // the line through the row every bar crosses
  int32_t bars;
  std::vector<int32_t> barCols;  // first pixel column of each bar
};

// Encodes the data with libzint, draws it and adds the border, then derives the true line and bar
// positions from the module geometry rather than by searching the pixels.
PostalImage renderPostal(int zintSymbology, const std::string& data) {
  velk::test::ZintRequest request;
  request.symbology = zintSymbology;
  request.data = data;
  const velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
  EXPECT_TRUE(m.ok()) << m.error;
  velk::test::RenderOptions render;
  render.modulePx = kModule;
  render.quiet = 10;
  render.rowHeights = true;
  const velk::test::RenderedModules r = velk::test::renderModules(m, render);
  PostalImage out;
  cv::copyMakeBorder(r.image, out.image, kBorder, kBorder, kBorder, kBorder, cv::BORDER_CONSTANT,
                     cv::Scalar(255));
  // Row 1 is the one every bar crosses: the bottom row of POSTNET, the tracker of the others.
  const double middle = m.rowHeights[0] + m.rowHeights[1] / 2.0;
  // Positions are in modules here: 0.5 is the centre of the first bar and cols - 0.5 that of the
  // last.
  const cv::Point2d first = r.pixelAt(0.5, middle), last = r.pixelAt(m.cols - 0.5, middle);
  // pixelAt knows nothing of the border added afterwards, so every coordinate is shifted by it.
  out.row = static_cast<int32_t>(first.y) + kBorder;
  out.col1 = static_cast<int32_t>(first.x) + kBorder;
  out.col2 = static_cast<int32_t>(last.x) + kBorder;
  // Bars stand in the even module columns with one space column between them: 129 columns make 65
  // bars.
  out.bars = (m.cols + 1) / 2;
  for (int c = 0; c < m.cols; c += 2)
    out.barCols.push_back(static_cast<int32_t>(r.pixelAt(c, middle).x) + kBorder);
  return out;
}

class LinearPostalPath : public LinearImageTest {
 protected:
  void SetUp() override {
    LinearImageTest::SetUp();
    script.reset();
  }
  // Scripts the locator with the image's true line and the decoders with its element count.
  void locateTrueLine(const PostalImage& p, int32_t bars = -1) {
    // A given count changes only what the locator claims. The line and the element count still
    // describe the drawn symbol, so a read can succeed with a false count.
    script.bars = bars < 0 ? p.bars : bars;
    script.row1 = script.row2 = p.row;
    script.col1 = p.col1;
    script.col2 = p.col2;
    // A bar and the gap after it are one module each, so the pitch is 8 px.
    script.pitch = 2 * kModule;
    // Bars and the gaps between them, without quiet zones: 65 bars give 65 + 64 = 129.
    script.elements = 2 * p.bars - 1;
  }
  TL_OptMode options(int32_t symbology, int32_t maxResults = 10) {
    TL_OptMode o = optionsAll();
    o.symbology = symbology;
    o.maxResults = maxResults;
    return o;
  }
  // Gives access to the state behind the public interface; the reference is valid until TearDown
  // deletes the handle.
  TL_Decoder& decoder() { return *handle->decoder; }
};

TEST_F(LinearPostalPath, EachCodeIsSampledAlongItsLineWithItsExtensionsAndThreshold) {
  struct Case {
    int zint;
    const char* data;
    int32_t symbology, extendPitches;
  };
  for (const Case& c : {Case{BARCODE_POSTNET, "12345", 8, 3},
                        Case{BARCODE_USPS_IMAIL, "01234567094987654321", 9, 2},
                        Case{BARCODE_AUSPOST, "56439111", 17, 2}}) {
    SCOPED_TRACE(c.symbology);
    script.reset();
    const PostalImage p = renderPostal(c.zint, c.data);
    locateTrueLine(p);
    // A plain cv::Mat copy would share its pixels with the image, so only a clone can reveal a
    // later change.
    const cv::Mat before = p.image.clone();
    const auto reads = read(p.image, options(c.symbology));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, "P" + std::to_string(c.symbology) + "-0");
    EXPECT_EQ(reads[0].symbology, c.symbology);
    EXPECT_EQ(reads[0].status, 0);
    EXPECT_EQ(lastValue, 1);
    EXPECT_EQ(lastStatus, 0);
    ASSERT_EQ(script.located, std::vector<int32_t>{c.symbology});
    // The path must preset every output to -1, so that a locator that writes nothing can be
    // recognised.
    EXPECT_EQ(script.presets[0], (std::array<int32_t, 5>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(script.reads, 1);
    EXPECT_EQ(decoder().lastPostalResult, c.symbology);
    // Each end lengthened by twice the extension, 3 or 2 pitches.
    const TL_ScanLine& s = decoder().scanLine;
    // With a pitch of 8 px this is 48 px for POSTNET and 32 px for the other two.
    const int32_t extend = 2 * c.extendPitches * 2 * kModule;
    EXPECT_EQ(s.col1, p.col1 - extend);
    EXPECT_EQ(s.col2, p.col2 + extend);
    EXPECT_EQ(s.row1, p.row);
    // Black bars on white: the lower and upper eighths are 0 and 255, 3/10 of that is 76.
    if (c.symbology != 8) {
      // The strength grows with the length of the extended line. For the 65 bars, 512 px between
      // the outer bar centres plus 64 px of extension give 576 * 760 = 437760.
      EXPECT_EQ(script.strengths.back(), (s.col2 - s.col1) * 76 * 10);
    }
    EXPECT_TRUE(
        std::equal(before.begin<uint8_t>(), before.end<uint8_t>(), p.image.begin<uint8_t>()));
  }
}

// A further call follows when the decoder has lowered the threshold, but not when it went down to
// half or less, or up.
TEST_F(LinearPostalPath, ADecoderThatLowersTheThresholdIsCalledAgain) {
  const PostalImage p = renderPostal(BARCODE_USPS_IMAIL, "01234567094987654321");
  struct Case {
    std::vector<double> factors;
    int32_t reads;
  };
  for (const Case& c : {Case{{0.8, 0.7}, 3}, Case{{0.4}, 1}, Case{{0.5}, 1}, Case{{1.2}, 1}}) {
    SCOPED_TRACE(c.factors[0]);
    script.reset();
    locateTrueLine(p);
    // Two ends, each lengthened by four pitches, add 8 * 8 = 64 px to the line.
    const int32_t n = p.col2 - p.col1 + 8 * 2 * kModule;
    int32_t t = n * 760;
    // Each factor applies to the value before it: 437760 becomes 350208 with 0.8 and then 245145
    // with 0.7. The third read has no entry left, so the threshold stays and the calls end.
    for (double f : c.factors) script.lowerTo.push_back(t = static_cast<int32_t>(t * f));
    const auto reads = read(p.image, options(9));
    EXPECT_EQ(script.reads, c.reads);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, "P9-" + std::to_string(c.reads - 1));  // the last read stands
  }
}

// The limits lie between 9 and 10 bars for POSTNET and between 49 and 50 for code 9. The last case
// has enough bars but no line.
TEST_F(LinearPostalPath, GivesUpOnFewBarsOrNoLine) {
  const PostalImage postnet = renderPostal(BARCODE_POSTNET, "12345");
  const PostalImage imail = renderPostal(BARCODE_USPS_IMAIL, "01234567094987654321");
  struct Case {
    const PostalImage* image;
    int32_t symbology, bars;
    bool found, stored;
  };
  for (const Case& c : {Case{&postnet, 8, 9, true, false}, Case{&postnet, 8, 10, true, true},
                        Case{&imail, 9, 49, true, false}, Case{&imail, 9, 50, true, true},
                        Case{&imail, 9, 65, false, false}}) {
    SCOPED_TRACE(std::to_string(c.symbology) + " " + std::to_string(c.bars));
    script.reset();
    locateTrueLine(*c.image, c.bars);
    // Set after locateTrueLine so that the bar count and pitch are still reported while the
    // coordinates keep their -1 presets.
    script.found = c.found;
    const auto reads = read(c.image->image, options(c.symbology));
    EXPECT_EQ(reads.size(), c.stored ? 1u : 0u);
    EXPECT_EQ(lastValue, c.stored ? 1 : 0);
    EXPECT_EQ(lastStatus, c.stored ? 0 : 1);
    if (!c.stored) {
      // The path must stop before the decoder, not merely discard its read.
      EXPECT_EQ(script.reads, 0);
    }
  }
  // A mask of two postal bits names no locator.
  script.reset();
  locateTrueLine(postnet);
  // An ordinary read comes first, so the decoder has already been through a whole decode when
  // L_DecodePostal is called on it directly.
  ASSERT_EQ(read(postnet.image, options(8)).size(), 1u);
  script.reset();
  locateTrueLine(postnet);
  TL_Decoder& d = decoder();
  // The earlier read left a result behind; clearing the count lets the final check show that none
  // was added.
  d.resultCount = 0;
  d.symbologyMask = 0x30000;
  EXPECT_FALSE(L_DecodePostal(&d));
  EXPECT_TRUE(script.located.empty());
  EXPECT_EQ(d.resultCount, 0);
}

// A failed check gives 6 and a symbol without its quiet zone 8; when both apply, 6 wins. The image
// status stays 0 in each case, as a result was stored.
TEST_F(LinearPostalPath, StatusFollowsTheCheckAndTheQuietZoneAndOneResultIsStored) {
  const PostalImage p = renderPostal(BARCODE_AUSPOST, "56439111");
  struct Case {
    uint8_t checkOk;
    int32_t firstElement, status;
  };
  for (const Case& c : {Case{1, 0, 0}, Case{0, 0, 6}, Case{1, 2, 8}, Case{0, 2, 6}}) {
    SCOPED_TRACE(std::to_string(c.checkOk) + " " + std::to_string(c.firstElement));
    script.reset();
    locateTrueLine(p);
    script.checkOk = c.checkOk;
    // Leaving two elements out at each end puts bars of the same symbol where the quiet zone
    // should be.
    script.firstElement = c.firstElement;
    // Room for 100 results shows that the single result does not come from the limit.
    const auto reads = read(p.image, options(17, 100));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].status, c.status);
    EXPECT_EQ(lastStatus, 0);
    EXPECT_EQ(lastValue, 1);
  }
}

TEST_F(LinearPostalPath, BarLevelsFollowTheProfile) {
  PostalImage p = renderPostal(BARCODE_USPS_IMAIL, "01234567094987654321");
  // Bar 10 printed grey, the gap after bar 30 darkened.
  const int32_t top = p.row - 30, bottom = p.row + 30;
  p.image(cv::Range(top, bottom), cv::Range(p.barCols[10], p.barCols[10] + kModule)).setTo(128);
  // The gap starts one module after the first pixel column of its bar.
  const int32_t gap = p.barCols[30] + kModule;
  // The range is a view into p.image, so filling it changes the image itself. Five rows around the
  // sampled line are enough.
  cv::Mat gapArea = p.image(cv::Range(p.row - 2, p.row + 3), cv::Range(gap, gap + kModule));
  gapArea.setTo(200);
  locateTrueLine(p);
  const auto reads = read(p.image, options(9));
  ASSERT_EQ(reads.size(), 1u);
  const TL_Info* info = L_GetInfo(lastInstance, 0);
  ASSERT_NE(info, nullptr);
  // The shared pointer carries no type, so this cast holds only for a result of the postal path.
  const auto& detail = *static_cast<const TL_PostalDetail*>(info->shared);
  // The element list starts with the leading quiet zone: even elements are the light ones.
  for (int32_t k = 0; k < 65; ++k) {
    SCOPED_TRACE(k);
    // Despite its name, gap holds the level of dark bar k, and bar the light level before it.
    EXPECT_NEAR(detail.gap[k], k == 10 ? 128 : 0, 2);
    // The gap after bar 30 is the light element before bar 31, hence index 31.
    EXPECT_NEAR(detail.bar[k], k == 31 ? 200 : 255, 2);
    // The darker of the two light neighbours counts, so the one grey gap lowers the contrast of
    // both bar 30 and bar 31 to 200.
    EXPECT_EQ(detail.low[k], std::min(detail.bar[k], detail.bar[k + 1]));
    EXPECT_EQ(detail.diff[k], detail.low[k] - detail.gap[k]);
  }
  // 65 bars have 66 light elements around them. The last has no bar after it, so its low entry
  // stays 0.
  EXPECT_NEAR(detail.bar[65], 255, 2);
  EXPECT_EQ(detail.low[65], 0.0f);
  // The grey bar leaves 255 - 128 = 127.
  EXPECT_NEAR(detail.diff[10], 127, 3);
  EXPECT_NEAR(detail.diff[30], 200, 3);
  EXPECT_NEAR(detail.diff[31], 200, 3);
  EXPECT_EQ(detail.barCount, 0);  // the count is the four-state code's
}

TEST_F(LinearPostalPath, FourStateCountAndInvertedModeLeaveTheCallersPixels) {
  const PostalImage p = renderPostal(BARCODE_AUSPOST, "56439111");
  for (bool invertedMode : {false, true}) {
    SCOPED_TRACE(invertedMode);
    script.reset();
    locateTrueLine(p);
    // An arbitrary count, unrelated to the bars drawn, shows that the decoder's own number reaches
    // the detail block.
    script.barCount = 37;
    TL_OptMode o = options(17);
    o.option19 = invertedMode ? 2 : 1;
    // In the inverted mode the symbol is printed light on dark.
    cv::Mat image = p.image.clone();
    // Black 0 becomes 255 and white 0. The result goes into the clone, so p.image keeps its pixels
    // for the next pass.
    if (invertedMode) image = cv::Scalar(255) - p.image;
    const cv::Mat before = image.clone();
    const auto reads = read(image, o);
    ASSERT_EQ(reads.size(), 1u);
    const TL_Info* info = L_GetInfo(lastInstance, 0);
    ASSERT_NE(info, nullptr);
    const auto& detail = *static_cast<const TL_PostalDetail*>(info->shared);
    EXPECT_EQ(detail.barCount, 37);
    // The levels are the same in both modes, so in the inverted mode they describe the symbol
    // after inversion, although the caller's pixels stay as they were.
    EXPECT_NEAR(detail.gap[0], 0, 2);
    EXPECT_NEAR(detail.bar[0], 255, 2);
    EXPECT_TRUE(std::equal(before.begin<uint8_t>(), before.end<uint8_t>(), image.begin<uint8_t>()));
  }
  // The next decode clears the block.
  script.reset();
  // The reset script reports no bars, so this decode stores no postal result that could refill the
  // block.
  read(p.image, options(8));
  EXPECT_EQ(decoder().postalDetail.barCount, 0);
  EXPECT_EQ(decoder().postalDetail.gap[0], 0.0f);
}

}  // namespace
}  // namespace testing
}  // namespace velk::codes
