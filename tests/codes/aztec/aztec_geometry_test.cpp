// Rings, kind, orientation and module grid of rendered libzint bull's eyes, and whole runs on
// images without an Aztec symbol or of sizes at the edges.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>
#include <vector>

#include "aztec_image_fixture.h"
#include "support/degrade.h"

namespace velk::codes::testing {
namespace {

using velk::test::ModuleMatrix;
using velk::test::RenderOptions;

// The image into the instance's plane, binarised, cleaned, with its depth map and candidates.
int32_t prepare(AztecInstance& reader, const cv::Mat& image) {
  // The caller's image must be 8-bit grey and fit the planes the reader was made with, since the
  // copy below does no size check of its own.
  TAZ_DecOpt& in = reader.instance();
  in.rows = image.rows;
  in.cols = image.cols;
  AZ_ResetRun(in);
  in.image.usedRows = image.rows;
  in.image.usedCols = image.cols;
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c) in.image.rows[r][c] = image.at<uint8_t>(r, c);
  // Each step works on what the one before left in the instance, so the order is fixed. The
  // returned count bounds the valid entries of w.candidates, and nearest() needs it for that.
  AZ_Binarise(in);
  AZ_CleanTernary(in);
  AZ_RingDepth(in);
  return AZ_CollectCandidates(in);
}

// Rings and kind of one centre, as a run does them.
void chooseAt(AztecInstance& reader, const AZ_Candidate& centre) {
  TAZ_DecOpt& in = reader.instance();
  // Both later stages build on the rays of this one centre. Each level from 2 to 5 is fitted
  // before its square test, and the kind is chosen last, once all four levels have been through
  // both.
  AZ_CastRays(in, centre);
  AZ_FindCornerPeaks(in);
  AZ_FindCornerRegions(in);
  for (int32_t level = 2; level <= 5; ++level) {
    AZ_FitRing(in, level);
    AZ_IsSquare(in, level);
  }
  AZ_ChooseSymbol(in, centre);
}

// Linear search for the candidate closest to p. With a count of 0 it returns (-1, -1), and on a
// tie the earlier candidate stays, as the comparison is strict.
AZ_Candidate nearest(const AztecWork& w, int32_t count, cv::Point2d p) {
  AZ_Candidate best{-1, -1};
  double bestDistance = 1e9;
  for (int32_t i = 0; i < count; ++i) {
    const double d = std::hypot(w.candidates[i].x - p.x, w.candidates[i].y - p.y);
    if (d < bestDistance) bestDistance = d, best = w.candidates[i];
  }
  return best;
}

TEST(AztecRings, CornersOfTheRingsWithinPixelsAndOneKind) {
  struct Case {
    int size;
    double angle;
  };
  // Sizes are zint's size options: 2 and 3 are compact symbols, 7 is a full-range one of three
  // layers.
  for (const Case c : {Case{2, 0}, Case{2, 30}, Case{3, 250}, Case{7, 0}, Case{7, 100}}) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.angle));
    const ModuleMatrix m = encodeAztec("Ring corners", -1, c.size);
    RenderOptions o;
    o.modulePx = 5;
    o.angleDeg = c.angle;
    const RenderedSymbol symbol = renderAztec(m, o);
    AztecInstance reader;
    const int32_t count = prepare(reader, symbol.image);
    const AZ_Candidate centre = nearest(reader.work(), count, symbol.pixelOf(0, 0));
    // A stop rather than a plain failure: the ring checks mean nothing from a wrong centre. At 5
    // pixels per module, 2 pixels are 0.4 of a module, still inside the centre module.
    ASSERT_LT(std::hypot(centre.x - symbol.pixelOf(0, 0).x, centre.y - symbol.pixelOf(0, 0).y),
              2.0);
    chooseAt(reader, centre);
    const AztecWork& w = reader.work();
    const bool full = c.size > 4;
    EXPECT_EQ(w.fullFound, full);
    EXPECT_EQ(w.compactFound, !full);  // a full-range symbol keeps only fullFound
    // Levels 2 and 3 lie 2.5 and 3.5 modules out; their corners within 1.5 pixels.
    for (int level : {2, 3}) {
      // Level 2 gives k = 2.5, so at 5 pixels per module its corners lie 12.5 pixels from the
      // centre along each of the symbol's axes.
      const double k = level + 0.5;
      for (int i = 0; i < 4; ++i) {
        const AZ_RayRecord& slot = w.rings.corners[level][i];
        // The rotation decides which slot holds which corner, so each slot is measured against the
        // nearest of the four expected places and the order of the slots is left open.
        double best = 1e9;
        for (auto [u, v] : {std::pair{-k, -k}, {k, -k}, {-k, k}, {k, k}}) {
          const cv::Point2d t = symbol.pixelOf(u, v);
          best = std::min(best, std::hypot(slot.x - t.x, slot.y - t.y));
        }
        EXPECT_LE(best, 1.5) << "level " << level << " corner " << i;
      }
    }
  }
}

