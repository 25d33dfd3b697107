// Deep scan of near misses: each candidate that reached the size stage without decoding is
// re-binarised from the run's grey input with local statistics and read again from its stored
// corners.
#include <algorithm>
#include <cstring>
#include <utility>

#include "codes/datamatrix/block_stretch.h"
#include "codes/datamatrix/finder.h"

namespace velk::codes::datamatrix {

namespace {

// Upper limit on the near misses that pruneNearMisses() hands to the second pass.
constexpr int32_t kKeptAfterFirstPass = 4;

// Pixel rectangle in the working image; bottom and right are exclusive.
struct Box {
  int32_t top, left, bottom, right;
  int32_t area() const { return (bottom - top) * (right - left); }
};

// NextSlot gives up the current method only, NextEntry the whole near miss. UseTiles stays inside
// tryMethod(), where it selects the tile levels.
enum class Step { Ready, NextSlot, NextEntry, UseTiles };

struct Levels {
  int32_t dark = 0, light = 0;
  // With -1, DM_DeepLevelTable places the threshold midway between dark and light.
  int32_t threshold = -1;  // from the edge histogram; -1 none
};

// The scratch rows (the working rows during the deep scan) receive the grey input again.
void restoreScratch(TDM_Decoder* d) {
  if (!d->deepSource) return;
  // The caller's own pixels; the dot copy was made from the pre-filtered image.
  if (d->deepSource == d->callerRows) d->callerPixels = true;
  // Each try changes pixels in place, so without this copy a method would work on the output of
  // the one before.
  for (int32_t r = 0; r < d->workRowsCount; ++r)
    std::memcpy(d->workRows[r], d->deepSource[r], static_cast<size_t>(d->workCols));
}

void ensureBlockGrids(TDM_Decoder* d) {
  // Allocated by the first deep scan that needs them and kept for later runs of the context.
  if (d->blockMin) return;
  // Blocks are at least 12 pixels, so no region has more blocks a side than this.
  const int32_t side = std::min(d->maxRows, d->maxCols) / 12 + 2;
  const size_t n = static_cast<size_t>(side) * side;
  d->blockMin = allocateZeroed<uint8_t>(n);
  d->blockMax = allocateZeroed<uint8_t>(n);
  d->blockMinRows = allocateZeroed<uint8_t*>(side);
  d->blockMaxRows = allocateZeroed<uint8_t*>(side);
  for (int32_t i = 0; i < side; ++i) {
    d->blockMinRows[i] = d->blockMin.get() + static_cast<size_t>(i) * side;
    d->blockMaxRows[i] = d->blockMax.get() + static_cast<size_t>(i) * side;
  }
  d->blockGridSide = side;
}

// Upright bounding box of the four corners, held 8 pixels off the image border: rows from 3.2 to
// 100.7 become 8 to 100. Near a border the box can shrink to nothing, so tryMethod() checks its
// width.
Box boxOf(const TDM_Decoder* d, const PointF* c) {
  float y0 = c[0].y, y1 = c[0].y, x0 = c[0].x, x1 = c[0].x;
  for (int k = 1; k < 4; ++k) {
    y0 = std::min(y0, c[k].y);
    y1 = std::max(y1, c[k].y);
    x0 = std::min(x0, c[k].x);
    x1 = std::max(x1, c[k].x);
  }
  return {std::max(8, static_cast<int32_t>(y0)), std::max(8, static_cast<int32_t>(x0)),
          std::min(static_cast<int32_t>(y1), d->workRowsCount - 8),
          std::min(static_cast<int32_t>(x1), d->workCols - 8)};
}

// Mean tile levels strictly inside the box.
Step tileThreshold(const TDM_Decoder* d, const Box& b, int32_t method, Levels* out) {
  const TileTables& t = d->tiles[0];
  const int32_t T = std::max(d->tileSize, 1);
  // Tiles cut by the edge of the box are left out, as they mix in the surroundings. With tiles of
  // 10 pixels, a box from row 25 to row 68 uses tile rows 3 to 5, which are pixels 30 to 59.
  const int32_t tr0 = std::max(b.top / T + 1, 0), tr1 = std::min(b.bottom / T - 1, d->tileRows - 1);
  const int32_t tc0 = std::max(b.left / T + 1, 0), tc1 = std::min(b.right / T - 1, d->tileCols - 1);
  int32_t n = 0, sumDark = 0, sumLight = 0;
  for (int32_t tr = tr0; tr <= tr1; ++tr)
    for (int32_t tc = tc0; tc <= tc1; ++tc) {
      const int32_t idx = tr * d->tileCols + tc;
      // Tiles with a negative dark level or with crossed levels do not enter the mean.
      if (t.dark[idx] < 0 || t.dark[idx] > t.light[idx]) continue;
      ++n;
      sumDark += t.dark[idx];
      sumLight += t.light[idx];
    }
  // Without a usable tile, a box of at least four and a half tiles drops the near miss; a smaller
  // one only skips this method.
  if (n == 0) return 9 * T * T / 2 <= b.area() ? Step::NextEntry : Step::NextSlot;
  int32_t dark = sumDark / n, light = sumLight / n;
  if (light - dark < 6) return Step::NextSlot;
  if (method == 2) {
    // Both levels move inwards, and the second line uses the dark level already moved: 40 and 200
    // become 80 and then (80 + 600) / 4 = 170.
    dark = (light + 3 * dark) / 4;
    light = (dark + 3 * light) / 4;
  } else if (light >= 154 && light > dark + 102) {
    // A very bright light level comes down, but not below the smaller of itself and 192. Dark 20
    // and light 220 give a lowered value of 172, so 192 is taken.
    const int32_t lowered = light > dark + 152 ? dark + 152 : (light + 103 + dark) / 2;
    light = std::max(lowered, std::min(light, 192));
  }
  out->dark = dark;
  out->light = light;
  out->threshold = -1;
  return Step::Ready;
}

// One smoothing step of a grid value towards its neighbour.
inline void towards(uint8_t& g, int32_t neighbour) {
  g = static_cast<uint8_t>((7 * g + neighbour + 4) / 8);
}

// Every line is swept backwards and then forwards in place, so a value spreads along the whole
// line and not just to its neighbour. The first index is done for the whole grid before the
// second.
void smoothAlong(uint8_t* const* g, int32_t n) {
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = n - 2; i >= 0; --i) towards(g[i][j], g[i + 1][j]);
    for (int32_t i = 1; i < n; ++i) towards(g[i][j], g[i - 1][j]);
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = n - 2; j >= 0; --j) towards(g[i][j], g[i][j + 1]);
    for (int32_t j = 1; j < n; ++j) towards(g[i][j], g[i][j - 1]);
  }
}

