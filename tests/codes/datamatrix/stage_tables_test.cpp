// Edge cases of the front-end stages: tile sizes, image and region size limits, the look-up
// ramp, the pre-filters, the near-miss order and duplicate erasure, line counts, the spiral's
// order of tries; and images of every size up to the driver's largest, noise included, run through
// the whole front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/finder.h"
#include "codes/datamatrix/finder_spiral.h"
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

// The tile histogram, extremes included, against the 2 x 2 sums counted here: tiles narrower
// than 16 pixels, of 16 and 17, wider than a strip of bins and split into several strips, at the
// image border; and grey ranges whose bins span one value, fewer than 16, 16 and all, near black
// and near white.
TEST_F(StageTables, TileHistogramCountsEverySum) {
  const int32_t rows = 100, cols = 2100;
  TDM_Decoder* d = make(rows, cols);
  d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
  struct Range {
    int low, high;  // bins of the darkest and lightest 2 x 2 sums
  } ranges[] = {{30, 30}, {0, 7}, {10, 18}, {40, 55}, {40, 56}, {50, 63}, {56, 63}, {0, 63}};
  cv::RNG rng(3);
  for (const Range& g : ranges) {
    Image image(rows, cols, 0);
    // Mostly the two extreme greys, so that both extreme bins occur in every tile.
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        image.at(r, c) = static_cast<uint8_t>(rng.uniform(0, 8)
                                                  ? (rng.uniform(0, 2) ? 4 * g.low : 4 * g.high + 3)
                                                  : rng.uniform(4 * g.low, 4 * g.high + 4));
    ASSERT_EQ(DM_PrepareImage(d, rows, cols, image.rows.data()), 0);
    for (int32_t T : {1, 5, 15, 16, 17, 25, 84, 1030, 1041}) {
      d->tileSize = T;
      d->tileRows = std::min(rows / T, kTileGridMax);
      d->tileCols = std::min(cols / T, kTileGridMax);
      const int32_t last = d->tileCols - 1;
      for (auto [tr, tc] :
           {std::pair{0, 0}, std::pair{0, last}, std::pair{d->tileRows - 1, last}}) {
        if (tr < 0) continue;
        int32_t want[64] = {};
        for (int32_t r = T * tr; r < std::min(T * (tr + 1), rows - 1); ++r)
          for (int32_t c = T * tc; c < std::min(T * (tc + 1), cols - 1); ++c)
            ++want[(d->workRows[r][c] + d->workRows[r][c + 1] + d->workRows[r + 1][c] +
                    d->workRows[r + 1][c + 1]) >>
                   4];
        int32_t low = 63, high = 0;
        for (int32_t i = 59; i >= 0; --i)
          if (want[i]) low = i;
        for (int32_t i = 4; i < 64; ++i)
          if (want[i]) high = i;
        DM_TileHistogram(d, tr, tc);
        const TileTables& t = d->tiles[0];
        const int32_t idx = tr * d->tileCols + tc;
        for (int32_t i = 0; i < 64; ++i)
          ASSERT_EQ(t.histogram[i], want[i])
              << "bin " << i << ", tile size " << T << ", tile " << tr << "," << tc << ", bins "
              << g.low << ".." << g.high;
        EXPECT_EQ(t.minimum[idx], 4 * low) << T;
        EXPECT_EQ(t.maximum[idx], std::min(4 * high, 255)) << T;
      }
    }
  }
}

