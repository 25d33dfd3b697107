// QR_Decode end to end on rendered zint symbols with the driver's options: versions and
// levels, module sizes and rotations, mirroring, polarity, degradations, several symbols per
// image, the failure records and status rules, negative images and bad input.
#include <cmath>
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

// Numeric data filling about half the symbol at any level.
std::string dataFor(int version, int level) {
  const int digits = std::max(1, (version * version * 6 + 20) / (level + 1));
  std::string s;
  for (int i = 0; i < digits; ++i) s.push_back(char('0' + (i * 7 + version) % 10));
  return s;
}

RenderedModules render(const ModuleMatrix& m, int px, double angle = 0, bool lightOnDark = false) {
  RenderOptions o;
  o.modulePx = px;
  o.angleDeg = angle;
  o.lightOnDark = lightOnDark;
  return renderModules(m, o);
}

// The symbol mirrored about its main diagonal: readable only as a mirrored symbol.
ModuleMatrix transposed(const ModuleMatrix& m) {
  ModuleMatrix t = m;
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) t.at(r, c) = m.at(c, r);
  return t;
}

// Data modules of the lower right quarter flipped in a checkerboard: beyond any level's
// correction, while finders, timing and format stay intact.
ModuleMatrix damaged(ModuleMatrix m) {
  for (int r = m.rows / 2; r < m.rows - 9; ++r)
    for (int c = m.cols / 2; c < m.cols - 1; ++c)
      if ((r + c) % 2 == 0) m.at(r, c) ^= 1;
  return m;
}

// Both format copies inverted: the format information cannot be read.
ModuleMatrix withoutFormat(ModuleMatrix m) {
  const int n = m.rows;
  for (int i = 0; i <= 8; ++i) {
    if (i != 6) m.at(8, i) ^= 1, m.at(i, 8) ^= 1;
    m.at(8, n - 1 - i) ^= 1;
    m.at(n - 1 - i, 8) ^= 1;
  }
  return m;
}

// A rendering of an n-module symbol (r.image, or a picture drawn over it: image) warped so that
// the symbol's outer corners (origin, column-axis end, row-axis end, opposite) land on the given
// points; what lies beyond the picture is grey `beyond`.
cv::Mat warpedRendering(const RenderedModules& r, double n, const cv::Mat& image,
                        const cv::Point2f (&to)[4], cv::Size size, int beyond = 255) {
  const double at[4][2] = {{0, 0}, {n, 0}, {0, n}, {n, n}};
  cv::Point2f from[4];
  for (int k = 0; k < 4; ++k) {
    const cv::Point2d p = r.pixelAt(at[k][0], at[k][1]);
    from[k] = cv::Point2f(float(p.x - 0.5), float(p.y - 0.5));
  }
  cv::Mat warped;
  cv::warpPerspective(image, warped, cv::getPerspectiveTransform(from, to), size, cv::INTER_AREA,
                      cv::BORDER_CONSTANT, cv::Scalar(beyond));
  return warped;
}

// The symbol's outer corners warped onto the given image points of a white canvas.
cv::Mat warpedOnto(const ModuleMatrix& m, int px, const cv::Point2f (&to)[4], cv::Size size) {
  const RenderedModules r = render(m, px);
  return warpedRendering(r, m.rows, r.image, to, size);
}

// Symbols pasted side by side on one white canvas (tops aligned, gaps of 8 px).
cv::Mat sideBySide(const std::vector<cv::Mat>& images, int perRow = 10) {
  int width = 0, height = 0, rowWidth = 0, rowHeight = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    if (i % perRow == 0) height += rowHeight, rowWidth = 0, rowHeight = 0;
    rowWidth += images[i].cols + 8;
    rowHeight = std::max(rowHeight, images[i].rows + 8);
    width = std::max(width, rowWidth);
  }
  height += rowHeight;
  cv::Mat canvas(height, width, CV_8UC1, cv::Scalar(255));
  int x = 0, y = 0;
  rowHeight = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    if (i && i % perRow == 0) y += rowHeight, x = 0, rowHeight = 0;
    images[i].copyTo(canvas(cv::Rect(x, y, images[i].cols, images[i].rows)));
    x += images[i].cols + 8;
    rowHeight = std::max(rowHeight, images[i].rows + 8);
  }
  return canvas;
}

