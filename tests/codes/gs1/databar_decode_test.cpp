// The linear reader's DataBar path end to end on rendered libzint symbols: regions, sweeps,
// votes, acceptance, the stored result and its corners, and images that hold no DataBar.
#include <zint.h>

#include <array>
#include <map>
#include <opencv2/imgproc.hpp>
#include <random>

#include "../linear/linear_image_fixture.h"
#include "databar_views.h"
#include "support/degrade.h"
#include "support/linear_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {
namespace {

using test::encodeWithZint;
using test::LinearRenderStyle;
using test::ModuleMatrix;
using test::renderStacked;
using test::ZintRequest;

ModuleMatrix zintSymbol(int symbology, const std::string& data, const std::string& primary = "",
                        int option2 = 0) {
  ZintRequest r;
  r.symbology = symbology;
  r.data = data;
  r.primary = primary;
  r.option2 = option2;
  if (!primary.empty() || symbology == BARCODE_DBAR_EXP || symbology == BARCODE_DBAR_EXPSTK)
    r.inputMode = GS1_MODE;
  return encodeWithZint(r);
}

LinearRenderStyle styleOf(double module, double angle) {
  LinearRenderStyle s;
  s.modulePx = module;
  s.angleDeg = angle;
  // The symbol fills most of the scan line, so the region driver's contrast (the spread of
  // the middle quartiles) reads it in its first round (SmallOnFlatGroundAndGrain: the second).
  s.quietModules = module < 3.0 ? 22 : 12;
  return s;
}

class DataBarDecode : public LinearImageTest {
 protected:
  // The one read of a DataBar image with the DataBar option set.
  void expectRead(const cv::Mat& image, const std::string& text, const test::LinearCorners* truth,
                  double module, const std::string& what) {
    const std::vector<LinearRead> reads = read(image, optionsDataBar());
    ASSERT_EQ(reads.size(), 1u) << what;
    EXPECT_EQ(reads[0].text, text) << what;
    EXPECT_EQ(reads[0].ident, "]e0") << what;
    EXPECT_EQ(reads[0].status, 0) << what;
    if (truth) {
      const float tolerance = static_cast<float>(2 * module + 8);
      EXPECT_TRUE(cornersNear(reads[0], *truth, tolerance))
          << what << " corner error " << cornerError(reads[0], *truth);
    }
  }
  // Symbol m blurred at 3 px a module and angle, rendered cols x rows: read, with its corners.
  void expectBlurredRead(const ModuleMatrix& m, const std::string& text, double angle, int cols,
                         int rows, cv::RNG& rng, const std::string& what) {
    const test::RenderedLinear img = renderStacked(m, styleOf(3.0, angle), cols, rows);
    const cv::Mat image = test::degrade(img.image, "blur", 3.0, rng);
    expectRead(image, text, &img.corners, 3.0, what);
  }
};

struct Kind {
  const char* name;
  int symbology;
  std::string data;
  std::string text;
  int option2;
};

std::vector<Kind> linearKinds() {
  return {
      {"omni", BARCODE_DBAR_OMN, "2401234567890", "0124012345678905", 0},
      {"truncated", BARCODE_DBAR_OMN, "0012345678905", "0100123456789050", 0},
      {"stacked", BARCODE_DBAR_STK, "0401234567890", "0104012345678901", 0},
      {"stacked omni", BARCODE_DBAR_OMNSTK, "0401234567890", "0104012345678901", 0},
      {"limited", BARCODE_DBAR_LTD, "1501234567890", "0115012345678907", 0},
  };
}

std::string viewName(const std::string& kind, double module, double angle) {
  return kind + " module " + std::to_string(module) + " angle " + std::to_string(angle);
}

ModuleMatrix kindSymbol(const Kind& kind) {
  ZintRequest r;
  r.symbology = kind.symbology;
  r.data = kind.data;
  r.option2 = kind.option2;
  if (std::string(kind.name) == "truncated") r.height = 13.0f;
  return encodeWithZint(r);
}

TEST_F(DataBarDecode, EveryKindAtEveryAngle) {
  for (const Kind& kind : linearKinds()) {
    const ModuleMatrix m = kindSymbol(kind);
    ASSERT_TRUE(m.ok()) << m.error;
    for (double module : {2.0, 3.0, 4.0})
      for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
        const test::RenderedLinear img = renderStacked(m, styleOf(module, angle));
        expectRead(img.image, kind.text, &img.corners, module, viewName(kind.name, module, angle));
      }
  }
}

