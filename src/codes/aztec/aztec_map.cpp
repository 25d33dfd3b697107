/*
 * Turns module coordinates into image pixels in two steps: a module is scaled into the unit
 * square, then projected onto four image points. AZ_SetSymbolMap prepares both, and AZ_MapPoint
 * runs them for one module. AZ_AffinePart levels the four points and builds a second map from
 * them.
 */
#include "codes/aztec/aztec_map.h"

#include "codes/common/square_map.h"

namespace velk::codes {

void AZ_SquareToQuad(AZ_SymbolMap& map, const float x[4], const float y[4]) {
  for (int i = 0; i < 4; ++i) {
    map.px[i] = x[i];
    map.py[i] = y[i];
  }
  const auto square =
      UnitSquareMap<float>::fromCorners({x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]});
  // Stored column by column; AZ_MapPoint unpacks in this same order, so change both together.
  const float m[9] = {square.a, square.d, square.g, square.b, square.e,
                      square.h, square.c, square.f, 1};
  for (int i = 0; i < 9; ++i) map.m[i] = m[i];
  map.projective = square.singular ? 0 : 1;
}

void AZ_SetSymbolMap(AZ_SymbolMap& map, const float x[4], const float y[4], float umin, float vmin,
                     float umax, float vmax, int32_t r00, int32_t r01, int32_t r10, int32_t r11) {
  AZ_SquareToQuad(map, x, y);
  map.umin = umin;
  map.vmin = vmin;
  map.umax = umax;
  map.vmax = vmax;
  map.r00 = r00;
  map.r01 = r01;
  map.r10 = r10;
  map.r11 = r11;
  map.diamond = 0;
}

void AZ_MapPoint(const AZ_SymbolMap& map, float u, float v, float& x, float& y) {
  x = 0;
  y = 0;
  if (!map.projective) return;
  float s = 0, t = 0;
  if (map.diamond > 0) {
    const float d = static_cast<float>(map.diamond);
    // Here the corners lie on the axes and the orientation is not applied: (d, 0) gives (1, 1),
    // (0, d) gives (0, 1).
    s = ((u - v) / d + 1) / 2;
    t = ((u + v) / d + 1) / 2;
  } else {
    const float ur = u * map.r00 + v * map.r10;
    const float vr = u * map.r01 + v * map.r11;
    // An empty range would divide by zero; the point stays (0, 0).
    if (map.umax == map.umin || map.vmax == map.vmin) return;
    s = (ur - map.umin) / (map.umax - map.umin);
    t = (vr - map.vmin) / (map.vmax - map.vmin);
  }
  UnitSquareMap<float> square;
  square.a = map.m[0];
  square.d = map.m[1];
  square.g = map.m[2];
  square.b = map.m[3];
  square.e = map.m[4];
  square.h = map.m[5];
  square.c = map.m[6];
  square.f = map.m[7];
  square.singular = false;
  square.map(s, t, x, y);  // leaves (0, 0) on the line at infinity
}

void AZ_AffinePart(AZ_SymbolMap& affine, const AZ_SymbolMap& map) {
  // Points (0, 0), (1, 0), (0, 1), (1, 1): p0 - p1 - p2 + p3 is what no parallelogram has.
  const float dx = (map.px[0] - map.px[1] - map.px[2] + map.px[3]) / 4;
  const float dy = (map.py[0] - map.py[1] - map.py[2] + map.py[3]) / 4;
  // For x = 0, 10, 0, 14, dx is 1 and the points become -1, 11, 1, 13, whose alternating sum is 0.
  const float x[4] = {map.px[0] - dx, map.px[1] + dx, map.px[2] + dx, map.px[3] - dx};
  const float y[4] = {map.py[0] - dy, map.py[1] + dy, map.py[2] + dy, map.py[3] - dy};
  AZ_SetSymbolMap(affine, x, y, map.umin, map.vmin, map.umax, map.vmax, map.r00, map.r01, map.r10,
                  map.r11);
}

}  // namespace velk::codes