// Needs an inner block: both indices from 1 to n - 2, as the callers' loops ensure.
inline int32_t around8(uint8_t* const* g, int32_t i, int32_t j) {
  return g[i - 1][j - 1] + g[i - 1][j] + g[i - 1][j + 1] + g[i][j - 1] + g[i][j + 1] +
         g[i + 1][j - 1] + g[i + 1][j] + g[i + 1][j + 1];
}

// Block minima and maxima around the box, smoothed, and every block pixel stretched between
// its block's levels.
Step normaliseBox(TDM_Decoder* d, const Box& b, int32_t method, uint8_t finderColour) {
  const int32_t h = b.bottom - b.top, w = b.right - b.left;
  int32_t t = 16;
  if (h < 64 && w < 64) t = 12;
  if (w >= 321 || h > 320) t = 24;
  int32_t bh = t, bw = t;
  // The longer side gets proportionally longer margins, because the grid has the same number of
  // blocks both ways. A box 200 high and 100 wide with t = 16 has bh = 32 and bw = 16; H = 282 and
  // W = 150 then give n = 9 and blocks of about 31 by 16 pixels.
  if (h > w)
    bh = t * h / std::max(w, 1);
  else
    bw = t * w / std::max(h, 1);
  const int32_t top = std::max(0, b.top - bh - 14), left = std::max(0, b.left - bw - 14);
  const int32_t bottom = std::min(d->workRowsCount, b.bottom + 14 + bh);
  const int32_t right = std::min(d->workCols, b.right + 14 + bw);
  const int32_t H = bottom - top - 10, W = right - left - 10;
  const int32_t n = std::min(std::min(H, W) / t, d->blockGridSide);
  if (n <= 0) return Step::NextEntry;

  uint8_t* const* p = d->workRows.get();
  uint8_t* const* gMin = d->blockMinRows.get();
  uint8_t* const* gMax = d->blockMaxRows.get();
  // Each block starts where the previous one ends, so rounding leaves neither gaps nor overlaps: H
  // = 100 with n = 7 gives offsets 0, 14, 28, 42 and so on.
  auto rowOf = [&](int32_t i) { return top + 5 + i * H / n; };
  auto colOf = [&](int32_t j) { return left + 5 + j * W / n; };
  d->boxMin = d->boxMax = p[top][left];
  int64_t sumMin = 0, sumMax = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const int32_t r0 = rowOf(i), r1 = rowOf(i + 1) - 1, c0 = colOf(j), c1 = colOf(j + 1) - 1;
      const int32_t first = p[r0][c0];
      // The range starts 3 levels either side of the first pixel, and moved records whether any
      // sampled pixel left it. Only every second row and column is looked at.
      int32_t mn = first - 3, mx = first + 3;
      bool moved = false;
      for (int32_t y = r0; y <= r1; y += 2)
        for (int32_t x = c0; x <= c1; x += 2) {
          const int32_t v = p[y][x];
          if (v < mn) {
            mn = v;
            moved = true;
          }
          if (v > mx) {
            mx = v;
            moved = true;
          }
        }
      d->boxMin = std::min(d->boxMin, mn);
      d->boxMax = std::max(d->boxMax, mx);
      sumMin += mn;
      sumMax += mx;
      // A flat block does not use its own narrow range. With a light finder a pixel of 120 lies
      // above both substituted levels, otherwise below both, so the whole block falls on one side.
      if (!moved) {
        gMin[i][j] = finderColour == 255 ? 0 : 249;
        gMax[i][j] = finderColour == 255 ? 6 : 255;
      } else {
        // The starting margin of 3 can run below 0 or above 255, which would wrap in a byte.
        gMin[i][j] = static_cast<uint8_t>(std::max(mn, 0));
        gMax[i][j] = static_cast<uint8_t>(std::min(mx, 255));
      }
    }
  // A mean block range above 250 leaves nothing to stretch. No pixel has been changed yet, so the
  // tile levels can still be applied to the plain copy.
  if (method == 2 && (sumMax - sumMin) / (static_cast<int64_t>(n) * n) > 250) return Step::UseTiles;
  if (d->boxMax - d->boxMin < 20) return Step::NextEntry;

  smoothAlong(gMin, n);
  smoothAlong(gMax, n);
  for (int32_t i = n - 2; i >= 1; --i)
    for (int32_t j = n - 2; j >= 1; --j) {
      const int32_t s8Min = around8(gMin, i, j), s8Max = around8(gMax, i, j);
      // The block weighs 24 parts and its eight neighbours one part each; the result is held
      // between a quarter of the neighbours' mean and four times that mean.
      int32_t mn = std::clamp((24 * gMin[i][j] + s8Min + 15) / 32, s8Min / 32, s8Min / 2);
      int32_t mx = std::clamp((24 * gMax[i][j] + s8Max + 15) / 32, s8Max / 32, s8Max / 2);
      // Twice the mean range of the neighbours is the widest range a block may keep. With mn = 40,
      // mx = 200 and g = 100 the levels become 70 and 171, about the same centre. The new maximum
      // is computed first because mn is overwritten next.
      const int32_t g = 2 * ((s8Max - s8Min) / 8);
      if (mx - mn > g + 1) {
        const int32_t newMax = (mn + 2 + mx + g) / 2;
        mn = (mx - g + mn) / 2;
        mx = newMax;
      }
      gMin[i][j] = static_cast<uint8_t>(std::clamp(mn, 0, 255));
      gMax[i][j] = static_cast<uint8_t>(std::clamp(mx, 0, 255));
    }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      // Inner blocks are averaged once more just before their pixels are stretched, so the
      // neighbours above and to the left already hold their final levels. Border blocks lack
      // neighbours and keep the smoothed levels.
      if (i >= 1 && j >= 1 && i <= n - 2 && j <= n - 2) {
        gMin[i][j] = static_cast<uint8_t>((24 * gMin[i][j] + around8(gMin, i, j) + 15) / 32);
        gMax[i][j] = static_cast<uint8_t>((24 * gMax[i][j] + around8(gMax, i, j) + 15) / 32);
      }
      const int32_t c0 = colOf(j), c1 = colOf(j + 1);
      for (int32_t y = rowOf(i); y < rowOf(i + 1); ++y)
        stretchBetween(p[y] + c0, c1 - c0, gMin[i][j], gMax[i][j]);
    }
  return Step::Ready;
}