// On a flat ground a symbol covering under half of each scan line has its middle quartiles in
// one bin, and on a camera's grain in a few: the regions' second round takes the contrast over
// the symbol's part of the line. The bars' direction from the ends of a few scans 8 px apart can
// be some degrees off on a short symbol, so along the bars the box may run on by up to 4
// modules (12 on grain, see OnCameraGrain).
TEST_F(DataBarDecode, SmallOnFlatGroundAndGrain) {
  cv::RNG rng(13);
  for (const Kind& kind : linearKinds()) {
    const ModuleMatrix m = kindSymbol(kind);
    for (bool grain : {false, true})
      for (double module : {2.0, 3.0, 4.0})
        for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
          LinearRenderStyle style = styleOf(module, angle);
          style.quietModules = 80;
          if (grain) style.light = kGrainLight;
          const test::RenderedLinear img = renderStacked(m, style);
          const cv::Mat image = grain ? onGrain(img.image, rng) : img.image;
          const std::string what =
              viewName(kind.name, module, angle) + (grain ? " small on grain" : " small");
          const std::vector<LinearRead> reads = read(image, optionsDataBar());
          ASSERT_EQ(reads.size(), 1u) << what;
          EXPECT_EQ(reads[0].text, kind.text) << what;
          EXPECT_EQ(reads[0].ident, "]e0") << what;
          EXPECT_EQ(reads[0].status, 0) << what;
          // On grain a small symbol's box is held looser: bar ends traced through grain stray
          // along the code too, by up to some 6 modules here.
          const float tolerance = static_cast<float>((grain ? 6 : 2) * module + 8);
          const float runOn = static_cast<float>((grain ? 12 : 4) * module);
          EXPECT_TRUE(boxCoversBars(reads[0], img.corners, tolerance, runOn))
              << what << " corner error " << cornerError(reads[0], img.corners);
        }
  }
}

// A small symbol's edges half a pixel off the pixel grid, at 2 px a module: the tiles' census
// of every second pixel sees its one-module elements weakly, so the localised directions of a
// short, squarish Stacked symbol come out tens of degrees off, or its regions are single tiles.
// The second round sweeps such regions along the gradients around their centres. Each view is
// shifted by half a pixel, so both phases of the grid are met whatever the renderer's.
TEST_F(DataBarDecode, SmallHalfAPixelOffTheGrid) {
  cv::RNG rng(17);
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 0.5, 0, 1, 0.5);
  for (const Kind& kind : linearKinds()) {
    const ModuleMatrix m = kindSymbol(kind);
    for (bool grain : {false, true})
      for (double angle : {0.0, 90.0, 180.0, 270.0}) {
        LinearRenderStyle style = styleOf(2.0, angle);
        style.quietModules = 80;
        if (grain) style.light = kGrainLight;
        const test::RenderedLinear img = renderStacked(m, style);
        cv::Mat shifted;
        cv::warpAffine(img.image, shifted, shift, img.image.size(), cv::INTER_LINEAR,
                       cv::BORDER_REPLICATE);
        const cv::Mat image = grain ? onGrain(shifted, rng) : shifted;
        test::LinearCorners truth = img.corners;
        for (cv::Point2f& c : truth) c += cv::Point2f(0.5f, 0.5f);
        const std::string what = viewName(kind.name, 2.0, angle) +
                                 (grain ? " half a pixel off, on grain" : " half a pixel off");
        const std::vector<LinearRead> reads = read(image, optionsDataBar());
        ASSERT_EQ(reads.size(), 1u) << what;
        EXPECT_EQ(reads[0].text, kind.text) << what;
        EXPECT_EQ(reads[0].ident, "]e0") << what;
        EXPECT_EQ(reads[0].status, 0) << what;
        const float tolerance = static_cast<float>((grain ? 6 : 2) * 2.0 + 8);
        EXPECT_TRUE(boxCoversBars(reads[0], truth, tolerance, (grain ? 12 : 4) * 2.0f))
            << what << " corner error " << cornerError(reads[0], truth);
      }
  }
}

