// Scanning a candidate region for the longest run of evenly spaced bars: postal bars carry
// their data in their heights, so a line across the bars only has to prove an even rhythm.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

// Finds evenly spaced bars by running lines across a region and looking for the longest chain of
// similar gaps between bar edges. The two public scans choose a style for scanRegion, which tries
// shifted and tilted lines, clips each with Postal_ClipLine and passes it to scanLine. A shared
// RunState carries the best run and the step sizes from line to line, so earlier lines affect
// later ones. Postal_BestRegionRun repeats this over the detected regions, and the remaining
// helpers prepare a region, test spacing and map profile positions to pixels.
struct ScanStyle {
  bool postnet;  // single-step edges, seven offsets, no border test or re-centring
};

int32_t pixel(const TL_Decoder& d, int32_t row, int32_t col) { return d.rowPointers[row][col]; }

bool inside(const TL_Decoder& d, int32_t row, int32_t col) {
  return row >= 0 && row < d.rows && col >= 0 && col < d.cols;
}

// Steps of size |component|/m from value to the box edge in the component's sense.
int32_t stepsTo(int32_t value, int32_t component, int32_t low, int32_t high, int32_t m) {
  const int32_t distance = component > 0 ? high - value : value - low;
  return static_cast<int32_t>(static_cast<int64_t>(distance) * m / std::abs(component));
}

struct RunState {
  // Starts at the caller's minimum run, so shorter runs leave no trace.
  int32_t best;
  // How many runs of exactly the best length have been added to sums.
  int32_t tally = 0;
  // Start row, start column, end row and end column, in the order the averages are read.
  int64_t sums[4] = {};
  // Spacing of the shifted lines and of their tilts, adapted to the pitch as runs are found.
  int32_t offsetUnit, angleUnit;
};

// One clipped line: its bar events, runs and contributions to the best run.
void scanLine(const TL_Decoder& d, const ScanStyle& style, int32_t r1, int32_t c1, int32_t r2,
              int32_t c2, int32_t qRow, int32_t qCol, RunState& st, int32_t out[5]) {
  const int32_t dr = r2 - r1, dc = c2 - c1;
  // The caller rejects lines shorter than 8 steps, which also keeps this divisor from being 0.
  const int32_t n = std::max(std::abs(dr), std::abs(dc));
  int32_t s[4] = {};  // the last four samples, newest at [3]
  int32_t threshold = style.postnet ? 42 : 72;
  bool armed = true;
  int32_t previous = 0, previousRow = r1, previousCol = c1;
  bool runOpen = false;
  int32_t runStart = 0, runCount = 0, pitch = 0, startRow = 0, startCol = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t row = r1 + static_cast<int32_t>(static_cast<int64_t>(i) * dr / n);
    const int32_t col = c1 + static_cast<int32_t>(static_cast<int64_t>(i) * dc / n);
    s[0] = s[1], s[1] = s[2], s[2] = s[3];
    // Sums three pixels side by side across the line, so values and thresholds are on a scale of 0
    // to 765.
    s[3] = pixel(d, row, col) + pixel(d, row + qRow, col + qCol) + pixel(d, row - qRow, col - qCol);
    bool event = false;
    if (style.postnet) {
      if (i < 1) continue;
      const int32_t diff = s[2] - s[3];
      if (armed && diff > threshold) {
        armed = false;
        // For steady edges this settles at about half their height: from 42, a step of 100 gives
        // (100 + 252) / 8 = 44, moving toward 50.
        threshold = std::clamp((std::abs(diff) + 6 * threshold) / 8, 12, 72);
      } else if (!armed && -diff > threshold) {
        armed = true;
        // A bar is reported when the line leaves it, so gaps are measured between trailing edges.
        event = true;
        threshold = std::clamp((std::abs(diff) + 6 * threshold) / 8, 12, 72);
      }
    } else {
      if (i < 3) continue;
      // Compares the older pair of samples with the newer pair, which is why three earlier samples
      // are needed.
      const int32_t diff = (s[0] + s[1]) - (s[2] + s[3]);
      // Updated before the tests below. Capping the contribution at 216 keeps one very strong edge
      // from hiding weaker ones, and the threshold stays between 72 and 216.
      if (std::abs(diff) > 72) threshold = (std::min(std::abs(diff), 216) + 3 * threshold) / 4;
      if (armed && diff > threshold) {
        armed = false;
      } else if (!armed && diff < -threshold) {
        armed = true;
        event = true;
      }
    }
    if (!event) continue;
    const int32_t gap = i - previous;
    // A gap of 1 or 2 steps neither extends nor breaks the run, though the next gap is still
    // measured from this event.
    if (gap > 2) {
      const int32_t p = std::abs(pitch);
      const bool extends =
          runOpen &&
          (style.postnet ? (p <= 2 * gap && gap <= 2 * p)
                         : (gap <= std::max(2 * p, p + 5) && p <= std::max(2 * gap, gap + 5)));
      if (extends) {
        // Counts gaps, not bars. The pitch is then the mean over the whole run, so rounding does
        // not build up.
        ++runCount;
        pitch = (i - runStart) / runCount;
      } else {
        runOpen = true;
        runCount = 1;
        pitch = gap;
        runStart = previous;
        startRow = previousRow;
        startCol = previousCol;
      }
      // A longer run discards what was gathered before, while one of equal length joins the
      // average. The sums therefore describe runs of a single length.
      if (runCount >= st.best) {
        if (runCount > st.best) {
          st.best = runCount;
          st.tally = 0;
          std::fill(st.sums, st.sums + 4, 0);
        }
        st.sums[0] += startRow, st.sums[1] += startCol, st.sums[2] += row, st.sums[3] += col;
        ++st.tally;
        out[kScanPitch] = std::abs(pitch);
        // With pitch 16 and both units at 4, the offset unit stays 4 and the angle unit drops to
        // 3.
        st.offsetUnit = (std::abs(pitch) / 8 + st.offsetUnit) / 2 + 1;
        st.angleUnit = (st.angleUnit + 1 + std::abs(pitch) / 16) / 2;
      }
    }
    previous = i, previousRow = row, previousCol = col;
  }
}