TEST_F(QrSearchTest, EveryVersionAndLevelAtThreePixels) {
  for (int v = 1; v <= 40; ++v)
    for (int level = 1; level <= 4; ++level) {
      const std::string data = dataFor(v, level);
      const ModuleMatrix m = qrOf(data, v, level);
      ASSERT_EQ(m.rows, 17 + 4 * v);
      const RenderedModules r = render(m, 3);
      const QrRun got = run(driverOptions(), r.image);
      ASSERT_TRUE(decodedOnce(got, data))
          << "version " << v << " level " << level << " status " << got.summary.status;
      const TQR_Info& info = got.reads[0].info;
      EXPECT_EQ(info.version, v);
      EXPECT_EQ(info.symbolSize, m.rows);
      EXPECT_EQ(info.ecLevel, "LMQH"[level - 1]);
      EXPECT_EQ(got.reads[0].id, "]Q1");
      EXPECT_EQ(info.pass, 1);
      EXPECT_EQ(info.mirrored, 0);
      EXPECT_EQ(info.micro, 0);
      EXPECT_GE(info.decodeStatus, 0);
      EXPECT_LT(cornerError(info, r, m.rows), 3.0) << "version " << v;
    }
}

TEST_F(QrSearchTest, ModuleSizesAndRotations) {
  // Upright at 2 px per module, then 3 to 12 px in 15 degree steps.
  for (int v : {1, 2, 4, 5, 7, 10}) {
    const std::string data = dataFor(v, 2);
    const ModuleMatrix m = qrOf(data, v, 2);
    const RenderedModules r = render(m, 2);
    const QrRun got = run(driverOptions(), r.image);
    ASSERT_TRUE(decodedOnce(got, data)) << "2 px version " << v;
    EXPECT_LT(cornerError(got.reads[0].info, r, m.rows), 2.0);
  }
  int tried = 0, read = 0;
  for (int px : {3, 4, 6, 8, 12})
    for (int angle = 0; angle < 360; angle += 15) {
      const int v = 1 + (px * 7 + angle / 15) % 12;
      const std::string data = dataFor(v, 2);
      const ModuleMatrix m = qrOf(data, v, 2);
      const RenderedModules r = render(m, px, angle);
      const QrRun got = run(driverOptions(), r.image);
      ++tried;
      if (!decodedOnce(got, data)) continue;
      ++read;
      EXPECT_EQ(got.reads[0].info.version, v);
      EXPECT_LT(cornerError(got.reads[0].info, r, m.rows), px)
          << px << " px at " << angle << " degrees";
    }
  EXPECT_GE(read * 100, tried * 97) << read << " of " << tried;
}

TEST_F(QrSearchTest, LargeVersionsAtTwoPixels) {
  // The version estimate divides the finders' distance by the module size from the corners;
  // at 2 px per module a pixel lost there put version 40 beyond the largest version. (These
  // versions are those whose render keeps the modules on whole pixels.)
  for (int v : {34, 37, 39, 40}) {
    const std::string data = dataFor(v, 2);
    const ModuleMatrix m = qrOf(data, v, 2);
    const QrRun got = run(driverOptions(), render(m, 2).image);
    EXPECT_TRUE(decodedOnce(got, data)) << "version " << v << " status " << got.summary.status;
  }
}

TEST_F(QrSearchTest, SymbolsTouchingTheImagesEdge) {
  // Without quiet zone the finders touch the image's edge: read as the light quiet zone the
  // printed symbol had, the edge lets the scans see the finders' outer dark runs, and the
  // quiet-zone test and border walks find light beyond them. At one pixel a module the
  // finders' runs are single pixels, which the scans' edge detector does not resolve.
  struct Case {
    int version, px;
    double blur;
    bool lightOnDark;
  };
  for (const Case& k : {Case{10, 1, 0, false}, Case{25, 1, 0, false}, Case{4, 3, 0, false},
                        Case{7, 3, 0.8, false}, Case{5, 4, 0, true}}) {
    const std::string data = dataFor(k.version, 2);
    // Drawn on whole pixels, without quiet zone.
    const ModuleMatrix m = qrOf(data, k.version, 2);
    const uint8_t ink = k.lightOnDark ? 255 : 0;
    cv::Mat image(m.rows * k.px, m.cols * k.px, CV_8U, cv::Scalar(255 - ink));
    for (int r = 0; r < m.rows; ++r)
      for (int c = 0; c < m.cols; ++c)
        if (m.at(r, c)) image(cv::Rect(c * k.px, r * k.px, k.px, k.px)) = ink;
    if (k.blur > 0) image = velk::test::blurred(image, k.blur);
    const QrRun got = run(driverOptions(), image);
    ASSERT_TRUE(decodedOnce(got, data)) << "version " << k.version << " at " << k.px << " px";
    const float last[2] = {float(image.rows - 1), float(image.cols - 1)};
    for (int c = 0; c < 4; ++c)
      for (int axis = 0; axis < 2; ++axis) {
        const float v = got.reads[0].info.corners[2 * c + axis];
        EXPECT_LE(std::min(v, last[axis] - v), 1.5f)
            << "version " << k.version << " corner " << c << " at " << v;
      }
  }
}

