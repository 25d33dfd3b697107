// Bull's-eye rings of a candidate: rays cast from the centre, the ring corners they show, the
// fitted side lines and the square test.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

constexpr int32_t kSteps = 512;
constexpr int32_t kPeakLevels = 7;    // levels 0 .. 6
constexpr int32_t kRegionLevels = 6;  // levels 0 .. 5
constexpr int32_t kNeighbourReach = 127;
constexpr float kSteepSlope = 1e6f;

bool darkPixel(const AztecPlane& ternary, int32_t x, int32_t y) { return ternary.rows[y][x] < 128; }

void rayDirection(int32_t ray, int32_t& dx, int32_t& dy) {
  const int32_t o = ray / 64, k = ray % 64;
  switch (o) {
    case 0:
      dx = 64, dy = k;
      break;
    case 1:
      dx = 64 - k, dy = 64;
      break;
    case 2:
      dx = -k, dy = 64;
      break;
    case 3:
      dx = -64, dy = 64 - k;
      break;
    case 4:
      dx = -64, dy = -k;
      break;
    case 5:
      dx = -64 + k, dy = -64;
      break;
    case 6:
      dx = k, dy = -64;
      break;
    default:
      dx = 64, dy = -64 + k;
      break;
  }
}

bool samePixel(const AZ_RayRecord& a, const AZ_RayRecord& b) { return a.x == b.x && a.y == b.y; }

int32_t wrap(int32_t ray) { return ((ray % kAztecRays) + kAztecRays) % kAztecRays; }

// Least squares of other = a * coordinate + b over the rows (coordinate, 1, other) by Householder
// reflections and back substitution; false when a column has no norm.
bool leastSquares(float (*rows)[3], int32_t n, float& a, float& b) {
  double m[kAztecMaxSidePoints][3];
  for (int32_t i = 0; i < n; ++i)
    for (int32_t c = 0; c < 3; ++c) m[i][c] = rows[i][c];
  for (int32_t k = 0; k < 2; ++k) {
    double norm = 0;
    for (int32_t i = k; i < n; ++i) norm += m[i][k] * m[i][k];
    norm = std::sqrt(norm);
    if (norm == 0) return false;
    const double alpha = m[k][k] > 0 ? -norm : norm;
    double v[kAztecMaxSidePoints];
    double vv = 0;
    for (int32_t i = k; i < n; ++i) {
      v[i] = m[i][k] - (i == k ? alpha : 0);
      vv += v[i] * v[i];
    }
    if (vv == 0) continue;  // the column is already triangular
    for (int32_t c = k; c < 3; ++c) {
      double dot = 0;
      for (int32_t i = k; i < n; ++i) dot += v[i] * m[i][c];
      const double f = 2 * dot / vv;
      for (int32_t i = k; i < n; ++i) m[i][c] -= f * v[i];
    }
  }
  if (m[1][1] == 0 || m[0][0] == 0) return false;
  const double slope1 = m[1][2] / m[1][1];
  const double slope0 = (m[0][2] - m[0][1] * slope1) / m[0][0];
  if (!std::isfinite(slope0) || !std::isfinite(slope1)) return false;
  a = static_cast<float>(slope0);
  b = static_cast<float>(slope1);
  return true;
}

// Crossing of two side lines, exact and rounded to a pixel; false for (near-)parallel lines or a
// point no pixel coordinate can hold.
bool intersect(const AZ_Line& p, const AZ_Line& q, int32_t& x, int32_t& y, float& ex, float& ey) {
  const double det = double(p.a) * q.b - double(q.a) * p.b;
  const double scale = std::hypot(double(p.a), double(p.b)) * std::hypot(double(q.a), double(q.b));
  if (!(std::fabs(det) > 1e-3 * scale)) return false;
  const double fx = (double(p.b) * q.c - double(q.b) * p.c) / det;
  const double fy = (double(q.a) * p.c - double(p.a) * q.c) / det;
  if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e7 || std::fabs(fy) > 1e7)
    return false;
  x = static_cast<int32_t>(std::trunc(fx + 0.5));
  y = static_cast<int32_t>(std::trunc(fy + 0.5));
  ex = static_cast<float>(fx);
  ey = static_cast<float>(fy);
  return true;
}

