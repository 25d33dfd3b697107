// Edge cases of the front-end stages: tile sizes, image and region size limits, the look-up
// ramp, the pre-filters, the near-miss order and duplicate erasure; and images of every size
// up to the driver's largest, noise included, run through the whole front end.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <span>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/image_stages.h"

using namespace velk::codes::datamatrix;

namespace {

struct Image {
  std::vector<uint8_t> pixels;
  std::vector<const uint8_t*> rows;
  int32_t height, width;
  Image(int32_t r, int32_t c, uint8_t value)
      : pixels(static_cast<size_t>(r) * c, value), height(r), width(c) {
    for (int32_t y = 0; y < r; ++y) rows.push_back(pixels.data() + static_cast<size_t>(y) * c);
  }
  uint8_t& at(int32_t r, int32_t c) { return pixels[static_cast<size_t>(r) * width + c]; }
};

class StageTables : public ::testing::Test {
 protected:
  void SetUp() override { velk::codes::markCodeEngineStarted(); }
  TDM_Decoder* make(int32_t rows, int32_t cols) {
    decoder = DM_CreateDecoder(rows, cols);
    return decoder;
  }
  void TearDown() override { DM_DeleteDecoder(&decoder); }
  TDM_Decoder* decoder = nullptr;
};

TEST_F(StageTables, TileSizeAndGrid) {
  struct Case {
    int32_t rows, cols, tile, tileRows, tileCols;
  } cases[] = {{2400, 100, 25, 96, 4},
               {2401, 2000, 26, 92, 76},
               {1000, 2401, 26, 38, 92},
               {3000, 3000, 32, 93, 93},
               {36, 36, 25, 1, 1}};
  TDM_Decoder* d = make(3000, 3000);
  for (const Case& c : cases) {
    d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
    Image image(c.rows, c.cols, 200);
    ASSERT_EQ(DM_PrepareImage(d, c.rows, c.cols, image.rows.data()), 0);
    EXPECT_EQ(d->tileSize, c.tile) << c.rows << "x" << c.cols;
    EXPECT_EQ(d->tileRows, c.tileRows) << c.rows << "x" << c.cols;
    EXPECT_EQ(d->tileCols, c.tileCols) << c.rows << "x" << c.cols;
  }
  // Half size: rounded down to a multiple of 4.
  d->options.imageMode = 1;
  Image odd(1001, 999, 100);
  ASSERT_EQ(DM_PrepareImage(d, 1001, 999, odd.rows.data()), 0);
  EXPECT_EQ(d->workRowsCount, 500);
  EXPECT_EQ(d->workCols, 496);
  EXPECT_EQ(d->fullRows, 1001);
}

TEST_F(StageTables, ImageSizeLimits) {
  TDM_Decoder* d = make(100, 100);
  TDM_OptMode opt = {1, 3, 1, 0, 0, 0, 0, 0, 0};
  TDM_DecOpt* o = DM_CreateDecOpt(d, &opt);
  struct Case {
    int32_t rows, cols, result;
  } cases[] = {{35, 100, -1}, {100, 35, -1}, {36, 36, 0},
               {101, 100, 0}, {100, 101, 0}, {100, 100, 0}};
  for (const Case& c : cases) {
    Image image(c.rows, c.cols, 255);
    EXPECT_EQ(DM_Decode(o, c.rows, c.cols, image.rows.data()), c.result) << c.rows << "x" << c.cols;
  }
}

// Marks cells of the map with the dark seed bit, as the classification would.
void seedCells(TDM_Decoder* d, const std::vector<std::pair<int, int>>& cells) {
  for (int32_t r = 0; r < d->cellRows; ++r)
    for (int32_t c = 0; c < d->cellCols; ++c) d->cellMapRows[r][c] = 8;
  for (auto [r, c] : cells) d->cellMapRows[r][c] = 8 | 32 | 1;
}

TEST_F(StageTables, RegionSizeLimits) {
  TDM_Decoder* d = make(1200, 1200);
  auto lShape = [](int down, int across) {
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < down; ++i) cells.push_back({10 + i, 10});
    for (int j = 1; j < across; ++j) cells.push_back({10 + down - 1, 10 + j});
    return cells;
  };
  struct Case {
    int down, across, cells, cornerCount;
  } cases[] = {{7, 7, 13, 0}, {7, 8, 14, 3}, {20, 20, 39, 3}};
  for (const Case& c : cases) {
    seedCells(d, lShape(c.down, c.across));
    DM_GrowRegion(d, 10, 10, 1);
    EXPECT_EQ(d->candidate.regionCells, c.cells);
    EXPECT_EQ(d->candidate.cornerCount >= 3 ? 3 : 0, c.cornerCount) << c.cells << " cells";
    if (c.cornerCount) {
      EXPECT_FLOAT_EQ(d->candidate.corners[1].y, 10 + c.down - 1);  // the corner of the L
      EXPECT_FLOAT_EQ(d->candidate.corners[1].x, 10);
    }
  }
  // A filled square: four corners while the stack holds it, refused beyond the stack.
  for (auto [side, corners] : {std::pair{100, 4}, std::pair{390, 0}}) {
    std::vector<std::pair<int, int>> cells;
    for (int r = 2; r < 2 + side; ++r)
      for (int c = 2; c < 2 + side; ++c) cells.push_back({r, c});
    seedCells(d, cells);
    DM_GrowRegion(d, 2 + side / 2, 2 + side / 2, 1);
    EXPECT_EQ(d->candidate.cornerCount, corners) << side;
  }
}

