// POSTNET end to end: zint symbols drawn at their row heights, turned, blurred and noisy, and
// the decoder's refusals on widths and bar heights.
#include "codes/postal/postal.h"
#include "postal_fixture.h"

namespace velk::codes::testing {
namespace {

class PostnetRead : public LinearImageTest {
 protected:
  std::vector<LinearRead> readPostnet(const cv::Mat& image) {
    return read(image, postalOptions(8));
  }
  TL_Decoder& decoder() { return *handle->decoder; }
};

// Digit d of a POSTNET matrix repainted (bars 1 + 5d .. 5 + 5d, tall bars reach row 0).
void repaintDigit(velk::test::ModuleMatrix& m, int digit, const char* pattern) {
  for (int i = 0; i < 5; ++i) m.at(0, 2 * (1 + 5 * digit + i)) = pattern[i] == '1';
}

TEST_F(PostnetRead, ReadsEveryLengthAtEveryPitchAndTurn) {
  struct Case {
    const char* data;
    const char* text;
  };
  for (const Case& c : {Case{"12345", "123455"}, Case{"123456789", "1234567895"},
                        Case{"12345678901", "123456789014"}}) {
    const auto m = zintPostal(BARCODE_POSTNET, c.data);
    for (int pitch : {6, 8, 12}) {
      for (double angle : {0.0, 180.0, 8.0, -8.0}) {
        SCOPED_TRACE(std::string(c.data) + " pitch " + std::to_string(pitch) + " angle " +
                     std::to_string(angle));
        const auto reads = readPostnet(drawPostal(m, {pitch, angle}));
        EXPECT_EQ(reads.size(), 1u);
        if (reads.size() != 1u) continue;
        EXPECT_EQ(reads[0].text, c.text);
        EXPECT_EQ(reads[0].symbology, 8);
        EXPECT_EQ(reads[0].status, 0);
        EXPECT_EQ(decoder().reversed, angle == 180.0 ? 1 : 0);
      }
    }
  }
}

TEST_F(PostnetRead, TurnedSymbolsGiveTheirCornersInReadingOrder) {
  const auto m = zintPostal(BARCODE_POSTNET, "12345");
  const cv::Mat upright = drawPostal(m, {8, 0.0});
  const cv::Mat turned = drawPostal(m, {8, 180.0});
  const auto a = readPostnet(upright);
  const auto b = readPostnet(turned);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // Upright: far end of the first bar on top, then its baseline end below it.
  EXPECT_LT(a[0].corners[0].y, a[0].corners[1].y);
  EXPECT_LT(a[0].corners[1].x, a[0].corners[2].x);
  for (int k = 0; k < 4; ++k) {
    const cv::Point2f mapped(upright.cols - a[0].corners[k].x, upright.rows - a[0].corners[k].y);
    EXPECT_LT(cv::norm(mapped - b[0].corners[k]), 4.0) << k;
  }
}

TEST_F(PostnetRead, ReadsThroughBlurNoiseAndLowContrast) {
  const auto m = zintPostal(BARCODE_POSTNET, "123456789");
  cv::RNG rng(8);
  for (const char* condition : {"blur", "noise", "lowcontrast"}) {
    SCOPED_TRACE(condition);
    const auto reads = readPostnet(velk::test::degrade(drawPostal(m, {8}), condition, 4.0, rng));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, "1234567895");
  }
}

TEST_F(PostnetRead, AWrongCheckDigitIsReadWithStatus6) {
  auto m = zintPostal(BARCODE_POSTNET, "12345");
  repaintDigit(m, 5, "01100");  // the check bars as 6
  const auto reads = readPostnet(drawPostal(m));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "123456");
  EXPECT_EQ(reads[0].status, 6);
}

TEST_F(PostnetRead, RefusesShortFrameBarsBadDigitsAndPlanet) {
  auto shortFirst = zintPostal(BARCODE_POSTNET, "12345");
  shortFirst.at(0, 0) = 0;
  EXPECT_TRUE(readPostnet(drawPostal(shortFirst)).empty());
  auto threeTall = zintPostal(BARCODE_POSTNET, "12345");
  repaintDigit(threeTall, 2, "11100");
  repaintDigit(threeTall, 3, "00000");
  EXPECT_TRUE(readPostnet(drawPostal(threeTall)).empty());
  EXPECT_TRUE(readPostnet(drawPostal(zintPostal(BARCODE_PLANET, "12345678901"))).empty());
}

TEST_F(PostnetRead, TheDecoderRefusesOddCountsAndUnevenSpacingBeforeTracing) {
  TL_Decoder& d = decoder();
  d.rowPointers = nullptr;  // nothing may be traced
  d.rows = d.cols = 0;
  float quality = 0;
  uint8_t check = 0;
  struct Case {
    int32_t count;
    int32_t narrowPair;  // index of a width made narrow, -1 none
    float narrow;
  };
  for (const Case& c : {Case{64, -1, 0}, Case{62, -1, 0}, Case{63, 20, 0.3f}, Case{63, 20, 0.9f}}) {
    SCOPED_TRACE(c.count);
    d.widthCount = c.count;
    for (int32_t i = 0; i < c.count; ++i) d.widths[i] = 4.0f;
    if (c.narrowPair >= 0) d.widths[c.narrowPair] = d.widths[c.narrowPair + 1] = 4.0f * c.narrow;
    d.profileLength = 0;
    // A pair at 0.9 of the widest passes the spacing test and fails only for want of a profile.
    EXPECT_EQ(POSTNET_Decode(&d, &quality, &check), -1);
  }
}

}  // namespace
}  // namespace velk::codes::testing
