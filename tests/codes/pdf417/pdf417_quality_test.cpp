// PDF417 print quality: the grade tables and the reflectance set-up on hand-made records, and
// the measurement of rendered libzint symbols at known grey levels and damage, with and without
// the quality option, and under a time limit that runs out while measuring.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/pdf417/pdf417.h"
#include "codes/pdf417/pdf417_context.h"
#include "codes/pdf417/pdf417_work.h"
#include "pdf417_scene.h"
#include "support/degrade.h"
#include "support/symbol_render.h"

namespace velk::codes {
namespace {

using testing::RowTable;

// Starts each grade test from a record in which nothing is measured, so a test sets just the
// fields it is about and the rest take no part in the grades.
Pdf417QualityRecord cleared() {
  Pdf417QualityRecord q;
  clearPdf417QualityRecord(q);
  return q;
}

// ---- Grades ---------------------------------------------------------------------------------

enum class Measure { SC, MOD, Defects, Decodability, ECmin };

// The value is on the record's scale of 0 to 100. The graded result gives modulation, defects and
// decodability as fractions instead, so a record value of 12 is read back as 0.12.
struct GradeCase {
  Measure measure;
  float value;
  int grade;
};

// The -2 after the switch matches no grade in the tables, not even the -1 of an unmeasured one, so
// a measure without a case makes the comparison fail.
float gradeOf(const TPDF417_Quality& g, Measure m) {
  switch (m) {
    case Measure::SC:
      return g.scGrade;
    case Measure::MOD:
      return g.modGrade;
    case Measure::Defects:
      return g.defectsGrade;
    case Measure::Decodability:
      return g.decodabilityGrade;
    case Measure::ECmin:
      return g.ecminGrade;
  }
  return -2;
}

TEST(Pdf417QualityGrades, BoundariesAtTheLimitAndOneHundredthBeyond) {
  // A limit belongs to the better grade: contrast 55 gives 3 and 54.99 gives 2. Defects run the
  // other way, with 15 still a 4 and 15.01 a 3. ECmin has a single limit, so it gives 4 or 0 and
  // nothing between.
  const std::vector<GradeCase> cases = {
      {Measure::SC, 70, 4},
      {Measure::SC, 69.99f, 3},
      {Measure::SC, 55, 3},
      {Measure::SC, 54.99f, 2},
      {Measure::SC, 54, 2},
      {Measure::SC, 40, 2},
      {Measure::SC, 39.99f, 1},
      {Measure::SC, 20, 1},
      {Measure::SC, 19.99f, 0},
      {Measure::MOD, 70, 4},
      {Measure::MOD, 69.99f, 3},
      {Measure::MOD, 60, 3},
      {Measure::MOD, 59.99f, 2},
      {Measure::MOD, 50, 2},
      {Measure::MOD, 49.99f, 1},
      {Measure::MOD, 40, 1},
      {Measure::MOD, 39.99f, 0},
      {Measure::Defects, 15, 4},
      {Measure::Defects, 15.01f, 3},
      {Measure::Defects, 20, 3},
      {Measure::Defects, 20.01f, 2},
      {Measure::Defects, 25, 2},
      {Measure::Defects, 25.01f, 1},
      {Measure::Defects, 30, 1},
      {Measure::Defects, 30.01f, 0},
      {Measure::Decodability, 62, 4},
      {Measure::Decodability, 61.99f, 3},
      {Measure::Decodability, 50, 3},
      {Measure::Decodability, 49.99f, 2},
      {Measure::Decodability, 37, 2},
      {Measure::Decodability, 36.99f, 1},
      {Measure::Decodability, 25, 1},
      {Measure::Decodability, 24.99f, 0},
      {Measure::Decodability, 140, 4},
      {Measure::ECmin, 15, 4},
      {Measure::ECmin, 14.99f, 0},
  };
  for (const GradeCase& c : cases) {
    Pdf417QualityRecord q = cleared();
    // Decodability is the last branch and takes whatever the tests before it do not match. A new
    // measure needs its own branch here, or its value would be written to decodability.
    float* field = c.measure == Measure::SC        ? &q.SC
                   : c.measure == Measure::MOD     ? &q.MOD
                   : c.measure == Measure::Defects ? &q.defects
                   : c.measure == Measure::ECmin   ? &q.ECmin
                                                   : &q.decodability;
    *field = c.value;
    const TPDF417_Quality g = gradePdf417Record(q);
    EXPECT_EQ(gradeOf(g, c.measure), float(c.grade)) << int(c.measure) << " " << c.value;
    // Every other grade stays unmeasured; the overall is the lower of this one and decode 0.
    EXPECT_EQ(g.overallGrade, 0.0f) << int(c.measure) << " " << c.value;
  }
  // Decodability above 100 is accepted in the record but reported as 1.0 at most.
  Pdf417QualityRecord q = cleared();
  q.decodability = 140;
  EXPECT_EQ(gradePdf417Record(q).decodability, 1.0f);
}

TEST(Pdf417QualityGrades, RminRuleInRoundedHundredths) {
  struct Case {
    float rmin, rmax;
    int grade;
  } cases[] = {{25, 50, 4}, {25.01f, 50, 0}, {25.004f, 50, 4}, {10, 90, 4}, {-1, 90, -1}};
  // Rmin passes when it is at most half of Rmax, compared after rounding to hundredths. With Rmax
  // 50 the limit is 25.00: 25.004 rounds to 25.00 and gets 4, 25.01 is over and gets 0. An
  // unmeasured Rmin gives -1 even though Rmax is known.
  for (const Case& c : cases) {
    Pdf417QualityRecord q = cleared();
    q.Rmin = c.rmin;
    q.Rmax = c.rmax;
    EXPECT_EQ(gradePdf417Record(q).rminGrade, float(c.grade)) << c.rmin << " " << c.rmax;
  }
}

TEST(Pdf417QualityGrades, UnusedCorrectionFromTheCounts) {
  struct Case {
    int ecCount, corrected, erasures;
    float uec;
    int grade;
  } cases[] = {
      {8, 2, 1, 0.625f, 4},  // one erasure whose codeword is not 0 and one other correction
      {100, 38, 38, 0.62f, 4}, {100, 39, 39, 0.61f, 3}, {100, 50, 50, 0.50f, 3},
      {100, 51, 51, 0.49f, 2}, {100, 63, 63, 0.37f, 2}, {100, 64, 64, 0.36f, 1},
      {100, 75, 75, 0.25f, 1}, {100, 76, 76, 0.24f, 0}, {8, 8, 2, 0, 0},  // more than it can
      {8, 0, 1, 0, 0},  // fewer changed than erased
      {-1, 0, 0, -1, -1},      {8, -1, 0, -1, -1},      {8, 0, -1, -1, -1},
  };
  // An erasure uses up one correction codeword and any other corrected codeword two. For {8, 2, 1}
  // that is 1 + 2 * (2 - 1) = 3 of 8, which leaves 5 / 8 = 0.625. {8, 8, 2} would need 2 + 2 * 6 =
  // 14 of 8, so the result is held at 0. A negative count means unmeasured and gives -1.
  for (const Case& c : cases) {
    Pdf417QualityRecord q = cleared();
    q.ecCount = c.ecCount;
    q.corrected = c.corrected;
    q.erasures = c.erasures;
    const TPDF417_Quality g = gradePdf417Record(q);
    EXPECT_NEAR(g.UEC, c.uec, 1e-6) << c.ecCount << " " << c.corrected << " " << c.erasures;
    EXPECT_EQ(g.uecGrade, float(c.grade)) << c.ecCount << " " << c.corrected << " " << c.erasures;
  }
}

TEST(Pdf417QualityGrades, OverallIsTheLowestMeasuredGrade) {
  Pdf417QualityRecord q = cleared();
  q.decodeGrade = 9;  // taken as at most 5
  EXPECT_EQ(gradePdf417Record(q).overallGrade, 5.0f);
  // The lowest of 4, 2, 3 and 4 is 2. Measures still at -1 are left out, otherwise they would pull
  // the overall grade below 0.
  q.decodeGrade = 4;
  q.SC = 45;      // 2
  q.MOD = 65;     // 3
  q.defects = 5;  // 4
  EXPECT_EQ(gradePdf417Record(q).overallGrade, 2.0f);
  q.decodeGrade = 0;
  EXPECT_EQ(gradePdf417Record(q).overallGrade, 0.0f);
  EXPECT_EQ(gradePdf417Record(q).decodeGrade, 0.0f);
}

TEST(Pdf417QualityGrades, ReflectanceSetUp) {
  // Scan extremes alone; the codeword samples replace them; Rmax at most 100.
  Pdf417QualityRecord q = cleared();
  // Scan extremes are grey levels from 0 to 255 and become percentages by dividing by 2.55: 51
  // gives 20 and 204 gives 80. The threshold is their midpoint, 50, and the contrast SC their
  // difference, 60.
  q.scanMin = 51;
  q.scanMax = 204;
  setUpPdf417Reflectance(q);
  EXPECT_NEAR(q.Rmin, 20, 1e-4);
  EXPECT_NEAR(q.Rmax, 80, 1e-4);
  EXPECT_NEAR(q.threshold, 50, 1e-4);
  EXPECT_NEAR(q.SC, 60, 1e-4);
  q.sampleMin = 0;
  q.sampleMax = 255;
  // Modulation and defects are ECmin and ERNmax as percentages of SC. SC is 100 here, so both keep
  // their numbers, 30 and 10.
  q.ECmin = 30;
  q.ERNmax = 10;
  setUpPdf417Reflectance(q);
  EXPECT_NEAR(q.Rmin, 0, 1e-4);
  EXPECT_NEAR(q.Rmax, 100, 1e-4);
  EXPECT_NEAR(q.MOD, 30, 1e-3);
  EXPECT_NEAR(q.defects, 10, 1e-3);
  // A lower outer-edge contrast becomes ECmin and sets MOD again.
  q.edgeEC = 12;
  setUpPdf417Reflectance(q);
  EXPECT_NEAR(q.ECmin, 12, 1e-4);
  EXPECT_NEAR(q.MOD, 12, 1e-3);
  const TPDF417_Quality g = gradePdf417Record(q);
  EXPECT_NEAR(g.MOD, 0.12f, 1e-5);
  EXPECT_NEAR(g.defects, 0.10f, 1e-5);
  EXPECT_EQ(g.ecminGrade, 0.0f);

  // Flat samples: no contrast, so modulation and defects stay unmeasured.
  Pdf417QualityRecord flat = cleared();
  // Equal extremes make SC 0, which cannot serve as a divisor for modulation and defects. SC
  // itself counts as measured, so its grade is 0, while the other two keep -1.
  flat.sampleMin = flat.sampleMax = 128;
  flat.ECmin = 10;
  flat.ERNmax = 5;
  setUpPdf417Reflectance(flat);
  EXPECT_EQ(flat.SC, 0.0f);
  EXPECT_EQ(flat.MOD, -1.0f);
  EXPECT_EQ(flat.defects, -1.0f);
  const TPDF417_Quality fg = gradePdf417Record(flat);
  EXPECT_EQ(fg.MOD, -1.0f);
  EXPECT_EQ(fg.modGrade, -1.0f);
  EXPECT_EQ(fg.scGrade, 0.0f);
}

// ---- Rendered symbols -----------------------------------------------------------------------

struct Render {
  // Shares its pixels with the image inside modules, as a cv::Mat assignment copies no data. Clone
  // before drawing on it.
  cv::Mat image;
  velk::test::RenderedModules modules;
  double height;  // in modules
};

// One pixel is a quarter of a module, which sets the size of the bar growth used in the damage
// test.
constexpr int kModulePx = 4;

// Upright, with the module edges on pixel edges (a canvas placed half a pixel off would give
// every edge a grey pixel).
Render renderSymbol() {
  velk::test::RenderOptions o;
  o.modulePx = kModulePx;
  o.rowHeights = true;
  const velk::test::ModuleMatrix& m = testing::pdf417Matrix(false);
  // Widens the quiet zone one module at a time until the left edge of the symbol falls on a whole
  // pixel. Only x is checked, since the bar widths lie along it. The loop ends at 12 at the
  // latest, taking that render whatever its position.
  for (o.quiet = 6;; ++o.quiet) {
    Render r{cv::Mat(), velk::test::renderModules(m, o), velk::test::renderedHeight(m, o)};
    const cv::Point2d corner = r.modules.pixelAt(0, 0);
    if (corner.x != std::floor(corner.x) && o.quiet < 12) continue;
    r.image = r.modules.image;
    return r;
  }
}

class Pdf417QualityRun : public ::testing::Test {
 protected:
  void SetUp() override {
    markCodeEngineStarted();
    handle = PDF417_CreateDecoder(600, 600);
    ASSERT_NE(handle, nullptr);
    // The two settings differ in the third value alone, the one that turns the measurement on, so
    // differing results between the instances come from it.
    const TPDF417_OptMode on{1, 2, 1, 2, 0, 0, 0}, off{1, 2, 0, 2, 0, 0, 0};
    measuring = PDF417_CreateDecOpt(handle, &on);
    plain = PDF417_CreateDecOpt(handle, &off);
  }
  void TearDown() override { PDF417_DeleteDecoder(&handle); }

