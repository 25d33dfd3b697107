// MicroQR end to end through QR_Decode with the driver's options: every number and level with
// each mask, rotations, mirroring, polarity, degradations, the family option, failure records
// and negative images.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tuple>

#include "codes/common/galois.h"
#include "codes/qr/qr_search.h"
#include "codes/qr/qr_tables.h"
#include "qr_search_fixture.h"
#include "support/degrade.h"
#include "support/rs_encoder.h"

using namespace velk::codes;
using namespace velk::codes::testing;
using velk::test::ModuleMatrix;
using velk::test::RenderedModules;
using velk::test::renderModules;
using velk::test::RenderOptions;

namespace {

struct MicroCase {
  int number;  // M1..M4
  int level;   // 1 L, 2 M, 3 Q
};
constexpr MicroCase kMicroCases[] = {{1, 1}, {2, 1}, {2, 2}, {3, 1},
                                     {3, 2}, {4, 1}, {4, 2}, {4, 3}};

// Digits filling about half of the symbol's data.
std::string microData(int number, int level) {
  static constexpr int kDigits[4] = {5, 8, 14, 20};
  const int digits = std::max(2, kDigits[number - 1] / level);
  std::string s;
  for (int i = 0; i < digits; ++i) s.push_back(char('0' + (i * 3 + number) % 10));
  return s;
}

ModuleMatrix microOf(const std::string& data, int number, int level, int mask = -1) {
  velk::test::QrSymbolRequest q;
  q.micro = true;
  q.data = data;
  q.version = number;
  q.level = level;
  q.mask = mask;
  ModuleMatrix m = velk::test::encodeQr(q);
  EXPECT_TRUE(m.ok()) << m.error;
  return m;
}

RenderedModules render(const ModuleMatrix& m, int px, double angle = 0, bool lightOnDark = false,
                       bool mirrored = false) {
  RenderOptions o;
  o.modulePx = px;
  o.angleDeg = angle;
  o.lightOnDark = lightOnDark;
  o.mirrored = mirrored;
  return renderModules(m, o);
}

bool microRead(const QrRun& got, const std::string& data) {
  return got.returned == 1 && got.summary.status == 0 && got.summary.count == 1 &&
         got.reads[0].text == data && got.reads[0].info.micro == 1;
}

TEST_F(QrSearchTest, MicroEveryNumberLevelAndMask) {
  for (const MicroCase& mc : kMicroCases)
    for (int mask = 0; mask < 4; ++mask)
      for (int px : {3, 6}) {
        const std::string data = microData(mc.number, mc.level);
        const ModuleMatrix m = microOf(data, mc.number, mc.level, mask);
        ASSERT_EQ(m.rows, 9 + 2 * mc.number);
        const RenderedModules r = render(m, px);
        const QrRun got = run(driverOptions(), r.image);
        const std::string what = "M" + std::to_string(mc.number) + " level " +
                                 std::to_string(mc.level) + " mask " + std::to_string(mask) +
                                 " at " + std::to_string(px) + " px";
        ASSERT_TRUE(microRead(got, data)) << what << ": status " << got.summary.status;
        const TQR_Info& info = got.reads[0].info;
        EXPECT_EQ(got.reads[0].id, "]Q1") << what;
        EXPECT_EQ(info.version, mc.number) << what;
        EXPECT_EQ(info.symbolSize, m.rows) << what;
        EXPECT_EQ(info.ecLevel, "LMQ"[mc.level - 1]) << what;
        EXPECT_EQ(info.maskPattern, mask) << what;
        EXPECT_EQ(info.pass, 1) << what;
        EXPECT_EQ(info.mirrored, 0) << what;
        EXPECT_GE(info.decodeStatus, 0) << what;
        EXPECT_LT(cornerError(info, r, m.rows), px) << what;
      }
}

TEST_F(QrSearchTest, MicroRotations) {
  // Quarter turns always read, with the origin at the finder's outer corner.
  for (int number = 1; number <= 4; ++number)
    for (int angle : {0, 90, 180, 270}) {
      const std::string data = microData(number, 1);
      const ModuleMatrix m = microOf(data, number, 1);
      const RenderedModules r = render(m, 5, angle);
      const QrRun got = run(driverOptions(), r.image);
      ASSERT_TRUE(microRead(got, data)) << "M" << number << " at " << angle;
      EXPECT_LT(cornerError(got.reads[0].info, r, m.rows), 5) << "M" << number << " at " << angle;
    }
  int tried = 0, read = 0;
  for (int angle = 0; angle < 360; angle += 15)
    for (int number : {2, 4}) {
      const std::string data = microData(number, 2);
      const ModuleMatrix m = microOf(data, number, 2);
      const RenderedModules r = render(m, 6, angle);
      const QrRun got = run(driverOptions(), r.image);
      ++tried;
      if (!microRead(got, data)) continue;
      ++read;
      EXPECT_LT(cornerError(got.reads[0].info, r, m.rows), 6) << "M" << number << " at " << angle;
    }
  EXPECT_GE(read * 10, tried * 9) << read << " of " << tried;
}

TEST_F(QrSearchTest, MicroMirroredOnlyWithTheMirroredAttempt) {
  const std::string data = microData(3, 2);
  const cv::Mat image = render(microOf(data, 3, 2), 5, 0, false, true).image;
  expectReadOnlyWith(image, data, &TQR_OptMode::mirrorMode, {3, 2}, 1, &TQR_Info::mirrored, 1);
}

TEST_F(QrSearchTest, MicroLightOnDarkInTheInvertedPass) {
  const std::string data = microData(4, 1);
  const cv::Mat image = render(microOf(data, 4, 1), 5, 0, true).image;
  expectReadOnlyWith(image, data, &TQR_OptMode::option1, {3, 2}, 1, &TQR_Info::pass, 2);
}

TEST_F(QrSearchTest, MicroDegraded) {
  // The finder walks need a sharp outer edge: mild blur, moderate noise.
  cv::RNG rng(24);
  for (const auto& [sigma, noise, percent] : {std::tuple{0.2, 0, 95}, std::tuple{0.0, 15, 75}}) {
    int tried = 0, read = 0;
    for (const MicroCase& mc : kMicroCases)
      for (int px : {4, 5, 7}) {
        const std::string data = microData(mc.number, mc.level);
        cv::Mat image = render(microOf(data, mc.number, mc.level), px).image;
        image = velk::test::blurred(image, sigma * px);
        if (noise) image = velk::test::withNoise(image, noise, rng);
        ++tried;
        if (microRead(run(driverOptions(), image), data)) ++read;
      }
    EXPECT_GE(read * 100, tried * percent)
        << "blur " << sigma << " noise " << noise << ": " << read << " of " << tried;
  }
}

// The symbol alone with one module of light around it, px pixels a module, turned by quarter
// turns: the tight crop symbols are often saved with.
cv::Mat tightCrop(const ModuleMatrix& m, int px, int quarterTurns) {
  cv::Mat image((m.rows + 2) * px, (m.cols + 2) * px, CV_8UC1, cv::Scalar(255));
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      if (m.at(r, c)) image(cv::Rect((c + 1) * px, (r + 1) * px, px, px)) = 0;
  static constexpr cv::RotateFlags kTurns[3] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180,
                                                cv::ROTATE_90_CLOCKWISE};
  if (quarterTurns % 4 != 0) cv::rotate(image, image, kTurns[quarterTurns % 4 - 1]);
  return image;
}

