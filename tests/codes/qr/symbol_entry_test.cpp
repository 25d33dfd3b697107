// The symbol entry on rendered images with true corners: module sizes, rotations, perspective,
// a corner error read at a sub-module offset, version estimates at the ends of the range, and
// the reset of the result fields.
#include <gtest/gtest.h>

#include "qr_codec_fixture.h"
#include "support/symbol_render.h"

using namespace velk::codes;
using namespace velk::codes::testing;
using velk::test::encodeQr;
using velk::test::ModuleMatrix;
using velk::test::QrSymbolRequest;
using velk::test::RenderedModules;
using velk::test::renderModules;
using velk::test::RenderOptions;

namespace {

struct Scene {
  RenderedModules r;
  std::vector<const uint8_t*> rows;
  int n = 0;
  QrImage image() const { return QrImage{rows.data(), r.image.cols, r.image.rows}; }
  QrPoint at(double col, double row) const {
    const cv::Point2d p = r.pixelAt(col, row);
    return QrPoint{float(p.x), float(p.y)};
  }
  // Corners in the codec's order: row-axis end, origin, column-axis end, opposite; the column
  // axis grown by a corner error of grow modules.
  void corners(QrPoint out[4], double grow = 0) const {
    out[0] = at(0, n);
    out[1] = at(0, 0);
    out[2] = at(n + grow, 0);
    out[3] = at(n + grow, n);
  }
  int decode(QrWork& w, int first = 0, int last = 1, double grow = 0, double finderScale = 1) {
    QrPoint c[4];
    corners(c, grow);
    const double mid = n / 2.0, near = mid - (mid - 3.5) * finderScale,
                 far = mid + (mid - 3.5) * finderScale;
    return decodeQrSymbol(w, image(), c, at(near, far), at(near, near), at(far, near), first, last);
  }
};

Scene sceneOf(const ModuleMatrix& m, const RenderOptions& o) {
  Scene s;
  s.r = renderModules(m, o);
  s.n = m.rows;
  for (int y = 0; y < s.r.image.rows; ++y) s.rows.push_back(s.r.image.ptr<uint8_t>(y));
  return s;
}

TEST(SymbolEntry, RenderedSymbolsWithTrueCorners) {
  struct Case {
    int version, level, px;
    double angle, tilt;
  };
  const Case cases[] = {{1, 2, 3, 0, 0},    {2, 1, 5, 0, 0},      {4, 3, 3, 30, 0},
                        {7, 2, 5, 90, 0},   {10, 4, 3, 145, 0},   {3, 1, 5, 0, 0.25},
                        {8, 2, 5, 20, 0.2}, {14, 1, 3, 200, 0.1}, {25, 2, 3, -60, 0}};
  auto w = newWork();
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " px " + std::to_string(c.px) +
                 " angle " + std::to_string(c.angle) + " tilt " + std::to_string(c.tilt));
    const std::string text = "RENDERED V" + std::to_string(c.version);
    const ModuleMatrix m = qrSymbol(c.version, c.level, text);
    ASSERT_TRUE(m.ok());
    RenderOptions o;
    o.modulePx = c.px;
    o.angleDeg = c.angle;
    o.tilt = c.tilt;
    Scene s = sceneOf(m, o);
    ASSERT_EQ(s.decode(*w), 0);
    EXPECT_EQ(textAfterId(*w), utf16(text));
    EXPECT_EQ(w->version, c.version);
    EXPECT_EQ(w->size, m.rows);
    EXPECT_EQ(w->level, "LMQH"[c.level - 1]);
    EXPECT_EQ(w->mirrored, 0);
    EXPECT_NEAR(w->moduleSize, c.px, c.px * (c.tilt + 0.05));
    EXPECT_GT(w->sampleContrast, 200);
  }
}

TEST(SymbolEntry, MirroredImageReadsOnMirrorOne) {
  const ModuleMatrix m = qrSymbol(3, 2, "MIRROR IMAGE");
  ModuleMatrix flipped = m;
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) flipped.at(r, c) = m.at(c, r);
  RenderOptions o;
  o.modulePx = 4;
  o.angleDeg = 15;
  Scene s = sceneOf(flipped, o);
  auto w = newWork();
  EXPECT_NE(s.decode(*w, 0, 0), 0);
  ASSERT_EQ(s.decode(*w, 0, 1), 0);
  EXPECT_EQ(w->mirrored, 1);
  EXPECT_EQ(textAfterId(*w), u"MIRROR IMAGE");
}

TEST(SymbolEntry, HalfModuleCornerErrorIsReadAtAnOffset) {
  const ModuleMatrix m = qrSymbol(2, 1, "OFFSET");
  RenderOptions o;
  o.modulePx = 5;
  Scene s = sceneOf(m, o);
  auto w = newWork();
  // The far corners lie 0.6 of a module outward along the column axis: the far columns are
  // read a module off at the first attempt, and a quarter module back puts them right.
  ASSERT_EQ(s.decode(*w, 0, 1, 0.6), 0);
  EXPECT_EQ(textAfterId(*w), u"OFFSET");
  EXPECT_FLOAT_EQ(w->offsetA, -0.25f);
  // Without the second attempt's offsets the same corners do not read.
  QrPoint c[4];
  s.corners(c, 0.6);
  resetQrSymbol(*w);
  setQrCorners(*w, c);
  ASSERT_EQ(findQrVersion(*w, s.image(), s.at(3.5, 21.5), s.at(3.5, 3.5), s.at(21.5, 3.5)), 0);
  EXPECT_NE(decodeSampledQr(*w, 0, 1), 0);
}