  // Leaves the number of decoded symbols in count, which the next call overwrites, so tests check
  // it straight after each run. Entry 0 is read even when count is 0, because a located symbol
  // that failed still reports there. The result is returned by value and can be compared with
  // later runs.
  TPDF417_Info run(TPDF417_DecOpt* instance, const cv::Mat& image) {
    const RowTable rows(image);
    count = PDF417_Decode(instance, image.rows, image.cols, rows.table());
    return *PDF417_GetInfo(instance, 0);
  }

  TPDF417_DecOpt* handle = nullptr;
  TPDF417_DecOpt* measuring = nullptr;
  TPDF417_DecOpt* plain = nullptr;
  // Starts at -1, so a count never set cannot pass for a run that found nothing.
  int32_t count = -1;
};

TEST_F(Pdf417QualityRun, CleanRendersGiveTheirGreyLevels) {
  const Render r = renderSymbol();
  struct Case {
    int dark, light;
    int scGrade;
  } cases[] = {{20, 230, 4}, {100, 150, 0}};
  // Levels 20 and 230 give about 7.8 and 90.2 percent, a contrast of 82.4 and grade 4. Levels 100
  // and 150 give a contrast of 19.6, just under the limit of 20, so grade 0, yet the symbol must
  // still decode.
  for (const Case& c : cases) {
    const TPDF417_Info info = run(measuring, velk::test::lowContrast(r.image, c.dark, c.light));
    ASSERT_EQ(count, 1) << c.dark;
    const TPDF417_Quality& q = info.quality;
    EXPECT_NEAR(q.Rmin, c.dark / 2.55, 2) << c.dark;
    EXPECT_NEAR(q.Rmax, c.light / 2.55, 2) << c.dark;
    EXPECT_NEAR(q.SC, (c.light - c.dark) / 2.55, 2) << c.dark;
    EXPECT_NEAR(q.threshold, (q.Rmin + q.Rmax) / 2, 1e-3) << c.dark;
    EXPECT_EQ(q.scGrade, float(c.scGrade)) << c.dark;
    EXPECT_EQ(q.decodeGrade, 4.0f) << c.dark;
    EXPECT_GT(q.decodability, 0.8f) << c.dark;
    // Values from 0 up show that the measure was taken, as -1 stands for unmeasured.
    EXPECT_GE(q.ECmin, 0) << c.dark;
    EXPECT_GE(q.MOD, 0) << c.dark;
    EXPECT_GE(q.defects, 0) << c.dark;
    EXPECT_LT(q.defects, 0.15f) << c.dark;
    EXPECT_GT(q.aspect, 0) << c.dark;
    EXPECT_GE(q.UEC, 0) << c.dark;
    EXPECT_GE(q.overallGrade, 0) << c.dark;
    EXPECT_LE(q.overallGrade, q.scGrade) << c.dark;
  }
  // The outer-edge contrast of the clean render reaches the measurement record.
  run(measuring, velk::test::lowContrast(r.image, 20, 230));
  EXPECT_NEAR(handle->decoder->work->quality.record.edgeEC, 210 / 2.55, 3);
}

TEST_F(Pdf417QualityRun, DamageLowersItsMeasure) {
  const Render r = renderSymbol();
  const cv::Mat clean = velk::test::lowContrast(r.image, 20, 230);
  const TPDF417_Quality base = run(measuring, clean).quality;
  ASSERT_EQ(count, 1);

  const TPDF417_Quality blur = run(measuring, velk::test::blurred(clean, 1.8)).quality;
  ASSERT_EQ(count, 1);
  EXPECT_LT(blur.MOD, base.MOD - 0.1f) << base.MOD;

  // Grey spots inside the widest bars (the first of the start and of the stop pattern).
  cv::Mat spotted = clean.clone();
  // The start pattern opens with a bar 8 modules wide, centred at 4.0. The stop pattern is 18
  // modules wide and opens with a bar of 7, centred 3.5 modules in.
  const int cols = testing::pdf417Matrix(false).cols;
  for (double y = 0.5; y < r.height; y += 1.0)
    for (double x : {4.0, cols - 18 + 3.5}) {
      // Grey 55 on a bar of 20 stays well below the midpoint of 125, so the bar still reads as
      // dark. The rise of 35 levels against a contrast of 210 is about 0.17, enough for the 0.1
      // asked below.
      const cv::Point2d p = r.modules.pixelAt(x, y);
      cv::circle(spotted, cv::Point(int(p.x), int(p.y)), 1, cv::Scalar(55), cv::FILLED);
    }
  const TPDF417_Quality spots = run(measuring, spotted).quality;
  ASSERT_EQ(count, 1);
  EXPECT_GT(spots.defects, base.defects + 0.1f) << base.defects;

  // Bars grown by a pixel: every width is a quarter module off.
  cv::Mat grown;
  // Erosion takes the minimum of two neighbouring pixels in a row, so dark areas widen by one
  // pixel sideways and the light gaps shrink by as much.
  cv::erode(clean, grown, cv::Mat::ones(1, 2, CV_8U));
  const TPDF417_Info g = run(measuring, grown);
  // Asks only that the symbol is located, not that it decodes, since the widths are far off.
  // Decodability has to be reported either way.
  EXPECT_EQ(g.located, 1);
  EXPECT_LT(g.quality.decodability, base.decodability - 0.2f) << base.decodability;

  const TPDF417_Quality uneven = run(measuring, velk::test::unevenLight(clean)).quality;
  ASSERT_EQ(count, 1);
  EXPECT_LT(uneven.SC, base.SC);
  EXPECT_GE(uneven.MOD, 0);
}

TEST_F(Pdf417QualityRun, LocatedSymbolThatFailsGradesZero) {
  const Render r = renderSymbol();
  cv::Mat damaged = velk::test::lowContrast(r.image, 20, 230);
  // The data columns wiped: start and stop patterns stay, the codewords are gone.
  const cv::Point2d a = r.modules.pixelAt(40, 0), b = r.modules.pixelAt(70, r.height);
  damaged(cv::Rect(cv::Point(int(a.x), int(a.y)), cv::Point(int(b.x), int(b.y)))) = 230;
  // Both instances must agree: the zero grades come from the failed decode and do not depend on
  // the measurement being on.
  for (TPDF417_DecOpt* instance : {measuring, plain}) {
    const TPDF417_Info info = run(instance, damaged);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(info.located, 1);
    EXPECT_NE(info.rejectCode, 0);
    EXPECT_EQ(info.quality.decodeGrade, 0.0f);
    EXPECT_EQ(info.quality.overallGrade, 0.0f);
  }
}

TEST_F(Pdf417QualityRun, WithoutTheOptionOnlyDecodeUecAndAspect) {
  const Render r = renderSymbol();
  const TPDF417_Info info = run(plain, velk::test::lowContrast(r.image, 20, 230));
  ASSERT_EQ(count, 1);
  const TPDF417_Quality& q = info.quality;
  EXPECT_EQ(q.decodeGrade, 4.0f);
  EXPECT_GE(q.UEC, 0);
  EXPECT_GE(q.uecGrade, 0);
  EXPECT_GT(q.aspect, 0);
  EXPECT_LT(q.aspect, 2);
  for (float v :
       {q.SC, q.Rmin, q.Rmax, q.threshold, q.ECmin, q.MOD, q.defects, q.decodability, q.scGrade,
        q.rminGrade, q.ecminGrade, q.modGrade, q.defectsGrade, q.decodabilityGrade})
    EXPECT_EQ(v, -1.0f);
  // With the other grades unmeasured, the overall grade rests on these two alone.
  EXPECT_EQ(q.overallGrade, std::min(q.decodeGrade, q.uecGrade));
}

// A located attempt that gave -1 enters the history as -12 without indicators, else as -7; the
// history keeps 20; the best entry becomes the record and the run state.
TEST_F(Pdf417QualityRun, AttemptHistoryAndBestAttempt) {
  TPDF417_Decoder& d = *handle->decoder;
  Pdf417Work& w = *d.work;
  // Empties the history so that entry k belongs to attempts[k].
  w.quality.historyCount = 0;
  resetPdf417Quality(d);
  struct Attempt {
    bool located;
    int32_t corrected, rows, columns, ecLevel, code;
    int32_t entered;
  } attempts[] = {
      {false, -1, -1, -1, -1, -1, -1}, {true, -1, -1, -1, -1, -1, -12},
      {true, -1, 6, 0, 2, -1, -12},    {true, -1, 6, 3, 2, -1, -7},
      {true, 3, 6, 3, 2, -8, -8},      {true, 1, 6, 3, 2, -9, -9},
      {true, 2, 6, 3, 2, 0, 0},
  };
  // Each attempt is read from the run state and the current code, so both are set before it is
  // added. Only a -1 with a located symbol is rewritten: zero columns count as no indicators and
  // give -12, while -8, -9 and 0 are stored unchanged.
  for (const Attempt& a : attempts) {
    w.state.located = a.located;
    w.state.corrected = a.corrected;
    w.state.rows = a.rows;
    w.state.columns = a.columns;
    w.state.ecLevel = a.ecLevel;
    d.currentCode = a.code;
    addPdf417Attempt(d);
  }
  ASSERT_EQ(w.quality.historyCount, 7);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(w.quality.history[k].code, attempts[k].entered) << k;

  // The last attempt (not located) is the current record; the smallest correction wins.
  w.state = Pdf417RunState{};
  d.currentCode = -1;
  choosePdf417BestAttempt(d);
  EXPECT_EQ(w.quality.record.corrected, 1);
  EXPECT_EQ(w.state.corrected, 1);
  EXPECT_TRUE(w.state.located);
  EXPECT_EQ(w.state.rows, 6);
  EXPECT_EQ(w.state.columns, 3);
  EXPECT_EQ(w.state.ecLevel, 2);
  EXPECT_EQ(d.currentCode, -9);

  // The 7 entries plus 30 more would make 37, so the count has to stop at the limit.
  for (int k = 0; k < 30; ++k) addPdf417Attempt(d);
  EXPECT_EQ(w.quality.historyCount, kPdf417QualityHistory);
}

// Each time test moves the clock by a millisecond, so a limit counts time tests.
int64_t gTicks = 0;
// The count goes up before it is returned, so after a run gTicks equals the number of clock reads
// since it was last zeroed.
int64_t countingTicks() { return ++gTicks; }

TEST_F(Pdf417QualityRun, LimitRunningOutWhileMeasuring) {
  const Render r = renderSymbol();
  const cv::Mat image = velk::test::lowContrast(r.image, 20, 230);
  TPDF417_Decoder& d = *handle->decoder;
  setPdf417TickSource(d, countingTicks, 1.0);
  // Time tests of a run without, then with the measurement (the same up to the measurement).
  gTicks = 0;
  run(plain, image);
  ASSERT_EQ(count, 1);
  const int64_t without = gTicks;
  gTicks = 0;
  run(measuring, image);
  ASSERT_EQ(count, 1);
  const int64_t with = gTicks;
  // A gap of more than 20 puts the midpoint used below at least 10 time tests from either end of
  // the measurement.
  ASSERT_GT(with, without + 20);

  // The limit lies halfway into the measurement. If the runs took 100 and 140 ticks, it would be
  // 120: enough for the decode, too little to finish measuring.
  const TPDF417_OptMode limited{1, 2, 1, 2, 0, int32_t(without + (with - without) / 2), 0};
  TPDF417_DecOpt* instance = PDF417_CreateDecOpt(handle, &limited);
  gTicks = 0;
  run(instance, image);
  // The symbol had been read before time ran out, but the timeout still leaves no result.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PDF417_GetImageInfo(instance)->breakReason, 1);
  EXPECT_STREQ(PDF417_GetImageInfo(instance)->statusText, "Timeout");
  // Values measured before the limit must not remain, so a half-finished measurement reads as
  // unmeasured throughout.
  const Pdf417QualityRecord& q = d.work->quality.record;
  for (float v : {q.Rmin, q.SC, q.ECmin, q.ERNmax, q.decodability, q.edgeEC, q.aspect})
    EXPECT_EQ(v, -1.0f);
  EXPECT_EQ(d.settings.option2, 0);  // nothing more of this run is measured
  setPdf417TickSource(d, nullptr, 0);
}

}  // namespace
}  // namespace velk::codes