// Weight of one edge sample inside the band, larger near the band's mean.
int64_t edgeWeight(int32_t d, int32_t mu, int32_t low, int32_t high) {
  // Here d is an edge strength, not the decoder. With mean 40 and band 13 to 80, strength 40
  // weighs 1742 + 1080 = 2822 and strength 20 weighs 603 + 280 = 883. A band side too narrow to
  // grade gives -1, and the sample is dropped.
  if (d > mu) {
    const int32_t r = high - mu, u = high - d;
    if (r <= 3) return -1;
    const int32_t b = u < r / 8 ? 16 : 18, c = u < 6 * r / 8 ? 17 : 0, e = u < 4 * r / 8 ? 19 : 0;
    return (b + c + e) * (high - low) / 2 + u * (mu - low);
  }
  const int32_t r = mu - low, u = d - low;
  if (r <= 2) return -1;
  const int32_t b = u > 7 * r / 8 ? 16 : 18, c = u > 5 * r / 8 ? 17 : 0, e = u > 3 * r / 8 ? 19 : 0;
  return (b + c + e) * (high - low) / 2 + u * (high - mu);
}

// Grey levels on both sides of the symbol's edges, from a histogram of edge pixels weighted by
// their edge strength.
Step edgeThreshold(TDM_Decoder* d, const Box& b, Levels* out) {
  uint8_t* const* p = d->workRows.get();
  // Only the middle half of each side is sampled: rows 100 to 300 give 150 to 249. This also
  // leaves room for the neighbour to the right and below that each sample reads.
  const int32_t r0 = (b.bottom + 3 * b.top) / 4, r1 = (b.top + 3 * b.bottom) / 4 - 1;
  const int32_t c0 = (b.right + 3 * b.left) / 4, c1 = (b.left + 3 * b.right) / 4 - 1;
  const int32_t ch = r1 - r0 + 1, cw = c1 - c0 + 1;
  if (ch < 1 || cw < 1) return Step::NextEntry;
  // The steps keep the work roughly constant for large boxes: 100 rows give a step of 3 and 34
  // sampled rows.
  const int32_t rs = std::max(1, (ch - 1) / 26), cs = std::max(1, (cw - 1) / 26);
  // This many edge samples only feed the running mean before any is weighted. For 100 by 100
  // pixels at step 3 it is 9801 / 288 + 5 = 39.
  const int32_t warmUp = (ch - 1) * (cw - 1) / (32 * rs * cs) + 5;
  uint32_t* hist = d->edgeHistogram;
  std::fill(hist, hist + 256, 0u);
  int64_t sum = 0;
  int32_t count = 0, mn = 255, mx = 0, weighted = 0;
  for (int32_t r = r0; r <= r1; r += rs)
    for (int32_t c = c0; c <= c1; c += cs) {
      const int32_t v = p[r][c];
      const int32_t e = std::max(std::abs(p[r][c + 1] - v), std::abs(p[r + 1][c] - v));
      if (e < 4 || e > 253) continue;
      sum += e;
      ++count;
      mn = std::min(mn, e);
      mx = std::max(mx, e);
      if (count <= warmUp) continue;
      // The band follows the running mean, pulled towards the spread of the strengths.
      int32_t mu = static_cast<int32_t>(sum / count);
      if (mn + mx > 5 * mu)
        mu = 7 * mu / 8;
      else if (mn > mu / 2 && mx > mu && mx < 2 * mu)
        mu = 9 * mu / 8;
      // With mean 30, smallest strength 4 and largest 200, the mean is first pulled down to 26;
      // the band is then 8 to 52.
      const int32_t low = std::max(mu / 3, mn), high = std::min(mx, 2 * mu);
      if (e < low || e > high) continue;
      const int64_t weight = edgeWeight(e, mu, low, high);
      if (weight < 0) continue;
      // The histogram is indexed by the grey value of the pixel; its edge strength only decides
      // the weight.
      hist[v] += static_cast<uint32_t>(weight);
      ++weighted;
    }
  if (weighted < 11) return Step::NextEntry;
  uint64_t total = 0;
  for (int32_t v = 0; v < 256; ++v) total += hist[v];
  int32_t low = -1, threshold = -1, high = -1;
  uint64_t cum = 0;
  // The threshold is the weighted median and low the lower quartile; the loop after this one finds
  // the upper quartile from the bright end.
  for (int32_t v = 0; v < 256 && threshold < 0; ++v) {
    cum += hist[v];
    if (low < 0 && 4 * cum >= total) low = v;
    if (2 * cum >= total) threshold = v;
  }
  cum = 0;
  for (int32_t v = 255; v >= 0; --v) {
    cum += hist[v];
    if (4 * cum >= total) {
      high = v;
      break;
    }
  }
  if (low < 0 || threshold < 0 || high < 0) return Step::NextEntry;
  // Both quartiles must be at least 8 levels from the median, otherwise the two sides of the edges
  // are not distinct enough.
  if (threshold - low < 8 || high - threshold < 8) return Step::NextEntry;
  out->dark = low;
  out->light = high;
  out->threshold = threshold;
  return Step::Ready;
}