// Four quarter turns, each plain and mirrored, make the eight ways a square symbol can lie. Each
// must yield its own set of map coefficients and still read as the same text.
TEST(AztecRings, EightOrientationsFromRotationAndMirror) {
  for (int size : {2, 7}) {
    const ModuleMatrix m = encodeAztec("Eight ways", -1, size);
    std::set<std::vector<int>> seen;
    for (int quarter = 0; quarter < 4; ++quarter) {
      for (bool mirrored : {false, true}) {
        RenderOptions o;
        o.modulePx = 6;
        // The extra 5 degrees keep the modules off the pixel axes in every view, so the angles are
        // 5, 95, 185 and 275.
        o.angleDeg = 90 * quarter + 5;
        const RenderedSymbol symbol = renderAztec(m, o, mirrored);
        AztecInstance reader;
        const int32_t count = prepare(reader, symbol.image);
        chooseAt(reader, nearest(reader.work(), count, symbol.pixelOf(0, 0)));
        const AztecWork& w = reader.work();
        const AZ_SymbolMap& map = size > 4 ? w.fullMap : w.compactMap;
        ASSERT_TRUE(size > 4 ? w.fullFound : w.compactFound) << quarter << mirrored;
        // The set drops duplicates: two views given the same orientation would leave fewer than
        // eight entries at the end of the size.
        seen.insert({map.r00, map.r01, map.r10, map.r11});
        // A separate run with a fresh reader, which shows that the orientation also leads to the
        // right text and not just to a distinct one.
        const ImageRead read = readAztec(symbol.image);
        EXPECT_EQ(read.text, "Eight ways") << size << " " << quarter << " " << mirrored;
      }
    }
    EXPECT_EQ(seen.size(), 8u) << size;
  }
}

TEST(AztecRings, SquareTestAllowsThirtyPercent) {
  struct Case {
    int width, height;
    bool square;
  };
  // The longer side may exceed the shorter by under about 30 percent: 129 to 100 passes, 131 to
  // 100 fails, whichever of width and height is the longer.
  for (const Case c :
       {Case{100, 100, true}, Case{100, 129, true}, Case{100, 131, false}, Case{131, 100, false}}) {
    // No image is loaded. The test writes the ring state by hand, so corners at 131 in a 64-pixel
    // reader are mere numbers.
    AztecInstance reader(64, 64);
    AZ_RingState& s = reader.work().rings;
    s.peakCount[3] = 4;
    // Cleared first, so that the square bit checked below can only come from the call.
    s.flags[3] = 0;
    // The corners go round the rectangle, so that neighbouring entries share a side and the
    // diagonals are 0-2 and 1-3.
    const int xy[4][2] = {{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}};
    for (int i = 0; i < 4; ++i) s.corners[3][i] = AZ_RayRecord{xy[i][0], xy[i][1], 0, 0, -1};
    EXPECT_EQ(AZ_IsSquare(reader.instance(), 3), c.square) << c.width << "x" << c.height;
    EXPECT_EQ((s.flags[3] & kAztecSquareFlag) != 0, c.square);
    s.peakCount[3] = 3;  // fewer than four peaks is never a square
    EXPECT_FALSE(AZ_IsSquare(reader.instance(), 3));
  }
}

