// Edges of the current profile: alternating extrema, an edge at the mid-level crossing between
// neighbours, strong edges into the selected list (kept alternating by pulling in a weak edge
// or merging), weaker ones into the reserve. Samples in visited cells are frozen.
#include <algorithm>

#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

inline bool sampleVisited(const TL_Decoder& d, int32_t s) {
  return d.visitedMap[(d.sampleRow[s] >> 2) * kLinearMapStride + (d.sampleCol[s] >> 2)] != 0;
}

// Sub-sample crossing of mid, going back from i toward the opposite extreme at oppPos.
float crossing(const TL_Decoder& d, int32_t i, int32_t oppPos, float mid, bool rising) {
  int32_t j = i;
  while (j > oppPos) {
    const float v = static_cast<float>(d.profile[j]);
    if (rising ? v <= mid : v >= mid) break;
    --j;
  }
  const float a = static_cast<float>(d.profile[j]), b = static_cast<float>(d.profile[j + 1]);
  if (b == a) return static_cast<float>(j);
  return static_cast<float>(j) + (mid - a) / (b - a);
}

void insertReserve(TL_Decoder& d, int32_t edge) {
  const int32_t strength = d.edges[edge].strength;
  int32_t lo = 0, hi = d.reserveCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (d.reserveStrengths[mid] > strength)
      hi = mid - 1;
    else if (d.reserveStrengths[mid] < strength)
      lo = mid + 1;
    else {
      lo = mid;
      break;
    }
  }
  for (int32_t k = d.reserveCount; k > lo; --k) {
    d.reserveEdges[k] = d.reserveEdges[k - 1];
    d.reserveStrengths[k] = d.reserveStrengths[k - 1];
  }
  d.reserveEdges[lo] = edge;
  d.reserveStrengths[lo] = strength;
  ++d.reserveCount;
}

}  // namespace

bool L_ProfileToWidths(TL_Decoder* decoder, int32_t strongThreshold, int32_t n) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  const int32_t floor = 50 * n;
  const int32_t length = std::min(d.profileLength, kLinearMaxSamples);
  // A line selects at most one entry more than it has samples; the entries past that are
  // never read, so only the reachable ones are cleared.
  std::fill(d.selectedEdges, d.selectedEdges + std::clamp(length + 2, 0, kLinearMaxSelected), -1);
  d.selectedCount = 0;
  d.edgeCount = 0;
  d.reserveCount = 0;
  d.lineWidths.valid = false;
  w.extremaCount = 0;
  if (length < 3) return false;
  w.extrema[0][0] = 0;
  w.extrema[0][1] = d.profile[0];
  w.extremaCount = 1;

  int32_t k = 1;
  while (k < length && d.profile[k] == d.profile[0]) ++k;
  bool seekMax = k < length && d.profile[k] > d.profile[0];

  int32_t prev = d.profile[0], cur = d.profile[1];
  int32_t runMin = d.profile[0], runMax = d.profile[0], posMin = 0, posMax = 0;
  int32_t weakSteps = 0;
  int32_t bestWeak[2] = {-1, -1}, bestWeakStrength[2] = {floor, floor};
  bool frozen = true;
  for (int32_t i = 1; i <= length - 2; ++i) {
    int32_t next = d.profile[i + 1];
    if (!d.visitedClear && sampleVisited(d, i + 1)) {
      if (frozen) continue;
      frozen = true;
      next = (runMin + runMax) / 2;
    } else {
      frozen = false;
    }
    if (cur < runMin)
      runMin = cur, posMin = i;
    else if (cur > runMax)
      runMax = cur, posMax = i;
    const bool last = i == length - 2;
    const bool extremum =
        seekMax ? ((cur >= prev && cur > next) || last) : ((cur <= prev && cur < next) || last);
    if (extremum) {
      if (d.edgeCount > kLinearMaxEdges - 2 || w.extremaCount >= kLinearMaxEdges) break;
      w.extrema[w.extremaCount][0] = i;
      w.extrema[w.extremaCount][1] = cur;
      ++w.extremaCount;
      const int32_t strength = runMax - runMin;
      const bool rising = seekMax;  // a rise ends at a maximum
      const int32_t idx = d.edgeCount;
      bool grows = strength >= 1;
      if (strength < floor) {
        d.edges[idx] = TL_Edge{-1.0f, strength, -1, 0};
        ++weakSteps;
        if (strength == 0) weakSteps = 0;
      } else {
        // Pairs of tiny steps since the last kept edge vanish; an odd one keeps the parity.
        const int32_t drop = std::min(weakSteps & ~1, d.edgeCount);
        d.edgeCount -= drop;
        weakSteps = 0;
        const int32_t at = d.edgeCount;
        const float mid = (static_cast<float>(cur) + (rising ? runMin : runMax)) / 2.0f;
        const float pos = crossing(d, i, rising ? posMin : posMax, mid, rising);
        const bool strong = strength > strongThreshold;
        d.edges[at] = TL_Edge{pos, strength, -1, static_cast<uint8_t>(strong ? 1 : 0)};
        if (d.selectedCount > kLinearMaxSelected - 3) break;  // an edge adds at most two
        const int32_t pol = rising ? 1 : 0;
        if (!strong) {
          if (strength > bestWeakStrength[pol]) {
            bestWeak[pol] = at;
            bestWeakStrength[pol] = strength;
          }
        } else {
          if (d.selectedCount == 0) {
            if (at & 1) {
              d.selectedEdges[0] = -1;
              d.selectedEdges[1] = at;
              d.selectedCount = 2;
            } else {
              d.selectedEdges[0] = at;
              d.selectedCount = 1;
            }
            d.edgePolarity = static_cast<uint8_t>((at & 1) ^ (rising ? 0 : 1));
          } else if ((d.selectedCount & 1) == (at & 1)) {
            d.selectedEdges[d.selectedCount++] = at;
          } else if (bestWeak[1 - pol] >= 0) {
            d.edges[bestWeak[1 - pol]].inUse = 1;
            d.selectedEdges[d.selectedCount++] = bestWeak[1 - pol];
            d.selectedEdges[d.selectedCount++] = at;
          } else {
            const int32_t old = d.selectedEdges[d.selectedCount - 1];
            if (strength < d.edges[old].strength) {
              d.edges[old].strength += strength;
              d.edgeCount = old + 1;  // the new edge and what followed the old one go
              grows = false;
            } else {
              d.edges[at].strength += d.edges[old].strength;
              d.edges[old].strength = 0;
              d.edges[old].inUse = 0;
              d.selectedEdges[d.selectedCount - 1] = at;
            }
          }
          bestWeak[0] = bestWeak[1] = -1;
          bestWeakStrength[0] = bestWeakStrength[1] = floor;
        }
      }
      if (grows) ++d.edgeCount;
      if (rising) {
        runMin = runMax;
        posMin = posMax;
      } else {
        runMax = runMin;
        posMax = posMin;
      }
      seekMax = !seekMax;
    }
    prev = cur;
    cur = next;
  }
  if (d.selectedCount < 4) return false;
  for (int32_t e = 0; e < d.edgeCount; ++e) {
    TL_Edge& edge = d.edges[e];
    edge.reserveRank = -1;
    if (!edge.inUse && edge.strength >= floor && edge.edgePos >= 0.0f) insertReserve(d, e);
  }
  for (int32_t r = 0; r < d.reserveCount; ++r) d.edges[d.reserveEdges[r]].reserveRank = r;
  return true;
}

}  // namespace velk::codes