// The levels applied around the box.
void applyLevels(TDM_Decoder* d, const Box& b, const Levels& levels, int32_t pass) {
  // The levels reach nine eighths of a tile beyond the box, so the surroundings are binarised like
  // the symbol: 18 pixels for tiles of 16. The 8 pixel border of the image stays untouched.
  const int32_t T = d->tileSize, reach = 9 * T / 8;
  const int32_t top = std::max(8, b.top - reach), left = std::max(8, b.left - reach);
  const int32_t bottom = std::min(d->workRowsCount - 8, b.bottom + reach);
  const int32_t right = std::min(d->workCols - 8, b.right + reach);
  uint8_t table[256];
  DM_DeepLevelTable(levels.dark, levels.light, levels.threshold, pass, table);
  uint8_t* const* p = d->workRows.get();
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = p[y];
    for (int32_t x = left; x < right; ++x) row[x] = table[row[x]];
  }
}

// The result counts only when step is Ready; refusals carry -1.
struct Attempt {
  Step step;
  int32_t result;
};

// The candidate state takes the near miss's corners and colour.
void loadCandidate(TDM_Decoder* d, const NearMiss& m) {
  DM_Candidate& c = d->candidate;
  std::memcpy(c.corners, m.corners, sizeof(c.corners));
  c.cornerCount = 4;
  c.finderColour = m.finderColour;
  c.spaceColour = static_cast<uint8_t>(255 - m.finderColour);
}