TEST(AztecRings, CentreNearTheBorderGivesNoKind) {
  const ModuleMatrix m = encodeAztec("Border", -1, 2);
  RenderOptions o;
  o.modulePx = 5;
  o.quiet = 0;
  const RenderedSymbol symbol = renderAztec(m, o);
  const cv::Point2d centre = symbol.pixelOf(0, 0);
  // Cut so that the centre stands four pixels from the left edge.
  const int cut = static_cast<int>(centre.x) - 4;
  const cv::Mat image = symbol.image(cv::Rect(cut, 0, symbol.image.cols - cut, symbol.image.rows));
  AztecInstance reader;
  prepare(reader, image.clone());
  // The centre is handed over directly instead of being taken from the candidates, so the ring
  // steps are tested whether or not one was found this close to the border.
  chooseAt(reader,
           AZ_Candidate{static_cast<int32_t>(centre.x) - cut, static_cast<int32_t>(centre.y)});
  EXPECT_FALSE(reader.work().compactFound);
  EXPECT_FALSE(reader.work().fullFound);
}

TEST(AztecRings, ModuleOffTheImageReadsLight) {
  AztecInstance reader(64, 64);
  const cv::Mat dark(40, 40, CV_8U, cv::Scalar(0));
  prepare(reader, dark);
  AztecWork& w = reader.work();
  // Modules -3 to 3 span pixels 10 to 30, so a module is 3.33 pixels and (0, 0) lies at (20, 20).
  // Module 20 then falls at x = 86.7, past the 40 columns, and module -9 at -10.
  const float x[4] = {10, 30, 10, 30}, y[4] = {10, 10, 30, 30};
  AZ_SetSymbolMap(w.compactMap, x, y, -3, -3, 3, 3, 1, 0, 0, 1);
  w.compactFound = true;
  // A sample is 1 when the module has the centre's colour. The kind and this colour are set by
  // hand here, as no ring search has run.
  w.centreDark = true;
  EXPECT_EQ(AZ_SampleModule(reader.instance(), 0, 0), 1);    // dark inside
  EXPECT_EQ(AZ_SampleModule(reader.instance(), 20, 0), 0);   // beyond the right edge
  EXPECT_EQ(AZ_SampleModule(reader.instance(), -9, -9), 0);  // before the top-left
  w.centreDark = false;
  EXPECT_EQ(AZ_SampleModule(reader.instance(), 20, 0), 1);  // light is now the centre's colour
}

TEST(AztecGrid, DataMapOfTheBullsEyeUpToFourLayersThenOfTheGridSquare) {
  for (int layers : {4, 5}) {
    // Full-range layers start at size option 5, so 4 and 5 layers are options 8 and 9.
    const ModuleMatrix m = encodeAztec("Grid map", -1, layers + 4);
    RenderOptions o;
    o.modulePx = 5;
    o.angleDeg = 12;
    const RenderedSymbol symbol = renderAztec(m, o);
    AztecInstance reader;
    const int32_t count = prepare(reader, symbol.image);
    chooseAt(reader, nearest(reader.work(), count, symbol.pixelOf(0, 0)));
    ASSERT_TRUE(reader.work().fullFound);
    // decode() must follow chooseAt, as it goes on from the map found there. With five layers it
    // leaves a new map in fullMap, which the checks below read.
    ASSERT_EQ(reader.decode(), 1) << layers;
    EXPECT_EQ(reader.instance().result.layers, layers);
    const AZ_SymbolMap& map = reader.work().fullMap;
    // The bull's-eye map ends at 5 modules from the centre, the grid square at 16, where the first
    // reference lines off the centre run.
    EXPECT_EQ(map.umax, layers == 4 ? 5.0f : 16.0f);
    EXPECT_EQ(map.umin, layers == 4 ? -5.0f : -16.0f);
    // The square's map puts its crossings within half a module of the rendered ones.
    const float k = map.umax;
    for (auto [u, v] : {std::pair{-k, -k}, {k, -k}, {-k, k}, {k, k}}) {
      float x = 0, y = 0;
      AZ_MapPoint(map, u, v, x, y);
      const cv::Point2d t = symbol.pixelOf(u, v);
      EXPECT_LT(std::hypot(x - t.x, y - t.y), 2.5) << layers << " " << u << "," << v;
    }
  }
}

