// The finder's state: the candidate that the stages pass along, the near-miss list and the
// best failed candidate of a pass.
#pragma once

#include <cstdint>

#include "codes/datamatrix/symbol.h"

namespace velk::codes::datamatrix {

inline constexpr int kMaxNearMisses = 12;
inline constexpr int kMaxModuleSide = 144;
inline constexpr int kTileGridMax = 96;
inline constexpr int kRegionStackEntries = 32004;
inline constexpr int kRegionStackLimit = 31992;
inline constexpr int32_t kDuplicateSymbol = 1013;

struct PointF {
  float y;
  float x;
};

// A segment: start point and the vector to its end, in pixels.
struct Segment {
  float y0, x0, dy, dx;
};

struct DM_Candidate {
  PointF corners[4];  // C1 the corner of the L, C0 and C2 its arm ends, C3 opposite
  int32_t cornerCount;
  uint8_t finderColour;
  uint8_t spaceColour;
  int32_t regionCells;
  PointF symbolCorners[4];
  uint8_t solidSides[4];
  int32_t sizeRows, sizeCols;
  float moduleStepRows, moduleStepCols;
  float sizeScore;
  float gridOffsetA, gridOffsetB;
  float projective[9];
  int32_t moduleRows, moduleCols;
  uint8_t mirrored;
  uint8_t modules[kMaxModuleSide * kModuleStride];
};

struct NearMiss {
  PointF corners[4];
  uint8_t finderColour;
  int32_t area;
};

// The best failed candidate of a pass; stage 0 disables it.
struct BestFailure {
  int32_t stage;
  int16_t count;
  float sizeScore;
  int32_t cornerCount;
  int32_t moduleRows, moduleCols;
  PointF corners[4];
  uint8_t finderColour;
  float grid[3];
  float projective[8];
  uint8_t modules[kMaxModuleSide * kMaxModuleSide];
  uint8_t mirrored, halfResolution, callerPixels;
  int32_t progress;
};

// Per-tile tables of the binarisation, indexed by tile row x tile columns + tile column.
struct TileTables {
  uint8_t minimum[kTileGridMax * kTileGridMax];
  uint8_t maximum[kTileGridMax * kTileGridMax];
  int16_t light[kTileGridMax * kTileGridMax];
  int16_t dark[kTileGridMax * kTileGridMax];
  int16_t threshold[kTileGridMax * kTileGridMax];
  int16_t lightFirst[kTileGridMax * kTileGridMax];
  int16_t darkFirst[kTileGridMax * kTileGridMax];
  int16_t transitions[kTileGridMax * kTileGridMax];
  int16_t score[kTileGridMax * kTileGridMax];
  uint8_t visited[kTileGridMax * kTileGridMax];
  int32_t maxTransitions;
  int32_t listCount;
  // Histograms: 64 bins of 2 x 2 sums; pre-filter 4's extrema, slopes and wide differences.
  int32_t histogram[64];
  int32_t sharpen[3][256];
};

}  // namespace velk::codes::datamatrix