// Returns -1 when the region cannot be scanned, 0 when no run reached minRun, and otherwise the
// number of gaps in the best run. The end points are written in the last case alone.
int32_t scanRegion(const TL_Decoder& d, const TL_Region& region, int32_t minRun, int32_t nOffsets,
                   int32_t nLines, int32_t unit, const ScanStyle& style, int32_t out[5]) {
  const int32_t dirRow = region.dirRow, dirCol = region.dirCol;
  const int32_t len = std::max(std::abs(dirRow), std::abs(dirCol));
  if (region.score < 10 || len < 8) return -1;
  // Lines are clipped 5 pixels inside the image and read a pixel to either side.
  if (d.rows < 12 || d.cols < 12) return -1;
  int32_t centreRow = region.centreRow, centreCol = region.centreCol;
  if (!style.postnet) {
    // The re-centring reads up to 24 pixels from the centre in each direction.
    if (centreRow < 24 || centreRow >= d.rows - 24 || centreCol < 24 || centreCol >= d.cols - 24)
      return -1;
    int32_t sum = 0;
    for (int32_t k = -24; k <= 24; ++k)
      sum += pixel(d, centreRow, centreCol + k) + pixel(d, centreRow + k, centreCol);
    // The mean of 49 pixels across and 49 down serves as the limit for dark.
    const int32_t dark = sum / 98;
    int64_t offRow = 0, offCol = 0;
    int32_t count = 0;
    for (int32_t j = -24; j <= 24; ++j) {
      for (int32_t k = -8; k <= 8; ++k) {
        const int32_t oRow = (j * dirRow + k * dirCol) / len;
        const int32_t oCol = (j * dirCol - k * dirRow) / len;
        // The squared offset first: only points within 24 pixels are read.
        if (oRow * oRow + oCol * oCol > 576) continue;
        if (pixel(d, centreRow + oRow, centreCol + oCol) > dark) continue;
        offRow += oRow, offCol += oCol, ++count;
      }
    }
    // Moves the centre to the mean position of the dark points, or leaves it when there are none.
    if (count > 0) {
      centreRow += static_cast<int32_t>(offRow / count);
      centreCol += static_cast<int32_t>(offCol / count);
    }
  }
  // A step at right angles to the region's direction. Doubling before the division keeps
  // components of at least half the longer one: (64, 256) gives (-1, 0), while (128, 256) gives
  // (-1, 1).
  int32_t qRow = -2 * dirCol / len, qCol = 2 * dirRow / len;
  if (std::abs(qRow) == 2) qRow /= 2;
  if (std::abs(qCol) == 2) qCol /= 2;

  RunState st;
  st.best = minRun;
  st.offsetUnit = st.angleUnit = unit;
  const bool rowMajor = std::abs(dirRow) > std::abs(dirCol);
  for (int32_t k = 1; k <= nOffsets; ++k) {
    const int32_t side = (k % 2 == 0) ? 1 : -1;
    // Runs 0, +1, -1, +2, -2 and so on, times a unit that may have changed since the last offset.
    const int32_t shift = side * (k / 2) * st.offsetUnit;
    const int32_t pRow = centreRow + shift * qRow, pCol = centreCol + shift * qCol;
    if (!inside(d, pRow, pCol)) return -1;
    for (int32_t l = 1; l <= nLines; ++l) {
      // Tilts the line by changing the shorter component: first not at all, then to one side and
      // the other.
      const int32_t change = ((l % 2 == 0) ? 1 : -1) * (l / 2) * st.angleUnit;
      int32_t lRow = dirRow, lCol = dirCol;
      if (rowMajor)
        lCol += change;
      else
        lRow += change;
      int32_t r1, c1, r2, c2;
      Postal_ClipLine(&d, pRow, pCol, lRow, lCol, &r1, &c1, &r2, &c2);
      if (std::max(std::abs(r2 - r1), std::abs(c2 - c1)) < 8) return -1;
      scanLine(d, style, r1, c1, r2, c2, qRow, qCol, st, out);
      // The best length does not shrink, so the first line decides this exit. A minRun of 10 or
      // more rules it out.
      if (!style.postnet && st.best < 10) return -1;
    }
  }
  if (st.tally == 0) return 0;
  int32_t avg[4];
  for (int32_t i = 0; i < 4; ++i)
    avg[i] = static_cast<int32_t>((st.sums[i] + st.tally / 2) / st.tally);
  if (!style.postnet) {
    avg[0] = std::clamp(avg[0], 0, d.rows - 1), avg[2] = std::clamp(avg[2], 0, d.rows - 1);
    avg[1] = std::clamp(avg[1], 0, d.cols - 1), avg[3] = std::clamp(avg[3], 0, d.cols - 1);
  }
  out[kScanRow1] = avg[0], out[kScanCol1] = avg[1], out[kScanRow2] = avg[2],
  out[kScanCol2] = avg[3];
  return st.best;
}

}  // namespace