TEST(AztecGrid, WrongColouredReferenceModuleLeavesItsCell) {
  ModuleMatrix m = encodeAztec("Reference line", -1, 9);
  ASSERT_TRUE(m.ok());
  const int r = m.rows / 2;
  AztecInstance reader;
  Placement placement;
  placement.moduleSize = 4;
  reader.paint(m, placement);
  AztecWork& w = reader.work();
  auto cell = [&](int u, int v) -> AZ_Point& {
    return w.grid[v + kAztecGridRadius][u + kAztecGridRadius];
  };
  // Starts the grid afresh: all cells unset, the middle 15 by 15 filled from the map, then column
  // 0 followed downwards from row 8. The order matters, as each refined module leans on cells
  // nearer the centre.
  auto track = [&] {
    for (auto& row : w.grid)
      for (AZ_Point& p : row) p = AZ_Point{kAztecUnset, kAztecUnset};
    for (int v = -7; v <= 7; ++v)
      for (int u = -7; u <= 7; ++u) AZ_MapPoint(w.fullMap, u, v, cell(u, v).x, cell(u, v).y);
    for (int v = 8; v <= 11; ++v) AZ_RefineModule(reader.instance(), 0, v, AZ_PlusV, v == 8);
  };
  track();
  float x = 0, y = 0;
  reader.modulePixel(0, 9, x, y);
  EXPECT_LT(std::hypot(cell(0, 9).x - x, cell(0, 9).y - y), 1.0);

  // Module (0, 9) of the reference line painted in the wrong colour.
  m.at(r + 9, r) ^= 1;
  // The matrix change reaches the reader only through a new paint. The second track() then clears
  // the place found for (0, 9) in the first pass, so an unset cell afterwards is this pass's own
  // outcome.
  reader.paint(m, placement);
  track();
  EXPECT_EQ(cell(0, 9).x, kAztecUnset);
  EXPECT_EQ(cell(0, 9).y, kAztecUnset);
  // The next one predicts from the unset cell and takes its mapped place.
  float mx = 0, my = 0;
  AZ_MapPoint(w.fullMap, 0, 10, mx, my);
  EXPECT_FLOAT_EQ(cell(0, 10).x, mx);
  EXPECT_FLOAT_EQ(cell(0, 10).y, my);
}

TEST(AztecGrid, StepsNotFiniteOrLongerThanTheImageLeaveTheCell) {
  AztecInstance reader(64, 64);
  prepare(reader, cv::Mat(40, 40, CV_8U, cv::Scalar(255)));
  AztecWork& w = reader.work();
  w.fullFound = true;
  w.centreDark = true;
  // A map that shrinks the symbol to a point at (20, 20) and throws its far modules to infinity.
  const float x[4] = {20, 1e30f, 20, 1e30f}, y[4] = {20, 20, 1e30f, 1e30f};
  AZ_SetSymbolMap(w.fullMap, x, y, 0, 0, 1, 1, 1, 0, 0, 1);
  // The cell is given a known place first, so that "left alone" can be told from "unset" after the
  // call.
  w.grid[kAztecGridRadius][kAztecGridRadius] = AZ_Point{20, 20};
  AZ_RefineModule(reader.instance(), 0, 0, AZ_PlusV, true);
  EXPECT_EQ(w.grid[kAztecGridRadius][kAztecGridRadius].x, 20);
  EXPECT_EQ(w.grid[kAztecGridRadius][kAztecGridRadius].y, 20);
}

