// Code region localisation: 24 x 24 tiles with many strong gradients of one direction are
// tested for bar transitions across it, scored, refined, and grouped with the tiles on the same
// line across the bars. All positions in 1/12-pixel fixed point, truncated toward zero.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

constexpr int32_t kTile = 24;
constexpr int32_t kMinPixels = 12;
constexpr int32_t kMinSum = 1009;
constexpr int32_t kStep = 11;      // grey step of one transition
constexpr int32_t kAxisOne = 256;  // larger component of a region's axis direction
constexpr int32_t kAlongLimit = 144;

struct Vec {
  int32_t row, col;
};

inline int32_t grey(const TL_Decoder& d, int32_t r, int32_t c) { return d.rowPointers[r][c]; }

inline bool inside(const TL_Decoder& d, Vec p) {
  return p.row >= 0 && p.row < d.rows && p.col >= 0 && p.col < d.cols;
}

// (wa * a + wb * b) / 12 coordinate by coordinate, a and b in pixels.
inline Vec blend(int32_t wa, Vec a, int32_t wb, Vec b) {
  return {(wa * a.row + wb * b.row) / 12, (wa * a.col + wb * b.col) / 12};
}

// A quotient moved one step away from zero.
inline int32_t awayFromZero(int32_t q) { return q > 0 ? q + 1 : q < 0 ? q - 1 : 0; }

// Gradient census of the tile at origin; false when it has too few strong gradients. The
// direction is (b, a) as (row, column), its larger component 12.
bool tileDirection(const TL_Decoder& d, int32_t row0, int32_t col0, int32_t* b, int32_t* a) {
  int32_t counted = 0, sx = 0, sy = 0, sxy = 0, syx = 0;
  for (int32_t r = row0 + 1; r < row0 + kTile - 1; r += 2) {
    const uint8_t* up = d.rowPointers[r - 1];
    const uint8_t* here = d.rowPointers[r];
    const uint8_t* down = d.rowPointers[r + 1];
    for (int32_t c = col0 + 1; c < col0 + kTile - 1; c += 2) {
      const int32_t gx = here[c + 1] - here[c - 1];
      const int32_t gy = down[c] - up[c];
      if (gx * gx + gy * gy <= kStrongGradient) continue;
      ++counted;
      const int32_t s = (gx > 0 && gy < 0) || (gx < 0 && gy > 0) ? -1 : 1;
      const int32_t ax = std::abs(gx), ay = std::abs(gy);
      if (ay > ax)
        sy += ay, sxy += s * ax;
      else
        sx += ax, syx += s * ay;
    }
  }
  if (counted < kMinPixels || std::max(sx, sy) < kMinSum) return false;
  if (2 * sx < sy) {
    *b = 12, *a = awayFromZero(12 * sxy / sy);
  } else if (2 * sy < sx) {
    *a = 12, *b = awayFromZero(12 * syx / sx);
  } else if (std::abs(sxy) + std::abs(sx) < std::abs(sy) + std::abs(syx)) {
    if (syx < 0) sx = -sx, syx = -syx;
    *b = 12, *a = 12 * (sxy + sx) / (sy + syx);
  } else {
    if (sxy < 0) sy = -sy, sxy = -sxy;
    *a = 12, *b = 12 * (sy + syx) / (sxy + sx);
  }
  return true;
}

// Transitions across the bars on a 13 x 13 grid spanning centre +- g +- h; -1 when the grid
// leaves the image.
int32_t transitionScore(const TL_Decoder& d, Vec centre, Vec g, Vec h) {
  const Vec pp{centre.row + g.row + h.row, centre.col + g.col + h.col};
  const Vec pm{centre.row + g.row - h.row, centre.col + g.col - h.col};
  const Vec mp{centre.row - g.row + h.row, centre.col - g.col + h.col};
  const Vec mm{centre.row - g.row - h.row, centre.col - g.col - h.col};
  if (!inside(d, pp) || !inside(d, pm) || !inside(d, mp) || !inside(d, mm)) return -1;
  int32_t transitions = 0, lo = 0, hi = 0;
  for (int32_t k = 0; k <= 12; ++k) {
    const Vec e1 = blend(12 - k, pp, k, mp);
    const Vec e2 = blend(12 - k, pm, k, mm);
    int32_t sum = 0;
    for (int32_t j = 0; j <= 12; ++j) {
      const Vec p = blend(12 - j, e1, j, e2);
      sum += grey(d, p.row, p.col);
    }
    const int32_t v = sum / 13;
    if (k == 0) {
      lo = hi = v;
      continue;
    }
    lo = std::min(lo, v), hi = std::max(hi, v);
    if (hi - lo > kStep) {
      transitions += hi - lo > 2 * kStep + 1 ? 2 : 1;
      lo = hi = v;
    }
  }
  return transitions;
}

// Keeps the best `capacity` records of a list sorted by falling score; a new record goes after
// those scoring at least as much, and the last one drops out of a full list.
template <class Record>
void insertByScore(Record* list, int32_t& count, const Record& record, int32_t capacity) {
  int32_t at = 0;
  while (at < count && list[at].score >= record.score) ++at;
  if (at >= capacity) return;
  const int32_t moved = std::min(count, capacity - 1) - at;
  std::memmove(list + at + 1, list + at, sizeof(Record) * std::max(moved, 0));
  list[at] = record;
  count = std::min(count + 1, capacity);
}