void Postal_ClipLine(const TL_Decoder* decoder, int32_t row, int32_t col, int32_t dRow,
                     int32_t dCol, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2) {
  const int32_t top = 5, bottom = decoder->rows - 6, left = 5, right = decoder->cols - 6;
  row = std::clamp(row, top, std::max(top, bottom));
  col = std::clamp(col, left, std::max(left, right));
  // Lines along an axis run left to right or top to bottom whatever the sign of the direction;
  // slanted ones run from behind the point to ahead of it.
  if (dRow == 0) {
    *row1 = *row2 = row, *col1 = left, *col2 = right;
    return;
  }
  if (dCol == 0) {
    *col1 = *col2 = col, *row1 = top, *row2 = bottom;
    return;
  }
  const int32_t m = std::max(std::abs(dRow), std::abs(dCol));
  // Taking the smaller step count keeps both coordinates in the box. In a 640 by 480 image, point
  // (100, 200) with direction (64, 256) has 434 steps ahead and ends at (208, 634).
  const int32_t back =
      std::min(stepsTo(row, -dRow, top, bottom, m), stepsTo(col, -dCol, left, right, m));
  const int32_t ahead =
      std::min(stepsTo(row, dRow, top, bottom, m), stepsTo(col, dCol, left, right, m));
  // Adding before dividing keeps the numerator positive inside the box, so both ends round the
  // same way.
  const auto at = [m](int32_t v, int64_t t, int32_t component) {
    return static_cast<int32_t>((static_cast<int64_t>(m) * v + t * component) / m);
  };
  *row1 = at(row, -back, dRow), *col1 = at(col, -back, dCol);
  *row2 = at(row, ahead, dRow), *col2 = at(col, ahead, dCol);
}

