// Bar scanning, clipping, line fitting and grading on their own and on drawn symbols, and
// images that must give nothing.
#include <cstring>

#include "codes/postal/postal.h"
#include "postal_fixture.h"

namespace velk::codes::testing {
namespace {

class PostalGeometry : public LinearImageTest {
 protected:
  TL_Decoder& decoder() { return *handle->decoder; }
  // Points the context at image without decoding.
  void use(const cv::Mat& image) {
    rows.resize(image.rows);
    for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
    TL_Decoder& d = decoder();
    d.rows = image.rows;
    d.cols = image.cols;
    d.rowPointers = rows.data();
  }
  std::vector<const uint8_t*> rows;
};

// Vertical bars 2 px wide at the given columns, rows 40..80, on a white 120 x 300 image.
cv::Mat barsAt(const std::vector<int>& columns) {
  cv::Mat image(120, 300, CV_8U, cv::Scalar(255));
  for (int c : columns) image(cv::Rect(c, 40, 2, 41)).setTo(0);
  return image;
}

std::vector<int> evenBars(int first, int count, int pitch) {
  std::vector<int> columns;
  for (int i = 0; i < count; ++i) columns.push_back(first + i * pitch);
  return columns;
}

TL_Region regionAt(int32_t row, int32_t col) {
  TL_Region g{};
  g.centreRow = row;
  g.centreCol = col;
  g.dirRow = 0;
  g.dirCol = 256;
  g.score = 100;
  return g;
}

TEST_F(PostalGeometry, BarRunScanningEdgeCases) {
  int32_t out[5] = {};
  // A centre 23 pixels from the top is refused before any scanning; 24 is scanned.
  cv::Mat image = barsAt(evenBars(40, 20, 6));
  use(image);
  TL_Region g = regionAt(23, 100);
  EXPECT_EQ(Postal_ScanBarRun(&decoder(), &g, 0, 1, 3, 4, out), -1);
  g = regionAt(60, 100);
  g.score = 9;
  EXPECT_EQ(Postal_ScanBarRun(&decoder(), &g, 0, 1, 3, 4, out), -1);
  struct Case {
    std::vector<int> columns;
    int32_t minRun, result;
  };
  std::vector<int> gap11 = evenBars(40, 12, 5), gap10 = gap11;
  for (int i = 0; i < 6; ++i) gap11.push_back(gap11[11] + 11 + 5 * i);
  for (int i = 0; i < 6; ++i) gap10.push_back(gap10[11] + 10 + 5 * i);
  const Case cases[] = {
      {evenBars(40, 11, 6), -1, 10},  // ten gaps of 6 after the first bar
      {evenBars(40, 10, 6), -1, -1},  // nine: refused after the first line
      {evenBars(40, 10, 6), 10, 0},   // an earlier run of 10: no line matches it
      {gap11, -1, 11},                // the gap of 11 ends the run of 5s
      {gap10, -1, 17},                // a gap of 10 extends it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns.size());
    image = barsAt(c.columns);
    use(image);
    g = regionAt(60, (c.columns.front() + c.columns.back()) / 2);
    EXPECT_EQ(Postal_ScanBarRun(&decoder(), &g, c.minRun, 1, 3, 4, out), c.result);
  }
}

TEST_F(PostalGeometry, ClipsAndFitsLines) {
  cv::Mat image(100, 200, CV_8U, cv::Scalar(255));
  use(image);
  int32_t r1, c1, r2, c2;
  Postal_ClipLine(&decoder(), 50, 70, 0, 3, &r1, &c1, &r2, &c2);
  EXPECT_EQ(std::vector<int32_t>({r1, c1, r2, c2}), std::vector<int32_t>({50, 5, 50, 194}));
  Postal_ClipLine(&decoder(), 50, 70, 4, 0, &r1, &c1, &r2, &c2);
  EXPECT_EQ(std::vector<int32_t>({r1, c1, r2, c2}), std::vector<int32_t>({5, 70, 94, 70}));
  Postal_ClipLine(&decoder(), 50, 100, 1, 1, &r1, &c1, &r2, &c2);
  EXPECT_EQ(std::vector<int32_t>({r1, c1, r2, c2}), std::vector<int32_t>({5, 55, 94, 144}));
  Postal_ClipLine(&decoder(), -20, 500, 1, 2, &r1, &c1, &r2, &c2);  // clamped into the box first
  EXPECT_GE(std::min({r1, r2}), 5);
  EXPECT_LE(std::max({c1, c2}), 194);

  const int32_t same[] = {3, 4, 3, 4, 3, 4};
  double a, b, c;
  EXPECT_EQ(Postal_FitLine(same, 3, &a, &b, &c), -1);
  const int32_t rising[] = {0, 10, 10, 20, 20, 30};  // row = col + 10
  ASSERT_EQ(Postal_FitLine(rising, 3, &a, &b, &c), 0);
  EXPECT_NEAR(a * a + b * b, 1.0, 1e-9);
  EXPECT_LE(c, 0.0);
  EXPECT_NEAR(a * 5 + b * 15 + c, 0.0, 1e-9);
  double line[3];
  Postal_LineThroughPoints(10, 0, 10, 50, line);  // column 10
  EXPECT_NEAR(std::fabs(line[0]), 1.0, 1e-12);
  EXPECT_NEAR(line[2], -10.0, 1e-12);
}

TEST_F(PostalGeometry, RefineProbesStopAtTheImageBorder) {
  // Bars reaching the very top and bottom of a small image: every probe near the border ends
  // its extent instead of reading outside.
  cv::Mat image(30, 200, CV_8U, cv::Scalar(255));
  for (int c = 20; c < 180; c += 6) image(cv::Rect(c, 0, 3, 30)).setTo(0);
  use(image);
  int32_t r1 = 14, c1 = 20, r2 = 14, c2 = 170;
  FourStateRS_RefineEnds(&decoder(), &r1, &r2, &c1, &c2);
  POSTNET_RefineEnds(&decoder(), &r1, &r2, &c1, &c2);
  IMB_RefineEnds(&decoder(), &r1, &r2, &c1, &c2);
  EXPECT_GE(r1, 0);
  EXPECT_LT(r2, 30);
}

TEST_F(PostalGeometry, GradingFillsCountsGradesAndFlagsNearTheBorder) {
  const auto m = zintPostal(BARCODE_AUSPOST, "56439111");
  PostalDraw style;
  style.quietModules = 0;
  style.border = 15;
  TL_OptMode o = postalOptions(17, 37);
  o.gradeOn = 1;
  for (int pitch : {6, 12}) {
    style.pitchPx = pitch;
    const auto reads = read(drawPostal(m, style), o);
    ASSERT_EQ(reads.size(), 1u) << pitch;
    const TL_Info* info = L_GetInfo(lastInstance, 0);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->shared, &decoder().postalDetail);
    const float* g = decoder().postalDetail.reader;
    EXPECT_EQ(decoder().postalDetail.barCount, 37);
    float classes = 0;
    for (int c = 0; c < 4; ++c) classes += g[kGradeClassCounts + c];
    EXPECT_EQ(classes, 37.0f);
    for (int b = 0; b < 37; ++b) {
      EXPECT_GT(g[kGradeBlobCount + b], 0.0f) << b;
      EXPECT_GT(g[kGradeLength + b], 0.0f) << b;
      EXPECT_TRUE(g[kGradeBlobLowPass + b] == 0.0f || g[kGradeBlobLowPass + b] == 4.0f);
      EXPECT_LT(std::fabs(g[kGradeTilt + b]), 10.0f) << b;
    }
    for (int s = 0; s < 4; ++s)
      EXPECT_TRUE(g[kGradeQuietPass + s] == 0.0f || g[kGradeQuietPass + s] == 4.0f);
  }
  // A clean symbol with its quiet zone passes every quiet-zone walk.
  const auto reads = read(drawPostal(m), o);
  ASSERT_EQ(reads.size(), 1u);
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(decoder().postalDetail.reader[kGradeQuietPass + s], 4.0f) << s;
}

TEST_F(PostalGeometry, NegativesGiveNothing) {
  cv::RNG rng(19);
  std::vector<cv::Mat> images;
  images.emplace_back(300, 400, CV_8U, cv::Scalar(255));
  cv::Mat noise(300, 400, CV_8U);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  images.push_back(noise);
  images.push_back(drawPostal(daftSymbol(std::string(37, 'F'))));  // bars of equal height
  images.push_back(velk::test::renderLinear(BARCODE_CODE128, "POSTAL-44", {}).image);
  for (cv::Size size :
       {cv::Size(1, 1), cv::Size(3, 2), cv::Size(30, 30), cv::Size(8000, 64), cv::Size(64, 8000)})
    images.emplace_back(size, CV_8U, cv::Scalar(255));
  for (const cv::Mat& image : images) {
    for (int32_t symbology : {8, 17, 18}) {
      SCOPED_TRACE(std::to_string(image.cols) + "x" + std::to_string(image.rows) + " " +
                   std::to_string(symbology));
      EXPECT_TRUE(read(image, postalOptions(symbology, 99)).empty());
    }
  }
}

}  // namespace
}  // namespace velk::codes::testing