// One method on one near miss: NextSlot or NextEntry for a refusal, Ready with the driver's
// result otherwise.
Attempt tryMethod(TDM_Decoder* d, const NearMiss& m, int32_t method, int32_t pass) {
  loadCandidate(d, m);
  const Box b = boxOf(d, m.corners);
  // The box depends on the corners alone, so a box this narrow rules out every method at once.
  if (b.right < b.left + 10) return {Step::NextEntry, -1};
  restoreScratch(d);
  Levels levels;
  Step s = Step::UseTiles;
  // Methods 2 and 3 stretch the blocks first and then take the edge histogram from the stretched
  // pixels. Methods 0 and 1 go straight to the tile levels, as does method 2 when the blocks
  // already span nearly the full range.
  if (method >= 2) {
    s = normaliseBox(d, b, method, m.finderColour);
    if (s == Step::Ready) s = edgeThreshold(d, b, &levels);
  }
  if (s == Step::UseTiles) s = tileThreshold(d, b, method, &levels);
  if (s != Step::Ready) return {s, -1};
  applyLevels(d, b, levels, pass);
  int32_t r = DM_ReadCandidate(d);
  if (r < 0 && method == 2 && pass == 2) {
    // Once more with the histogram of the image as it now is.
    loadCandidate(d, m);
    // The rows are deliberately not restored: the histogram now sees pixels that the first table
    // already spread, and the new table is applied on top of it.
    if (edgeThreshold(d, b, &levels) != Step::Ready) return {Step::NextSlot, -1};
    applyLevels(d, b, levels, pass);
    r = DM_ReadCandidate(d);
  }
  return {Step::Ready, r};
}