// The tile transitions of a grid inside the image read the pixels unclamped; with one more row
// of tiles past the image every read is clamped, and the tiles inside keep their counts. Grids
// that end short of the image and exactly at its border.
TEST_F(StageTables, TileTransitionsSameClampedOrNot) {
  TDM_Decoder* d = make(200, 200);
  cv::RNG rng(4);
  for (auto [rows, cols] : {std::pair{110, 140}, std::pair{100, 125}}) {
    d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
    Image image(rows, cols, 0);
    // Bars of random width and grey with noise: tiles of many transitions and of few.
    for (int32_t c = 0, grey = 40; c < cols; grey = 255 - grey)
      for (int32_t end = std::min(c + rng.uniform(1, 12), cols); c < end; ++c)
        for (int32_t r = 0; r < rows; ++r)
          image.at(r, c) = static_cast<uint8_t>(std::clamp(grey + rng.uniform(-30, 31), 0, 255));
    ASSERT_EQ(DM_PrepareImage(d, rows, cols, image.rows.data()), 0);
    ASSERT_EQ(DM_TileLevels(d), 0);
    // Again on the levels as the region growing left them.
    DM_TileTransitions(d);
    TileTables& t = d->tiles[0];
    const int32_t tiles = d->tileRows * d->tileCols;
    const std::vector<int16_t> inside(t.transitions, t.transitions + tiles);
    const int32_t most = t.maxTransitions;
    EXPECT_GT(most, 2);
    // The added row takes the levels of the last one.
    for (int32_t i = tiles; i < tiles + d->tileCols; ++i) {
      t.light[i] = t.light[i - d->tileCols];
      t.dark[i] = t.dark[i - d->tileCols];
      t.threshold[i] = t.threshold[i - d->tileCols];
    }
    ++d->tileRows;
    DM_TileTransitions(d);
    for (int32_t i = 0; i < tiles; ++i) ASSERT_EQ(t.transitions[i], inside[i]) << "tile " << i;
    EXPECT_GE(t.maxTransitions, most);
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

// Sharpening (methods 3 and 6) against its rule on the original pixels, stored two rows up and
// two columns left: rows too narrow for 16 pixels at a time, of 16 exactly and more with an
// overlapping last 16, of one column block (up to 255 pixels) and of several; greys that drive
// the sums beyond both ends of the byte.
TEST_F(StageTables, SharpeningReadsOnlyOriginalPixels) {
  TDM_Decoder* d = make(40, 400);
  cv::RNG rng(11);
  const uint8_t greys[] = {0, 255, 0, 255, 1, 254, 60, 128, 200};
  for (int method : {3, 6})
    for (int32_t cols : {5, 11, 19, 20, 21, 35, 36, 37, 100, 259, 260, 261, 400})
      for (int32_t rows : {4, 5, 9}) {
        Image image(rows, cols, 0);
        for (int32_t r = 0; r < rows; ++r)
          for (int32_t c = 0; c < cols; ++c) image.at(r, c) = greys[rng.uniform(0, 9)];
        d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, method, 0};
        ASSERT_EQ(DM_PrepareImage(d, rows, cols, image.rows.data()), 0);
        const int centre = method == 6 ? 24 : 28;
        const int weights[5][5] = {{-2, -1, -2, -1, -2},
                                   {-1, 0, 1, 0, -1},
                                   {-2, 1, centre, 1, -2},
                                   {-1, 0, 1, 0, -1},
                                   {-2, -1, -2, -1, -2}};
        for (int32_t r = 0; r < rows; ++r)
          for (int32_t c = 0; c < cols; ++c) {
            int want = image.at(r, c);
            if (r + 4 < rows && c + 4 < cols) {
              int sum = 0;
              for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x) sum += weights[y][x] * image.at(r + y, c + x);
              want = std::clamp(sum / (method == 6 ? 4 : 8), 0, 255);
              if (method == 6)
                want = std::max({want, int{image.at(r + 1, c + 1)}, int{image.at(r + 2, c + 1)},
                                 int{image.at(r + 1, c + 2)}, int{image.at(r + 2, c + 2)}});
            }
            ASSERT_EQ(d->workRows[r][c], want) << "method " << method << ", " << rows << "x" << cols
                                               << ", pixel " << r << "," << c;
          }
      }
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

// Line counts against each sample's place taken by division: sample k of n lies at
// (64 y0 n + k (64 y1 - 64 y0)) / (64 n) between the ends clamped into the image, likewise in x.
TEST_F(StageTables, LineCountsEverySample) {
  TDM_Decoder* d = make(90, 130);
  d->options = TDM_OptMode{1, 3, 1, 0, 0, 0, 0, 0, 0};
  Image image(90, 130, 0);
  cv::RNG rng(3);
  for (int32_t r = 0; r < image.height; ++r)
    for (int32_t c = 0; c < image.width; ++c)
      image.at(r, c) = static_cast<uint8_t>(rng.uniform(0, 256));
  ASSERT_EQ(DM_PrepareImage(d, image.height, image.width, image.rows.data()), 0);
  uint8_t* const* rows = d->workRows.get();
  struct Case {
    Segment s;
    int32_t n;
  } cases[] = {{{10.5f, 3.25f, 0, 120}, 120},
               {{2, 64, 85, 0}, 11},
               {{80.75f, 120.5f, -77.3f, -117}, 97},
               {{-20, -40, 130, 200}, 333},
               {{45, 65, 0.4f, -0.7f}, 57},
               {{1, 128, 87.9f, -126.9f}, 1000},
               {{60, 10, -59, 3}, 10}};
  for (const Case& c : cases)
    for (auto [low, high] : {std::pair{0, 255}, std::pair{128, 255}, std::pair{0, 31}}) {
      int32_t expected = 0;
      if (c.n >= 11) {
        const PointF a = clampInside(d, {c.s.y0, c.s.x0});
        const PointF b = clampInside(d, {c.s.y0 + c.s.dy, c.s.x0 + c.s.dx});
        const int64_t y0 = static_cast<int64_t>(a.y * 64), x0 = static_cast<int64_t>(a.x * 64);
        const int64_t y1 = static_cast<int64_t>(b.y * 64), x1 = static_cast<int64_t>(b.x * 64);
        const int64_t w = 64 * static_cast<int64_t>(c.n);
        for (int64_t k = 0; k < c.n; ++k) {
          const int32_t v = rows[(y0 * c.n + k * (y1 - y0)) / w][(x0 * c.n + k * (x1 - x0)) / w];
          expected += v >= low && v <= high;
        }
      }
      EXPECT_EQ(DM_CountOnLine(d, rows, c.s, low, high, c.n), expected)
          << c.s.y0 << "," << c.s.x0 << " + " << c.s.dy << "," << c.s.dx << ", " << c.n
          << " samples in " << low << ".." << high;
    }
}

// The spiral's sweeps against a walk of the same rings cell by cell, on random maps whose ring
// sides cross the blocks of 8 and 16 cells, wide and tall ones (sides visited again), with the
// seed table of each finder polarity. Tries change the map as growing and erasing do, and the
// scan may end at a try.
TEST_F(StageTables, SpiralTriesCellsInOrder) {
  uint8_t tables[3][8];
  for (int32_t polarity : {1, 2, 3}) {
    TDM_Decoder* d = make(120, 120);
    d->options = TDM_OptMode{2, polarity, 1, 0, 0, 0, 0, 0, 0};
    Image image(120, 120, 255);
    ASSERT_EQ(DM_PrepareImage(d, 120, 120, image.rows.data()), 0);
    ASSERT_EQ(DM_ScanCells(d, 1), 0);
    std::memcpy(tables[polarity - 1], d->seedTable, 8);
    DM_DeleteDecoder(&decoder);
  }
  struct Try {
    int32_t r, c, mask;
    bool operator==(const Try&) const = default;
  };
  struct Run {
    std::vector<uint8_t> map;
    std::vector<Try> tries;
    bool finished;
  };
  const int32_t stride = 64;
  // Clears the mask bit of the cell and of its right and lower neighbours, erases a 3 x 3 block
  // at every fifth try, and ends the scan at try stopAt.
  auto tryAt = [&](Run& run, int32_t stopAt, int32_t r, int32_t c, int32_t mask) {
    run.tries.push_back({r, c, mask});
    for (int32_t k : {0, 1, stride}) run.map[r * stride + c + k] &= static_cast<uint8_t>(~mask);
    if (run.tries.size() % 5 == 0)
      for (int32_t i = 0; i < 3; ++i) std::memset(&run.map[(r + i) * stride + c], 0, 3);
    return static_cast<int32_t>(run.tries.size()) != stopAt;
  };
  // The order as the finder defines it.
  auto cellByCell = [&](Run& run, int32_t R1, int32_t C1, const uint8_t* table, int32_t stopAt) {
    const int32_t R0 = 1, C0 = 1, cr = (R0 + R1) / 2, cc = (C0 + C1) / 2;
    const int32_t rings = std::max((R1 - R0) / 2, (C1 - C0) / 2);
    int32_t mask = 4;
    for (int32_t sweep = 0; sweep < 2; ++sweep) {
      int32_t top = cr, bottom = cr, left = cc, right = cc;
      auto visit = [&](int32_t r, int32_t c) {
        const uint8_t v = run.map[r * stride + c];
        if (v == 0) return true;
        if (sweep == 1) mask = table[mask & 7];
        return (v & mask) == 0 || tryAt(run, stopAt, r, c, mask);
      };
      for (int32_t ring = 0; ring < rings; ++ring) {
        const bool t = top > R0, b = (bottom < R1 - 1), l = (left > C0), rt = right < C1 - 1;
        top -= t;
        bottom += b;
        left -= l;
        right += rt;
        if (!rt && !t && !b && !l) break;
        for (int32_t c = left; c <= right; ++c)
          if (!visit(bottom, c)) return false;
        for (int32_t c = left; c <= right; ++c)
          if (!visit(top, c)) return false;
        for (int32_t r = top; r <= bottom; ++r)
          if (!visit(r, right)) return false;
        for (int32_t r = top; r <= bottom; ++r)
          if (!visit(r, left)) return false;
      }
    }
    return true;
  };
  const uint8_t values[] = {0,  8,  8,  9,          10,         12,         11,
                            13, 14, 15, 8 | 32 | 1, 8 | 64 | 2, 8 | 128 | 4};
  cv::RNG rng(11);
  for (auto [R1, C1] : {std::pair{30, 30}, std::pair{13, 45}, std::pair{45, 12}, std::pair{22, 35}})
    for (int32_t p = 0; p < 3; ++p)
      for (int32_t stopAt : {0, 7}) {
        std::vector<uint8_t> map(static_cast<size_t>(R1 + 2) * stride, 8);
        for (int32_t r = 1; r < R1; ++r)
          for (int32_t c = 1; c < C1; ++c) map[r * stride + c] = values[rng.uniform(0, 13)];
        Run plain{map, {}, false}, fast{map, {}, false};
        plain.finished = cellByCell(plain, R1, C1, tables[p], stopAt);
        fast.finished = spiralSweeps(
            fast.map.data(), stride, 1, R1, 1, C1, tables[p],
            [&](int32_t r, int32_t c, int32_t mask) { return tryAt(fast, stopAt, r, c, mask); });
        const std::string what = std::to_string(R1) + " x " + std::to_string(C1) +
                                 " cells, table " + std::to_string(p) + ", stop at " +
                                 std::to_string(stopAt);
        EXPECT_GT(plain.tries.size(), 6u) << what;
        EXPECT_EQ(fast.tries, plain.tries) << what;
        EXPECT_EQ(fast.finished, plain.finished) << what;
        EXPECT_EQ(fast.map, plain.map) << what;
      }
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
