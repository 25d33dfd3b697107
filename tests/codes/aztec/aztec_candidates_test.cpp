// Block thresholds, cleaning, the ring-depth map and the bull's-eye candidates on small images
// written straight into an instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "aztec_symbol_fixture.h"

namespace velk::codes::testing {
namespace {

// A run prepared for a rows x cols image whose grey values come from value(x, y).
void loadImage(AztecInstance& reader, int32_t rows, int32_t cols,
               const std::function<uint8_t(int32_t, int32_t)>& value) {
  TAZ_DecOpt& in = reader.instance();
  in.rows = rows;
  in.cols = cols;
  AZ_ResetRun(in);
  in.image.usedRows = rows;
  in.image.usedCols = cols;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) in.image.rows[y][x] = value(x, y);
}

// The same straight into the binarised plane (0 dark, 255 light).
void loadTernary(AztecInstance& reader, int32_t rows, int32_t cols,
                 const std::function<bool(int32_t, int32_t)>& dark) {
  loadImage(reader, rows, cols, [](int32_t, int32_t) { return uint8_t(255); });
  AztecPlane& t = reader.work().ternary;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) t.rows[y][x] = dark(x, y) ? 0 : 255;
}

int chebyshev(int32_t x, int32_t y, int32_t cx, int32_t cy) {
  return std::max(std::abs(x - cx), std::abs(y - cy));
}

TEST(AztecThreshold, BlocksByTheirOwnSpread) {
  struct Case {
    const char* name;
    int32_t rows, cols, row, col;
    std::function<uint8_t(int32_t, int32_t)> value;
    int32_t threshold;
  };
  const std::vector<Case> cases = {
      {"uniform light: all light", 64, 64, 0, 0, [](int32_t, int32_t) { return uint8_t(200); },
       194},
      {"uniform dark: all dark", 64, 64, 0, 0, [](int32_t, int32_t) { return uint8_t(50); }, 56},
      {"spread 9 is uniform", 64, 64, 0, 0,
       [](int32_t x, int32_t) { return uint8_t(x % 2 ? 109 : 100); }, 115},
      {"spread 10 splits", 64, 64, 0, 0,
       [](int32_t x, int32_t) { return uint8_t(x % 2 ? 110 : 100); }, 106},
      // A 5 x 5 corner block has q = 0: its one dark pixel counts.
      {"partial block, q = 0", 37, 37, 32, 32,
       [](int32_t x, int32_t y) { return uint8_t(x == 36 && y == 36 ? 0 : 200); }, 101},
      // 1/64 of a full block is ignored at each end.
      {"outliers ignored", 32, 32, 0, 0,
       [](int32_t x, int32_t y) { return uint8_t(x < 16 && y == 0 ? 0 : 200); }, 194},
  };
  for (const Case& c : cases) {
    AztecInstance reader(64, 64);
    loadImage(reader, c.rows, c.cols, c.value);
    EXPECT_EQ(AZ_BlockThreshold(reader.instance(), c.row, c.col), c.threshold) << c.name;
  }
}

TEST(AztecThreshold, ValuesInTheDeadBandAreUndecidedThenLight) {
  AztecInstance reader(32, 32);
  // Threshold 121 for 100 / 140; 116 and 126 are t - 5 and t + 5, 115 and 127 just beyond.
  const uint8_t probe[4] = {115, 116, 126, 127};
  loadImage(reader, 32, 32, [&](int32_t x, int32_t y) {
    if (y == 10 && x >= 10 && x < 14) return probe[x - 10];
    return uint8_t((x + y) % 2 ? 140 : 100);
  });
  ASSERT_EQ(AZ_BlockThreshold(reader.instance(), 0, 0), 121);
  AZ_Binarise(reader.instance());
  const uint8_t* row = reader.work().ternary.rows[10];
  EXPECT_EQ(row[10], 0);
  EXPECT_EQ(row[11], 128);
  EXPECT_EQ(row[12], 128);
  EXPECT_EQ(row[13], 255);
  AZ_CleanTernary(reader.instance());
  EXPECT_EQ(row[11], 255);
  EXPECT_EQ(row[12], 255);
}

// Every pixel classed by its block's threshold as plainly written, on blocks cut by the image
// edge, a uniform block and one whose limit lies beyond the grey range.
TEST(AztecThreshold, BinarisationMatchesThePlainComputation) {
  std::srand(5);
  for (auto [rows, cols] : {std::pair{37, 53}, {64, 70}, {5, 100}}) {
    AztecInstance reader(64, 128);
    loadImage(reader, rows, cols, [](int32_t x, int32_t y) {
      // 245 / 255 give the threshold 251, whose light limit 256 lies beyond a byte; 3 alone a
      // uniform block.
      if (x < 32) return uint8_t(y < 32 ? (x % 2 ? 245 : 255) : 3);
      return uint8_t(y < 16 ? std::rand() % 256 : 90 + std::rand() % 40);
    });
    AZ_Binarise(reader.instance());
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x) {
        const int t = AZ_BlockThreshold(reader.instance(), y / 32 * 32, x / 32 * 32);
        const int v = reader.instance().image.rows[y][x];
        ASSERT_EQ(reader.work().ternary.rows[y][x], v > t + 5 ? 255 : (v < t - 5 ? 0 : 128))
            << rows << "x" << cols << " at " << x << "," << y;
      }
  }
}