TEST_F(QrSearchTest, MicroInATightCrop) {
  // The timing probes of the finder's other corners then fall outside the image.
  for (int number = 1; number <= 4; ++number)
    for (int px : {2, 3})
      for (int turns = 0; turns < 4; ++turns) {
        // Open: an M1 of two pixels a module turned half or three quarters round, whose outer
        // finder walks run into the data beside the separator.
        if (number == 1 && px == 2 && turns >= 2) continue;
        const std::string data = microData(number, 1);
        const cv::Mat image = tightCrop(microOf(data, number, 1), px, turns);
        EXPECT_TRUE(microRead(run(driverOptions(), image), data))
            << "M" << number << " at " << px << " px, " << turns << " quarter turns";
      }
}

TEST_F(QrSearchTest, MicroBlurred) {
  // Blur spreads the finder's outer edge over several pixels and lifts lone dark timing modules
  // above the finder's threshold.
  for (int number = 1; number <= 4; ++number)
    for (const auto& [px, sigma] : {std::pair{5, 0.35}, std::pair{6, 0.35}, std::pair{8, 0.35}}) {
      const std::string data = microData(number, 1);
      const cv::Mat image =
          velk::test::blurred(render(microOf(data, number, 1), px).image, sigma * px);
      EXPECT_TRUE(microRead(run(driverOptions(), image), data))
          << "M" << number << " at " << px << " px, blur " << sigma << " module";
    }
  // Turned and blurred harder, the centre square's outline shrinks: the walks start on the light
  // ring's slope and need more steps than its width.
  struct Turned {
    int number;
    double angle, sigma;
  };
  // Upright at 0.45 module, the side refinement turns a side the walks had right, and the
  // timing probe beside it lands in the quiet zone (the walked corners are then tried).
  for (const Turned& c : {Turned{1, 15, 0.45}, Turned{2, 15, 0.4}, Turned{2, 290, 0.45},
                          Turned{3, 45, 0.45}, Turned{4, 45, 0.4}, Turned{1, 0, 0.45},
                          Turned{2, 0, 0.45}, Turned{3, 0, 0.45}, Turned{3, 90, 0.45}}) {
    const std::string data = microData(c.number, 1);
    const cv::Mat image =
        velk::test::blurred(render(microOf(data, c.number, 1), 5, c.angle).image, c.sigma * 5);
    EXPECT_TRUE(microRead(run(driverOptions(), image), data))
        << "M" << c.number << " at " << c.angle << " degrees, blur " << c.sigma << " module";
  }
  // At 0.45 module, five pixels a module: a lone timing module's darkest pixel lies off the probe
  // by the finder corners' error (M1 at 45, M3 at 15 degrees); the refined corners read the
  // format from neighbouring modules where the walked ones read it clean (M4 at 90); the format
  // beside the finder corrects to the wrong mask where the sampled grid's format modules need
  // fewer corrections (M1 "12345" at 45).
  for (const auto& [number, angle, data] :
       {std::tuple{1, 45.0, microData(1, 1)}, std::tuple{3, 15.0, std::string("Velk64 M3")},
        std::tuple{4, 90.0, microData(4, 1)}, std::tuple{1, 45.0, std::string("12345")}}) {
    const cv::Mat image =
        velk::test::blurred(render(microOf(data, number, 1), 5, angle).image, 0.45 * 5);
    EXPECT_TRUE(microRead(run(driverOptions(), image), data))
        << "M" << number << " \"" << data << "\" at " << angle << " degrees, blur 0.45 module";
  }
  // Blurred this much, an M1's border walks must go on past the estimates into the symbol.
  const cv::Mat m1 = velk::test::blurred(render(microOf("12345", 1, 1), 5, 20).image, 0.45 * 5);
  EXPECT_TRUE(microRead(run(driverOptions(), m1), "12345"));
}

