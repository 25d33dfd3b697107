/*
 * Makes scan-line measurements out of zint symbols and loads them into a decoder. linearWidths
 * chains the first half: moduleRuns counts the modules of each element, and styledWidths distorts
 * the edges between them and scales to pixels. loadLinearLine takes such widths, turns them back
 * into positioned edges, and fills the decoder's edge, selection, reserve and profile tables.
 * Throughout, elements alternate from a bar at index 0, and much of the code relies on that
 * parity.
 */
#include "support/linear_widths.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace velk::test {

using codes::TL_Decoder;

// Margins are trimmed first, so the runs begin and end with a bar and their count is odd: 0 0 1 1
// 0 1 0 gives 2, 1, 1. A row past the last one, or an all-light row, gives no runs.
std::vector<int> moduleRuns(const ModuleMatrix& symbol, int row) {
  std::vector<int> runs;
  if (!symbol.ok() || row >= symbol.rows) return runs;
  int first = 0, last = symbol.cols - 1;
  while (first <= last && !symbol.at(row, first)) ++first;
  while (last >= first && !symbol.at(row, last)) --last;
  for (int c = first; c <= last;) {
    int end = c;
    while (end <= last && symbol.at(row, end) == symbol.at(row, c)) ++end;
    runs.push_back(end - c);
    c = end;
  }
  return runs;
}