// On a camera's grain every view reads, the short-row and off-direction scans included. Bar ends
// traced through grain run on beyond the bars (up to some 12 modules here), so along the bars the
// box must cover every row and stay within that.
TEST_F(DataBarDecode, OnCameraGrain) {
  cv::RNG rng(11);
  for (const Kind& kind : linearKinds()) {
    const ModuleMatrix m = kindSymbol(kind);
    for (double module : {2.0, 3.0, 4.0})
      for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
        LinearRenderStyle style = styleOf(module, angle);
        style.light = kGrainLight;
        const test::RenderedLinear img = renderStacked(m, style);
        const cv::Mat image = onGrain(img.image, rng);
        const std::string what = viewName(kind.name, module, angle) + " on grain";
        const std::vector<LinearRead> reads = read(image, optionsDataBar());
        EXPECT_EQ(reads.size(), 1u) << what;
        if (reads.size() != 1u) continue;
        EXPECT_EQ(reads[0].text, kind.text) << what;
        EXPECT_EQ(reads[0].ident, "]e0") << what;
        EXPECT_EQ(reads[0].status, 0) << what;
        const float tolerance = static_cast<float>(2 * module + 8);
        EXPECT_TRUE(boxCoversBars(reads[0], img.corners, tolerance, 12 * module))
            << what << " corner error " << cornerError(reads[0], img.corners);
      }
  }
}

TEST_F(DataBarDecode, BlurNoiseAndLowContrast) {
  cv::RNG rng(7);
  for (const Kind& kind : linearKinds()) {
    const ModuleMatrix m = zintSymbol(kind.symbology, kind.data);
    for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
      const test::RenderedLinear img = renderStacked(m, styleOf(3.0, angle));
      for (const char* condition : {"blur", "noise", "lowcontrast"}) {
        const cv::Mat image = test::degrade(img.image, condition, 3.0, rng);
        const std::string what = viewName(kind.name, 3.0, angle) + " " + condition;
        // In strong noise too the bar ends are traced to where the bars end.
        expectRead(image, kind.text, &img.corners, 3.0, what);
      }
    }
  }
}