TEST_F(QrSearchTest, SmallModulesSampledFromTheOuterEdges) {
  // Half a pixel off the pixel grid at 2 px per module, each module is one dark pixel between
  // two half-grey ones; scaled down to 2.5 px, the module edges fall anywhere within a pixel.
  // Only a grid spread from the symbol's outer edges, not from its outermost dark pixels,
  // keeps every sample in its own module there.
  for (int v : {3, 6, 9, 12, 20}) {
    const std::string data = dataFor(v, 2);
    const QrRun got = run(driverOptions(), render(qrOf(data, v, 2), 2).image);
    EXPECT_TRUE(decodedOnce(got, data)) << "2 px version " << v << " status " << got.summary.status;
  }
  for (int v : {4, 10}) {
    const std::string data = dataFor(v, 2);
    cv::Mat scaled;
    cv::resize(render(qrOf(data, v, 2), 8).image, scaled, {}, 2.5 / 8, 2.5 / 8, cv::INTER_AREA);
    const QrRun got = run(driverOptions(), scaled);
    EXPECT_TRUE(decodedOnce(got, data))
        << "2.5 px version " << v << " status " << got.summary.status;
  }
}

TEST_F(QrSearchTest, BowedCardsReadFromTheDarkEdgePoints) {
  // A card bowed toward the camera and slightly tilted, at 3.2 to 4 px per module:
  // the borders' straight lines miss the bulge, and with them moved out to the mid-grey
  // crossing some rows are sampled a fraction of a module off and a block fails; on their
  // dark edge points the same lines read the symbol.
  struct Case {
    int version;
    double bow, tilt, scale;
    bool turned;  // the bow about the horizontal axis instead
  };
  for (const Case& c : {Case{8, 0.065, 0.04, 0.45, false}, Case{8, 0.065, 0.04, 0.5, true},
                        Case{10, 0.05, 0, 0.4, false}, Case{10, 0.05, 0, 0.4, true}}) {
    const std::string data = dataFor(c.version, 2);
    RenderOptions o;
    o.modulePx = 8;
    o.tilt = c.tilt;
    cv::Mat card = velk::test::bowed(renderModules(qrOf(data, c.version, 2), o).image, c.bow);
    if (c.turned) cv::rotate(card, card, cv::ROTATE_90_CLOCKWISE);
    cv::Mat image;
    cv::resize(card, image, {}, c.scale, c.scale, cv::INTER_AREA);
    const QrRun got = run(driverOptions(), velk::test::blurred(image, 1.0));
    EXPECT_TRUE(decodedOnce(got, data))
        << "version " << c.version << " at " << c.scale * 8 << " px" << (c.turned ? " turned" : "")
        << " status " << got.summary.status;
  }
}

TEST_F(QrSearchTest, SteepViewsWalkedAgainTowardTheFittedFarCorner) {
  // Seen this steeply, the corner opposite the origin lies well off the finders' parallelogram,
  // beyond the guide lines through its estimate, and the estimate further out along the same
  // direction misses it too; the walks reach its borders toward the corner the first fit gave.
  struct Case {
    int version;
    double tilt, angle;
    int px;
  };
  for (const Case& c : {Case{2, 0.7, 210, 6}, Case{3, 0.6, 240, 6}, Case{4, 0.6, 240, 6},
                        Case{4, 0.6, 60, 4}, Case{5, 0.6, 270, 6}}) {
    const std::string data = dataFor(c.version, 2);
    RenderOptions o;
    o.modulePx = c.px;
    o.tilt = c.tilt;
    o.angleDeg = c.angle;
    const cv::Mat image =
        velk::test::blurred(renderModules(qrOf(data, c.version, 2), o).image, 0.7);
    const QrRun got = run(driverOptions(), image);
    EXPECT_TRUE(decodedOnce(got, data))
        << "version " << c.version << " at " << c.angle << " degrees status " << got.summary.status;
  }
}