float length(const AZ_RayRecord& a, const AZ_RayRecord& b) {
  return std::hypot(float(a.x - b.x), float(a.y - b.y));
}

// For every ray, the steps back and ahead to the nearest ray whose record is another pixel
// (0: every record is the same pixel). Consecutive rays that end on one pixel form a run, so
// the nearest other pixel lies just before the run's first ray and just after its last.
void stepsToOtherPixel(const AZ_RayRecord* rays, int32_t (&back)[kAztecRays],
                       int32_t (&ahead)[kAztecRays]) {
  int32_t start = -1;
  for (int32_t j = 0; j < kAztecRays && start < 0; ++j)
    if (!samePixel(rays[wrap(j - 1)], rays[j])) start = j;
  if (start < 0) {
    for (int32_t j = 0; j < kAztecRays; ++j) back[j] = ahead[j] = 0;
    return;
  }
  for (int32_t j = start, runStart = start; j < start + kAztecRays; ++j) {
    if (!samePixel(rays[wrap(j - 1)], rays[wrap(j)])) runStart = j;
    back[wrap(j)] = j - runStart + 1;
  }
  for (int32_t j = start + kAztecRays - 1, runEnd = j; j >= start; --j) {
    if (!samePixel(rays[wrap(j + 1)], rays[wrap(j)])) runEnd = j;
    ahead[wrap(j)] = runEnd - j + 1;
  }
}

}  // namespace

void AZ_CastRays(TAZ_DecOpt& instance, const AZ_Candidate& candidate) {
  AztecWork& w = *instance.work;
  AZ_RingState& s = w.rings;
  const AztecPlane& ternary = w.ternary;
  const int32_t rows = ternary.usedRows, cols = ternary.usedCols;
  const int32_t cx = candidate.x, cy = candidate.y;
  std::memset(s.regionCount, 0, sizeof s.regionCount);
  std::memset(s.flags, 0, sizeof s.flags);
  for (int32_t level = 0; level < kAztecRayLevels; ++level) {
    s.peakCount[level] = 0;
    s.inPeak[level] = false;
    for (AZ_RayRecord& slot : s.corners[level])
      slot = AZ_RayRecord{cx, cy, 0, 0, -1, float(cx), float(cy)};
  }
  if (cx < 0 || cy < 0 || cx >= cols || cy >= rows) {
    std::memset(s.rays, 0, sizeof s.rays);
    return;
  }
  const bool centreDark = darkPixel(ternary, cx, cy);
  for (int32_t ray = 0; ray < kAztecRays; ++ray) {
    int32_t dx = 0, dy = 0;
    rayDirection(ray, dx, dy);
    int32_t level = 0, px = cx, py = cy;
    bool previousDark = centreDark;
    // (ax, ay) = step * (dx, dy), kept by adding, not multiplying, at each step.
    for (int32_t step = 0, ax = 0, ay = 0; step < kSteps && level < kAztecRayLevels;
         ++step, ax += dx, ay += dy) {
      const int32_t x = cx + ax / 64, y = cy + ay / 64;
      if (y <= 1 || y >= rows - 1 || x <= 1 || x >= cols - 1) break;
      const bool dark = darkPixel(ternary, x, y);
      if (step > 0 && dark != previousDark) {
        AZ_RayRecord& r = s.rays[level][ray];
        r = AZ_RayRecord{};
        r.x = dark == centreDark ? x : px;
        r.y = dark == centreDark ? y : py;
        r.ray = ray;
        r.ex = 0.5f * float(px + x);
        r.ey = 0.5f * float(py + y);
        const AZ_RayRecord* before = ray > 0 ? &s.rays[level][ray - 1] : nullptr;
        r.distance = before && samePixel(*before, r)
                         ? before->distance
                         : std::sqrt(float((cx - r.x) * (cx - r.x) + (cy - r.y) * (cy - r.y)));
        ++level;
      }
      previousDark = dark;
      px = x;
      py = y;
    }
    // Colour changes the ray did not reach stay empty records (each record is written once,
    // not cleared for the whole table first).
    for (; level < kAztecRayLevels; ++level) s.rays[level][ray] = AZ_RayRecord{};
  }
}