// The noisy views of BlurNoiseAndLowContrast (whose noise comes from seed 7) with other noise:
// the boxes hold whatever the grain. Beyond a bar's end a trace in noise is stopped by the
// fading contrast only some steps on, having been moved a pixel inwards at each; and a read
// ending at a bar's end starts one trace with nothing to follow. Seeds 4, 27 and 35 give
// Stacked Omni at 20 degrees read by sweeps turned well off the code, whose scans cross the
// bars at a slant (their bar ends are traced again along the bars), and on seed 35 the upper
// row read only by a scan agreeing with a failed read of it. Seeds 3, 10, 20, 25, 28 and 36
// give plain Stacked views whose traced bar ends miss by a pixel or more at one end of the
// code, which a median of the traces' turns followed, tilting the box by 4-6 degrees. Seed 39
// gives Stacked Omni at -20 degrees whose upper row was read last, after an Expanded misread of
// another line had overwritten the lower row's finder that the checksum took.
// At 2 px a module the Stacked Omni views at -20 degrees below had sweeps refused: the checksum
// took the right finder of the sweep's last line through the lower row, which had read other
// characters than the votes held and a right finder of 1 (the symbol's is 7).
TEST_F(DataBarDecode, NoisyBoxesForSeveralNoiseSeeds) {
  std::vector<std::pair<int, double>> views;  // noise seed, px a module
  for (const int seed : {8, 9, 33, 4, 27, 35, 3, 10, 20, 25, 28, 36, 39})
    views.push_back({seed, 3.0});
  // Stacked Omni at 2 px, -20 degrees:
  views.push_back({9, 2.0});   // nothing read, three sweeps refused so
  views.push_back({11, 2.0});  // nothing read, two sweeps refused so
  views.push_back({35, 2.0});  // nothing read, two sweeps refused so
  views.push_back({38, 2.0});  // nothing read, three sweeps refused so
  views.push_back({28, 2.0});  // read by a later sweep, a box corner 12.11 px out (bound 12)
  // Stacked Omni at 4 px, the upper row's quartiles both in the noisy light:
  views.push_back({1, 4.0});   // nothing read at either +-20 degrees
  views.push_back({38, 4.0});  // -20: the box from a sweep 15 degrees off, 102 px out
  for (const auto& [seed, module] : views) {
    cv::RNG rng(seed);
    for (const Kind& kind : linearKinds()) {
      const ModuleMatrix m = zintSymbol(kind.symbology, kind.data);
      for (double angle : {0.0, 90.0, 180.0, 270.0, 20.0, -20.0}) {
        const test::RenderedLinear img = renderStacked(m, styleOf(module, angle));
        const cv::Mat image = test::degrade(img.image, "noise", module, rng);
        expectRead(image, kind.text, &img.corners, module,
                   viewName(kind.name, module, angle) + " noise seed " + std::to_string(seed));
      }
    }
  }
}

// The blurred Stacked views of BlurNoiseAndLowContrast: fn(symbol, kind, angle, rendered size)
// for both Stacked kinds at 0, 90, 180 and 270 degrees, 3 px a module.
template <typename Fn>
void forEachBlurredStackedView(Fn fn) {
  for (const Kind& kind : linearKinds()) {
    if (std::string(kind.name).rfind("stacked", 0) != 0) continue;
    const ModuleMatrix m = zintSymbol(kind.symbology, kind.data);
    for (double angle : {0.0, 90.0, 180.0, 270.0})
      fn(m, kind, angle, renderStacked(m, styleOf(3.0, angle)).image.size());
  }
}

// The blurred Stacked views with the image one pixel larger along the code where its size
// there is odd, so that the module edges fall on pixel boundaries: at every angle both Stacked
// kinds read, with their corners.
TEST_F(DataBarDecode, BlurOnThePixelGrid) {
  cv::RNG rng(7);
  forEachBlurredStackedView(
      [&](const ModuleMatrix& m, const Kind& kind, double angle, const cv::Size& size) {
        const bool alongCols = angle == 0.0 || angle == 180.0;
        const int cols = size.width + (alongCols ? size.width % 2 : 0);
        const int rows = size.height + (alongCols ? 0 : size.height % 2);
        expectBlurredRead(m, kind.text, angle, cols, rows, rng,
                          viewName(kind.name, 3.0, angle) + " blur on the pixel grid");
      });
}

// The blurred Stacked views at every pixel phase: the image one pixel larger or not along the
// code and across it, so the module edges lie on pixel boundaries or mid-pixel. Mid-pixel, the
// samples straddle each one-module element's middle and the blur widens it: the lower row's
// right finder (modules 1, 5, 7, 1) then measures its 5 + 7 pair at 11.45 modules of its
// 14-module span, short of rounding to 12 (11.60 on the grid). The regions' second round sweeps
// such a region once more with its profiles half a sample on.
TEST_F(DataBarDecode, BlurAtEveryPixelPhase) {
  cv::RNG rng(7);
  forEachBlurredStackedView(
      [&](const ModuleMatrix& m, const Kind& kind, double angle, const cv::Size& size) {
        for (int wider = 0; wider < 2; ++wider)
          for (int taller = 0; taller < 2; ++taller) {
            const int cols = size.width + wider, rows = size.height + taller;
            expectBlurredRead(m, kind.text, angle, cols, rows, rng,
                              viewName(kind.name, 3.0, angle) + " blur " + std::to_string(cols) +
                                  "x" + std::to_string(rows));
          }
      });
}

