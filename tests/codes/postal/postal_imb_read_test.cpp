// The Intelligent Mail reader end to end: zint symbols drawn at zint's row heights, turned,
// tilted and degraded, repainted with damaged bars, and images it must give nothing for.
#include <opencv2/imgproc.hpp>

#include "codes/postal/postal.h"
#include "postal_fixture.h"

namespace velk::codes::testing {
namespace {

// 20 tracking digits and 11 routing digits, the longest routing part used here.
constexpr const char* kExample = "01234567094987654321-01234567891";

class ImbRead : public LinearImageTest {
 protected:
  // option8 limits how many damaged characters may be repaired, two by default; option18 stays at
  // the 65 bars of postalOptions.
  std::vector<LinearRead> readImb(const cv::Mat& image, int32_t option8 = 2) {
    TL_OptMode o = postalOptions(9);
    o.option8 = option8;
    return read(image, o);
  }
  TL_Decoder& decoder() { return *handle->decoder; }
};

TEST_F(ImbRead, ReadsEveryRoutingLengthAtEveryPitchAndTurn) {
  // Routing parts of 0, 5, 9 and 11 digits. The first text keeps its closing dash:
  // 00-270-123456-200800001-.
  const char* const data[] = {"00270123456200800001", "01234567094987654321-01234",
                              "41123456789012345678-987654321", kExample,
                              "94999999999999999999-99999999999"};
  for (const char* d : data) {
    const auto m = zintPostal(BARCODE_USPS_IMAIL, d);
    for (int pitch : {6, 8, 12}) {
      for (double angle : {0.0, 180.0, 8.0, -8.0}) {
        SCOPED_TRACE(std::string(d) + " pitch " + std::to_string(pitch) + " angle " +
                     std::to_string(angle));
        const auto reads = readImb(drawPostal(m, {pitch, angle}));
        EXPECT_EQ(reads.size(), 1u);
        if (reads.size() != 1u) continue;
        EXPECT_EQ(reads[0].text, imbText(d));
        EXPECT_EQ(reads[0].ident, "]X0");
        EXPECT_EQ(reads[0].symbology, 9);
        EXPECT_EQ(reads[0].status, 0);
        EXPECT_EQ(lastStatus, 0);
        // Only the half turn sets reversed; a tilt of 8 degrees does not change which bar comes
        // first.
        EXPECT_EQ(decoder().reversed, angle == 180.0 ? 1 : 0);
      }
    }
  }
}

// The strength passed to degrade is half the pitch, which is the module size in pixels, so it
// grows with the drawing.
TEST_F(ImbRead, ReadsThroughBlurNoiseAndLowContrast) {
  const auto m = zintPostal(BARCODE_USPS_IMAIL, kExample);
  cv::RNG rng(45);
  for (const char* condition : {"blur", "noise", "lowcontrast"}) {
    for (int pitch : {8, 12}) {
      SCOPED_TRACE(std::string(condition) + " " + std::to_string(pitch));
      const cv::Mat image =
          velk::test::degrade(drawPostal(m, {pitch}), condition, pitch / 2.0, rng);
      const auto reads = readImb(image);
      ASSERT_EQ(reads.size(), 1u);
      EXPECT_EQ(reads[0].text, imbText(kExample));
    }
  }
}

TEST_F(ImbRead, TheCornersFrameTheBarsEitherWayRound) {
  const auto m = zintPostal(BARCODE_USPS_IMAIL, kExample);
  for (double angle : {0.0, 180.0}) {
    const cv::Mat image = drawPostal(m, {8, angle});
    const auto reads = readImb(image);
    ASSERT_EQ(reads.size(), 1u);
    cv::Mat dark;
    // The bounding box of the dark pixels is an independent reference. It fits because 0 and 180
    // degrees both keep the bars parallel to the image edges.
    cv::findNonZero(image < 128, dark);
    const cv::Rect box = cv::boundingRect(dark);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    // Taking the extremes makes the check independent of the order in which the corners are
    // listed.
    for (const cv::Point2f& p : reads[0].corners) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, box.x, 2.0f) << angle;
    // The box's right edge is one past the last dark column, which the tolerance of 2 pixels
    // absorbs.
    EXPECT_NEAR(maxX, box.x + box.width, 2.0f) << angle;
    EXPECT_NEAR(minY, box.y, 2.0f) << angle;
    EXPECT_NEAR(maxY, box.y + box.height, 2.0f) << angle;
  }
}

TEST_F(ImbRead, GradedReadsMeasureAll65Bars) {
  const auto m = zintPostal(BARCODE_USPS_IMAIL, kExample);
  for (double angle : {0.0, 180.0}) {
    TL_OptMode o = postalOptions(9);
    o.gradeOn = 1;
    const auto reads = read(drawPostal(m, {8, angle}), o);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, imbText(kExample));
    const float* g = decoder().postalDetail.reader;
    // The four class counts must add up to the number of bars, whichever way up the symbol is.
    float bars = 0;
    for (int c = 0; c < 4; ++c) bars += g[kGradeClassCounts + c];
    EXPECT_EQ(bars, 65.0f);
    // Full bars and trackers among them.
    EXPECT_GT(g[kGradeClassCounts + 3], 0.0f);
    // The classes are numbered like the states of imbStates: 3 has both halves, 0 has neither.
    EXPECT_GT(g[kGradeClassCounts + 0], 0.0f);
  }
}

