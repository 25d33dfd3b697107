// The module grid: module centres refined along the reference grid lines of full-range symbols,
// and the map fitted at the outermost grid-line square the data are sampled through.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

constexpr float kEdgeSteps = 20.0f;  // steps per pixel when looking for a module's edge

struct Vec {
  float x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float f) { return {a.x * f, a.y * f}; }

AZ_Point& cell(AztecWork& w, int32_t u, int32_t v) {
  w.gridExtent = std::max({w.gridExtent, std::abs(u), std::abs(v)});
  return w.grid[v + kAztecGridRadius][u + kAztecGridRadius];
}

bool unset(const AZ_Point& p) { return p.x == kAztecUnset && p.y == kAztecUnset; }

Vec mapped(const AztecWork& w, int32_t u, int32_t v) {
  float x = 0, y = 0;
  if (w.fullFound)
    AZ_MapPoint(w.fullMap, float(u), float(v), x, y);
  else if (w.compactFound)
    AZ_MapPoint(w.compactMap, float(u), float(v), x, y);
  return {x, y};
}

// Dark pixel at p, or false when p lies outside rows 2 .. rows - 2, columns 2 .. cols - 2.
bool pixelAt(const AztecPlane& plane, Vec p, bool& dark) {
  int32_t px = 0, py = 0;
  if (!AZ_PixelInside(plane, p.x, p.y, px, py)) return false;
  dark = plane.rows[py][px] < 128;
  return true;
}

// The first point from p along e where the colour leaves `dark`, backed off half a step.
bool edgeAlong(const AztecPlane& plane, Vec p, Vec e, bool dark, Vec& edge) {
  const int32_t n = static_cast<int32_t>(std::trunc(kEdgeSteps * std::hypot(e.x, e.y) + 0.5f));
  if (n <= 0) return false;
  const Vec step = e * (1.0f / float(n));
  for (int32_t i = 1; i <= n; ++i) {
    bool d = false;
    const Vec q = p + step * float(i);
    if (pixelAt(plane, q, d) && d != dark) {
      edge = q - step * 0.5f;
      return true;
    }
  }
  return false;
}

// P moved towards the centre between the edges found on both sides (or beside the one found).
Vec centreBetween(const AztecPlane& plane, Vec p, Vec back, Vec ahead, bool dark) {
  Vec e1{}, e2{};
  const bool before = edgeAlong(plane, p, back, dark, e1);
  const bool after = edgeAlong(plane, p, ahead, dark, e2);
  Vec target = p;
  if (before && after)
    target = (e1 + e2) * 0.5f;
  else if (before)
    target = e1 - back * 0.5f;
  else if (after)
    target = e2 - ahead * 0.5f;
  return p + (target - p) * (1.0f / 1.5f);
}

void fillFromMap(AztecWork& w, int32_t radius) {
  for (int32_t v = -radius; v <= radius; ++v)
    for (int32_t u = -radius; u <= radius; ++u) {
      const Vec p = mapped(w, u, v);
      cell(w, u, v) = AZ_Point{p.x, p.y};
    }
}

}  // namespace

void AZ_RefineModule(TAZ_DecOpt& instance, int32_t u, int32_t v, AZ_Direction direction,
                     bool firstStep) {
  AztecWork& w = *instance.work;
  const AztecPlane& plane = w.ternary;
  if (std::max(std::abs(u), std::abs(v)) >= kAztecGridRadius) return;
  const Vec h = mapped(w, u, v);
  const AZ_Point& centre = cell(w, 0, 0);
  bool hDark = false, centreDark = false;
  if (!pixelAt(plane, h, hDark) || !pixelAt(plane, {centre.x, centre.y}, centreDark)) return;
  const Vec plusU = mapped(w, u + 1, v) - h, minusU = mapped(w, u - 1, v) - h;
  const Vec plusV = mapped(w, u, v + 1) - h, minusV = mapped(w, u, v - 1) - h;
  // A step no finite length or longer than the image is no module: the cell stays as it is.
  const float longest = float(std::max(plane.usedRows, plane.usedCols));
  for (const Vec& e : {plusU, minusU, plusV, minusV}) {
    const float len = std::hypot(e.x, e.y);
    if (!std::isfinite(len) || len > longest) return;
  }
  AZ_Point& target = cell(w, u, v);
  Vec p{};
  bool predicted = true;
  if (firstStep) {
    predicted = !unset(target);
    p = {target.x, target.y};
  } else {
    const int32_t du = direction == AZ_PlusU ? -1 : (direction == AZ_MinusU ? 1 : 0);
    const int32_t dv = direction == AZ_PlusV ? -1 : (direction == AZ_MinusV ? 1 : 0);
    const AZ_Point& previous = cell(w, u + du, v + dv);
    const Vec step = direction == AZ_PlusU    ? plusU
                     : direction == AZ_MinusU ? minusU
                     : direction == AZ_PlusV  ? plusV
                                              : minusV;
    predicted = !unset(previous);
    p = Vec{previous.x, previous.y} + step;
  }
  bool dark = false;
  if (!predicted || !pixelAt(plane, p, dark)) {
    target = AZ_Point{h.x, h.y};
    return;
  }
  // Modules of the reference lines alternate, the centre's colour on even u + v.
  const bool expectDark = ((u + v) % 2 == 0) == centreDark;
  if (dark != expectDark) return;
  p = centreBetween(plane, p, minusU, plusU, dark);
  p = centreBetween(plane, p, minusV, plusV, dark);
  if (unset(target))
    target = AZ_Point{p.x, p.y};
  else
    target = AZ_Point{(target.x + p.x) / 2, (target.y + p.y) / 2};
}