// Both classifications of the cell map, for rows of 15 cells (one by one), 16, 17 and 41
// (16 at a time, the last 16 overlapping), against each cell's weighted samples counted here.
TEST_F(StageTables, CellClassesFromTheirSamples) {
  TDM_Decoder* d = make(200, 200);
  Image image(120, 160, 0);
  const uint8_t greys[] = {0, 0, 0, 255, 255, 255, 47, 48, 207, 208, 128};
  cv::RNG rng(5);
  for (int32_t r = 0; r < image.height; ++r)
    for (int32_t c = 0; c < image.width; ++c) image.at(r, c) = greys[rng.uniform(0, 11)];
  struct Sample {
    int dr, dc, weight;
  };
  const std::vector<Sample> coarse = {{0, 0, 3},  {-2, -2, 1}, {-2, 2, 1}, {2, -2, 1}, {2, 2, 1},
                                      {-3, 0, 1}, {3, 0, 1},   {0, -3, 1}, {0, 3, 1}};
  const std::vector<Sample> fine = {{0, 0, 4},   {-2, -1, 1}, {-2, 1, 1}, {2, -1, 1}, {2, 1, 1},
                                    {-1, -2, 1}, {1, -2, 1},  {-1, 2, 1}, {1, 2, 1}};
  const std::vector<Sample> secondFine = {{0, 0, 4}, {-1, 0, 1}, {1, 0, 1}, {0, -1, 1}, {0, 1, 1}};
  for (int option8 : {0, 1})
    for (bool second : {false, true})
      for (int32_t cells : {15, 16, 17, 41}) {
        d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, option8};
        ASSERT_EQ(DM_PrepareImage(d, image.height, image.width, image.rows.data()), 0);
        d->cellRow0 = d->cellCol0 = 1;
        d->cellRow1 = 30;
        d->cellCol1 = cells;
        for (int32_t r = 0; r < d->cellRows; ++r)
          for (int32_t c = 0; c < d->cellCols; ++c) d->cellMapRows[r][c] = (r + c) % 7 ? 8 : 0;
        second ? DM_ClassifyCellsSecond(d) : DM_ClassifyCells(d);
        const std::vector<Sample>& samples =
            second ? (option8 ? secondFine : coarse) : (option8 ? fine : coarse);
        const int darkMax = second ? 47 : 0, lightMin = second ? 208 : 255;
        const int at = second ? (option8 ? 2 : 5) : 4, flatMax = option8 ? (second ? 6 : 9) : -1;
        for (int32_t i = 1; i <= d->cellRow1; ++i)
          for (int32_t j = 1; j <= d->cellCol1; ++j) {
            // The second classification leaves erased cells erased.
            if (second && (i + j) % 7 == 0) {
              EXPECT_EQ(d->cellMapRows[i][j], 0);
              continue;
            }
            int dark = 0, light = 0;
            for (const Sample& q : samples) {
              const int v = image.at(3 * i + q.dr, 3 * j + q.dc);
              if (v <= darkMax) dark += q.weight;
              if (v >= lightMin) light += q.weight;
            }
            const bool mixed = flatMax < 0
                                   ? light && dark && light + dark >= 4
                                   : (light <= flatMax && dark <= flatMax) || (light && dark);
            const int expected =
                8 | (light >= at ? 64 : 0) | (dark >= at ? 32 : 0) | (mixed ? 128 : 0);
            ASSERT_EQ(d->cellMapRows[i][j], expected)
                << "option8 " << option8 << (second ? " second" : " first") << ", " << cells
                << " cells, cell " << i << "," << j;
          }
      }
}