std::vector<float> styledWidths(const std::vector<int>& modules, const WidthStyle& style) {
  std::vector<int> all;
  // Whole pairs keep the symbol's bars at even indices. After a symbol that ends in a bar, the
  // first stripe of a pair is a space.
  for (int i = 0; i < style.surplusPairsBefore; ++i) all.insert(all.end(), {1, 1});
  all.insert(all.end(), modules.begin(), modules.end());
  for (int i = 0; i < style.surplusPairsAfter; ++i) all.insert(all.end(), {1, 1});
  // Edge positions in modules; bars (even elements) spread by half the growth on each side.
  std::vector<double> edges(all.size() + 1, 0.0);
  // Distortion is applied to edges rather than widths, so what one element gains its neighbour
  // loses.
  for (size_t i = 0; i < all.size(); ++i) edges[i + 1] = edges[i] + all[i];
  std::mt19937 random(style.seed);
  // The distribution needs a positive deviation; the 1.0 is a filler that is not drawn from when
  // there is no jitter.
  std::normal_distribution<double> shift(0.0, style.jitter > 0 ? style.jitter : 1.0);
  for (size_t e = 0; e < edges.size(); ++e) {
    const bool leadsBar = e % 2 == 0;  // edge e starts element e
    // With growth 0.2, a bar of 2 and a space of 1 have their edges 0, 2, 3 moved to -0.1, 2.1,
    // 2.9, giving widths 2.2 and 0.8.
    edges[e] += (leadsBar ? -0.5 : 0.5) * style.growth;
    if (style.jitter > 0) edges[e] += shift(random);
  }
  std::vector<float> widths(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    widths[i] = static_cast<float>((edges[i + 1] - edges[i]) * style.pxPerModule);
  // Reversing an odd number of elements still leaves a bar first.
  if (style.reversed) std::reverse(widths.begin(), widths.end());
  return widths;
}

std::vector<float> linearWidths(int zintSymbology, const std::string& data, const WidthStyle& style,
                                int option2) {
  ZintRequest request;
  request.symbology = zintSymbology;
  request.data = data;
  request.option2 = option2;
  const ModuleMatrix symbol = encodeWithZint(request);
  if (!symbol.ok()) return {};
  return styledWidths(moduleRuns(symbol), style);
}

namespace {

struct LoadedEdge {
  float position;
  int32_t strength;
  bool selected;
};

}  // namespace

int32_t loadLinearLine(TL_Decoder& d, const LinearLineSpec& request) {
  std::vector<LoadedEdge> edges;
  float x = request.quietBefore;
  // n widths have n + 1 edges, so the loop runs one past the last element.
  for (size_t i = 0; i <= request.widths.size(); ++i) {
    // Edge i leads element i and trails element i - 1.
    int32_t strength = request.strength;
    bool selected = true;
    // Weak element 3 unselects edges 3 and 4. Where two entries share an edge, the later one sets
    // its strength.
    for (const auto& w : request.weak) {
      if (w.element == static_cast<int>(i)) strength = w.leading, selected = false;
      if (w.element + 1 == static_cast<int>(i)) strength = w.trailing, selected = false;
    }
    edges.push_back({x, strength, selected});
    if (i < request.widths.size()) x += request.widths[i];
  }
  const float length = x + request.quietAfter;
  for (const auto& bar : request.quietBars) {
    edges.push_back({bar.position, bar.strength, false});
    edges.push_back({bar.position + bar.width, bar.strength, false});
  }
  // Quiet bars were appended last and must be merged by position. Each adds two edges, so even
  // indices still start bars as long as quiet bars overlap neither the symbol nor each other.
  std::stable_sort(edges.begin(), edges.end(), [](const LoadedEdge& a, const LoadedEdge& b) {
    return a.position < b.position;
  });
  const int32_t samples = static_cast<int32_t>(std::ceil(length));
  const int32_t selectedFirst = [&] {
    for (size_t i = 0; i < edges.size(); ++i)
      if (edges[i].selected) return static_cast<int32_t>(i);
    return 0;
  }();
  // Counts the placeholder that an odd first index needs in the selected list.
  const int32_t selectedCount =
      static_cast<int32_t>(std::count_if(edges.begin(), edges.end(),
                                         [](const LoadedEdge& e) { return e.selected; })) +
      (selectedFirst & 1);
  // Checked before the first write to d, so a refused line leaves the decoder as it was.
  if (static_cast<int32_t>(edges.size()) > codes::kLinearMaxEdges ||
      selectedCount > codes::kLinearMaxSelected || samples > codes::kLinearMaxSamples)
    return -1;

  d.edgeCount = static_cast<int32_t>(edges.size());
  d.selectedCount = 0;
  d.reserveCount = 0;
  // The first edge of the line falls into a bar, so falling edges sit at even indices.
  d.edgePolarity = 1;
  // The placeholder keeps parity: if edge 3 is the first one selected, it goes to slot 1 instead
  // of slot 0.
  if (selectedFirst & 1) d.selectedEdges[d.selectedCount++] = -1;
  std::vector<int32_t> reserve;
  for (int32_t i = 0; i < d.edgeCount; ++i) {
    d.edges[i] = codes::TL_Edge{edges[i].position, edges[i].strength, -1,
                                static_cast<uint8_t>(edges[i].selected)};
    if (edges[i].selected)
      d.selectedEdges[d.selectedCount++] = i;
    else
      reserve.push_back(i);
  }
  // Weakest first; equal strengths stay in line order. An edge's rank is then its index in both
  // reserve arrays.
  std::stable_sort(reserve.begin(), reserve.end(),
                   [&](int32_t a, int32_t b) { return d.edges[a].strength < d.edges[b].strength; });
  for (int32_t e : reserve) {
    d.edges[e].reserveRank = d.reserveCount;
    d.reserveStrengths[d.reserveCount] = d.edges[e].strength;
    d.reserveEdges[d.reserveCount++] = e;
  }

  // A clean profile: light outside the bars, dark inside, in profile units (grey * 5 * n).
  d.profileLength = samples;
  // For 400 samples the unit is 2000, so dark is stored as 80000 and light as 420000.
  const int32_t unit = 5 * samples;
  size_t next = 0;
  bool dark = false;
  // A sample is judged at its middle: an edge at 40.3 already darkens sample 40, one at 40.7 waits
  // until 41. If several edges fall within one step, the last decides, so a very thin bar may
  // leave no dark sample.
  for (int32_t s = 0; s < samples; ++s) {
    while (next < edges.size() && edges[next].position <= s + 0.5f) dark = (next++ % 2) == 0;
    d.profile[s] = (dark ? 40 : 210) * unit;
    d.sampleRow[s] = static_cast<int32_t>(std::lround(request.row + s * request.dRow));
    d.sampleCol[s] = static_cast<int32_t>(std::lround(request.col + s * request.dCol));
  }
  return d.edgeCount;
}

}  // namespace velk::test