TEST_F(QrSearchTest, CornersOnTheSymbolsOuterEdges) {
  // Upright: every corner within half a module of the true one.
  for (int px : {4, 6, 10}) {
    const ModuleMatrix m = qrOf(dataFor(4, 2), 4, 2);
    const RenderedModules r = render(m, px);
    const QrRun got = run(driverOptions(), r.image);
    ASSERT_EQ(got.summary.count, 1);
    EXPECT_LT(cornerError(got.reads[0].info, r, m.rows), px / 2.0) << px;
  }
  // At 45 degrees corner 1 (the origin) is the corner at the top-left finder pattern.
  const ModuleMatrix m = qrOf(dataFor(3, 2), 3, 2);
  const RenderedModules r = render(m, 5, 45);
  const QrRun got = run(driverOptions(), r.image);
  ASSERT_EQ(got.summary.count, 1);
  const cv::Point2d origin = r.pixelAt(0, 0);
  EXPECT_NEAR(got.reads[0].info.corners[2], origin.y, 5);
  EXPECT_NEAR(got.reads[0].info.corners[3], origin.x, 5);
}

TEST_F(QrSearchTest, MaskPatternsAsEncoded) {
  for (int mask = 0; mask < 8; ++mask) {
    velk::test::QrSymbolRequest q;
    q.data = "MASK TEST " + std::to_string(mask);
    q.version = 3;
    q.level = 2;
    q.mask = mask;
    const ModuleMatrix m = velk::test::encodeQr(q);
    const QrRun got = run(driverOptions(), render(m, 4).image);
    ASSERT_TRUE(decodedOnce(got, q.data)) << mask;
    EXPECT_EQ(got.reads[0].info.maskPattern, mask);
  }
}

TEST_F(QrSearchTest, MirroredOnlyWithTheMirroredAttempt) {
  const std::string data = "MIRRORED 12345";
  const cv::Mat image = render(transposed(qrOf(data, 4, 2)), 4, 30).image;
  expectReadOnlyWith(image, data, &TQR_OptMode::mirrorMode, {3, 2}, 1, &TQR_Info::mirrored, 1);
}

TEST_F(QrSearchTest, LightOnDarkInTheInvertedPass) {
  const std::string data = "INVERTED";
  const cv::Mat image = render(qrOf(data, 2, 2), 4, 0, true).image;
  expectReadOnlyWith(image, data, &TQR_OptMode::option1, {3, 2}, 1, &TQR_Info::pass, 2);
}

TEST_F(QrSearchTest, DegradedSymbols) {
  cv::RNG rng(23);
  int tried = 0, read = 0;
  for (const char* condition : {"blur", "noise", "lowcontrast", "perspective", "uneven"})
    for (int v : {2, 5, 9, 3, 7, 12}) {
      const std::string data = dataFor(v, 2);
      const ModuleMatrix m = qrOf(data, v, 2);
      const int px = 5;
      const cv::Mat image = velk::test::degrade(render(m, px).image, condition, px, rng);
      TQR_OptMode o = driverOptions();
      const QrRun got = run(o, image);
      ++tried;
      if (decodedOnce(got, data)) ++read;
    }
  EXPECT_GE(read * 10, tried * 9) << read << " of " << tried;
}

TEST_F(QrSearchTest, FramedSymbolsWithANarrowQuietZone) {
  // A dark frame printed two modules beyond the symbol puts dark content where the quiet-zone
  // test looks; the symbol still reads. (Open: from version 5 on, and with the frame one module
  // off, the border fit finds no line.)
  const int gap = 2;
  for (int v : {1, 2, 3, 4}) {
    const std::string data = dataFor(v, 2);
    const ModuleMatrix m = qrOf(data, v, 2);
    const int px = 5;
    const RenderedModules r = render(m, px);
    const int side = m.rows * px, at = int(r.pixelAt(0, 0).x);
    const cv::Rect symbol(at, at, side, side);
    cv::Mat image(r.image.size(), CV_8UC1, cv::Scalar(255));
    image(symbol + cv::Point(-(gap + 2) * px, -(gap + 2) * px) +
          cv::Size(2 * (gap + 2) * px, 2 * (gap + 2) * px))
        .setTo(0);
    image(symbol + cv::Point(-gap * px, -gap * px) + cv::Size(2 * gap * px, 2 * gap * px))
        .setTo(255);
    r.image(symbol).copyTo(image(symbol));
    EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data)) << "version " << v;
  }
}