// The blurred Stacked Omni view at 0 degrees in sizes where the module edges fall mid-pixel:
// a scan line crossing the rows at a slant must never be voted into a wrong symbol. These
// sizes may read or not, but only ever with the symbol's own text.
TEST_F(DataBarDecode, BlurredStackedOmniGivesNoWrongText) {
  cv::RNG rng(7);
  const Kind kind = linearKinds()[3];
  const ModuleMatrix m = zintSymbol(kind.symbology, kind.data);
  for (const cv::Size size : {cv::Size(227, 283), cv::Size(225, 285)}) {
    const test::RenderedLinear img = renderStacked(m, styleOf(3.0, 0.0), size.width, size.height);
    const cv::Mat image = test::degrade(img.image, "blur", 3.0, rng);
    for (const LinearRead& r : read(image, optionsDataBar()))
      EXPECT_EQ(r.text, kind.text) << kind.name << " blur " << size.width << "x" << size.height;
  }
}

// Views of both Stacked kinds under a blur 1.2 times the others' (0.54 module) that once read
// wrong text: one scan line through a row measured wrong characters, and their modulo-79 check
// passed by chance. In all but the first the sweep's lines, 8 px apart, cross that row at least
// twice; the first, at 2 px a module, has rows of 10 and 14 px that one line may be all to
// cross. Under that blur they may read or not, but only ever with the symbol's own text; under
// the other tests' blur each reads, with its corners.
TEST_F(DataBarDecode, StrongerBlurGivesNoWrongText) {
  struct View {
    int kind;  // in linearKinds()
    double module, angle;
    int cols, rows;
  };
  const View views[] = {
      {2, 2.0, -20.0, 220, 178}, {2, 3.0, -20.0, 252, 187}, {3, 2.0, -5.0, 214, 246},
      {3, 3.0, 5.0, 252, 302},   {3, 3.0, -5.0, 253, 305},  {3, 3.0, 20.0, 309, 346},
      {3, 3.0, 20.0, 310, 345},  {3, 3.0, 20.0, 311, 343},  {3, 3.0, 20.0, 311, 346},
      {3, 3.0, 20.0, 312, 343},  {3, 3.0, 20.0, 312, 346},  {3, 4.0, 5.0, 334, 404},
      {3, 4.0, -5.0, 332, 401},  {3, 4.0, -20.0, 410, 455},
  };
  cv::RNG rng(7);
  for (const View& v : views) {
    const Kind kind = linearKinds()[v.kind];
    const ModuleMatrix m = zintSymbol(kind.symbology, kind.data);
    const test::RenderedLinear img = renderStacked(m, styleOf(v.module, v.angle), v.cols, v.rows);
    const std::string what = viewName(kind.name, v.module, v.angle) + " " + std::to_string(v.cols) +
                             "x" + std::to_string(v.rows);
    const cv::Mat strong = test::degrade(img.image, "blur", 1.2 * v.module, rng);
    for (const LinearRead& r : read(strong, optionsDataBar()))
      EXPECT_EQ(r.text, kind.text) << what << " stronger blur";
    expectRead(test::degrade(img.image, "blur", v.module, rng), kind.text, &img.corners, v.module,
               what + " blur");
  }
}