// After the first pass the largest near misses go on to the second.
void pruneNearMisses(TDM_Decoder* d) {
  // Entry 0 is taken as the largest, and the list is cut at the first entry below 900 or below an
  // eighth of it. Areas 8000, 1200 and 950 keep two, since 8 * 950 = 7600 is less than 8000.
  // Entries behind the cut go whatever their size.
  int32_t keep = std::min(d->nearMissCount, kKeptAfterFirstPass);
  const int32_t largest = d->nearMissCount > 0 ? d->nearMisses[0].area : 0;
  for (int32_t i = 0; i < keep; ++i)
    if (d->nearMisses[i].area < 900 || (i >= 1 && 8 * d->nearMisses[i].area < largest)) {
      keep = i;
      break;
    }
  for (int32_t i = keep; i < kMaxNearMisses; ++i) d->nearMisses[i] = NearMiss{};
  d->nearMissCount = keep;
}

// Averages the corners and divides by 3 to get from pixels to cells: a row sum of 1200 gives pixel
// 300 and cell 100. A cell of 0 there means that the area is used up, so the near miss is skipped.
bool centreErased(TDM_Decoder* d, const NearMiss& m) {
  float sy = 0, sx = 0;
  for (const PointF& p : m.corners) {
    sy += p.y;
    sx += p.x;
  }
  const int32_t r = clampi(static_cast<int32_t>(sy / 4 / 3), 0, d->cellRows - 1);
  const int32_t c = clampi(static_cast<int32_t>(sx / 4 / 3), 0, d->cellCols - 1);
  return d->cellMapRows[r][c] == 0;
}

}  // namespace