TEST_F(QrSearchTest, FramedSymbolBesideFinderLikeClutter) {
  // A grid of framed lone finders proposes many triplets with dark content beside their
  // finders, which are decoded only up to a bound per pass; the framed symbol's own triplet
  // (its finders the strongest candidates) still reads among them.
  const std::string data = dataFor(2, 2);
  const ModuleMatrix m = qrOf(data, 2, 2);
  const int px = 5, gap = 2;
  const RenderedModules r = render(m, px);
  cv::Mat image(560, 900, CV_8UC1, cv::Scalar(255));
  const int side = m.rows * px, at = int(r.pixelAt(0, 0).x);
  const cv::Rect symbol(60, 60, side, side);
  image(symbol + cv::Point(-(gap + 2) * px, -(gap + 2) * px) +
        cv::Size(2 * (gap + 2) * px, 2 * (gap + 2) * px))
      .setTo(0);
  image(symbol + cv::Point(-gap * px, -gap * px) + cv::Size(2 * gap * px, 2 * gap * px)).setTo(255);
  r.image(cv::Rect(at, at, side, side)).copyTo(image(symbol));
  ModuleMatrix finder;
  finder.rows = finder.cols = 7;
  finder.modules.assign(49, 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) finder.at(y, x) = std::max(std::abs(y - 3), std::abs(x - 3)) != 2;
  const RenderedModules f = render(finder, 3);
  const int fat = int(f.pixelAt(0, 0).x);
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 6; ++col) {
      const cv::Rect box(380 + col * 80, 40 + row * 80, 21, 21);
      image(box + cv::Point(-6, -6) + cv::Size(12, 12)).setTo(0);
      image(box + cv::Point(-3, -3) + cv::Size(6, 6)).setTo(255);
      f.image(cv::Rect(fat, fat, 21, 21)).copyTo(image(box));
    }
  EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data));
}

TEST_F(QrSearchTest, StrongPerspective) {
  // The corner opposite the origin lies well beyond where the three finders put it, so the
  // guides through its first estimate cut across the symbol; the near finders look more than
  // one and a half times as wide as the far one.
  for (int v : {6, 15, 25})
    for (double angle : {0.0, 15.0, 90.0, 290.0}) {
      const std::string data = dataFor(v, 2);
      const cv::Mat image = velk::test::perspective(render(qrOf(data, v, 2), 4, angle).image);
      EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data))
          << "version " << v << " at " << angle << " degrees";
    }
}

TEST_F(QrSearchTest, SteepViewWhoseCornerFinderIsNotTheNearest) {
  // A symbol seen steeply, its origin corner on the left and its top right corner at the top:
  // the top right finder, not the corner finder, is the one nearest the other two.
  for (int v : {1, 2, 3}) {
    const std::string data = dataFor(v, 2);
    const cv::Point2f to[4] = {{9.4f, 123.5f}, {116.3f, 17.7f}, {216.8f, 211.8f}, {266.3f, 48.7f}};
    const cv::Mat image = warpedOnto(qrOf(data, v, 2), 4, to, cv::Size(280, 230));
    EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data)) << "version " << v;
  }
}

TEST_F(QrSearchTest, SymbolReceding) {
  // A symbol seen from near its origin corner: the opposite corner lies half as far again from
  // the camera (the perspective weight there is 1.5). Turned half round, the origin corner is
  // the far one (0.65). The finders' distance over their width then counts a tenth too few or
  // too many modules: for the large versions the true one lies beyond the search's reach.
  const cv::Point2f nearOrigin[4] = {{22, 23}, {237, 23}, {30, 245}, {206, 206}};
  const cv::Point2f farOrigin[4] = {{206, 206}, {30, 245}, {237, 23}, {22, 23}};
  const struct {
    int version;
    float scale;  // of the quadrilaterals above
  } cases[] = {{2, 1}, {3, 1}, {5, 1}, {7, 1}, {30, 4}, {36, 4.5f}};
  for (const auto& c : cases)
    for (const auto* corners : {&nearOrigin, &farOrigin}) {
      cv::Point2f to[4];
      for (int k = 0; k < 4; ++k) to[k] = (*corners)[k] * c.scale;
      const std::string data = dataFor(c.version, 2);
      const int side = int(260 * c.scale);
      const cv::Mat image = warpedOnto(qrOf(data, c.version, 2), 4, to, cv::Size(side, side));
      EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data))
          << "version " << c.version << (corners == &nearOrigin ? ", origin near" : ", origin far");
    }
}