// Three symbols, one above the other, each across most of the scan lines.
TEST_F(DataBarDecode, ThreeSymbolsInOneImage) {
  const Kind kinds[3] = {linearKinds()[3], linearKinds()[0], linearKinds()[4]};
  const double modules[3] = {5.0, 3.0, 3.0};
  std::vector<ModuleMatrix> symbols;
  std::vector<double> heights;
  double total = 60.0;
  for (int i = 0; i < 3; ++i) {
    symbols.push_back(zintSymbol(kinds[i].symbology, kinds[i].data));
    float rows = 0.0f;
    for (float h : symbols.back().rowHeights) rows += h;
    heights.push_back(rows * modules[i]);
    total += heights.back() + 60.0;
  }
  cv::Mat image(static_cast<int>(total), 330, CV_8UC1, cv::Scalar(255));
  std::vector<test::LinearCorners> truths;
  double top = 60.0;
  for (int i = 0; i < 3; ++i) {
    const cv::Point2d centre(165, top + heights[i] / 2);
    truths.push_back(test::drawStacked(image, symbols[i], styleOf(modules[i], 0.0), centre));
    top += heights[i] + 60.0;
  }
  const std::vector<LinearRead> reads = read(image, optionsDataBar());
  ASSERT_EQ(reads.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    bool found = false;
    for (const LinearRead& r : reads)
      if (r.text == kinds[i].text) {
        found = true;
        EXPECT_TRUE(cornersNear(r, truths[i], 2 * modules[i] + 8)) << kinds[i].name;
      }
    EXPECT_TRUE(found) << kinds[i].name;
  }
}

// Columns of the module matrix where element e of the row's runs starts.
int elementColumn(const ModuleMatrix& m, int row, int element) {
  int c = 0;
  while (c < m.cols && !m.at(row, c)) ++c;
  for (int e = 0; e < element && c < m.cols; ++e) {
    const uint8_t v = m.at(row, c);
    while (c < m.cols && m.at(row, c) == v) ++c;
  }
  return c;
}

TEST_F(DataBarDecode, AVotedSymbolFailingItsChecksumGivesNothing) {
  // The left finder (elements 9..13) of every scan replaced by the next finder value.
  constexpr int kFinders[9][5] = {{3, 8, 2, 1, 1}, {3, 5, 5, 1, 1}, {3, 3, 7, 1, 1},
                                  {3, 1, 9, 1, 1}, {2, 7, 4, 1, 1}, {2, 5, 6, 1, 1},
                                  {2, 3, 8, 1, 1}, {1, 5, 7, 1, 1}, {1, 3, 9, 1, 1}};
  ModuleMatrix m = zintSymbol(BARCODE_DBAR_OMN, "2401234567890");
  const int start = elementColumn(m, 0, 9);
  int widths[5], c = start;
  for (int& w : widths) {
    const uint8_t v = m.at(0, c);
    w = 0;
    while (m.at(0, c) == v) ++c, ++w;
  }
  int value = -1;
  for (int f = 0; f < 9; ++f)
    if (std::equal(widths, widths + 5, kFinders[f])) value = f;
  ASSERT_GE(value, 0);
  const int* other = kFinders[(value + 1) % 9];
  c = start;
  for (int e = 0; e < 5; ++e)
    for (int k = 0; k < other[e]; ++k, ++c) m.at(0, c) = e % 2;  // the finder starts with a space
  const test::RenderedLinear img = renderStacked(m, styleOf(3.0, 0.0));
  EXPECT_TRUE(read(img.image, optionsDataBar()).empty());
}

TEST_F(DataBarDecode, ALinkedSymbolWithoutItsComponentIsStoredWithStatus9) {
  struct Linked {
    int symbology;
    const char* primary;
    const char* text;
  } cases[] = {{BARCODE_DBAR_OMN_CC, "0401234567890", "0104012345678901"},
               {BARCODE_DBAR_LTD_CC, "1501234567890", "0115012345678907"}};
  for (const Linked& c : cases) {
    ModuleMatrix m = zintSymbol(c.symbology, "[21]A12345678", c.primary);
    ASSERT_TRUE(m.ok()) << m.error;
    // Blank the component and its separator: only the linear row stays.
    for (int r = 0; r < m.rows - 1; ++r)
      for (int col = 0; col < m.cols; ++col) m.at(r, col) = 0;
    const test::RenderedLinear img = renderStacked(m, styleOf(3.0, 0.0));
    const std::vector<LinearRead> reads = read(img.image, optionsDataBar());
    ASSERT_EQ(reads.size(), 1u) << c.text;
    EXPECT_EQ(reads[0].text, c.text);
    EXPECT_EQ(reads[0].status, 9);
    EXPECT_EQ(lastStatus, 9);
  }
}