// A module of three pixels rendered off the pixel grid keeps two whole pixels a side: a block
// of 2 x 2 dark pixels (three dark neighbours each) is a module and stays; fewer go.
TEST(AztecCleaning, LoneDarkPixelsTurnLightThreeDarkNeighboursStay) {
  struct Case {
    std::vector<std::pair<int, int>> dark;
    uint8_t centre;
  };
  const std::vector<Case> cases = {
      {{{5, 5}}, 255},
      {{{5, 5}, {4, 5}, {5, 4}}, 255},                // two neighbours
      {{{5, 5}, {4, 5}, {6, 5}, {5, 4}}, 0},          // three neighbours
      {{{5, 5}, {6, 5}, {5, 6}, {6, 6}}, 0},          // a 2 x 2 block
      {{{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}, 0},  // four
      {{{5, 5}, {4, 4}, {6, 6}, {4, 6}, {6, 4}}, 0},  // four diagonal ones
  };
  for (const Case& c : cases) {
    AztecInstance reader(16, 16);
    loadTernary(reader, 12, 12, [&](int32_t x, int32_t y) {
      for (auto [dx, dy] : c.dark)
        if (dx == x && dy == y) return true;
      return false;
    });
    AZ_CleanTernary(reader.instance());
    EXPECT_EQ(reader.work().ternary.rows[5][5], c.centre) << c.dark.size();
  }
}

TEST(AztecDepth, NestedSquaresCountTheirRingsAndParityIsColour) {
  AztecInstance reader(64, 64);
  // Rings three pixels wide around (30, 30): dark centre, then light, dark, light, dark.
  loadTernary(reader, 61, 61, [](int32_t x, int32_t y) {
    const int d = chebyshev(x, y, 30, 30);
    return d < 15 && (d / 3) % 2 == 0;
  });
  AZ_RingDepth(reader.instance());
  const AztecWork& w = reader.work();
  EXPECT_EQ(w.maxDepth, 6);
  EXPECT_EQ(w.depth.rows[30][30], 6);
  EXPECT_EQ(w.depth.rows[30][34], 5);
  EXPECT_EQ(w.depth.rows[0][0], 1);
  for (int32_t y = 0; y < 61; ++y)
    for (int32_t x = 0; x < 61; ++x)
      ASSERT_EQ(w.depth.rows[y][x] % 2, w.ternary.rows[y][x] > 128 ? 1 : 0) << x << "," << y;
}

TEST(AztecDepth, DeepTexturesSaturateBelowTheFillMarks) {
  AztecInstance reader(1000, 1000);
  // 500 one-pixel rings: far deeper than a depth byte below the marks can count.
  loadTernary(reader, 1000, 1000,
              [](int32_t x, int32_t y) { return chebyshev(x, y, 500, 500) % 2 == 0; });
  AZ_RingDepth(reader.instance());
  const AztecWork& w = reader.work();
  EXPECT_EQ(w.maxDepth, 199);
  for (int32_t y = 0; y < 1000; y += 7)
    for (int32_t x = 0; x < 1000; x += 7) {
      const uint8_t d = w.depth.rows[y][x];
      ASSERT_LT(d, 200);
      ASSERT_EQ(d % 2, w.ternary.rows[y][x] > 128 ? 1 : 0);
    }
  EXPECT_GT(AZ_CollectCandidates(reader.instance()), 0);
}

// The cleaning and the depth map as plainly written (a copy, marks, then the reductions by 2),
// against the reader's row-at-a-time and sixteen-pixel forms, on sizes around the vector width.
TEST(AztecPlanes, CleaningAndDepthMatchThePlainComputation) {
  auto plainClean = [](std::vector<std::vector<uint8_t>>& t) {
    const auto copy = t;
    const size_t rows = t.size(), cols = t[0].size();
    for (size_t r = 1; r + 1 < rows; ++r)
      for (size_t c = 1; c + 1 < cols; ++c) {
        int dark = 0;
        for (size_t y = r - 1; y <= r + 1; ++y)
          for (size_t x = c - 1; x <= c + 1; ++x) dark += copy[y][x] < 128;
        if (copy[r][c] == 0 && dark < 4) t[r][c] = 127;
      }
    for (auto& row : t)
      for (uint8_t& v : row)
        if (v >= 127 && v <= 129) v = 255;
  };
  auto reduce = [](int v, int limit) { return v > limit ? v - 2 * ((v - limit + 1) / 2) : v; };
  auto plainDepth = [&](const std::vector<std::vector<uint8_t>>& t) {
    const size_t rows = t.size(), cols = t[0].size();
    std::vector<std::vector<int>> d(rows, std::vector<int>(cols));
    for (size_t c = 0; c < cols; ++c) d[0][c] = t[0][c] > 128;
    for (size_t r = 1; r < rows; ++r) {
      for (size_t c = 0; c < cols; ++c) {
        const bool light = t[r][c] > 128;
        d[r][c] = std::min(d[r - 1][c] + (light != (t[r - 1][c] > 128)), light ? 199 : 198);
      }
      d[r][0] = reduce(d[r][0], 1);
      for (size_t c = 1; c < cols; ++c) d[r][c] = reduce(d[r][c], d[r][c - 1] + 1);
      d[r][cols - 1] = reduce(d[r][cols - 1], 1);
      for (size_t c = cols - 1; c-- > 0;) d[r][c] = reduce(d[r][c], d[r][c + 1] + 1);
    }
    return d;
  };
  const std::vector<std::pair<int32_t, int32_t>> sizes = {
      {1, 1}, {2, 40}, {3, 3}, {40, 1}, {5, 16}, {17, 17}, {33, 47}, {64, 200}, {250, 250}};
  std::srand(7);
  for (auto [rows, cols] : sizes) {
    AztecInstance reader(256, 256);
    // Nested squares (deep rings) under speckle of all three classes; every third row repeats
    // the one above.
    const uint8_t classes[3] = {0, 128, 255};
    loadTernary(reader, rows, cols, [](int32_t, int32_t) { return false; });
    std::vector<std::vector<uint8_t>> plain(size_t(rows), std::vector<uint8_t>(size_t(cols), 0));
    AztecPlane& t = reader.work().ternary;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x) {
        const int ring = chebyshev(x, y, cols / 2, rows / 2) / 2;
        const int r = std::rand() % 8;
        t.rows[y][x] = y % 3 == 1 ? t.rows[y - 1][x] : r < 3 ? classes[r] : (ring % 2 ? 255 : 0);
        plain[size_t(y)][size_t(x)] = t.rows[y][x];
      }
    AZ_CleanTernary(reader.instance());
    plainClean(plain);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x)
        ASSERT_EQ(t.rows[y][x], plain[size_t(y)][size_t(x)])
            << rows << "x" << cols << " at " << x << "," << y;
    AZ_RingDepth(reader.instance());
    const auto depth = plainDepth(plain);
    int deepest = 0;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x) {
        ASSERT_EQ(reader.work().depth.rows[y][x], depth[size_t(y)][size_t(x)])
            << rows << "x" << cols << " at " << x << "," << y;
        deepest = std::max(deepest, depth[size_t(y)][size_t(x)]);
      }
    EXPECT_EQ(reader.work().maxDepth, deepest) << rows << "x" << cols;
  }
}