void DM_DeepLevelTable(int32_t dark, int32_t light, int32_t threshold, int32_t pass,
                       uint8_t table[256]) {
  int32_t theta = 0, h = 0;
  if (pass == 2) {
    // For dark 40, light 200 and threshold 110 in the second pass, h is 20 - 1 = 19: values up to
    // 91 turn 0, values from 129 turn 255, and 100 gives 128 - 66 = 62. Other passes ignore the
    // threshold.
    theta = threshold >= 0 ? threshold : (dark + 1 + light) / 2;
    h = (light - dark) / 8;
    if (threshold >= 0) h = std::max(h - 1, 4);
  } else {
    theta = (dark + 1 + light) / 2;
    h = static_cast<int32_t>(0.15 * (light - dark));
  }
  // Inside the band a ramp through 128 (a product taken modulo 256 would fold dark pixels
  // near the threshold over to light).
  for (int32_t v = 0; v < 256; ++v) {
    // When h is 0 the first two cases cover every value, so the division below is not reached.
    if (v >= theta + h)
      table[v] = 255;
    else if (v <= theta - h)
      table[v] = 0;
    else
      table[v] = static_cast<uint8_t>(std::clamp(128 + (v - theta) * 127 / h, 0, 255));
  }
}

// Returns 1 when at least one record was stored. Nothing between the two swaps may return, or the
// context would be left with its working and scratch rows exchanged.
int32_t DM_DeepScan(TDM_Decoder* d, int32_t pass) {
  if (!d->deep) return 0;
  ensureBlockGrids(d);
  const int32_t before = d->resultCount;
  const int32_t slots = d->options.imageMode > 5 ? 2 : 1;
  // The scratch rows become the working image for the tries.
  std::swap(d->workRows, d->deepRows);
  bool stop = false;
  for (int32_t i = 0; i < d->nearMissCount && !stop; ++i) {
    // A full result list ends the scan only when no failure stage is recorded.
    if (d->resultCount >= d->options.maxSymbols && d->bestFailure.stage == 0) break;
    // Taken as a copy, because DM_EraseFound can change the list while this entry is still in use.
    const NearMiss entry = d->nearMisses[i];
    if (centreErased(d, entry)) continue;
    for (int32_t s = 0; s < slots && !stop; ++s) {
      // Up to imageMode 5 there is one try by method 0. Mode 6 tries method 1 first, then method 3
      // in the first pass or method 2 in the second.
      const int32_t method = d->options.imageMode <= 5 ? 0 : s == 0 ? 1 : pass == 1 ? 3 : 2;
      const Attempt a = tryMethod(d, entry, method, pass);
      if (a.step == Step::NextEntry) break;
      if (a.step != Step::Ready || a.result < 0) continue;
      // A repeat is refused before storing; the erase follows the record, as in the scan.
      if (DM_FoundIsDuplicate(d)) continue;
      const int32_t length = std::max(d->symbol.outputLength, kIdentifierLength);
      bool stored = false;
      // The strict comparison leaves a byte for the terminating zero: with size 100 and offset 90,
      // a length of 9 fits and 10 does not. A text that does not fit is not stored, but its area
      // is still erased.
      if (d->textOffset + length < d->textSize) {
        if (!DM_FillResult(d, d->resultCount, a.result, d->textOffset, 0)) {
          stop = true;
          break;
        }
        ++d->resultCount;
        d->textOffset += length + 1;
        stored = true;
      }
      const int32_t e = DM_EraseFound(d);
      if (stored && d->resultCount >= d->options.maxSymbols) stop = true;
      // The list may have shrunk: go on with the entry after the removed ones.
      i = std::min(e - 1, i);
      if (i >= 0) break;
    }
  }
  if (pass == 1) {
    pruneNearMisses(d);
    // Must come before the swap back, since restoreScratch() writes to workRows and these are
    // still the scratch rows here.
    restoreScratch(d);
  } else {
    for (NearMiss& m : d->nearMisses) m = NearMiss{};
    d->nearMissCount = 0;
  }
  std::swap(d->workRows, d->deepRows);
  return d->resultCount > before ? 1 : 0;
}

}  // namespace velk::codes::datamatrix