TEST_F(DataBarDecode, ImagesWithoutDataBarGiveNothing) {
  std::vector<cv::Mat> images;
  images.push_back(cv::Mat(300, 400, CV_8UC1, cv::Scalar(200)));
  cv::Mat noise(300, 400, CV_8UC1);
  cv::RNG rng(3);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  images.push_back(noise);
  cv::Mat stripes(300, 400, CV_8UC1, cv::Scalar(255));
  for (int c = 40; c < 360; c += 6) stripes.colRange(c, c + 3).setTo(0);
  images.push_back(stripes);
  images.push_back(test::renderLinear(BARCODE_CODE128, "DATABAR0123", styleOf(3.0, 0.0)).image);
  images.push_back(test::renderLinear(BARCODE_EANX, "401234567890", styleOf(3.0, 0.0)).image);
  for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{
           {1, 1}, {2, 3}, {8, 8}, {64, 8000}, {8000, 64}, {17, 300}}) {
    cv::Mat odd(rows, cols, CV_8UC1);
    rng.fill(odd, cv::RNG::UNIFORM, 0, 256);
    images.push_back(odd);
  }
  for (size_t i = 0; i < images.size(); ++i) {
    for (const LinearRead& r : read(images[i], optionsDataBar()))
      ADD_FAILURE() << "image " << i << " read " << r.text << " " << r.ident;
  }
}

// Codabar's wide and narrow bars, turned through the circle: a run of its widths must never
// pass for DataBar characters and finders. Lines crossing this symbol at a slant read 45 of its
// elements as a Limited row whose checksum passed, at a dozen of these angles.
TEST_F(DataBarDecode, CodabarTurnedThroughAnglesGivesNoDataBar) {
  const ModuleMatrix m = zintSymbol(BARCODE_CODABAR, "A123456B");
  ASSERT_TRUE(m.ok()) << m.error;
  for (int angle = 0; angle < 360; angle += 3) {
    const cv::Mat image = test::renderLinear(m, styleOf(3.0, angle)).image;
    for (const LinearRead& r : read(image, optionsDataBar()))
      ADD_FAILURE() << "angle " << angle << " read " << r.text << " " << r.ident;
  }
}

// A sweep's passes end where the region's symbol ends: on a camera's grain every line gives some
// widths, and the passes over a Code 128 label ran on to the frame's border, some 80 lines each
// way for each of its regions' sweeps. The label's bars are some 28 lines of 8 px long, so no
// pass of a sweep started on it needs to go beyond 50 lines from its centre.
TEST_F(DataBarDecode, SweepsOfAFrameWithoutDataBarStayOnTheRegionsSymbol) {
  cv::Mat frame(1080, 1920, CV_8UC1, cv::Scalar(200));
  LinearRenderStyle style = styleOf(3.0, 20.0);
  style.light = 200;
  const ModuleMatrix m = zintSymbol(BARCODE_CODE128, "Velk64-no-databar");
  ASSERT_TRUE(m.ok()) << m.error;
  test::drawLinear(frame, test::linearPattern(m), style, cv::Point2d(860, 600));
  cv::RNG rng(5);
  frame = test::withNoise(frame, 5.0, rng);
  struct Count {
    int scans = 0, farthest = 0;
  } count;
  TL_DecOpt* opt = instance(optionsDataBar());
  ASSERT_NE(opt, nullptr);
  opt->decoder->rssState.traceUser = &count;
  opt->decoder->rssState.trace = [](const TL_Decoder*, TRSS_TraceEvent event,
                                    const TRSS_TraceScan* scan, const TL_Region*, void* user) {
    if (event != TRSS_TraceEvent::Scan) return;
    Count& c = *static_cast<Count*>(user);
    ++c.scans;
    c.farthest = std::max(c.farthest, std::abs(scan->line));
  };
  EXPECT_TRUE(read(frame, opt).empty());
  opt->decoder->rssState.trace = nullptr;
  EXPECT_GT(count.scans, 0);
  EXPECT_LE(count.farthest, 50) << count.scans << " scans";
}