// Runs the tile stages on a 50 x 256 image and leaves only tile idx (of tile row 0) visited, so
// that it lies on the visited box's border and keeps its own levels.
TileTables& onlyTileVisited(TDM_Decoder* d, Image& image, int idx) {
  d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DM_PrepareImage(d, 50, 256, image.rows.data()), 0);
  EXPECT_EQ(DM_TileLevels(d), 0);
  TileTables& t = d->tiles[0];
  for (int i = 0; i < d->tileRows * d->tileCols; ++i) t.visited[i] = 0;
  t.visited[idx] = 1;
  return t;
}

TEST_F(StageTables, LookUpRampOfAVisitedTile) {
  TDM_Decoder* d = make(50, 256);
  Image image(50, 256, 0);
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 256; ++c) image.at(r, c) = static_cast<uint8_t>(c);
  // One visited tile (row 0, column 4: pixels 100..124) at the box border: its own levels.
  const int idx = 4;
  TileTables& t = onlyTileVisited(d, image, idx);
  t.light[idx] = 200;
  t.dark[idx] = 40;
  // Map every grey value through that tile's table by writing the values into it.
  for (int c = 0; c < 25; ++c) d->workRows[0][100 + c] = static_cast<uint8_t>(98 + c);
  d->workRows[1][100] = 142;
  d->workRows[1][101] = 97;
  d->workRows[1][102] = 143;
  d->workRows[1][103] = 120;
  ASSERT_EQ(DM_TileBinarise(d), 0);
  EXPECT_EQ(d->workRows[0][100], 18);        // 98: start of the ramp
  EXPECT_EQ(d->workRows[0][100 + 22], 128);  // 120: the middle
  EXPECT_EQ(d->workRows[1][100], 238);       // 142: end of the ramp
  EXPECT_EQ(d->workRows[1][101], 0);
  EXPECT_EQ(d->workRows[1][102], 255);
  EXPECT_EQ(d->workRows[0][10], 10);  // outside the visited box: unchanged
}

