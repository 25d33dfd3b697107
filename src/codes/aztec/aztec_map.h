// The projective map from symbol module coordinates (u, v), (0, 0) the centre module, to image
// pixels (x, y), with the symbol's orientation.
#pragma once

#include <cstdint>

namespace velk::codes {

struct AZ_SymbolMap {
  float m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};    // of the unit square; m8 = 1
  int32_t projective = 0;                      // 0: the points were degenerate
  int32_t r00 = 1, r01 = 0, r10 = 0, r11 = 1;  // orientation: (u, v) -> (u', v')
  int32_t diamond = 0;
  float px[4] = {}, py[4] = {};  // the four source points
  float umin = 0, vmin = 0, umax = 1, vmax = 1;
};

// Sets the map of the unit square: (0, 0) -> p0, (1, 0) -> p1, (0, 1) -> p2, (1, 1) -> p3
// (points as x[i], y[i]); degenerate points leave it not projective.
void AZ_SquareToQuad(AZ_SymbolMap& map, const float x[4], const float y[4]);

// The map with (umin, vmin) .. (umax, vmax) on the unit square's corners and orientation
// (r00, r01, r10, r11); the points are those of the corners (umin, vmin), (umax, vmin),
// (umin, vmax), (umax, vmax).
void AZ_SetSymbolMap(AZ_SymbolMap& map, const float x[4], const float y[4], float umin, float vmin,
                     float umax, float vmax, int32_t r00, int32_t r01, int32_t r10, int32_t r11);

// The map's affine part: the parallelogram nearest to its four points (their least-squares
// affine fit), with its range and orientation. Four points a few modules from the centre fix a
// perspective only to their own error, which a projective map carries out to a symbol's edge
// growing; the affine part does not grow it.
void AZ_AffinePart(AZ_SymbolMap& affine, const AZ_SymbolMap& map);

// Pixel of module (u, v); (0, 0) for a map that is not projective or a point at infinity.
void AZ_MapPoint(const AZ_SymbolMap& map, float u, float v, float& x, float& y);

}  // namespace velk::codes
