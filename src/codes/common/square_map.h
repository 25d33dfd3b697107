// Projective mapping of the unit square onto a quadrilateral, shared by the readers that sample a
// module grid through four corners. (0,0) goes to p0, (1,0) to p1, (0,1) to p2 and (1,1) to p3.
#pragma once

namespace velk::codes {

template <typename T>
struct SquarePoint {
  T x;
  T y;
};

// x = (a·u + b·v + c) / (g·u + h·v + 1), y = (d·u + e·v + f) / (g·u + h·v + 1).
template <typename T>
struct UnitSquareMap {
  T a = 0, d = 0, g = 0, b = 0, e = 0, h = 0, c = 0, f = 0;
  bool singular = true;  // the four points are degenerate: nothing is mapped

  static UnitSquareMap fromCorners(SquarePoint<T> p0, SquarePoint<T> p1, SquarePoint<T> p2,
                                   SquarePoint<T> p3) {
    UnitSquareMap m;
    const T delta = (p2.y - p3.y) * (p1.x - p3.x) - (p1.y - p3.y) * (p2.x - p3.x);
    if (delta == 0) return m;
    const T sumX = p1.x - p0.x + p2.x - p3.x;
    const T sumY = p1.y - p0.y + p2.y - p3.y;
    m.g = (sumY * (p2.x - p3.x) - sumX * (p2.y - p3.y)) / delta;
    m.h = -(sumY * (p1.x - p3.x) - sumX * (p1.y - p3.y)) / delta;
    m.a = p1.x - p0.x + m.g * p1.x;
    m.d = p1.y - p0.y + m.g * p1.y;
    m.b = p2.x - p0.x + m.h * p2.x;
    m.e = p2.y - p0.y + m.h * p2.y;
    m.c = p0.x;
    m.f = p0.y;
    m.singular = false;
    return m;
  }

  // False (and (0,0)) for a singular map or a point on the map's line at infinity.
  bool map(T u, T v, T& x, T& y) const {
    x = 0;
    y = 0;
    if (singular) return false;
    const T w = g * u + h * v + 1;
    if (w == 0) return false;
    x = (a * u + b * v + c) / w;
    y = (d * u + e * v + f) / w;
    return true;
  }

  // The inverse: the (u, v) that maps to (x, y). False (and (0,0)) when there is none.
  bool unmap(T x, T y, T& u, T& v) const {
    u = 0;
    v = 0;
    if (singular) return false;
    // x·(g·u + h·v + 1) = a·u + b·v + c and likewise for y: two linear equations in u and v.
    const T pu = a - g * x, pv = b - h * x, qu = d - g * y, qv = e - h * y;
    const T det = pu * qv - pv * qu;
    if (det == 0) return false;
    u = ((x - c) * qv - pv * (y - f)) / det;
    v = (pu * (y - f) - qu * (x - c)) / det;
    return true;
  }
};

}  // namespace velk::codes