TEST_F(QrSearchTest, CardEdgeBeyondTheQuietZone) {
  // A symbol on a light card with five modules of quiet zone, on a dark ground six modules wide
  // with light beyond, seen with its bottom edge rising to the right: the corner beyond the three
  // finders' parallelogram lies outside the card, and the walks that reach it there go on across
  // the dark ground to the light beyond.
  for (int v : {3, 5, 7}) {
    const std::string data = dataFor(v, 2);
    const ModuleMatrix m = qrOf(data, v, 2);
    const RenderedModules r = render(m, 4);
    const double n = m.rows;
    const cv::Point2d top = r.pixelAt(-5, -5), bottom = r.pixelAt(n + 5, n + 5);
    const cv::Rect light(int(top.x), int(top.y), int(bottom.x - top.x), int(bottom.y - top.y));
    cv::Mat card(r.image.size(), CV_8UC1, cv::Scalar(230));
    card(light + cv::Point(-24, -24) + cv::Size(48, 48)).setTo(60);
    r.image(light).copyTo(card(light));
    const double at[4][2] = {{0, 0}, {n, 0}, {0, n}, {n, n}};
    const cv::Point2f to[4] = {{95, 63}, {260, 87}, {84, 300}, {246, 282}};
    cv::Point2f from[4];
    for (int k = 0; k < 4; ++k) {
      const cv::Point2d p = r.pixelAt(at[k][0], at[k][1]);
      from[k] = cv::Point2f(float(p.x - 0.5), float(p.y - 0.5));
    }
    cv::Mat image;
    cv::warpPerspective(card, image, cv::getPerspectiveTransform(from, to), cv::Size(360, 360),
                        cv::INTER_AREA, cv::BORDER_CONSTANT, cv::Scalar(230));
    EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data)) << "version " << v;
  }
}

TEST_F(QrSearchTest, DarkGroundCloseBesideTheSymbol) {
  // A symbol on a light card whose edge lies under two modules beyond it, on a darker ground,
  // turned a little and blurred: the corner estimates beyond the finders fall on the ground, so
  // the walks begin dark, and their first falling edge is the ground's, not the symbol's.
  const struct {
    int version;
    double quiet;  // modules of card beyond the symbol
    int ground;
  } cases[] = {{2, 1.5, 30}, {4, 1.75, 30}, {7, 2, 30}, {3, 1.75, 120}, {5, 2, 120}};
  for (const auto& c : cases)
    for (double angle : {3.0, -8.0}) {
      const std::string data = dataFor(c.version, 2);
      const ModuleMatrix m = qrOf(data, c.version, 2);
      const int px = 5;
      const RenderedModules r = render(m, px);
      const double n = m.rows;
      const cv::Point2d top = r.pixelAt(-c.quiet, -c.quiet);
      const cv::Point2d bottom = r.pixelAt(n + c.quiet, n + c.quiet);
      const cv::Rect light(cv::Point(int(top.x), int(top.y)),
                           cv::Point(int(bottom.x), int(bottom.y)));
      cv::Mat card(r.image.size(), CV_8UC1, cv::Scalar(c.ground));
      r.image(light).copyTo(card(light));
      cv::Mat turned;
      const cv::Point2f centre(float(card.cols) / 2, float(card.rows) / 2);
      cv::warpAffine(card, turned, cv::getRotationMatrix2D(centre, angle, 1), card.size(),
                     cv::INTER_AREA, cv::BORDER_CONSTANT, cv::Scalar(c.ground));
      const cv::Mat image = velk::test::blurred(turned, 1.0);
      EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data))
          << "version " << c.version << " quiet " << c.quiet << " ground " << c.ground << " angle "
          << angle;
    }
}