// The line across the bars with the most grey steps replaces the tile's score and centre.
void refineTile(const TL_Decoder& d, TL_TileCandidate& tile) {
  const int32_t a = tile.dirCol, b = tile.dirRow;
  const int32_t margin = std::abs(a) + std::abs(b) + 2;
  if (tile.centreRow <= margin || tile.centreCol <= margin || tile.centreRow >= d.rows - margin ||
      tile.centreCol >= d.cols - margin)
    return;
  const Vec g{b, a}, h{-a, b};
  const Vec top{12 * (tile.centreRow + h.row), 12 * (tile.centreCol + h.col)};
  int32_t best = 0;
  Vec bestPoint{};
  for (int32_t m = 0; m <= 12; ++m) {
    const Vec base{top.row - 2 * m * h.row, top.col - 2 * m * h.col};
    int32_t count = 0, previous = -1;
    for (int32_t t = 0; t < kTile; ++t) {
      const int32_t r = (base.row + (12 - t) * g.row) / 12;
      const int32_t c = (base.col + (12 - t) * g.col) / 12;
      const int32_t v = grey(d, r, c);
      if (t > 0 && std::abs(v - previous) >= kStep) ++count;
      previous = v;
    }
    if (count > best) best = count, bestPoint = {base.row / 12, base.col / 12};
  }
  if (best > 0) {
    tile.score = best;
    tile.centreRow = bestPoint.row;
    tile.centreCol = bestPoint.col;
  }
}

int64_t distance2(Vec p, Vec q) {
  const int64_t dr = p.row - q.row, dc = p.col - q.col;
  return dr * dr + dc * dc;
}

bool alongSmall(const TL_TileCandidate& t, int32_t dRow, int32_t dCol) {
  return std::abs(dCol * t.dirRow - dRow * t.dirCol) < kAlongLimit;
}

// Tile i with every earlier tile on its line across the bars.
TL_Region groupRegion(const TL_Decoder& d, int32_t i) {
  const TL_TileCandidate& ti = d.tiles[i];
  int64_t sumRow = ti.centreRow, sumCol = ti.centreCol;
  int32_t members = 1, score = ti.score;
  Vec end1{ti.centreRow, ti.centreCol}, end2 = end1;
  int64_t largest = 0;
  for (int32_t j = 0; j < i; ++j) {
    const TL_TileCandidate& tj = d.tiles[j];
    const int32_t dRow = tj.centreRow - ti.centreRow, dCol = tj.centreCol - ti.centreCol;
    if (!alongSmall(tj, dRow, dCol) || !alongSmall(ti, dRow, dCol)) continue;
    sumRow += tj.centreRow, sumCol += tj.centreCol;
    ++members;
    score += tj.score;
    const Vec p{tj.centreRow, tj.centreCol};
    const int64_t to1 = distance2(p, end1), to2 = distance2(p, end2);
    if (to1 < to2) {
      if (to2 > largest) end1 = p, largest = to2;
    } else if (to1 > largest) {
      end2 = p, largest = to1;
    }
  }
  TL_Region region{};
  region.centreRow = static_cast<int32_t>(sumRow / members);
  region.centreCol = static_cast<int32_t>(sumCol / members);
  region.score = score;
  const int32_t vRow = end1.row - end2.row, vCol = end1.col - end2.col;
  if (vRow != 0 || vCol != 0) {
    if (std::abs(vRow) >= std::abs(vCol)) {
      region.dirRow = kAxisOne;
      region.dirCol = vCol * kAxisOne / vRow;
    } else {
      region.dirCol = kAxisOne;
      region.dirRow = vRow * kAxisOne / vCol;
    }
  }
  return region;
}

}  // namespace

int32_t L_FindCodeRegions(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                          int32_t lastRow, int32_t limit) {
  TL_Decoder& d = *decoder;
  d.tileCount = 0;
  d.regionCount = 0;
  std::memset(d.tiles, 0, sizeof d.tiles);
  std::memset(d.regions, 0, sizeof d.regions);
  if (firstRow < 0 || firstCol < 0 || lastRow >= d.rows || lastCol >= d.cols) return 0;
  // Never more than the list holds, whatever the caller's limit.
  const int32_t capacity = std::min(limit - 2, kLinearRegionRecords);
  if (capacity < 1) return 0;

  for (int32_t tr = firstRow / kTile; tr < lastRow / kTile; ++tr) {
    for (int32_t tc = firstCol / kTile; tc < lastCol / kTile; ++tc) {
      const int32_t row0 = tr * kTile, col0 = tc * kTile;
      int32_t a = 0, b = 0;
      if (!tileDirection(d, row0, col0, &b, &a)) continue;
      const Vec centre{row0 + kTile / 2, col0 + kTile / 2};
      const int32_t score = transitionScore(d, centre, Vec{b, a}, Vec{-a, b});
      if (score < 1) continue;
      insertByScore(d.tiles, d.tileCount, TL_TileCandidate{score, centre.row, centre.col, b, a},
                    kLinearMaxTiles);
    }
  }
  for (int32_t i = 0; i < d.tileCount; ++i) refineTile(d, d.tiles[i]);
  for (int32_t i = 0; i < d.tileCount; ++i)
    if (d.tiles[i].score > 0) insertByScore(d.regions, d.regionCount, groupRegion(d, i), capacity);
  return d.regionCount;
}

}  // namespace velk::codes
