// Print-quality grades of QR Code and MicroQR results on rendered symbols: perfect symbols,
// contrast, failure records, unused error correction, grading off, and tables of graded damage
// (stretch, bent timing, wrong finder and timing modules, format and version modules, fading).
#include <opencv2/imgproc.hpp>

#include "qr_search_fixture.h"
#include "support/degrade.h"

using namespace velk::codes;
using namespace velk::codes::testing;
using velk::test::ModuleMatrix;
using velk::test::RenderedModules;
using velk::test::renderModules;
using velk::test::RenderOptions;

namespace {

constexpr int kPx = 8;  // grades are taken at a module size where the corners sit well

ModuleMatrix microOf(const std::string& data, int number, int level = 1) {
  velk::test::QrSymbolRequest q;
  q.micro = true;
  q.data = data;
  q.version = number;
  q.level = level;
  return velk::test::encodeQr(q);
}

RenderedModules render(const ModuleMatrix& m, int px = kPx, bool mirrored = false) {
  RenderOptions o;
  o.modulePx = px;
  o.mirrored = mirrored;
  return renderModules(m, o);
}

// The ten grades of a record, in the record's order.
std::vector<float> gradesOf(const TQR_Info& i) {
  return {i.contrastGrade,     i.axialGrade,  i.gridGrade,    i.uecGrade,    i.modulationGrade,
          i.fixedPatternGrade, i.formatGrade, i.versionGrade, i.decodeGrade, i.grade};
}

// All fourteen grade fields.
std::vector<float> gradeFieldsOf(const TQR_Info& i) {
  std::vector<float> f = {i.symbolContrast, i.axialNonUniformity, i.gridNonUniformity,
                          i.unusedErrorCorrection};
  for (float g : gradesOf(i)) f.push_back(g);
  return f;
}

struct Symbol {
  std::string name;
  ModuleMatrix m;
};

std::vector<Symbol> someSymbols() {
  std::vector<Symbol> s;
  for (int v : {1, 2, 7, 10})
    s.push_back({"QR version " + std::to_string(v), qrOf("GRADES", v, 2)});
  for (int number = 1; number <= 4; ++number)
    s.push_back({"M" + std::to_string(number), microOf("123", number)});
  return s;
}

class QrGradeTest : public QrSearchTest {
 protected:
  // The one record of a run with the driver's options (graded).
  static TQR_Info graded(const cv::Mat& image, bool mustDecode = true) {
    const QrRun got = run(driverOptions(), image);
    EXPECT_EQ(got.summary.count, 1);
    if (mustDecode) {
      EXPECT_EQ(got.summary.status, 0);
    }
    return got.reads.empty() ? TQR_Info{} : got.reads[0].info;
  }
};

TEST_F(QrGradeTest, PerfectSymbolsGradeFourEverywhere) {
  // Mirrored readings reread their format modules through the transposed positions.
  for (bool mirrored : {false, true})
    for (const Symbol& s : someSymbols()) {
      const std::string what = s.name + (mirrored ? " mirrored" : "");
      const TQR_Info info = graded(render(s.m, kPx, mirrored).image);
      EXPECT_EQ(info.mirrored, int(mirrored)) << what;
      EXPECT_EQ(gradesOf(info), std::vector<float>(10, 4.0f)) << what;
      EXPECT_FLOAT_EQ(info.symbolContrast, 100.0f) << what;
      EXPECT_FLOAT_EQ(info.axialNonUniformity, 0.0f) << what;
      EXPECT_FLOAT_EQ(info.unusedErrorCorrection, 1.0f) << what;
      EXPECT_LE(info.gridNonUniformity, 0.38f) << what;
    }
}

TEST_F(QrGradeTest, HalfContrastGradesTwoAtBest) {
  for (const Symbol& s : someSymbols()) {
    const TQR_Info info = graded(velk::test::lowContrast(render(s.m).image, 64, 191));
    EXPECT_NEAR(info.symbolContrast, 50.0f, 1.0f) << s.name;
    EXPECT_EQ(info.contrastGrade, 2.0f) << s.name;
    EXPECT_LE(info.grade, 2.0f) << s.name;
  }
}

TEST_F(QrGradeTest, FailureRecordsGradeZero) {
  // Checkerboards over the lower right data modules: beyond correction.
  ModuleMatrix qr = qrOf("FAILING SYMBOL 1234567890", 3, 1);
  for (int r = 14; r < 25; ++r)
    for (int c = 14; c < 28; ++c)
      if ((r + c) % 2 == 0) qr.at(r, c) ^= 1;
  ModuleMatrix micro = microOf("12345678", 4, 2);
  for (int r = 9; r < 17; ++r)
    for (int c = 9; c < 17; ++c)
      if ((r + c) % 2 == 0) micro.at(r, c) ^= 1;
  for (const ModuleMatrix* m : {&qr, &micro}) {
    const QrRun got = run(driverOptions(), render(*m).image);
    ASSERT_EQ(got.summary.status, 4) << m->rows;
    ASSERT_EQ(got.summary.count, 1);
    const TQR_Info& info = got.reads[0].info;
    EXPECT_EQ(info.decodeStatus, -13);
    EXPECT_EQ(info.decodeGrade, 0.0f);
    EXPECT_EQ(info.grade, 0.0f);
    EXPECT_EQ(info.uecGrade, 0.0f);
    EXPECT_FLOAT_EQ(info.symbolContrast, 100.0f);  // its own contrast, not an earlier one's
  }
}

TEST_F(QrGradeTest, UnusedErrorCorrectionCountsTheWorstBlock) {
  // M3-M has one block correcting 4; its first two codewords sit in the lower right strip.
  struct Row {
    int flips;
    float unused, grade;
  } rows[] = {{0, 1.0f, 4}, {1, 0.75f, 4}, {2, 0.5f, 3}};
  for (const Row& row : rows) {
    ModuleMatrix m = microOf("1234567", 3, 2);
    const int n = m.rows;
    if (row.flips >= 1) m.at(n - 1, n - 1) ^= 1;
    if (row.flips >= 2) m.at(n - 6, n - 1) ^= 1;
    const TQR_Info info = graded(render(m).image);
    EXPECT_EQ(info.decodeStatus, row.flips) << row.flips;
    EXPECT_FLOAT_EQ(info.unusedErrorCorrection, row.unused) << row.flips;
    EXPECT_EQ(info.uecGrade, row.grade) << row.flips;
  }
}

TEST_F(QrGradeTest, GradingOffLeavesMinusOne) {
  const cv::Mat qr = render(qrOf("UNGRADED", 2, 2)).image;
  ModuleMatrix broken = microOf("12345678", 4, 2);
  for (int r = 9; r < 17; ++r)
    for (int c = 9; c < 17; ++c)
      if ((r + c) % 2 == 0) broken.at(r, c) ^= 1;
  TQR_OptMode off = driverOptions();
  off.gradeMask = 0;
  for (const cv::Mat& image : {qr, render(broken).image}) {
    ASSERT_EQ(run(driverOptions(), image).summary.count, 1);  // a graded run first
    const QrRun got = run(off, image);
    ASSERT_EQ(got.summary.count, 1);
    EXPECT_EQ(gradeFieldsOf(got.reads[0].info), std::vector<float>(14, -1.0f));
  }
}

TEST_F(QrGradeTest, StretchedSymbolsLoseAxialGrade) {
  const cv::Mat upright = render(qrOf("STRETCHED", 2, 2)).image;
  struct Row {
    double factor;
    float grade;
  } rows[] = {{1.0, 4}, {1.05, 4}, {1.08, 3}, {1.10, 2}, {1.12, 1}, {1.25, 0}};
  for (const Row& row : rows) {
    cv::Mat stretched;
    cv::resize(upright, stretched, {}, row.factor, 1.0, cv::INTER_NEAREST);
    const TQR_Info info = graded(stretched);
    const double expected = 2 * (row.factor - 1) / (row.factor + 1);
    EXPECT_NEAR(info.axialNonUniformity, expected, 0.012) << row.factor;
    EXPECT_EQ(info.axialGrade, row.grade) << row.factor;
  }
}

TEST_F(QrGradeTest, BentTimingRowLosesGridGrade) {
  // QR Code row 6 and MicroQR row 0 from module 9 on, pushed right by a shift (module 8 stays:
  // MicroQR finds its orientation there).
  const ModuleMatrix qr = qrOf("BENT TIMING", 3, 2), micro = microOf("1234", 4);
  float last[2] = {5, 5};
  for (int shift : {0, 3, 4, 5, 7}) {
    for (int k = 0; k < 2; ++k) {
      const ModuleMatrix& m = k == 0 ? qr : micro;
      const int row = k == 0 ? 6 : 0, lastModule = k == 0 ? m.cols - 9 : m.cols - 1;
      const RenderedModules r = render(m);
      cv::Mat image = r.image.clone();
      const cv::Point2d from = r.pixelAt(9, row), to = r.pixelAt(lastModule + 1, row + 1);
      const cv::Rect strip(int(from.x), int(from.y), int(to.x - from.x) - shift,
                           int(to.y - from.y));
      r.image(strip).copyTo(image(strip + cv::Point(shift, 0)));
      const TQR_Info info = graded(image);
      EXPECT_GE(info.gridNonUniformity, shift / 8.0f - 0.01f) << k << " shift " << shift;
      EXPECT_LE(info.gridNonUniformity, shift / 8.0f + 0.26f) << k << " shift " << shift;
      EXPECT_LE(info.gridGrade, last[k]) << k << " shift " << shift;
      last[k] = info.gridGrade;
    }
  }
  EXPECT_LE(last[0], 1.0f);
  EXPECT_LE(last[1], 1.0f);
}

TEST_F(QrGradeTest, WrongFinderAndTimingModules) {
  // k separator modules beside the top-left finder made dark: 4 - k down to 0.
  for (int k = 0; k <= 4; ++k) {
    for (bool micro : {false, true}) {
      ModuleMatrix m = micro ? microOf("1234", 3) : qrOf("FINDER DAMAGE", 2, 2);
      static constexpr int kSeparator[4][2] = {{1, 7}, {2, 7}, {3, 7}, {7, 3}};
      for (int i = 0; i < k; ++i) m.at(kSeparator[i][0], kSeparator[i][1]) = 1;
      const TQR_Info info = graded(render(m).image);
      EXPECT_EQ(info.fixedPatternGrade, float(std::max(0, 4 - k)))
          << "micro " << micro << " k " << k;
    }
  }
  // Timing modules of version 10 (41 modules per row) flipped: spread out they count by the
  // table; two among five in a row fail at once.
  struct Row {
    std::vector<int> flipped;
    float grade;
  } rows[] = {{{}, 4},
              {{12}, 3},
              {{12, 24}, 3},
              {{12, 24, 36}, 2},
              {{12, 24, 36, 44}, 2},
              {{12, 18, 24, 30, 36}, 1},
              {{20, 22}, 0}};
  for (const Row& row : rows) {
    ModuleMatrix m = qrOf("TIMING DAMAGE", 10, 2);
    for (int c : row.flipped) m.at(6, c) ^= 1;
    const TQR_Info info = graded(render(m, 6).image);
    EXPECT_EQ(info.fixedPatternGrade, row.grade) << row.flipped.size() << " flipped";
  }
}

TEST_F(QrGradeTest, FlippedFormatAndVersionModules) {
  for (int k = 0; k <= 3; ++k) {
    // Both QR Code format copies with k wrong modules; the MicroQR copy likewise.
    ModuleMatrix qr = qrOf("FORMAT DAMAGE", 2, 2);
    const int n = qr.rows;
    for (int i = 0; i < k; ++i) {
      qr.at(8, i) ^= 1;
      qr.at(n - 1 - i, 8) ^= 1;
    }
    EXPECT_EQ(graded(render(qr).image).formatGrade, float(4 - k)) << "QR k " << k;
    ModuleMatrix micro = microOf("1234", 3);
    for (int i = 0; i < k; ++i) micro.at(8, 1 + 2 * i) ^= 1;
    EXPECT_EQ(graded(render(micro).image).formatGrade, float(4 - k)) << "MicroQR k " << k;
  }
  // Version 7 with k wrong modules in both version blocks.
  for (int k = 0; k <= 4; ++k) {
    ModuleMatrix m = qrOf("VERSION DAMAGE", 7, 2);
    const int n = m.rows;
    for (int i = 0; i < k; ++i) {
      m.at(i, n - 11) ^= 1;
      m.at(n - 11, i) ^= 1;
    }
    const TQR_Info info = graded(render(m).image);
    EXPECT_EQ(info.version, 7);
    EXPECT_EQ(info.versionGrade, float(std::max(0, 4 - k))) << "k " << k;
  }
}

TEST_F(QrGradeTest, FadedBlockLosesModulation) {
  // The dark modules of the lower right data area lightened towards the mean grey.
  for (bool micro : {false, true}) {
    const ModuleMatrix m = micro ? microOf("12345678", 4, 1) : qrOf("FADED BLOCK", 2, 1);
    const RenderedModules r = render(m);
    const int n = m.rows, from = n - (micro ? 8 : 10);
    float last = 5;
    for (int dark : {0, 60, 85, 110}) {
      cv::Mat image = r.image.clone();
      const cv::Point2d a = r.pixelAt(from, from), b = r.pixelAt(n, n);
      cv::Mat area = image(cv::Rect(cv::Point(int(a.x), int(a.y)), cv::Point(int(b.x), int(b.y))));
      area.setTo(dark, area < 128);
      const TQR_Info info = graded(image);
      EXPECT_EQ(info.decodeGrade, 4.0f) << dark;
      EXPECT_LE(info.modulationGrade, last) << "micro " << micro << " dark " << dark;
      if (dark == 0) {
        EXPECT_EQ(info.modulationGrade, 4.0f) << "micro " << micro;
      }
      last = info.modulationGrade;
    }
    EXPECT_LE(last, 1.0f) << "micro " << micro;
  }
}

}  // namespace
