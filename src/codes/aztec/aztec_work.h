// Everything one decode run of an instance keeps besides the caller's image: allocated once
// with the instance and rebuilt by every run.
#pragma once

#include <cstdint>
#include <vector>

#include "codes/aztec/aztec_bits.h"
#include "codes/aztec/aztec_context.h"
#include "codes/aztec/aztec_map.h"
#include "codes/aztec/aztec_reed_solomon.h"
#include "codes/aztec/aztec_text.h"

namespace velk::codes {

inline constexpr int32_t kAztecMaxCandidates = 5;
inline constexpr int32_t kAztecGridRadius = 77;  // module grid for coordinates -77 .. 77
inline constexpr int32_t kAztecGridSide = 2 * kAztecGridRadius + 1;
inline constexpr float kAztecUnset = -1000.0f;

struct AZ_Point {
  float x, y;
};

struct AZ_Candidate {
  int32_t x, y;
  int32_t depth = 0;  // of the region's seed
  float spread = 1;   // farthest over nearest closing ring around it (the smaller the better)
};

// Colour changes a bull's-eye candidate's rings are followed through; the spread of rings that
// do not close before the image border; the largest spread of rings that close (square rings
// give at most the square root of two, and a pixel's rounding of the nearest); how far below the largest
// depth a region may start.
inline constexpr int32_t kAztecClosingRings = 4;
inline constexpr float kAztecOpenRings = 1e9f;
inline constexpr float kAztecClosedSpread = 1.6f;
inline constexpr int32_t kAztecDepthSpan = 4;

inline constexpr int32_t kAztecRays = 512;
inline constexpr int32_t kAztecRayLevels = 7;     // colour changes followed along a ray
inline constexpr int32_t kAztecFillStack = 2009;  // flood-fill stack entries
inline constexpr int32_t kAztecFillLimit = 2000;  // no pushes from this stack position on
inline constexpr int32_t kAztecMaxRegions = 16;   // corner regions per level
inline constexpr int32_t kAztecMaxSidePoints = 200;
inline constexpr int32_t kAztecSquareFlag = 16;  // level flag: the ring is a square

// One colour change along one ray: the boundary pixel on the centre's side, and the edge
// itself (halfway between the last pixel of one colour and the first of the other). A corner
// slot keeps in (ex, ey) the corner to a fraction of a pixel, in (x, y) its pixel.
struct AZ_RayRecord {
  int32_t x, y;
  float distance;
  float slope;
  int32_t ray;
  float ex = 0, ey = 0;
};

// The rising and falling slope of one corner of a ring, as ray indices.
struct AZ_CornerRegion {
  int32_t high, low;
};

struct AZ_Line {
  float a, b, c;  // a x + b y + c = 0
};

// Everything measured on the rings of one candidate.
struct AZ_RingState {
  AZ_RayRecord rays[kAztecRayLevels][kAztecRays];
  AZ_CornerRegion regions[kAztecRayLevels][kAztecMaxRegions];
  int32_t regionCount[kAztecRayLevels];
  int32_t peakCount[kAztecRayLevels];
  bool inPeak[kAztecRayLevels];
  AZ_RayRecord corners[kAztecRayLevels][4];
  int32_t flags[kAztecRayLevels];
  AZ_Line sides[kAztecRayLevels][4];
  float leastSquares[kAztecMaxSidePoints][3];
};

// Modes of the character decoder.
enum AZ_Mode : int32_t { AZ_Upper = 0, AZ_Lower, AZ_Mixed, AZ_Punct, AZ_Digit };

struct AZ_CharDecoder {
  AZ_Text output;
  int32_t mode = AZ_Upper;
  bool shift = false;  // one character or byte run in another mode is pending
  AZ_BitBuffer* bits = nullptr;
};

struct AztecWork {
  AztecPlane ternary;      // binarised image: 0 dark, 255 light
  AztecPlane ternaryCopy;  // its copy while it is cleaned
  AztecPlane depth;        // ring-depth map

  int32_t maxDepth = 0;
  std::vector<uint8_t> rowDeepest;  // the largest depth of each row
  // Flood fill of one region: 64-bit sums, as a region may cover a whole large image.
  int64_t fillSumRows = 0, fillSumCols = 0;
  int32_t fillCount = 0;
  int32_t fillStack[kAztecFillStack][2] = {};
  AZ_Candidate candidates[kAztecMaxCandidates] = {};
  int32_t candidateCount = 0;

  AZ_RingState rings;

  AZ_SymbolMap compactMap, fullMap;
  AZ_SymbolMap compactAffine;  // compactMap's affine part while the data are read through it
  bool compactFound = false, fullFound = false;
  bool centreDark = true;  // the centre module is dark (value < 128): a normal symbol

  int32_t codewordBits = 0;
  int32_t codewordCount = 0;
  int32_t layerBits = 0;  // bits the layers delivered
  uint16_t codewords[kAztecCodewordRoom] = {};
  AZ_RSWork rsWork;
  AZ_BitBuffer bits;

  AZ_Point grid[kAztecGridSide][kAztecGridSide];  // module centres; kAztecUnset when unset
  // Cells beyond this distance from the centre (in u or v) are unset: the clear resets only
  // the square within it, not the whole grid for every symbol.
  int32_t gridExtent = kAztecGridRadius;

  AZ_CharDecoder decoder;
};

}  // namespace velk::codes