// Every grey value through the table of one border tile, for levels that give every middle and
// ramp widths from none to the widest, against the written rule.
TEST_F(StageTables, LookUpTableForEveryGreyAndLevels) {
  TDM_Decoder* d = make(50, 256);
  Image image(50, 256, 0);
  // Tile column 2: pixels 50..74; grey v at row v / 25, column 50 + v % 25.
  const int idx = 2;
  TileTables& t = onlyTileVisited(d, image, idx);
  for (int light = 0; light <= 255; light += 3)
    for (int dark = -1; dark <= light; dark += 4) {
      t.light[idx] = static_cast<int16_t>(light);
      t.dark[idx] = static_cast<int16_t>(dark);
      for (int v = 0; v < 256; ++v) d->workRows[v / 25][50 + v % 25] = static_cast<uint8_t>(v);
      ASSERT_EQ(DM_TileBinarise(d), 0);
      const int mid = (dark + 1 + light) / 2;
      const int w = light > mid + 1 ? static_cast<int>((light - mid - 1) * 0.3f) : 0;
      for (int v = 0; v < 256; ++v) {
        int want = v < mid ? 0 : 255;
        if (w > 0 && v > mid - w && v < mid + w) want = 128 + (v - mid) * (127 / w);
        ASSERT_EQ(d->workRows[v / 25][50 + v % 25], want)
            << "grey " << v << ", levels " << light << "/" << dark;
      }
    }
}

TEST_F(StageTables, UniformImageStaysUnchanged) {
  TDM_Decoder* d = make(200, 200);
  d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
  Image image(200, 200, 90);
  ASSERT_EQ(DM_PrepareImage(d, 200, 200, image.rows.data()), 0);
  DM_TileLevels(d);
  DM_TileBinarise(d);
  for (int i = 0; i < d->tileRows * d->tileCols; ++i) EXPECT_EQ(d->tiles[0].visited[i], 0);
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 200; ++c) ASSERT_EQ(d->workRows[r][c], 90);
}

TEST_F(StageTables, PreFilters) {
  TDM_Decoder* d = make(64, 64);
  // Method 5: a dark dot on white vanishes; a white dot on black grows up and left.
  d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 5, 0};
  Image white(64, 64, 255);
  white.at(30, 30) = 0;
  ASSERT_EQ(DM_PrepareImage(d, 64, 64, white.rows.data()), 0);
  EXPECT_EQ(d->workRows[30][30], 255);
  EXPECT_FLOAT_EQ(d->moduleFraction, 0.165f);
  Image black(64, 64, 0);
  black.at(30, 30) = 255;
  ASSERT_EQ(DM_PrepareImage(d, 64, 64, black.rows.data()), 0);
  EXPECT_EQ(d->workRows[29][29], 255);
  EXPECT_EQ(d->workRows[29][30], 255);
  EXPECT_EQ(d->workRows[30][29], 255);
  EXPECT_EQ(d->workRows[30][30], 255);
  EXPECT_EQ(d->workRows[31][30], 0);
  // Method 4: a uniform image is refused; a small one is left alone at level 0.
  d->options.binarization = 4;
  Image grey(64, 64, 128);
  EXPECT_EQ(DM_PrepareImage(d, 64, 64, grey.rows.data()), -1);
  Image small(19, 64, 128);
  small.at(5, 5) = 0;
  EXPECT_EQ(DM_PrepareImage(d, 19, 64, small.rows.data()), 0);
  EXPECT_EQ(d->sharpenLevel, 0);
  EXPECT_EQ(d->workRows[5][5], 0);
  // Method 1 on fewer than 32 rows changes nothing.
  d->options.binarization = 1;
  Image stripes(31, 64, 0);
  for (int r = 0; r < 31; ++r)
    for (int c = 0; c < 64; ++c) stripes.at(r, c) = static_cast<uint8_t>(c * 4);
  ASSERT_EQ(DM_PrepareImage(d, 31, 64, stripes.rows.data()), 0);
  for (int r = 0; r < 31; ++r) EXPECT_EQ(0, std::memcmp(d->workRows[r], stripes.rows[r], 64));
  // Impulse removal (resolution mode 2): an isolated white pixel on black is replaced.
  d->options = TDM_OptMode{1, 3, 1, 0, 0, 2, 0, 0, 0};
  ASSERT_EQ(DM_PrepareImage(d, 64, 64, black.rows.data()), 0);
  DM_RemoveImpulseNoise(d);
  EXPECT_EQ(d->workRows[30][30], 255 / 25);
}