TEST(SymbolEntry, VersionEstimatesAtTheEndsOfTheRange) {
  QrSymbolRequest q;
  q.version = 40;
  q.level = 1;
  q.data = "LARGEST";
  const ModuleMatrix m = encodeQr(q);
  ASSERT_TRUE(m.ok());
  RenderOptions o;
  o.modulePx = 3;
  Scene s = sceneOf(m, o);
  auto w = newWork();
  // Finder centres spread until d/m = 4e + 10 for the estimate e, with m = (s - d)/7 from the
  // true corners: d = 177 (4e + 10)/(4e + 17) modules.
  for (int e : {40, 41, 42, 43}) {
    const double d = 177.0 * (4 * e + 10) / (4 * e + 17);
    const int code = s.decode(*w, 0, 1, 0, d / 170.0);
    if (e <= 42) {
      EXPECT_EQ(code, 0) << e;
      EXPECT_EQ(w->version, 40) << e;
    } else {
      EXPECT_EQ(code, 3) << e;
      EXPECT_EQ(w->version, 0);
    }
  }
}

TEST(SymbolEntry, GeometryWithoutModulesFails) {
  const ModuleMatrix m = qrSymbol(1, 1, "X");
  RenderOptions o;
  Scene s = sceneOf(m, o);
  auto w = newWork();
  // Finder centres as far apart as the corners: no room for a module.
  EXPECT_EQ(s.decode(*w, 0, 1, 0, 21.0 / 14.0), 3);
  EXPECT_EQ(s.decode(*w, 0, 1, 0, 1e30), 3);
  // Corners all in one point: a singular perspective reads every module at (0, 0).
  QrPoint same[4] = {{10, 10}, {10, 10}, {10, 10}, {10, 10}};
  EXPECT_EQ(decodeQrSymbol(*w, s.image(), same, {5, 30}, {5, 5}, {30, 5}, 0, 1), 3);
}

TEST(SymbolEntry, EveryResultFieldIsResetAtEachCall) {
  const ModuleMatrix m = qrSymbol(2, 3, "RESET");
  RenderOptions o;
  Scene s = sceneOf(m, o);
  auto w = newWork();
  ASSERT_EQ(s.decode(*w), 0);
  ASSERT_NE(w->textLength, 0);
  // A blank image of the same size: the version search fails.
  cv::Mat blank(s.r.image.size(), CV_8U, cv::Scalar(255));
  Scene empty = s;
  empty.r.image = blank;
  for (int y = 0; y < blank.rows; ++y) empty.rows[y] = blank.ptr<uint8_t>(y);
  EXPECT_EQ(empty.decode(*w), 3);
  EXPECT_EQ(w->size, 0);
  EXPECT_EQ(w->version, 0);
  EXPECT_EQ(w->level, '?');
  EXPECT_EQ(w->mask, -1);
  EXPECT_EQ(w->correctedTotal, -1);
  EXPECT_EQ(w->textLength, 0);
  EXPECT_EQ(w->mirrored, 0);
}

TEST(Sampling, ModulesOutsideTheImageReadZeroAndAreDark) {
  const ModuleMatrix m = qrSymbol(1, 1, "EDGE");
  RenderOptions o;
  o.quiet = 0;
  Scene s = sceneOf(m, o);
  auto w = newWork();
  setQrVersion(*w, 1);
  // The symbol's grid shifted three modules left: its first columns fall outside the image.
  QrPoint c[4];
  s.corners(c);
  const QrPoint shift{float(-3 * o.modulePx), 0};
  for (QrPoint& p : c) p = QrPoint{p.x + shift.x - float(s.r.pixelAt(0, 0).x), p.y};
  setQrCorners(*w, c);
  std::memset(w->grey, 77, sizeof w->grey);
  sampleQrGrid(*w, s.image(), 0, 0);
  for (int r = 0; r < 21; ++r) {
    EXPECT_EQ(w->grey[r * kQrGridStride + 0], 0) << r;
    EXPECT_EQ(w->value[r * kQrGridStride + 0], 1) << r;
  }
}

}  // namespace

TEST(SymbolEntry, TwoPixelsAModuleFromCornersOnPixelCentres) {
  // The reader's corners put pixel centres on whole numbers (the border fit's edge points are
  // pixel indices), the renderer's on halves: given in the reader's terms, every version reads
  // at two pixels a module, also where the render leaves the grid half a pixel off.
  auto w = newWork();
  for (int v = 1; v <= 20; ++v) {
    const ModuleMatrix m = qrSymbol(v, 2, "TWO PIXELS");
    RenderOptions o;
    o.modulePx = 2;
    Scene s = sceneOf(m, o);
    QrPoint c[4];
    s.corners(c);
    for (QrPoint& p : c) p = QrPoint{p.x - 0.5f, p.y - 0.5f};
    const double near = 3.5, far = s.n - 3.5;
    EXPECT_EQ(
        decodeQrSymbol(*w, s.image(), c, s.at(near, far), s.at(near, near), s.at(far, near), 0, 1),
        0)
        << "version " << v;
  }
}