TEST_F(QrSearchTest, SteepViewWithItsCardsEdgeAtTheFinders) {
  // Seen steeply on a card cut within half a module of the symbol, on dark ground: the walks
  // begin on the ground and fall at the symbol's edge, and the finder's light ring, longer along
  // them than the finders' widths give, passes for a quiet zone; where the points moved past it
  // give no border line, the walks' first falling edges stand.
  const cv::Point2f to[4] = {{8.6f, 102.3f}, {160.1f, 8.7f}, {180.8f, 263.1f}, {325.2f, 82.0f}};
  const struct {
    int version;
    double sigma;
    double quietNear, quietFar;  // modules of card beyond the origin's corner and the others
    int ground;
  } cases[] = {{3, 0.7, 0.1, 0.1, 40}, {3, 0.7, 0.1, 0.5, 80}, {3, 0.7, 0.3, 0.1, 80},
               {2, 1.2, 0.5, 0.3, 40}, {2, 1.2, 0.5, 0.5, 80}};
  for (const auto& c : cases) {
    const std::string data = dataFor(c.version, 2);
    const ModuleMatrix m = qrOf(data, c.version, 2);
    const RenderedModules r = render(m, 8);
    const double n = m.rows, qa = c.quietNear, qb = c.quietFar;
    cv::Point poly[4];
    const double cardAt[4][2] = {{-qa, -qa}, {n + qb, -qb}, {n + 3, n + 3}, {-qb, n + qb}};
    for (int k = 0; k < 4; ++k) {
      const cv::Point2d p = r.pixelAt(cardAt[k][0], cardAt[k][1]);
      poly[k] = cv::Point(int(p.x), int(p.y));
    }
    cv::Mat mask(r.image.size(), CV_8UC1, cv::Scalar(0));
    cv::fillConvexPoly(mask, poly, 4, cv::Scalar(255));
    cv::Mat card(r.image.size(), CV_8UC1, cv::Scalar(c.ground));
    r.image.copyTo(card, mask);
    const cv::Mat image = warpedRendering(r, n, card, to, cv::Size(336, 268), c.ground);
    EXPECT_TRUE(decodedOnce(run(driverOptions(), velk::test::blurred(image, c.sigma)), data))
        << "version " << c.version << " blur " << c.sigma << " card " << qa << ", " << qb
        << " ground " << c.ground;
  }
}

TEST_F(QrSearchTest, CornerEstimateInsideTheNearFinder) {
  // Seen steeply from beside its row-axis corner, the finder there is twice as wide as the
  // others and the corner estimate beyond it falls in its own dark ring: the walks begun there
  // cross the finder's one-module light ring, and their start is the symbol's border.
  const cv::Point2f to[4] = {{8.3f, 123.6f}, {115.9f, 17.1f}, {217.3f, 212.0f}, {267.0f, 48.3f}};
  for (int v : {2, 3})
    for (double sigma : {0.0, 0.8}) {
      const std::string data = dataFor(v, 2);
      const cv::Mat image =
          velk::test::blurred(warpedOnto(qrOf(data, v, 2), 4, to, cv::Size(280, 216)), sigma);
      EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data))
          << "version " << v << " blur " << sigma;
    }
}

TEST_F(QrSearchTest, SmallSymbolWithItsFarCornerBeyondTheFinders) {
  // The far corner lies well beyond the finders' parallelogram and the modules there are larger
  // than at the finders: the second geometry's walks go on past light runs into the symbol.
  const cv::Point2f to[4] = {{17.8f, 9.4f}, {72.4f, 6.7f}, {6.7f, 68.6f}, {88.4f, 62.9f}};
  for (int level : {1, 2, 3})
    for (double sigma : {0.0, 0.6, 0.9}) {
      const std::string data = "VERSION 1 6CM";
      const cv::Mat image =
          velk::test::blurred(warpedOnto(qrOf(data, 1, level), 4, to, cv::Size(95, 75)), sigma);
      EXPECT_TRUE(decodedOnce(run(driverOptions(), image), data))
          << "level " << level << " blur " << sigma;
    }
}

TEST_F(QrSearchTest, PreparedImagesStillRead) {
  TQR_OptMode o = driverOptions();
  o.prepare = 1;
  cv::RNG rng(5);
  for (const char* condition : {"clean", "blur"}) {
    const std::string data = "PREPARED 42";
    const cv::Mat image = velk::test::degrade(render(qrOf(data, 3, 2), 5).image, condition, 5, rng);
    EXPECT_TRUE(decodedOnce(run(o, image), data)) << condition;
  }
}

TEST_F(QrSearchTest, SeveralSymbolsInProposalOrder) {
  // The larger symbol has the stronger finders: it is proposed, and stored, first.
  const cv::Mat two =
      sideBySide({render(qrOf("SMALL", 2, 2), 3).image, render(qrOf("LARGE", 2, 2), 7).image});
  QrRun got = run(driverOptions(), two);
  ASSERT_EQ(got.summary.count, 2);
  EXPECT_EQ(got.reads[0].text, "LARGE");
  EXPECT_EQ(got.reads[1].text, "SMALL");

  TQR_OptMode one = driverOptions();
  one.maxSymbols = 1;
  got = run(one, two);
  ASSERT_EQ(got.summary.count, 1);
  EXPECT_EQ(got.reads[0].text, "LARGE");

  std::vector<cv::Mat> images;
  std::vector<std::string> texts;
  for (int i = 0; i < 10; ++i) {
    texts.push_back("SYMBOL " + std::to_string(i));
    images.push_back(render(qrOf(texts.back(), 1 + i % 3, 2), 4).image);
  }
  got = run(driverOptions(), sideBySide(images, 5));
  ASSERT_EQ(got.summary.count, 10);
  std::vector<std::string> read;
  for (const QrRead& r : got.reads) read.push_back(r.text);
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, texts);
}