TEST_F(StageTables, NearMissOrder) {
  TDM_Decoder* d = make(900, 900);
  d->options = TDM_OptMode{1, 3, 1, 3, 0, 0, 0, 0, 0};
  Image image(900, 900, 255);
  ASSERT_EQ(DM_PrepareImage(d, 900, 900, image.rows.data()), 0);
  for (int32_t r = 0; r < d->cellRows; ++r)
    for (int32_t c = 0; c < d->cellCols; ++c) d->cellMapRows[r][c] = 8;
  // Square candidates of side s at distinct places: area s * s.
  auto offer = [&](float y, float x, float s) {
    DM_Candidate& c = d->candidate;
    c.corners[0] = {y, x};
    c.corners[1] = {y + s, x};
    c.corners[2] = {y + s, x + s};
    c.corners[3] = {y, x + s};
    c.finderColour = 0;
    DM_StoreNearMiss(d);
  };
  const int sides[] = {20, 40, 30, 60, 50, 25, 45, 35, 55, 15, 65, 70};
  for (int i = 0; i < 12; ++i) offer(20.0f + 60 * (i % 6), 20.0f + 300 * (i / 6), sides[i]);
  ASSERT_EQ(d->nearMissCount, 12);
  for (int i = 1; i < 12; ++i) EXPECT_GE(d->nearMisses[i - 1].area, d->nearMisses[i].area);
  EXPECT_EQ(d->nearMisses[0].area, 70 * 70);
  EXPECT_EQ(d->nearMisses[11].area, 15 * 15);
  offer(700, 700, 12);  // smaller than all twelve: not stored
  EXPECT_EQ(d->nearMisses[11].area, 15 * 15);
  offer(700, 700, 80);  // the largest: first, and the smallest falls off
  EXPECT_EQ(d->nearMissCount, 12);
  EXPECT_EQ(d->nearMisses[0].area, 80 * 80);
  EXPECT_EQ(d->nearMisses[11].area, 20 * 20);
  offer(700, 700, 80);  // the same candidate again: a duplicate
  EXPECT_EQ(d->nearMisses[1].area, 70 * 70);
  // Below 120 pixels of area never, even into an empty list.
  d->nearMissCount = 0;
  offer(100, 100, 10);
  EXPECT_EQ(d->nearMissCount, 0);
}

TEST_F(StageTables, ErasedSymbolIsADuplicate) {
  TDM_Decoder* d = make(300, 300);
  d->options = TDM_OptMode{2, 3, 1, 3, 0, 0, 0, 0, 0};
  Image image(300, 300, 255);
  ASSERT_EQ(DM_PrepareImage(d, 300, 300, image.rows.data()), 0);
  ASSERT_EQ(DM_ScanCells(d, 1), 0);
  DM_Candidate& c = d->candidate;
  c.symbolCorners[0] = {60, 60};
  c.symbolCorners[1] = {180, 60};
  c.symbolCorners[2] = {180, 180};
  c.symbolCorners[3] = {60, 180};
  c.corners[0] = {90, 90};
  c.corners[1] = {150, 90};
  c.corners[2] = {150, 150};
  c.corners[3] = {90, 150};
  DM_StoreNearMiss(d);
  ASSERT_EQ(d->nearMissCount, 1);
  EXPECT_NE(DM_EraseFound(d), kDuplicateSymbol);
  EXPECT_EQ(d->cellMapRows[40][40], 0);
  EXPECT_NE(d->cellMapRows[10][10], 0);
  EXPECT_EQ(d->nearMissCount, 0) << "a near miss inside the symbol goes";
  EXPECT_EQ(DM_EraseFound(d), kDuplicateSymbol);
}