TEST_F(QrSearchTest, MicroNeedsContrast) {
  // Light minus dark below 20: the single is not tried.
  const cv::Mat clean = render(microOf(microData(2, 1), 2, 1), 6).image;
  const QrRun got = run(driverOptions(), velk::test::lowContrast(clean, 120, 136));
  EXPECT_EQ(got.summary.count, 0);
  EXPECT_EQ(got.summary.status, 2);
  EXPECT_TRUE(
      microRead(run(driverOptions(), velk::test::lowContrast(clean, 100, 160)), microData(2, 1)));
}

// Images pasted side by side on one white canvas.
cv::Mat sideBySide(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat canvas(std::max(a.rows, b.rows), a.cols + b.cols + 8, CV_8UC1, cv::Scalar(255));
  a.copyTo(canvas(cv::Rect(0, 0, a.cols, a.rows)));
  b.copyTo(canvas(cv::Rect(a.cols + 8, 0, b.cols, b.rows)));
  return canvas;
}

TEST_F(QrSearchTest, SymbolFamiliesByOption8) {
  const std::string microText = microData(3, 1);
  const cv::Mat micro = render(microOf(microText, 3, 1), 5).image;
  const cv::Mat qr = render(qrOf("QR CODE BESIDE", 2, 2), 5).image;
  const cv::Mat both = sideBySide(qr, micro);
  TQR_OptMode o = driverOptions();
  o.option8 = 0;
  EXPECT_EQ(run(o, micro).summary.count, 0);
  o.option8 = 1;
  EXPECT_NE(run(o, qr).summary.status, 0);
  EXPECT_TRUE(microRead(run(o, micro), microText));
  o.option8 = 2;
  const QrRun got = run(o, both);
  ASSERT_EQ(got.summary.count, 2);
  EXPECT_EQ(got.reads[0].text, "QR CODE BESIDE");
  EXPECT_EQ(got.reads[0].info.micro, 0);
  EXPECT_EQ(got.reads[1].text, microText);
  EXPECT_EQ(got.reads[1].info.micro, 1);
}