// zint's symbol with the bar halves flipped: ascenders in row 0, descenders in the last row.
velk::test::ModuleMatrix damaged(const std::string& data,
                                 std::initializer_list<std::pair<int, int>> halves) {
  auto m = zintPostal(BARCODE_USPS_IMAIL, data);
  // Bars stand on the even columns, so {20, 1} flips row 0, column 40. A flip removes a half that
  // was drawn or adds one that was not.
  for (const auto& [bar, half] : halves) {
    uint8_t& module = m.at(half == 1 ? 0 : m.rows - 1, 2 * bar);
    module = module ? 0 : 1;
  }
  return m;
}

TEST_F(ImbRead, RepaintedDamageIsRepairedAsFarAsOption8Allows) {
  // One damaged character: refused at 0 and -1 (which acts as 0), repaired from 1.
  const auto one = drawPostal(damaged(kExample, {{20, 1}}));
  EXPECT_TRUE(readImb(one, 0).empty());
  EXPECT_TRUE(readImb(one, -1).empty());
  for (int32_t option8 : {1, 2, 4, 7}) {
    const auto reads = readImb(one, option8);
    ASSERT_EQ(reads.size(), 1u) << option8;
    EXPECT_EQ(reads[0].text, imbText(kExample));
  }
  // One damaged character whose two single-bit repairs give different values: refused.
  EXPECT_TRUE(readImb(drawPostal(damaged("12360711992198204664-88449", {{15, 1}})), 4).empty());

  // Two, three and four damaged characters: read from option8 = their number, 7 acting as 4.
  const std::pair<int, int> halves[] = {{2, 1}, {9, 2}, {30, 1}, {45, 1}};
  // Each round takes the first n halves, adding one damaged character to those of the round
  // before.
  for (int n = 2; n <= 4; ++n) {
    SCOPED_TRACE(n);
    auto m = zintPostal(BARCODE_USPS_IMAIL, kExample);
    for (int i = 0; i < n; ++i) {
      uint8_t& module = m.at(halves[i].second == 1 ? 0 : m.rows - 1, 2 * halves[i].first);
      module = module ? 0 : 1;
    }
    // Runs the reader's own steps on the damaged states to prove the premise that n halves spoil n
    // characters; if two fell into one character, the limits tested below would be off by one.
    IMB_DecodeRecord r{};
    const auto states = imbStates(m);
    // Bars count from 1 in forward, so slot 0 keeps its zero.
    std::copy(states.begin(), states.end(), r.forward + 1);
    IMB_BarsToCharacters(&r);
    // Set before IMB_CheckBitCounts runs, at the largest n of this loop.
    r.repairLimit = 4;
    ASSERT_TRUE(IMB_CheckBitCounts(&r));
    ASSERT_EQ(r.suspectCount, n);  // each half in another character
    const cv::Mat image = drawPostal(m);
    // A limit one below the damage must refuse the symbol, which pins the boundary from both
    // sides.
    EXPECT_TRUE(readImb(image, n - 1).empty());
    for (int32_t option8 : {n, 4, 7}) {
      const auto reads = readImb(image, option8);
      ASSERT_EQ(reads.size(), 1u) << option8;
      EXPECT_EQ(reads[0].text, imbText(kExample));
      // A flag and not a count: it is 1 for two, three and four repairs alike.
      EXPECT_EQ(decoder().imbRecord.repaired, 1);
    }
  }
  // Four damaged characters with more than one repair: refused however far option8 goes.
  const cv::Mat ambiguous = drawPostal(damaged(kExample, {{2, 1}, {9, 2}, {30, 1}, {45, 2}}));
  // Only the last half differs from the repairable set above: bar 45 has its descender flipped
  // instead of its ascender.
  for (int32_t option8 : {4, 7}) EXPECT_TRUE(readImb(ambiguous, option8).empty());
}

// The reads use a repair limit of 4, so even the widest repair must not turn these images into a
// text.
TEST_F(ImbRead, OtherSymbolsAndEmptyImagesGiveNothing) {
  PostalDraw style;
  std::vector<cv::Mat> images = {
      drawPostal(zintPostal(BARCODE_POSTNET, "12345678901"), style),
      drawPostal(zintPostal(BARCODE_AUSPOST, "56439111"), style),
      drawPostal(zintPostal(BARCODE_AUSPOST, "12345678ABCdefghij"), style)};
  // 65 bars of one height: all full bars, all trackers.
  images.push_back(drawPostal(zintPostal(BARCODE_DAFT, std::string(65, 'F')), style));
  images.push_back(drawPostal(zintPostal(BARCODE_DAFT, std::string(65, 'T')), style));
  images.push_back(cv::Mat(400, 700, CV_8UC1, cv::Scalar(255)));
  cv::Mat noise(400, 700, CV_8UC1);
  cv::RNG rng(9);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  images.push_back(noise);
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_TRUE(readImb(images[i], 4).empty()) << i;
    // An image without a symbol has to show in the status too, not just in the empty list.
    EXPECT_NE(lastStatus, 0) << i;
  }
}

TEST_F(ImbRead, OnlyProfilesOf129ElementsAreTraced) {
  TL_Decoder& d = decoder();
  // 64 bars and 63 gaps, one bar short of the symbol.
  d.widthCount = 127;
  for (int i = 0; i < d.widthCount; ++i) d.widths[i] = 4.0f;
  // Both values are markers: -77 must survive, since no bar may be traced, while reversed must be
  // cleared although the profile is refused.
  d.barEnds[0][0] = -77;
  d.reversed = 1;
  float quality = 0.0f;
  uint8_t checkOk = 0;
  EXPECT_EQ(IMB_Decode(&d, &quality, &checkOk, 0), -1);
  EXPECT_EQ(d.barEnds[0][0], -77);
  EXPECT_EQ(d.reversed, 0);
}

}  // namespace
}  // namespace velk::codes::testing