// Pixel k of a line of n steps from the clamped start a to the clamped end b, read the plain way:
// each axis at its start plus or minus (f + k inc) / (64 n), f the start's 64ths times n
// (counted from the far side of the pixel when moving back), inc the axis's 64ths of the line.
struct LinePixel {
  const TDM_Decoder* d;
  PointF a, b;
  int64_t n;
  int64_t at(float p, float delta, int64_t k) const {
    const int64_t start = static_cast<int64_t>(p), full = 64 * n;
    const int64_t f = static_cast<int64_t>((p - static_cast<float>(start)) * 64) * n;
    const int64_t inc = static_cast<int64_t>(std::fabs(delta) * 64);
    return delta < 0 ? start - (full - f - 1 + k * inc) / full : start + (f + k * inc) / full;
  }
  int32_t read(uint8_t* const* rows, int64_t k) const {
    return pixelAt(d, rows, static_cast<int32_t>(at(a.y, b.y - a.y, k)),
                   static_cast<int32_t>(at(a.x, b.x - a.x, k)));
  }
};

// Line profiles (the walk four pixels at a time, its last one to three pixels, its words of
// 64, the scalar walk of clamped pixels and of very long lines) against pixels 0..n read one
// by one: the count and the spread of the value changes, or, when the count settles early,
// its side of both bounds.
TEST_F(StageTables, LineProfilesAgainstTheirPixels) {
  TDM_Decoder* d = make(100, 100);
  cv::RNG rng(12);
  const uint8_t greys[] = {0, 0, 255, 255, 14, 15, 240, 241, 128};
  struct Case {
    int32_t rows, cols;
  } images[] = {{90, 70}, {40, 96}, {1, 60}, {60, 2}};
  const int32_t lengths[] = {5, 6, 7, 8, 9, 37, 63, 64, 65, 66, 67, 68, 127, 128, 129, 200};
  const std::pair<int32_t, int32_t> ranges[] = {{0, 0}, {255, 255}, {0, 14}, {241, 255}, {9, 3}};
  for (const Case& c : images) {
    Image image(c.rows, c.cols, 0);
    for (uint8_t& v : image.pixels) v = greys[rng.uniform(0, 9)];
    // Runs of one value as well as noise.
    for (int32_t r = 0; r < c.rows; r += 3)
      for (int32_t x = 0; x < c.cols / 2; ++x) image.at(r, x) = image.at(r, 0);
    // Null row pointers around the rows: a read past the top or bottom row fails.
    std::vector<uint8_t*> guarded(64, nullptr);
    for (int32_t r = 0; r < c.rows; ++r) guarded.push_back(&image.at(r, 0));
    guarded.resize(guarded.size() + 64, nullptr);
    const std::span<uint8_t*> rows(guarded.data() + 64, c.rows);
    d->workRowsCount = c.rows;
    d->workCols = c.cols;
    for (int32_t line = 0; line < 400; ++line) {
      const int32_t n = lengths[line % 16];
      const auto [low, high] = ranges[line % 5];
      // First from the middle to far past each border and corner, in a few steps; then ends
      // anywhere around the image (clamped), up to four rows or columns a step.
      const float far = 3.0f * static_cast<float>(c.rows + c.cols);
      const Segment s =
          line < 32 ? Segment{c.rows / 2.0f + 0.3f, c.cols / 2.0f + 0.6f, far * (line % 3 - 1),
                              far * (line / 3 % 3 - 1)}
                    : Segment{rng.uniform(-5.0f, c.rows + 5.0f), rng.uniform(-5.0f, c.cols + 5.0f),
                              rng.uniform(-4.0f, 4.0f) * n, rng.uniform(-4.0f, 4.0f) * n};
      const LinePixel pixel{d, clampInside(d, {s.y0, s.x0}),
                            clampInside(d, {s.y0 + s.dy, s.x0 + s.dx}), n};
      int32_t count = 0, changes = 0;
      int64_t sum = 0, sum2 = 0;
      bool previous = false;
      for (int64_t k = 0; k <= n; ++k) {
        const int32_t v = pixel.read(rows.data(), k);
        const bool in = v >= low && v <= high;
        if (k > 0 && in != previous) {
          ++changes;
          sum += k;
          sum2 += k * k;
        }
        count += in;
        previous = in;
      }
      const int32_t spread = changes > 0
                                 ? static_cast<int32_t>(100 * (sum2 - sum * sum / changes) /
                                                        (static_cast<int64_t>(changes) * n * n))
                                 : 0;
      int32_t out[2];
      ASSERT_EQ(DM_LineProfile(d, rows.data(), s, low, high, n, out), count)
          << c.rows << "x" << c.cols << " line " << line;
      ASSERT_EQ(out[0], count);
      ASSERT_EQ(out[1], spread) << c.rows << "x" << c.cols << " line " << line;
      // The callers' bounds (need at most enough), at the count and around it.
      const int32_t random = rng.uniform(0, n + 2);
      const std::pair<int32_t, int32_t> bounds[] = {
          {count, count},     {count + 1, count}, {count + 1, count + 1}, {n + 2, count},
          {n + 2, count + 1}, {count, 0},         {random, random / 2}};
      for (const auto& [enough, need] : bounds) {
        const int32_t got = DM_LineProfile(d, rows.data(), s, low, high, n, out, enough, need);
        EXPECT_EQ(got >= enough, count >= enough) << c.rows << "x" << c.cols << " line " << line;
        EXPECT_EQ(got < need, count < need) << c.rows << "x" << c.cols << " line " << line;
        if (count < enough && count >= need) {
          EXPECT_EQ(got, count);
          EXPECT_EQ(out[1], spread);
        }
      }
    }
  }
  // A line of 2^24 steps or more takes the scalar walk; it settles after its first word. From
  // a whole row upwards its first step moves a row.
  Image image(50, 50, 255);
  for (int32_t r = 0; r < 50; ++r)
    for (int32_t x = 0; x < 50; ++x)
      if ((r + x / 8) % 2 == 0) image.at(r, x) = 0;
  std::vector<uint8_t*> rows;
  for (int32_t r = 0; r < 50; ++r) rows.push_back(&image.at(r, 0));
  d->workRowsCount = d->workCols = 50;
  for (const int32_t n : {(1 << 24) - 1, 1 << 24, 1 << 25}) {
    const Segment s{45.0f, 2.25f, -40.0f, 41.0f};
    const LinePixel pixel{d, {s.y0, s.x0}, {s.y0 + s.dy, s.x0 + s.dx}, n};
    int32_t dark = 0;
    for (int64_t k = 0; k < 64; ++k) dark += pixel.read(rows.data(), k) == 0;
    int32_t out[2];
    EXPECT_EQ(DM_LineProfile(d, rows.data(), s, 0, 0, n, out, INT32_MAX, n + 2), dark) << n;
  }
}

