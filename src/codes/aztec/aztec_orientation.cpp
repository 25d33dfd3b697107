// The symbol kind of a candidate from its square rings, the bull's-eye map of each kind and the
// orientation the twelve orientation modules show (mirrored symbols included).
#include "codes/aztec/aztec_stages.h"

namespace velk::codes {

namespace {

// The orientations as (r00, r01, r10, r11): (u, v) -> (u r00 + v r10, u r01 + v r11).
constexpr int32_t kOrientations[8][4] = {{1, 0, 0, 1},  {0, 1, 1, 0},   {1, 0, 0, -1},
                                         {-1, 0, 0, 1}, {-1, 0, 0, -1}, {0, -1, -1, 0},
                                         {0, 1, -1, 0}, {0, -1, 1, 0}};
constexpr int32_t kMirrorU = 3;  // (-u, v): its sample at (D, D) is not compared

bool square(const AZ_RingState& s, int32_t level) {
  return (s.flags[level] & kAztecSquareFlag) != 0;
}

// The slot of the outer level that holds corner 0 of the inner one: the levels list their
// corners from ray 0 on, so a corner near ray 0 may come first in one level and last in the
// next. The shift that pairs the nearest corners.
int32_t slotShift(const AZ_RingState& s, int32_t inner) {
  int32_t best = 0;
  double bestSum = 0;
  for (int32_t shift = 0; shift < 4; ++shift) {
    double sum = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const AZ_RayRecord& a = s.corners[inner][i];
      const AZ_RayRecord& b = s.corners[inner + 1][(i + shift) % 4];
      sum += double(a.ex - b.ex) * (a.ex - b.ex) + double(a.ey - b.ey) * (a.ey - b.ey);
    }
    if (shift == 0 || sum < bestSum) best = shift, bestSum = sum;
  }
  return best;
}

// The quadrilateral halfway between the corner slots of two levels, as a map's four points,
// each corner of the inner level paired with the same corner of the outer one.
void averagedMap(AZ_SymbolMap& map, const AZ_RingState& s, int32_t inner, const int32_t order[4],
                 float k) {
  const int32_t shift = slotShift(s, inner);
  float x[4], y[4];
  for (int32_t i = 0; i < 4; ++i) {
    const AZ_RayRecord& a = s.corners[inner][order[i]];
    const AZ_RayRecord& b = s.corners[inner + 1][(order[i] + shift) % 4];
    x[i] = (a.ex + b.ex) / 2;
    y[i] = (a.ey + b.ey) / 2;
  }
  AZ_SetSymbolMap(map, x, y, -k, -k, k, k, 1, 0, 0, 1);
}

// Finds the orientation whose orientation modules at distance d match; stores it in map.
bool orient(const TAZ_DecOpt& instance, AZ_SymbolMap& map, int32_t d) {
  const int32_t e = d - 1;
  struct Reference {
    int32_t u, v, value;
  };
  const Reference reference[12] = {{-d, -d, 1}, {-d, -e, 1}, {-e, -d, 1}, {d, -d, 1},
                                   {d, -e, 1},  {d, e, 1},   {e, -d, 0},  {d, d, 0},
                                   {e, d, 0},   {-e, d, 0},  {-d, d, 0},  {-d, e, 0}};
  for (int32_t o = 0; o < 8; ++o) {
    const int32_t* r = kOrientations[o];
    bool match = true;
    for (const Reference& ref : reference) {
      const int32_t u = ref.u * r[0] + ref.v * r[2], v = ref.u * r[1] + ref.v * r[3];
      if (o == kMirrorU && u == d && v == d) continue;
      if (AZ_SampleModule(instance, u, v) != ref.value) {
        match = false;
        break;
      }
    }
    if (match) {
      map.r00 = r[0];
      map.r01 = r[1];
      map.r10 = r[2];
      map.r11 = r[3];
      return true;
    }
  }
  return false;
}

}  // namespace

void AZ_ChooseSymbol(TAZ_DecOpt& instance, const AZ_Candidate& candidate) {
  AztecWork& w = *instance.work;
  const AztecPlane& ternary = w.ternary;
  const AZ_RingState& s = w.rings;
  w.compactFound = false;
  w.fullFound = false;
  if (candidate.x < 0 || candidate.y < 0 || candidate.x >= ternary.usedCols ||
      candidate.y >= ternary.usedRows)
    return;
  w.centreDark = ternary.rows[candidate.y][candidate.x] < 128;
  const bool full = square(s, 5) && square(s, 4);
  const bool compact = square(s, 3) && square(s, 2);
  if (full) {
    const int32_t order[4] = {2, 1, 3, 0};
    averagedMap(w.fullMap, s, 4, order, 5);
    w.fullFound = true;
    if (!orient(instance, w.fullMap, 7)) w.fullFound = false;
  }
  if (compact) {
    const int32_t order[4] = {0, 1, 3, 2};
    averagedMap(w.compactMap, s, 2, order, 3);
    w.compactFound = true;
    if (!orient(instance, w.compactMap, 5)) w.compactFound = false;
  }
}

}  // namespace velk::codes