TEST_F(QrSearchTest, DamagedMicroLeavesAFailureRecord) {
  ModuleMatrix m = microOf(microData(4, 2), 4, 2);
  // A checkerboard over the lower right data modules: beyond correction.
  for (int r = 9; r < m.rows; ++r)
    for (int c = 9; c < m.cols; ++c)
      if ((r + c) % 2 == 0) m.at(r, c) ^= 1;
  const QrRun got = run(driverOptions(), render(m, 5).image);
  EXPECT_EQ(got.summary.status, 4);
  ASSERT_EQ(got.summary.count, 1);
  EXPECT_EQ(got.reads[0].info.length, 0);
  EXPECT_EQ(got.reads[0].info.decodeStatus, -13);
  EXPECT_EQ(got.reads[0].info.micro, 1);
  EXPECT_EQ(got.reads[0].info.version, 4);
}

// The symbol (of mask 0) with its codewords replaced by data and their check codewords: it
// passes error correction whatever its bit stream holds.
ModuleMatrix withCodewords(ModuleMatrix m, int number, int levelIndex, std::vector<int> data) {
  auto w = std::make_unique<QrWork>();
  resetQrSymbol(*w);
  w->size = m.rows;
  w->version = number;
  w->levelIndex = levelIndex;
  w->mask = 0;
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) w->value[qrCell(r, c)] = m.at(r, c);
  setMicroQrFunctions(*w);
  removeMicroQrMask(*w);
  readQrCodewords(*w);
  const QrBlockRow* layout = microQrBlockRow(number, levelIndex);
  EXPECT_EQ(int(data.size()), layout->dataTotal());
  const std::vector<int> check =
      velk::test::rsCheckWords(GaloisField(8, 0x11D), data, layout->ecPerBlock(), 0);
  data.insert(data.end(), check.begin(), check.end());
  for (int i = 0; i < w->codewordCount; ++i)
    for (int k = 0; k < 8; ++k) {
      const int r = w->bitRow[i * 8 + k], c = w->bitCol[i * 8 + k];
      const uint8_t maskBit = w->value[qrCell(r, c)] ^ w->unmasked[qrCell(r, c)];
      m.at(r, c) = uint8_t(((data[i] >> (7 - k)) & 1) ^ maskBit);
    }
  return m;
}