// Texture and grain hold no DataBar: a region whose own sweep read no finder on any line gets
// no turned, gradient or half-sample sweep in the flat-ground round, and a pass ends after 32
// lines in a row that read no finder, where it ran on to the frame's border before. The small
// turned, blurred and one-tile symbols those sweeps are for read in the tests above.
TEST_F(DataBarDecode, RegionsThatShowNoFinderGetNoFurtherSweeps) {
  cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(150));
  cv::RNG rng(86);
  for (int i = 0; i < 30; ++i) {
    const cv::Point p(rng.uniform(0, 640), rng.uniform(0, 480));
    cv::circle(frame, p, rng.uniform(10, 90), cv::Scalar(rng.uniform(30, 230)), cv::FILLED,
               cv::LINE_AA);
  }
  cv::GaussianBlur(frame, frame, cv::Size(0, 0), 2.0);
  for (int i = 0; i < 8; ++i)
    cv::putText(frame, "LOT 4471 best before 12/2027",
                cv::Point(rng.uniform(0, 300), rng.uniform(20, 470)), cv::FONT_HERSHEY_SIMPLEX, 0.8,
                cv::Scalar(20), 2, cv::LINE_AA);
  frame = test::withNoise(frame, 6.0, rng);
  // A flat patch, so that the flat-ground round runs.
  frame(cv::Rect(560, 400, 80, 80)).setTo(cv::Scalar(240));
  struct Count {
    int round = 0, sweeps = 0, barren = 0, longest = 0, line = 0, step = 0, checked = 0;
    bool single = false;
    std::array<int32_t, 4> key{};
    std::map<std::array<int32_t, 4>, bool> finder;  // a line of the region's own sweeps read one
    int32_t last[kRSSLastReads] = {};
    void endRegion() {
      if (round == 1 && !single && !finder[key]) {
        ++checked;
        EXPECT_LE(sweeps, 1) << "a region without a finder swept " << sweeps << " times";
      }
    }
  } count;
  TL_DecOpt* opt = instance(optionsDataBar());
  ASSERT_NE(opt, nullptr);
  opt->decoder->rssState.traceUser = &count;
  opt->decoder->rssState.trace = [](const TL_Decoder* d, TRSS_TraceEvent event,
                                    const TRSS_TraceScan* scan, const TL_Region* region,
                                    void* user) {
    Count& c = *static_cast<Count*>(user);
    const TRSS_State& s = d->rssState;
    if (event == TRSS_TraceEvent::Region) {
      c.endRegion();
      c.round = s.regionRound;
      c.sweeps = 0;
      c.single = std::max(std::abs(region->dirRow), std::abs(region->dirCol)) < 10;
      c.key = {region->centreRow, region->centreCol, region->dirRow, region->dirCol};
    } else if (event == TRSS_TraceEvent::Sweep) {
      ++c.sweeps;
      c.barren = 0;
      c.line = 1 << 20;
      c.step = 0;
      std::fill(c.last, c.last + kRSSLastReads, -2);
    } else if (event == TRSS_TraceEvent::Scan && scan->result != -2 && scan->result != -3) {
      const bool read =
          s.consistent != 0 || !std::equal(c.last, c.last + kRSSLastReads, s.lastRead);
      std::copy(s.lastRead, s.lastRead + kRSSLastReads, c.last);
      if (read && c.sweeps == 1) c.finder[c.key] = true;
      // A line tried again at another contrast keeps its index; a new pass jumps or turns back.
      const int step = scan->line - c.line;
      if (read) {
        c.barren = 0;
      } else if (step != 0) {
        c.barren = step == c.step ? c.barren + 1 : 1;
      }
      if (step != 0) c.step = step;
      c.line = scan->line;
      c.longest = std::max(c.longest, c.barren);
    }
  };
  EXPECT_TRUE(read(frame, opt).empty());
  count.endRegion();
  opt->decoder->rssState.trace = nullptr;
  EXPECT_GT(count.checked, 0);
  EXPECT_LE(count.longest, 32);
}

}  // namespace
}  // namespace velk::codes::testing