void AZ_FindCornerPeaks(TAZ_DecOpt& instance) {
  AZ_RingState& s = instance.work->rings;
  int32_t back[kAztecRays], ahead[kAztecRays];
  for (int32_t level = 0; level < kPeakLevels; ++level) {
    const AZ_RayRecord* rays = s.rays[level];
    stepsToOtherPixel(rays, back, ahead);
    for (int32_t i = 0; i < kAztecRays + 128; ++i) {
      const AZ_RayRecord& r = rays[i % kAztecRays];
      // The nearest records before and after r, within kNeighbourReach rays, that are
      // another pixel than r's.
      const int32_t tb = back[i % kAztecRays], ta = ahead[i % kAztecRays];
      if (tb < 1 || tb > kNeighbourReach || ta < 1 || ta > kNeighbourReach) continue;
      const AZ_RayRecord* before = &rays[wrap(i - tb)];
      const AZ_RayRecord* after = &rays[wrap(i + ta)];
      // A lone ray far off its smooth neighbours is a spike of the ring, not a corner.
      if (before->distance > 0 &&
          std::fabs(before->distance - after->distance) / before->distance < 0.1f &&
          std::fabs(r.distance - before->distance) / before->distance > 0.2f)
        continue;
      AZ_RayRecord& slot = s.corners[level][s.peakCount[level] % 4];
      if (r.distance > slot.distance) {
        slot = r;
        s.inPeak[level] = true;
      } else if (s.inPeak[level] && r.distance < 0.8f * slot.distance) {
        s.inPeak[level] = false;
        ++s.peakCount[level];
      }
    }
  }
}

void AZ_FindCornerRegions(TAZ_DecOpt& instance) {
  AZ_RingState& s = instance.work->rings;
  for (int32_t level = 0; level < kRegionLevels; ++level) {
    AZ_RayRecord* rays = s.rays[level];
    s.regionCount[level] = 0;
    float sum = 0;
    for (int32_t j = 0; j < kAztecRays; ++j) sum += rays[j].distance;
    if (!(sum > 0)) continue;
    const float scale = 16896.0f / sum / 10.0f;
    for (int32_t j = 0; j < kAztecRays; ++j) {
      float d = 0;
      for (int32_t t = 1; t <= 10; ++t)
        d += rays[wrap(j + t)].distance - rays[wrap(j - t)].distance;
      rays[j].slope = d * scale;
    }
    float high = rays[0].slope, low = rays[0].slope;
    int32_t highAt = 0, lowAt = 0;
    bool falling = false;
    for (int32_t j = 1; j < kAztecRays + 128; ++j) {
      const float v = rays[j % kAztecRays].slope;
      if (v > 2.0f && v > high) {
        high = v;
        highAt = j;
        falling = false;
      }
      if (v < -2.0f && v < low) {
        low = v;
        lowAt = j;
        falling = true;
      }
      if (!falling || !(v > low + 1.0f)) continue;
      falling = false;
      // Both extremes restart after every fall, stored or not, so that a fall seen before the
      // first rise (a corner on ray 0) does not hide the falls after it.
      const bool corner = high > 2.0f && low < -2.0f;
      high = low = 0;
      if (!corner) continue;
      if (highAt > kAztecRays || s.regionCount[level] >= kAztecMaxRegions) break;
      // Past ray 511 the walk may meet the first region again (a corner on ray 0): once only.
      if (lowAt >= kAztecRays && s.regionCount[level] > 0) {
        const int32_t apart = std::abs(lowAt % kAztecRays - s.regions[level][0].low);
        if (std::min(apart, kAztecRays - apart) <= 10) break;
      }
      s.regions[level][s.regionCount[level]++] = AZ_CornerRegion{highAt, lowAt % kAztecRays};
      if (lowAt > kAztecRays) break;
    }
  }
}