TEST_F(QrSearchTest, MicroBitStreamFailuresLeaveNoTrace) {
  // M4-L whose stream starts with mode indicator 7: corrected, then refused by the bit stream.
  // Unmirrored only: the mirrored attempt reads another format and fails error correction.
  std::vector<int> invalid(16);
  for (int i = 0; i < 16; ++i) invalid[i] = i == 0 ? 0xE0 : i % 2 ? 0xEC : 0x11;
  const ModuleMatrix bad = withCodewords(microOf("1", 4, 1, 0), 4, 0, invalid);
  const cv::Mat alone = render(bad, 7).image;
  TQR_OptMode o = driverOptions();
  o.mirrorMode = 1;
  QrRun got = run(o, alone);
  EXPECT_EQ(got.summary.status, 2);
  EXPECT_EQ(got.summary.count, 0);

  // Beside it a smaller, damaged symbol fails error correction: only that failure is kept.
  ModuleMatrix damaged = microOf(microData(4, 2), 4, 2);
  for (int r = 9; r < damaged.rows; ++r)
    for (int c = 9; c < damaged.cols; ++c)
      if ((r + c) % 2 == 0) damaged.at(r, c) ^= 1;
  got = run(o, sideBySide(alone, render(damaged, 4).image));
  EXPECT_EQ(got.summary.status, 4);
  ASSERT_EQ(got.summary.count, 1);
  EXPECT_EQ(got.reads[0].info.length, 0);
  EXPECT_EQ(got.reads[0].info.decodeStatus, -13);
  EXPECT_EQ(got.reads[0].info.ecLevel, 'M');
  // Graded from its own candidate, not the corrected one before it.
  EXPECT_EQ(got.reads[0].info.uecGrade, 0.0f);
  EXPECT_EQ(got.reads[0].info.decodeGrade, 0.0f);
}

TEST_F(QrSearchTest, NegativeImagesGiveNoMicroQr) {
  cv::RNG rng(41);
  NamedImages images = plainNegatives(240, 320, rng);
  // Rows of small blocks like printed text.
  cv::Mat text(240, 320, CV_8UC1, cv::Scalar(255));
  for (int y = 20; y < 220; y += 24)
    for (int x = 12; x < 300;) {
      const int w = rng.uniform(4, 16), h = rng.uniform(8, 16);
      cv::rectangle(text, {x, y + 16 - h, w, h}, 0, -1);
      x += w + rng.uniform(2, 9);
    }
  images.push_back({"text-like blocks", text});
  // A QR Code symbol's top-left finder with its separator and the modules just beyond.
  const RenderedModules qr = render(qrOf("LONE FINDER", 3, 2), 6);
  cv::Mat lone(qr.image.size(), CV_8UC1, cv::Scalar(255));
  const cv::Rect corner(0, 0, int(qr.pixelAt(10, 10).x), int(qr.pixelAt(10, 10).y));
  qr.image(corner).copyTo(lone(corner));
  images.push_back({"lone QR finder", lone});
  for (const auto& [name, image] : images) {
    const QrRun got = run(driverOptions(), image);
    EXPECT_EQ(got.returned, 1) << name;
    EXPECT_NE(got.summary.status, 0) << name;
    for (const QrRead& r : got.reads) EXPECT_EQ(r.info.length, 0) << name;
  }
}

}  // namespace

TEST_F(QrSearchTest, NoMicroQrFromTheFindersOfAQrCode) {
  // Blurred QR Code symbols near 2 px per module, scaled down from 8 px: their finders are also
  // tried as MicroQR singles, and what lies beside them must not pass as an M1 symbol.
  struct Case {
    int version;
    double px, phase;
  };
  for (const Case& c : {Case{5, 2.2, 0.0}, Case{14, 2.9, 0.5}}) {
    std::string data;
    for (int i = 0; i < (c.version * c.version * 6 + 20) / 2; ++i)
      data.push_back(char('0' + (i * 7 + c.version) % 10));
    const cv::Mat sharp = render(qrOf(data, c.version, 1), 8).image;
    cv::Mat soft, image;
    cv::GaussianBlur(sharp, soft, {0, 0}, 0.35 * 8);
    const cv::Matx23d scale(c.px / 8, 0, -c.phase, 0, c.px / 8, -c.phase);
    const int side = int(sharp.cols * c.px / 8);
    cv::warpAffine(soft, image, scale, {side, side}, cv::INTER_AREA, cv::BORDER_CONSTANT, 255);
    const QrRun got = run(driverOptions(), image);
    for (const QrRead& r : got.reads) {
      if (got.summary.status == 0) {
        EXPECT_EQ(r.text, data) << "version " << c.version;
      }
    }
  }
}