// Replaces region 0. On false the centre and score are already set but the direction is still the
// old one.
bool Postal_SetRegionLine(TL_Decoder* decoder, int32_t row1, int32_t col1, int32_t row2,
                          int32_t col2, int32_t minLengthSq) {
  const int32_t dRow = row2 - row1, dCol = col2 - col1;
  TL_Region& g = decoder->regions[0];
  g.centreRow = (row1 + row2 + 1) / 2;
  g.centreCol = (col1 + col2 + 1) / 2;
  g.score = 100;
  // The length first: a short segment may have no component to divide by.
  if (dRow * dRow + dCol * dCol < std::max(minLengthSq, 1)) return false;
  if (std::abs(dCol) > std::abs(dRow)) {
    g.dirCol = 256;
    // The longer component becomes +256, so a line given backwards yields the same direction: (10,
    // -100) gives (-25, 256).
    g.dirRow = 256 * dRow / dCol;
  } else {
    g.dirRow = 256;
    g.dirCol = 256 * dCol / dRow;
  }
  return true;
}

void Postal_TakeScan(const int32_t out[5], int32_t* row1, int32_t* col1, int32_t* row2,
                     int32_t* col2, int32_t* barPitch) {
  *row1 = out[kScanRow1], *col1 = out[kScanCol1], *row2 = out[kScanRow2], *col2 = out[kScanCol2];
  *barPitch = out[kScanPitch];
}

// Returns 0 and leaves the outputs untouched when no region is accepted.
int32_t Postal_BestRegionRun(TL_Decoder* decoder, const PostalRegionScan& scan, int32_t firstCol,
                             int32_t firstRow, int32_t lastCol, int32_t lastRow, int32_t* row1,
                             int32_t* col1, int32_t* row2, int32_t* col2, int32_t* barPitch) {
  const int32_t regions =
      L_FindCodeRegions(decoder, firstCol, firstRow, lastCol, lastRow, scan.regionLimit);
  int32_t best = 0;
  for (int32_t i = 0; i < regions; ++i) {
    const TL_Region region = decoder->regions[i];
    if (region.score < 10) continue;
    int32_t out[5] = {};
    // Lowering the minimum by minRunDrop lets somewhat shorter runs come back, and scan.better
    // then decides whether one replaces the current best.
    const int32_t r =
        Postal_ScanBarRun(decoder, &region, best - scan.minRunDrop, scan.nOffsets, 3, 4, out);
    if (!scan.better(*decoder, r, best)) continue;
    best = r;
    Postal_TakeScan(out, row1, col1, row2, col2, barPitch);
  }
  return best;
}

// Two neighbouring widths make one bar-to-bar pitch, and each must be at least (1 - round) of the
// widest. With round 0.25 and a widest of 10, a pitch of 8 passes and 7 fails. Fewer than two
// widths give false.
bool Postal_EvenlySpaced(const TL_Decoder* decoder, float round) {
  const TL_Decoder& d = *decoder;
  float widest = 0.0f;
  for (int32_t i = 0; i + 1 < d.widthCount; ++i)
    widest = std::max(widest, d.widths[i] + d.widths[i + 1]);
  if (!(widest > 0.0f)) return false;
  for (int32_t i = 0; i + 1 < d.widthCount; ++i)
    if (static_cast<int32_t>((d.widths[i] + d.widths[i + 1]) / widest + round) != 1) return false;
  return true;
}

void Postal_SamplePoint(const TL_Decoder* decoder, float position, int32_t* row, int32_t* col) {
  const int32_t last = std::max(decoder->profileLength - 1, 0);
  // Rounds to the nearest sample and clamps, so positions beyond the profile give its end points.
  const int32_t i = std::clamp(static_cast<int32_t>(std::floor(position + 0.5f)), 0, last);
  *row = decoder->sampleRow[i];
  *col = decoder->sampleCol[i];
}

int32_t Postal_ScanBarRun(const TL_Decoder* decoder, const TL_Region* region, int32_t minRun,
                          int32_t nOffsets, int32_t nLines, int32_t unit, int32_t out[5]) {
  return scanRegion(*decoder, *region, minRun, nOffsets, nLines, unit, ScanStyle{false}, out);
}

int32_t POSTNET_ScanBarRun(const TL_Decoder* decoder, const TL_Region* region, int32_t minRun,
                           int32_t unit, int32_t out[5]) {
  // Seven offsets with one line each, so no tilted lines are tried.
  return scanRegion(*decoder, *region, minRun, 7, 1, unit, ScanStyle{true}, out);
}

}  // namespace velk::codes