bool AZ_FitRing(TAZ_DecOpt& instance, int32_t level) {
  AZ_RingState& s = instance.work->rings;
  if (level < 2 || level > 5 || s.regionCount[level] < 4) return false;
  const AZ_RayRecord* rays = s.rays[level];
  // A small ring's distances step by whole pixels, and a step can rise and fall like a corner:
  // of more than four regions the four with the steepest rise and fall are the corners.
  AZ_CornerRegion regions[4];
  const int32_t count = s.regionCount[level];
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto strength = [&](const AZ_CornerRegion& r) {
      return rays[wrap(r.high)].slope - rays[wrap(r.low)].slope;
    };
    int32_t stronger = 0;
    for (int32_t j = 0; j < count; ++j) {
      const float a = strength(s.regions[level][j]), b = strength(s.regions[level][i]);
      if (a > b || (a == b && j < i)) ++stronger;
    }
    if (stronger < 4) regions[kept++] = s.regions[level][i];
  }
  AZ_Line lines[4];
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t a = wrap(regions[i].low);
    const int32_t b = wrap(regions[(i + 1) % 4].high);
    const int32_t span = std::abs(a - b);
    if (span >= 200 && span <= 310) return false;
    int32_t start = 0, end = 0;
    if (span >= 311) {
      start = a > b ? a : b;
      end = (a > b ? b : a) + kAztecRays;
    } else {
      start = a < b ? a : b;
      end = a < b ? b : a;
    }
    const AZ_RayRecord& first = rays[wrap(start)];
    const AZ_RayRecord& last = rays[wrap(end)];
    const bool steep = std::abs(first.x - last.x) <= std::abs(first.y - last.y);
    int32_t n = 0;
    for (int32_t j = start; j < end && n < kAztecMaxSidePoints; ++j, ++n) {
      // The edges, not the boundary pixels: a side of many rays then lies to a fraction of a
      // pixel, and so do the corners the sides cross at.
      const AZ_RayRecord& r = rays[wrap(j)];
      s.leastSquares[n][0] = steep ? r.ey : r.ex;
      s.leastSquares[n][1] = 1.0f;
      s.leastSquares[n][2] = steep ? r.ex : r.ey;
    }
    float slope = 0, offset = 0;
    if (!leastSquares(s.leastSquares, n, slope, offset)) return false;
    const bool flat = std::fabs(slope) >= kSteepSlope;
    if (steep)
      lines[i] = flat ? AZ_Line{kSteepSlope, -1, 0} : AZ_Line{-1, slope, offset};
    else
      lines[i] = flat ? AZ_Line{-1, kSteepSlope, 0} : AZ_Line{slope, -1, offset};
  }
  AZ_RayRecord corners[4];
  for (int32_t k = 0; k < 4; ++k) {
    int32_t x = 0, y = 0;
    float ex = 0, ey = 0;
    if (!intersect(lines[k], lines[(k + 1) % 4], x, y, ex, ey)) return false;
    corners[k] = AZ_RayRecord{x, y, 0, 0, -1, ex, ey};
  }
  for (int32_t k = 0; k < 4; ++k) {
    s.sides[level][k] = lines[k];
    s.corners[level][k] = corners[k];
  }
  return true;
}

bool AZ_IsSquare(TAZ_DecOpt& instance, int32_t level) {
  AZ_RingState& s = instance.work->rings;
  if (level < 0 || level >= kAztecRayLevels || s.peakCount[level] < 4) return false;
  const AZ_RayRecord* c = s.corners[level];
  const float d01 = length(c[0], c[1]), d12 = length(c[1], c[2]);
  const float d23 = length(c[2], c[3]), d30 = length(c[3], c[0]);
  if (std::fabs(d01 - d12) * 100 > 30 * d01 || std::fabs(d12 - d23) * 100 > 30 * d12 ||
      std::fabs(d23 - d30) * 100 > 30 * d23 || std::fabs(d30 - d12) * 100 > 30 * d30)
    return false;
  s.flags[level] |= kAztecSquareFlag;
  return true;
}

}  // namespace velk::codes