// Images without an Aztec symbol: no result, no record.
TEST(AztecNegatives, NothingIsRead) {
  // The fixed seed makes the noise image the same in every run.
  cv::RNG rng(7);
  std::vector<std::pair<std::string, cv::Mat>> images;
  images.emplace_back("blank", cv::Mat(300, 300, CV_8U, cv::Scalar(255)));
  images.emplace_back("dark", cv::Mat(300, 300, CV_8U, cv::Scalar(0)));
  cv::Mat noise(300, 300, CV_8U);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  images.emplace_back("noise", noise);
  cv::Mat stripes(300, 300, CV_8U);
  for (int r = 0; r < 300; ++r)
    for (int c = 0; c < 300; ++c) stripes.at<uint8_t>(r, c) = (c / 4) % 2 ? 255 : 0;
  images.emplace_back("stripes", stripes);
  cv::Mat text(300, 400, CV_8U, cv::Scalar(255));
  for (int line = 0; line < 6; ++line)
    cv::putText(text, "LOT 0815 EXP 2027-04 Velk64", cv::Point(10, 40 + 45 * line),
                cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(0), 2);
  images.emplace_back("text", text);
  cv::Mat squares(300, 300, CV_8U, cv::Scalar(255));
  // Drawn from the largest to the smallest, each over the last. d = 60 is dark, 54 light, and so
  // on to a dark pixel at d = 0: rings like a bull's eye, with no orientation marks or mode
  // message.
  for (int d = 60; d >= 0; d -= 6)
    cv::rectangle(squares, cv::Rect(150 - d, 150 - d, 2 * d + 1, 2 * d + 1),
                  cv::Scalar((d / 6) % 2 ? 255 : 0), cv::FILLED);
  images.emplace_back("concentric squares", squares);
  RenderOptions o;
  o.angleDeg = 15;
  images.emplace_back("DataMatrix",
                      renderAztec(velk::test::encodeDataMatrix("DataMatrix here"), o).image);
  velk::test::QrSymbolRequest qr;
  qr.data = "QR Code here";
  images.emplace_back("QR", renderAztec(velk::test::encodeQr(qr), o).image);
  // Runes have a real compact bull's eye but no data layers, so they resemble an Aztec symbol more
  // closely than the other images here.
  for (const char* rune : {"0", "25", "255"}) {
    velk::test::ZintRequest request;
    request.symbology = BARCODE_AZRUNE;
    request.data = rune;
    const ModuleMatrix m = velk::test::encodeWithZint(request);
    ASSERT_TRUE(m.ok()) << m.error;
    images.emplace_back(std::string("rune ") + rune, renderAztec(m, o).image);
  }
  for (const auto& [name, image] : images) {
    const ImageRead read = readAztec(image);
    // The images may fail at different stages with different codes, so any result below 1 is
    // accepted.
    EXPECT_LT(read.result, 1) << name;
    EXPECT_EQ(read.info.count, 0) << name;
    EXPECT_FALSE(read.hasInfo) << name;
  }
}

// Tiny, thin, uniform and noisy images, and one just beyond the reader's size: no read outside
// a plane, no result.
TEST(AztecNegatives, ImagesAtTheEdgesOfSize) {
  cv::RNG rng(11);
  struct Case {
    int rows, cols, readerRows, readerCols;
    int fill;  // grey value; -1 noise
  };
  // Reader sizes of 0 mean the image's own size. The last two cases exceed a 40 by 41 reader by
  // one row and by one column.
  const std::vector<Case> cases = {
      {1, 1, 0, 0, 0},    {1, 1, 0, 0, 255},    {2, 300, 0, 0, -1},   {300, 2, 0, 0, -1},
      {5, 5, 0, 0, -1},   {5, 5, 0, 0, 0},      {3, 3, 0, 0, 128},    {64, 64, 0, 0, -1},
      {33, 65, 0, 0, -1}, {41, 41, 40, 41, -1}, {40, 42, 40, 41, -1},
  };
  for (const Case& c : cases) {
    cv::Mat image(c.rows, c.cols, CV_8U);
    if (c.fill < 0)
      rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    else
      image = cv::Scalar(c.fill);
    const ImageRead read = readAztec(image, c.readerRows, c.readerCols);
    EXPECT_EQ(read.result, -1) << c.rows << "x" << c.cols;
    EXPECT_EQ(read.info.count, 0);
    EXPECT_FALSE(read.hasInfo);
  }
}

}  // namespace
}  // namespace velk::codes::testing