// Side scores against their samples read the plain way: (y0 (n - k) + y1 k) / (64 n).
TEST_F(StageTables, SideScoresAgainstTheirSamples) {
  TDM_Decoder* d = make(100, 100);
  cv::RNG rng(13);
  struct Case {
    int32_t rows, cols;
  } images[] = {{80, 70}, {2, 60}, {60, 1}};
  const std::pair<int32_t, int32_t> ranges[] = {{0, 0}, {255, 255}, {0, 18}, {9, 3}};
  for (const Case& c : images) {
    Image image(c.rows, c.cols, 0);
    for (uint8_t& v : image.pixels) v = rng.uniform(0, 3) ? 255 : rng.uniform(0, 20);
    std::vector<uint8_t*> rows;
    for (int32_t r = 0; r < c.rows; ++r) rows.push_back(&image.at(r, 0));
    d->workRowsCount = c.rows;
    d->workCols = c.cols;
    for (int32_t line = 0; line < 300; ++line) {
      const int32_t n = rng.uniform(10, 120);
      const auto [low, high] = ranges[line % 4];
      const Segment s{rng.uniform(-5.0f, c.rows + 5.0f), rng.uniform(-5.0f, c.cols + 5.0f),
                      rng.uniform(-1.5f, 1.5f) * n, rng.uniform(-1.5f, 1.5f) * n};
      const PointF a = clampInside(d, {s.y0, s.x0});
      const PointF b = clampInside(d, {s.y0 + s.dy, s.x0 + s.dx});
      const int64_t y0 = static_cast<int64_t>(a.y * 64), x0 = static_cast<int64_t>(a.x * 64);
      const int64_t y1 = static_cast<int64_t>(b.y * 64), x1 = static_cast<int64_t>(b.x * 64);
      int32_t count = 0, middles = 0;
      for (int32_t k = 1; k <= n - 2; ++k) {
        const int32_t y = static_cast<int32_t>((y0 * (n - k) + y1 * k) / (64 * n));
        const int32_t x = static_cast<int32_t>((x0 * (n - k) + x1 * k) / (64 * n));
        const bool middle = k >= n / 4 && k < (3 * n) / 4;
        const int32_t v = pixelAt(d, rows.data(), std::max(y, 0), std::max(x, 0));
        middles += middle;
        if (v >= low && v <= high) count += middle ? 2 : 1;
      }
      const int32_t want = n < 11 ? 0 : (n - 2) * count / ((n - 2) + middles);
      ASSERT_EQ(DM_SideScore(d, rows.data(), s, low, high, n), want)
          << c.rows << "x" << c.cols << " line " << line << " n " << n;
    }
  }
}