TEST(AztecCandidates, SixthRegionIsFilledButNotKept) {
  AztecInstance reader(64, 200);
  // Six equal targets in a row, each a dark centre in a light and a dark ring.
  loadTernary(reader, 30, 192, [](int32_t x, int32_t y) {
    const int d = chebyshev(x % 32, y, 15, 15);
    return d < 9 && (d / 3) % 2 == 0;
  });
  AZ_RingDepth(reader.instance());
  ASSERT_EQ(reader.work().maxDepth, 4);
  EXPECT_EQ(AZ_CollectCandidates(reader.instance()), 5);
  const AztecWork& w = reader.work();
  // The scan runs from the right, so the leftmost target is the dropped sixth.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(w.candidates[i].x, 32 * (5 - i) + 15) << i;
    EXPECT_EQ(w.candidates[i].y, 15) << i;
    EXPECT_EQ(w.depth.rows[15][32 * (5 - i) + 15], 254);
  }
  EXPECT_EQ(w.depth.rows[15][15], 254);  // filled and marked all the same
  EXPECT_EQ(w.depth.rows[15][14], 255);
}

TEST(AztecCandidates, RegionBeyondTheStackKeepsItsCentroid) {
  AztecInstance reader(400, 400);
  // A dark square of 280 x 280 pixels inside a light and a dark ring.
  loadTernary(reader, 400, 400, [](int32_t x, int32_t y) {
    const int d = chebyshev(x, y, 200, 200);
    return d < 140 || (d >= 160 && d < 180);
  });
  AZ_RingDepth(reader.instance());
  // The fill stops pushing at the stack limit, so the square comes in several pieces, each
  // with the centre of what was filled.
  const int32_t found = AZ_CollectCandidates(reader.instance());
  ASSERT_GT(found, 1);
  const AztecWork& w = reader.work();
  for (int32_t i = 0; i < found; ++i) {
    EXPECT_LT(chebyshev(w.candidates[i].x, w.candidates[i].y, 200, 200), 140) << i;
    EXPECT_EQ(w.depth.rows[w.candidates[i].y][w.candidates[i].x], 254) << i;
  }
}

}  // namespace
}  // namespace velk::codes::testing