TEST_F(QrSearchTest, FailureRecords) {
  // Error correction fails: one record of the failing candidate, with no text.
  const cv::Mat broken = render(damaged(qrOf(dataFor(3, 1), 3, 1)), 4).image;
  QrRun got = run(driverOptions(), broken);
  ASSERT_EQ(got.returned, 1);
  EXPECT_EQ(got.summary.status, 4);
  ASSERT_EQ(got.summary.count, 1);
  EXPECT_EQ(got.reads[0].info.length, 0);
  EXPECT_EQ(got.reads[0].info.decodeStatus, -13);
  EXPECT_EQ(got.reads[0].info.version, 3);

  // A format failure (3) proposed before an error-correction failure (4) keeps status 3 and
  // the first candidate's record.
  const cv::Mat both = sideBySide({render(damaged(qrOf(dataFor(3, 1), 3, 1)), 3).image,
                                   render(withoutFormat(qrOf("NO FORMAT", 2, 2)), 7).image});
  got = run(driverOptions(), both);
  EXPECT_EQ(got.summary.status, 3);
  ASSERT_EQ(got.summary.count, 1);
  EXPECT_EQ(got.reads[0].info.version, 2);
  EXPECT_EQ(got.reads[0].info.length, 0);

  // A readable symbol beside a broken one: the failure record is dropped.
  const cv::Mat mixed = sideBySide(
      {render(damaged(qrOf(dataFor(3, 1), 3, 1)), 6).image, render(qrOf("GOOD", 2, 2), 4).image});
  got = run(driverOptions(), mixed);
  ASSERT_TRUE(decodedOnce(got, "GOOD"));
}

TEST_F(QrSearchTest, CallersPixelsAreNeverWritten) {
  const cv::Mat image = render(qrOf("UNTOUCHED", 2, 2), 4, 0, true).image;
  const cv::Mat before = image.clone();
  TQR_OptMode o = driverOptions();
  o.prepare = 1;
  o.option1 = 3;
  const QrRun got = run(o, image);
  EXPECT_TRUE(decodedOnce(got, "UNTOUCHED"));
  EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0);
}

TEST_F(QrSearchTest, NegativeImagesDecodeNothing) {
  cv::RNG rng(11);
  NamedImages images = plainNegatives(300, 400, rng);
  // One finder pattern alone.
  ModuleMatrix finder;
  finder.rows = finder.cols = 7;
  finder.modules.assign(49, 0);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) finder.at(r, c) = std::max(std::abs(r - 3), std::abs(c - 3)) != 2;
  images.push_back({"lone finder", render(finder, 6).image});
  images.push_back({"datamatrix", render(velk::test::encodeDataMatrix("NOT A QR CODE"), 5).image});
  for (const auto& [name, image] : images) {
    const QrRun got = run(driverOptions(), image);
    EXPECT_EQ(got.returned, 1) << name;
    EXPECT_NE(got.summary.status, 0) << name;
    EXPECT_LE(got.summary.count, 1) << name;
  }
}

TEST_F(QrSearchTest, BadInputRunsClean) {
  TQR_OptMode o = driverOptions();
  o.prepare = 1;
  TQR_DecOpt* inst = instance(o);
  for (int size = 1; size <= 19; ++size) {
    cv::Mat flat(size, size, CV_8UC1, cv::Scalar(128));
    EXPECT_EQ(run(inst, flat).summary.status, 2) << size;
    cv::Mat noise(size, 2 * size, CV_8UC1);
    cv::randu(noise, 0, 256);
    EXPECT_EQ(run(inst, noise).returned, 1) << size;
  }
  cv::Mat large(5000, 8000, CV_8UC1, cv::Scalar(200));
  const cv::Mat symbol = render(qrOf("IN A LARGE IMAGE", 3, 2), 6).image;
  symbol.copyTo(large(cv::Rect(7000, 4000, symbol.cols, symbol.rows)));
  EXPECT_TRUE(decodedOnce(run(driverOptions(), large), "IN A LARGE IMAGE"));
}

}  // namespace