// The whole front end from the smallest to the largest image, blank and noise: run under the
// sanitizers by the test script.
TEST_F(StageTables, ImagesOfEverySizeRunClean) {
  TDM_Decoder* d = make(5000, 8000);
  ASSERT_NE(d, nullptr);
  struct Case {
    int32_t rows, cols, binarization, resolutionMode, option8, imageMode;
    bool noise;
  } cases[] = {{36, 36, 0, 0, 0, 0, true},    {36, 37, 4, 2, 1, 6, true},
               {37, 500, 3, 3, 0, 5, true},   {700, 41, 6, 0, 1, 1, true},
               {257, 333, 1, 2, 0, 4, true},  {333, 257, 2, 0, 1, 3, true},
               {601, 599, 5, 0, 0, 6, true},  {5000, 8000, 0, 0, 0, 0, false},
               {5000, 8000, 0, 2, 1, 3, true}};
  cv::RNG rng(8);
  for (const Case& c : cases) {
    TDM_OptMode opt = {3, 3, 3, c.imageMode, 15, c.resolutionMode, 0, c.binarization, c.option8};
    TDM_DecOpt* o = DM_CreateDecOpt(d, &opt);
    cv::Mat image(c.rows, c.cols, CV_8U, cv::Scalar(200));
    if (c.noise) rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    std::vector<const uint8_t*> rows(c.rows);
    for (int y = 0; y < c.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
    const int32_t half = c.imageMode == 1 ? 2 : 1;
    bool tooSmall = c.rows / half < 36 || c.cols / half < 36;
    // Nothing decodes here, so with the dot pass the last scan is on the dot image.
    if (c.resolutionMode == 1 || c.resolutionMode == 3)
      tooSmall = c.rows / half / 2 - 1 < 36 || c.cols / half / 2 - 1 < 36;
    EXPECT_EQ(DM_Decode(o, c.rows, c.cols, rows.data()) < 0, tooSmall) << c.rows << "x" << c.cols;
    // At most the best failed candidate is reported, never as decoded.
    EXPECT_LE(DM_GetImageInfo(o)->count, 1);
    for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i)
      EXPECT_LT(DM_GetInfo(o, i)->decodeStatus, 0);
  }
}

}  // namespace
