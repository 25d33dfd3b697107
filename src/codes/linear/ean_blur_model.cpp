// The widths the edge stage measures on a blurred EAN/UPC symbol, predicted from its modules.
// An edge sits where the profile crosses the mid level of its two neighbouring extrema; under
// blur a narrow element keeps less than the full contrast, so its mid level, and with it its
// edges, move toward the wider neighbour: the edge-to-similar-edge sums of a digit change with
// its neighbours, not by a growth the whole symbol shares. The prediction blurs the symbol's
// ideal reflectance (a Gaussian of sigma modules, bars grown by g modules) and places the edges
// as the edge stage does.
#include <cmath>

#include "codes/linear/ean_upc.h"

namespace velk::codes {

namespace {

constexpr int32_t kSamplesPerModule = 8;
constexpr int32_t kQuietModules = 8;
constexpr int32_t kMaxElements = 64;
constexpr int32_t kMaxModules = 120;
constexpr int32_t kMaxSamples = (kMaxModules + 2 * kQuietModules) * kSamplesPerModule;
// The erf tables reach 16 modules either side of an edge: past the blur's reach of a bar of
// up to 4 modules at the widest sigma the fit tries.
constexpr int32_t kErfCentre = 16 * kSamplesPerModule;
constexpr int32_t kErfTable = 2 * kErfCentre;

}  // namespace

bool eanPredictWidths(const int8_t* modules, int32_t n, float sigma, float growth, float* out) {
  if (n < 3 || n > kMaxElements || !(sigma > 0.05f)) return false;
  float start[kMaxElements + 1];
  int32_t modulesAt[kMaxElements + 1];
  int32_t total = kQuietModules;
  start[0] = static_cast<float>(total);
  modulesAt[0] = total;
  for (int32_t i = 0; i < n; ++i) {
    if (modules[i] < 1 || (total += modules[i]) > kMaxModules + kQuietModules) return false;
    start[i + 1] = static_cast<float>(total);
    modulesAt[i + 1] = total;
  }
  const int32_t count = (total + kQuietModules) * kSamplesPerModule;
  // darkness(x) = sum over bars [a, b] of (erf((x - a) / (sigma sqrt 2)) - erf((x - b) / ...)) / 2
  const float k = 1.0f / (sigma * std::sqrt(2.0f)), reach = 5.0f * sigma;
  // The bars start and end on whole modules, so x - a and x - e take the values
  // (j + 0.5) / kSamplesPerModule + growth / 2 and (j + 0.5) / kSamplesPerModule - growth / 2 for
  // whole j = i - kSamplesPerModule * start: each erf is taken once per j, not once per sample
  // and bar.
  float rising[kErfTable], falling[kErfTable];
  for (int32_t j = 0; j < kErfTable; ++j) {
    const float t = (static_cast<float>(j - kErfCentre) + 0.5f) / kSamplesPerModule;
    rising[j] = std::erf((t + growth / 2) * k);
    falling[j] = std::erf((t - growth / 2) * k);
  }
  const auto erfAt = [&](const float* table, int32_t j, float offset) {
    return j >= 0 && j < kErfTable
               ? table[j]
               : std::erf(
                     ((static_cast<float>(j - kErfCentre) + 0.5f) / kSamplesPerModule + offset) *
                     k);
  };
  float profile[kMaxSamples];
  int32_t firstBar = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float x = (static_cast<float>(i) + 0.5f) / kSamplesPerModule;
    float dark = 0.0f;
    while (firstBar < n && start[firstBar + 1] + growth / 2 < x - reach) firstBar += 2;
    for (int32_t b = firstBar; b < n; b += 2) {
      const float a = start[b] - growth / 2;
      if (a > x + reach) break;
      const int32_t ja = i - kSamplesPerModule * modulesAt[b] + kErfCentre;
      const int32_t je = i - kSamplesPerModule * modulesAt[b + 1] + kErfCentre;
      // dark += (erf((x - a) k) - erf((x - e) k)) / 2
      dark += 0.5f * (erfAt(rising, ja, growth / 2) - erfAt(falling, je, -growth / 2));
    }
    profile[i] = 1.0f - dark;
  }
  // Alternating extrema from the light quiet zone: a minimum for every bar, a maximum for
  // every space; then the quiet zone's end.
  int32_t extrema[kMaxElements + 2];
  int32_t found = 1;
  extrema[0] = 0;
  bool seekMin = true;
  for (int32_t i = 1; i + 1 < count; ++i) {
    const float c = profile[i];
    if (seekMin ? (c <= profile[i - 1] && c < profile[i + 1])
                : (c >= profile[i - 1] && c > profile[i + 1])) {
      if (found > n) return false;
      extrema[found++] = i;
      seekMin = !seekMin;
    }
  }
  if (found != n + 1) return false;  // the blur merged elements
  extrema[found] = count - 1;
  float edge[kMaxElements + 1];
  for (int32_t e = 0; e <= n; ++e) {
    const int32_t a = extrema[e], b = extrema[e + 1];
    const float mid = (profile[a] + profile[b]) / 2;
    const bool rising = profile[b] > profile[a];
    int32_t j = b;
    while (j > a && !(rising ? profile[j] <= mid : profile[j] >= mid)) --j;
    const float pa = profile[j], pb = profile[j + 1];
    edge[e] = static_cast<float>(j) + (pb != pa ? (mid - pa) / (pb - pa) : 0.0f);
  }
  for (int32_t i = 0; i < n; ++i) out[i] = (edge[i + 1] - edge[i]) / kSamplesPerModule;
  return true;
}

}  // namespace velk::codes
