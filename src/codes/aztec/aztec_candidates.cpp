// Block binarisation, cleaning, the ring-depth map and the bull's-eye candidates: a bull's eye
// is where the most nested light and dark rings separate a pixel from the image border.
#include <algorithm>
#include <cstring>

#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

constexpr int32_t kBlock = 32;
constexpr int32_t kDeadBand = 5;
// Depth stays below the fill marks (255 filled, 254 a centre, 200 and more never seeded).
constexpr uint8_t kDeepestLight = 199;
constexpr uint8_t kDeepestDark = 198;

bool isLight(uint8_t v) { return v > 128; }

// Sixteen pixels at a time in the compiler's vector type (a comparison gives 0xFF or 0 per
// byte); each vector loop states the plain formula it computes and ends in that formula.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
constexpr int32_t kLanes = 16;
Bytes16 load16(const uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store16(uint8_t* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

int32_t AZ_BlockThreshold(const TAZ_DecOpt& instance, int32_t row, int32_t col) {
  const AztecPlane& image = instance.image;
  const int32_t rowEnd = std::min(row + kBlock, image.usedRows);
  const int32_t colEnd = std::min(col + kBlock, image.usedCols);
  int32_t histogram[256] = {};
  for (int32_t r = row; r < rowEnd; ++r)
    for (int32_t c = col; c < colEnd; ++c) ++histogram[image.rows[r][c]];
  const int32_t n = std::max(0, rowEnd - row) * std::max(0, colEnd - col);
  const int32_t q = n / 64;
  int32_t lo = 0, hi = 255;
  for (int32_t sum = 0; lo < 255; ++lo)
    if ((sum += histogram[lo]) > q) break;
  for (int32_t sum = 0; hi > 0; --hi)
    if ((sum += histogram[hi]) > q) break;
  const int32_t mid = (lo + hi) / 2 + 1;
  if (hi - lo >= 10) return mid;
  return mid > 128 ? lo - 6 : hi + 6;  // a uniform block: all light or all dark
}

void AZ_Binarise(TAZ_DecOpt& instance) {
  const AztecPlane& image = instance.image;
  AztecPlane& ternary = instance.work->ternary;
  const int32_t rows = std::min(image.usedRows, ternary.usedRows);
  const int32_t cols = std::min(image.usedCols, ternary.usedCols);
  for (int32_t r0 = 0; r0 < rows; r0 += kBlock) {
    for (int32_t c0 = 0; c0 < cols; c0 += kBlock) {
      const int32_t t = AZ_BlockThreshold(instance, r0, c0);
      // The block's classes by grey value, looked up for each of its (up to 1024) pixels.
      uint8_t classOf[256];
      for (int32_t v = 0; v < 256; ++v)
        classOf[v] = v > t + kDeadBand ? 255 : (v < t - kDeadBand ? 0 : 128);
      const int32_t rowEnd = std::min(r0 + kBlock, rows), colEnd = std::min(c0 + kBlock, cols);
      // Both limits bytes: classOf[v] sixteen pixels at a time.
      const bool byVector = t - kDeadBand >= 0 && t + kDeadBand <= 255;
      for (int32_t r = r0; r < rowEnd; ++r) {
        const uint8_t* in = image.rows[r];
        uint8_t* out = ternary.rows[r];
        int32_t c = c0;
        for (; byVector && c + kLanes <= colEnd; c += kLanes) {
          const Bytes16 v = load16(in + c);
          const Bytes16 light = Bytes16(v > uint8_t(t + kDeadBand));
          const Bytes16 dark = Bytes16(v < uint8_t(t - kDeadBand));
          store16(out + c, light | (~(light | dark) & 128));
        }
        for (; c < colEnd; ++c) out[c] = classOf[in[c]];
      }
    }
  }
}

void AZ_CleanTernary(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  AztecPlane& ternary = w.ternary;
  const int32_t rows = ternary.usedRows, cols = ternary.usedCols;
  // A pixel with fewer than three of its eight neighbours in its own class is marked weak, and
  // weak and undecided pixels end light. A light pixel ends light either way, so only dark
  // pixels are tested: one with fewer than four dark pixels in the 3 x 3 block around and with
  // it turns light (a module of three pixels drawn half a pixel off the grid keeps a block of
  // 2 x 2 whole pixels, three neighbours each, which must stay). The counts are those of the
  // image before cleaning, so each row is kept as it was in two rows of ternaryCopy before it
  // is rewritten; the 3 x 3 count is the sum of three column counts.
  auto finalValue = [](uint8_t v) { return uint8_t(v == 0 ? 0 : 255); };
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* out = ternary.rows[r];
    if (r == 0 || r + 1 >= rows) {  // the outermost rows are not tested
      if (r == 0 && rows > 2) std::memcpy(w.ternaryCopy.rows[0], out, size_t(cols));
      for (int32_t c = 0; c < cols; ++c) out[c] = finalValue(out[c]);
      continue;
    }
    const uint8_t* up = w.ternaryCopy.rows[(r - 1) & 1];
    uint8_t* here = w.ternaryCopy.rows[r & 1];
    const uint8_t* down = ternary.rows[r + 1];
    std::memcpy(here, out, size_t(cols));
    uint8_t* dark = w.ternaryCopy.rows[2];  // dark pixels per column of the three rows
    // dark[c] = (up[c] < 128) + (here[c] < 128) + (down[c] < 128)
    int32_t c = 0;
    for (; c + kLanes <= cols; c += kLanes) {
      const Bytes16 masks = Bytes16(load16(up + c) < 128) + Bytes16(load16(here + c) < 128) +
                            Bytes16(load16(down + c) < 128);
      store16(dark + c, -masks);  // three masks of 0xFF add up to -3
    }
    for (; c < cols; ++c) dark[c] = uint8_t((up[c] < 128) + (here[c] < 128) + (down[c] < 128));
    out[0] = finalValue(here[0]);
    // out[c] = here[c] == 0 && dark[c - 1] + dark[c] + dark[c + 1] >= 4 ? 0 : 255
    for (c = 1; c + kLanes < cols; c += kLanes) {
      const Bytes16 block = load16(dark + c - 1) + load16(dark + c) + load16(dark + c + 1);
      store16(out + c, ~(Bytes16(load16(here + c) == 0) & Bytes16(block >= 4)));
    }
    for (; c + 1 < cols; ++c)
      out[c] = here[c] == 0 && dark[c - 1] + dark[c] + dark[c + 1] >= 4 ? 0 : 255;
    if (cols > 1) out[cols - 1] = finalValue(here[cols - 1]);
  }
}

void AZ_RingDepth(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  const AztecPlane& ternary = w.ternary;
  AztecPlane& depth = w.depth;
  const int32_t rows = ternary.usedRows, cols = ternary.usedCols;
  int32_t deepest = 0;
  if (rows > 0 && cols > 0) {
    uint8_t rowDeepest = 0;
    for (int32_t c = 0; c < cols; ++c) {
      depth.rows[0][c] = isLight(ternary.rows[0][c]) ? 1 : 0;
      rowDeepest = std::max(rowDeepest, depth.rows[0][c]);
    }
    w.rowDeepest[0] = rowDeepest;
    deepest = rowDeepest;
  }
  for (int32_t r = 1; r < rows; ++r) {
    const uint8_t* above = ternary.rows[r - 1];
    const uint8_t* here = ternary.rows[r];
    const uint8_t* up = depth.rows[r - 1];
    uint8_t* d = depth.rows[r];
    // A row the same as the one above adds no colour change, and the sweeps leave a swept row
    // as it is: its depths are those of the row above.
    if (std::memcmp(here, above, size_t(cols)) == 0) {
      std::memcpy(d, up, size_t(cols));
      w.rowDeepest[size_t(r)] = w.rowDeepest[size_t(r) - 1];
      continue;
    }
    // d[c] = min(up[c] + (light(here[c]) != light(above[c])), light(here[c]) ? 199 : 198)
    int32_t c = 0;
    for (; c + kLanes <= cols; c += kLanes) {
      const Bytes16 light = Bytes16(load16(here + c) > 128);
      const Bytes16 v = load16(up + c) - (light ^ Bytes16(load16(above + c) > 128));
      const Bytes16 cap = kDeepestDark - light;  // a mask of 0xFF adds one
      store16(d + c, v < cap ? v : cap);
    }
    for (; c < cols; ++c) {
      const bool light = isLight(here[c]);
      const int32_t v = up[c] + (light != isLight(above[c]) ? 1 : 0);
      d[c] = static_cast<uint8_t>(std::min<int32_t>(v, light ? kDeepestLight : kDeepestDark));
    }
    // Each sweep lowers a value v in steps of 2 (keeping its parity) until it is at most its
    // neighbour p + 1, which gives min(v, p + ((v ^ p) & 1)); at the row's ends, with the limit
    // 1, it gives v & 1.
    d[0] &= 1;
    for (int32_t c = 1; c < cols; ++c) {
      const uint8_t p = d[c - 1];
      d[c] = std::min<uint8_t>(d[c], uint8_t(p + ((d[c] ^ p) & 1)));
    }
    d[cols - 1] &= 1;
    uint8_t rowDeepest = d[cols - 1];
    for (int32_t c = cols - 2; c >= 0; --c) {
      const uint8_t p = d[c + 1];
      d[c] = std::min<uint8_t>(d[c], uint8_t(p + ((d[c] ^ p) & 1)));
      rowDeepest = std::max(rowDeepest, d[c]);
    }
    w.rowDeepest[size_t(r)] = rowDeepest;
    deepest = std::max<int32_t>(deepest, rowDeepest);
  }
  w.maxDepth = deepest;
}

void AZ_FillRegion(TAZ_DecOpt& instance, int32_t x, int32_t y) {
  AztecWork& w = *instance.work;
  const AztecPlane& ternary = w.ternary;
  AztecPlane& depth = w.depth;
  const int32_t rows = ternary.usedRows, cols = ternary.usedCols;
  const uint8_t seed = ternary.rows[y][x];
  w.fillSumRows = 0;
  w.fillSumCols = 0;
  w.fillCount = 0;
  int32_t top = 0;
  w.fillStack[top][0] = x;
  w.fillStack[top][1] = y;
  ++top;
  while (top > 0) {
    --top;
    const int32_t px = w.fillStack[top][0], py = w.fillStack[top][1];
    if (ternary.rows[py][px] != seed || depth.rows[py][px] >= 200) continue;
    depth.rows[py][px] = 255;
    w.fillSumRows += py;
    w.fillSumCols += px;
    ++w.fillCount;
    if (top >= kAztecFillLimit) continue;
    const int32_t next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
    // Away from the border all four lie within it: the test per neighbour is made only near it.
    const bool clear = px >= 3 && px <= cols - 3 && py >= 3 && py <= rows - 3;
    for (const auto& n : next) {
      if (!clear && (n[0] < 2 || n[0] > cols - 2 || n[1] < 2 || n[1] > rows - 2)) continue;
      w.fillStack[top][0] = n[0];
      w.fillStack[top][1] = n[1];
      ++top;
    }
  }
}

float AZ_RingSpread(const AztecPlane& ternary, int32_t cx, int32_t cy) {
  constexpr int32_t kDirections[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                         {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const int32_t rows = ternary.usedRows, cols = ternary.usedCols;
  if (cx < 0 || cy < 0 || cx >= cols || cy >= rows) return kAztecOpenRings;
  float nearest = 0, farthest = 0;
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t dx = kDirections[k][0], dy = kDirections[k][1];
    bool dark = ternary.rows[cy][cx] < 128;
    int32_t changes = 0, step = 0;
    for (int32_t x = cx, y = cy; changes < kAztecClosingRings;) {
      x += dx, y += dy, ++step;
      if (x < 0 || y < 0 || x >= cols || y >= rows) return kAztecOpenRings;
      const bool d = ternary.rows[y][x] < 128;
      if (d != dark) ++changes, dark = d;
    }
    const float distance = float(step) * (dx && dy ? 1.41421356f : 1.0f);
    nearest = k == 0 ? distance : std::min(nearest, distance);
    farthest = std::max(farthest, distance);
  }
  // The farthest less one diagonal step: a ring's distance is rounded to whole steps, which at
  // 2 px per module is a fifth of the fourth ring's, and took a true bull's eye for an open one.
  return (farthest - 1.41421356f) / nearest;
}

int32_t AZ_CollectCandidates(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  AztecPlane& depth = w.depth;
  const int32_t rows = depth.usedRows, cols = depth.usedCols;
  w.candidateCount = 0;
  const int32_t deepest = w.maxDepth;
  // A region starts at the largest depth, or below it by up to kAztecDepthSpan when that is
  // above 6: the reference grid lines of a large symbol add a colour change per module to the
  // depth down their columns, so the data regions below its bull's eye can be deeper than it
  // by more than one.
  const int32_t shallowest = deepest > 6 ? deepest - kAztecDepthSpan : deepest;
  for (int32_t y = rows - 1; y >= 0; --y) {
    // Fills only raise depths to their marks, above any depth: a row whose depths all lay
    // below the range before the scan holds no start.
    if (w.rowDeepest[size_t(y)] < shallowest) continue;
    const uint8_t* row = depth.rows[y];
    for (int32_t x = cols - 1; x >= 0; --x) {
      const int32_t d = row[x];
      if (d < shallowest || d > deepest) continue;
      AZ_FillRegion(instance, x, y);
      if (w.fillCount <= 0) continue;
      const int32_t cx = static_cast<int32_t>(w.fillSumCols / w.fillCount);
      const int32_t cy = static_cast<int32_t>(w.fillSumRows / w.fillCount);
      depth.rows[cy][cx] = 254;
      // The five places go to the best five regions, not the first five: those whose rings
      // close around the centre first, then the deepest, then the most evenly closing. Data
      // regions below a large symbol's bull's eye reach its depth and are met first by the
      // scan; their rings do not close. Equal regions keep the scan order.
      const AZ_Candidate found{cx, cy, d, AZ_RingSpread(w.ternary, cx, cy)};
      auto better = [](const AZ_Candidate& a, const AZ_Candidate& b) {
        const bool aCloses = a.spread <= kAztecClosedSpread;
        const bool bCloses = b.spread <= kAztecClosedSpread;
        if (aCloses != bCloses) return aCloses;
        return a.depth != b.depth ? a.depth > b.depth : a.spread < b.spread;
      };
      int32_t at = w.candidateCount;
      while (at > 0 && better(found, w.candidates[at - 1])) --at;
      if (at >= kAztecMaxCandidates) continue;
      const int32_t last = std::min(w.candidateCount, kAztecMaxCandidates - 1);
      for (int32_t i = last; i > at; --i) w.candidates[i] = w.candidates[i - 1];
      w.candidates[at] = found;
      w.candidateCount = std::min(w.candidateCount + 1, kAztecMaxCandidates);
    }
  }
  return w.candidateCount;
}

}  // namespace velk::codes
