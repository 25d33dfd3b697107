// Where on a region scan the symbol lies (the dispatcher's sample window), and the bar
// direction from the displacements of consecutive scans' ends.
#include <algorithm>
#include <cstdlib>

#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

// Fewest edges a stretch needs before it is taken for the symbol.
constexpr int32_t kStretchEdges = 14;

// Looks up the image cell under a profile position, dropping the fraction: 12.7 reads sample 12.
// With no visited marks or an empty profile, nothing counts as visited.
bool edgeVisited(const TL_Decoder& d, float position) {
  if (d.visitedClear || d.profileLength <= 0) return false;
  const int32_t s = std::clamp(static_cast<int32_t>(position), 0, d.profileLength - 1);
  return L_CellVisited(&d, d.sampleRow[s], d.sampleCol[s]);
}

}  // namespace

// Returns false with the window untouched; it is written only once a stretch has passed every
// test.
bool RSS_ScanExtent(TL_Decoder* decoder) {
  TL_Decoder& d = *decoder;
  const int32_t count = std::clamp(d.edgeCount, 0, kLinearMaxEdges);
  if (count < 11) return false;
  int32_t least = -1;
  // The weakest in-use, unvisited edge sets the scale for the strength test below; the last two
  // edges have no say in it.
  for (int32_t i = 0; i < count - 2; ++i) {
    const TL_Edge& e = d.edges[i];
    if (!e.inUse || e.edgePos < 0.0f || edgeVisited(d, e.edgePos)) continue;
    if (least < 0 || e.strength < least) least = e.strength;
  }
  if (least < 0) return false;
  // The counted edges, in profile order.
  int32_t counted[kLinearMaxEdges];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TL_Edge& e = d.edges[i];
    // Edges not in use may count too, from half the least strength up: with least 9, strength 5
    // stays (10) and 4 goes (8).
    if (e.edgePos < 0.0f || 2 * e.strength < least || edgeVisited(d, e.edgePos)) continue;
    counted[n++] = i;
  }
  if (n == 0) return false;
  const auto pos = [&](int32_t k) { return d.edges[counted[k]].edgePos; };
  // An 800-pixel longer side gives a gap of 100; from 1080 up it stays at 135.
  const float gap = static_cast<float>(std::min(std::max(d.rows, d.cols) / 8, 135));
  const float previousStart = d.windowLow, previousEnd = d.windowHigh;

  // Start at the edge nearest to 8 samples before the previous window, stopping at the first that
  // comes no closer.
  int32_t from = 0;
  const float target = previousStart - 8.0f;
  for (int32_t k = 1; k < n; ++k) {
    if (std::abs(pos(k) - target) >= std::abs(pos(from) - target)) break;
    from = k;
  }
  int32_t first = from, last = from, edges = 1;
  for (int32_t k = from + 1; k < n; ++k) {
    if (pos(k) - pos(last) < gap) {
      last = k;
      ++edges;
      continue;
    }
    // A wide gap ends the stretch: a long enough one wins, a shorter one is dropped and counting
    // restarts here.
    if (edges >= kStretchEdges) break;
    first = last = k;
    edges = 1;
  }
  if (edges < kStretchEdges) return false;
  const int32_t grown = first;
  // The walk may have begun inside the symbol, so the stretch also grows backwards under the same
  // gap rule.
  for (int32_t k = grown - 1; k >= 0 && pos(first) - pos(k) < gap; --k) first = k;
  if (pos(first) > previousEnd + 8.0f) return false;
  d.windowLow = pos(first);
  d.windowHigh = pos(last);
  return true;
}

bool RSS_EstimateBarDirection(TL_Decoder* decoder, TL_Region* region) {
  TL_Decoder& d = *decoder;
  const TRSS_State& s = d.rssState;
  const int32_t entries = std::clamp(s.scanEndCount, 0, kRSSScanEnds);
  const int32_t a = region->dirRow, b = region->dirCol;
  int32_t distance[kRSSScanEnds];
  int32_t histogram[513] = {};
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t u = s.scanEnds[i][0], v = s.scanEnds[i][1];
    const int32_t m = std::max(std::abs(u), std::abs(v));
    // A zero displacement has no direction and would divide by zero below.
    if (m == 0) return false;
    // Scaled so the larger component is 256, then compared with (dirRow, -dirCol): (30, -60)
    // becomes (128, -256), distance 0 for direction (128, 256).
    const int32_t dist = std::abs(256 * u / m - a) + std::abs(256 * v / m + b);
    distance[i] = dist;
    ++histogram[std::min(dist, 512)];
  }
  int32_t cut = 0, running = 0;
  for (int32_t bin = 0; bin < 513; ++bin) {
    running += histogram[bin];
    // The cut is the first bin holding over 80% of the entries: with 10 entries, the ninth
    // smallest distance.
    if (10 * running > 8 * entries) {
      cut = bin;
      break;
    }
  }
  int64_t sumU = 0, sumV = 0;
  int32_t used = 0;
  for (int32_t i = 0; i < entries; ++i) {
    if (distance[i] > cut) continue;
    sumU += s.scanEnds[i][0];
    sumV += s.scanEnds[i][1];
    ++used;
  }
  if (used == 0) return false;
  // Displacements that cancel out leave the region's direction as it was.
  if (sumU == 0 && sumV == 0) return true;
  // (-U, V) as (row, column) components, shortened where the centre plus it leaves the image.
  double row = static_cast<double>(-sumU), col = static_cast<double>(sumV);
  double scale = 1.0;
  const auto limit = [&](double centre, double step, int32_t size) {
    const double low = 1.0, high = static_cast<double>(size) - 2.0;
    const double end = centre + step;
    // Centre 100, step 400, size 300: 198 of 400 fits, so scale is 0.495. Both axes share the
    // scale, which keeps the direction.
    if (end > high && step > 0.0) scale = std::min(scale, std::max(high - centre, 0.0) / step);
    if (end < low && step < 0.0) scale = std::min(scale, std::max(centre - low, 0.0) / -step);
  };
  limit(region->centreRow, row, d.rows);
  limit(region->centreCol, col, d.cols);
  region->dirRow = static_cast<int32_t>(row * scale);
  region->dirCol = static_cast<int32_t>(col * scale);
  return true;
}

}  // namespace velk::codes