void AZ_TrackCrossing(TAZ_DecOpt& instance, int32_t a, int32_t b) {
  AztecWork& w = *instance.work;
  const int32_t su = a >= 0 ? 1 : -1, sv = b >= 0 ? 1 : -1;
  for (int32_t u = 0;; u += su) {
    AZ_RefineModule(instance, u, b, su > 0 ? AZ_PlusU : AZ_MinusU, u == 0);
    if (u == a) break;
  }
  const AZ_Point along = cell(w, a, b);
  for (int32_t v = 0;; v += sv) {
    AZ_RefineModule(instance, a, v, sv > 0 ? AZ_PlusV : AZ_MinusV, v == 0);
    if (v == b) break;
  }
  AZ_Point& crossing = cell(w, a, b);
  // One track may have lost the line: the other then stands alone.
  if (unset(along)) return;
  if (unset(crossing))
    crossing = along;
  else
    crossing = AZ_Point{(along.x + crossing.x) / 2, (along.y + crossing.y) / 2};
}

void AZ_ClearGrid(AztecWork& w) {
  // At least the bull's-eye's cells, which the stages' tests also write directly.
  const int32_t extent = std::clamp(w.gridExtent, 7, kAztecGridRadius);
  for (int32_t v = -extent; v <= extent; ++v)
    std::fill_n(&w.grid[v + kAztecGridRadius][kAztecGridRadius - extent], 2 * extent + 1,
                AZ_Point{kAztecUnset, kAztecUnset});
  w.gridExtent = 0;
}

void AZ_BuildGrid(TAZ_DecOpt& instance) {
  AztecWork& w = *instance.work;
  const TAZ_Info& result = instance.result;
  AZ_ClearGrid(w);
  fillFromMap(w, result.compact ? std::min(AZ_CompactRadius(result.layers), kAztecGridRadius) : 7);
  if (!w.fullFound) return;
  const int32_t radius = std::min(AZ_FullRadius(result.layers), kAztecGridRadius - 1);
  for (int32_t d = 8; d <= radius; ++d) AZ_RefineModule(instance, 0, d, AZ_PlusV, d == 8);
  for (int32_t d = 8; d <= radius; ++d) AZ_RefineModule(instance, 0, -d, AZ_MinusV, d == 8);
  for (int32_t d = 8; d <= radius; ++d) AZ_RefineModule(instance, d, 0, AZ_PlusU, d == 8);
  for (int32_t d = 8; d <= radius; ++d) AZ_RefineModule(instance, -d, 0, AZ_MinusU, d == 8);
  for (int32_t k = 16; k <= 64 && k < radius; k += 16) {
    AZ_TrackCrossing(instance, k, k);
    AZ_TrackCrossing(instance, k, -k);
    AZ_TrackCrossing(instance, -k, k);
    AZ_TrackCrossing(instance, -k, -k);
    const AZ_Point corners[4] = {cell(w, -k, -k), cell(w, k, -k), cell(w, -k, k), cell(w, k, k)};
    float x[4], y[4];
    bool found = true;
    for (int32_t i = 0; i < 4; ++i) {
      found = found && !unset(corners[i]);
      x[i] = corners[i].x;
      y[i] = corners[i].y;
    }
    if (!found) continue;  // the bull's-eye map, or the last square's, stays
    const float fk = float(k);
    AZ_SetSymbolMap(w.fullMap, x, y, -fk, -fk, fk, fk, 1, 0, 0, 1);
    fillFromMap(w, k);
  }
  fillFromMap(w, radius);
}

}  // namespace velk::codes
