// The stages of one decode run, in the order the run calls them.
#pragma once

#include <cstdint>

#include "codes/aztec/aztec_work.h"

namespace velk::codes {

// Internal result of the symbol stages: the candidate gave no symbol kind, try the next.
inline constexpr int32_t kAztecNoSymbolKind = -100;

// Instance set-up: the three work planes for rows x cols and the bit buffer for 4-bit words.
void AZ_BuildDecOpt(AztecWork& work, int32_t rows, int32_t cols);
void AZ_FreeDecOpt(AztecWork& work);
// Everything of an earlier run forgotten: grid unset, no symbol, empty texts.
void AZ_ResetRun(TAZ_DecOpt& instance);

// The whole run on instance.image: 1, 0, -1, -7 or -8.
int32_t AZ_DecodeImage(TAZ_DecOpt& instance);
// The run from the mode message on, for the kind and maps the candidate gave: 1, 0, -7, -8, or
// kAztecNoSymbolKind.
int32_t AZ_DecodeSymbol(TAZ_DecOpt& instance);

// Binarisation and bull's-eye candidates.
int32_t AZ_BlockThreshold(const TAZ_DecOpt& instance, int32_t row, int32_t col);
void AZ_Binarise(TAZ_DecOpt& instance);
void AZ_CleanTernary(TAZ_DecOpt& instance);
void AZ_RingDepth(TAZ_DecOpt& instance);
// Number of candidates kept (at most five), best first.
int32_t AZ_CollectCandidates(TAZ_DecOpt& instance);
// How evenly the first rings around (cx, cy) close: the farthest less one diagonal step over
// the nearest distance, along eight directions, to the kAztecClosingRings-th colour change;
// kAztecOpenRings when a direction meets the border first.
float AZ_RingSpread(const AztecPlane& ternary, int32_t cx, int32_t cy);
// Flood fill of the region seeded at (x, y), summing its rows and columns.
void AZ_FillRegion(TAZ_DecOpt& instance, int32_t x, int32_t y);

// Rings of one candidate: rays, corner peaks and regions, side lines and the square test.
void AZ_CastRays(TAZ_DecOpt& instance, const AZ_Candidate& candidate);
void AZ_FindCornerPeaks(TAZ_DecOpt& instance);
void AZ_FindCornerRegions(TAZ_DecOpt& instance);
bool AZ_FitRing(TAZ_DecOpt& instance, int32_t level);
bool AZ_IsSquare(TAZ_DecOpt& instance, int32_t level);
// Rings, symbol kind, maps and orientation for one candidate: sets compactFound, fullFound,
// the maps and the centre colour.
void AZ_ChooseSymbol(TAZ_DecOpt& instance, const AZ_Candidate& candidate);

// Pixel (trunc(x + 0.5), trunc(y + 0.5)) when x + 0.5 lies in lo .. hiCols and y + 0.5 in
// lo .. hiRows (upper bounds excluded). The test is made on the float, so points far off the
// image or not finite (every comparison with NaN fails) never reach an integer conversion.
// Inline: the edge walks of the module grid ask it twenty times per pixel they cross.
inline bool AZ_PixelWithin(float x, float y, float lo, float hiCols, float hiRows, int32_t& px,
                           int32_t& py) {
  const float fx = x + 0.5f, fy = y + 0.5f;
  if (!(fx >= lo && fx < hiCols && fy >= lo && fy < hiRows)) return false;
  px = static_cast<int32_t>(fx);
  py = static_cast<int32_t>(fy);
  return true;
}

// The pixel when it lies in rows 2 .. rows - 2 and columns 2 .. cols - 2 of the plane.
inline bool AZ_PixelInside(const AztecPlane& plane, float x, float y, int32_t& px, int32_t& py) {
  return AZ_PixelWithin(x, y, 2.0f, float(plane.usedCols - 1), float(plane.usedRows - 1), px, py);
}
// 1 when module (u, v) has the centre's colour, else 0; outside the image it reads as light.
int32_t AZ_SampleModule(const TAZ_DecOpt& instance, int32_t u, int32_t v);

// Capacity tables by layer count.
int32_t AZ_CompactRadius(int32_t layers);
int32_t AZ_FullRadius(int32_t layers);
int32_t AZ_CompactBits(int32_t layers);
int32_t AZ_FullBits(int32_t layers);
int32_t AZ_CompactCodewords(int32_t layers);
int32_t AZ_FullCodewords(int32_t layers);
int32_t AZ_CompactWordBits(int32_t layers);
int32_t AZ_FullWordBits(int32_t layers);

// Mode message: 0 or -7; leaves result.layers 0 when the candidate has no kind.
int32_t AZ_ReadModeMessage(TAZ_DecOpt& instance);
// Every grid cell unset.
void AZ_ClearGrid(AztecWork& work);
void AZ_BuildGrid(TAZ_DecOpt& instance);
// Directions of travel along the grid.
enum AZ_Direction : int32_t { AZ_PlusU, AZ_MinusU, AZ_PlusV, AZ_MinusV };
// Moves cell (u, v) onto the module centre the image shows near its predicted place.
void AZ_RefineModule(TAZ_DecOpt& instance, int32_t u, int32_t v, AZ_Direction direction,
                     bool firstStep);
// Cell (a, b), a grid-line crossing, from tracking its row and its column out of the axes.
void AZ_TrackCrossing(TAZ_DecOpt& instance, int32_t a, int32_t b);
// Appends the bits of one layer (0 the innermost) to the codeword array.
void AZ_ReadLayer(TAZ_DecOpt& instance, int32_t layer);
void AZ_CornerPoints(TAZ_DecOpt& instance);

// Characters of the corrected data codewords into work.decoder.output.
void AZ_DecodeCharacters(TAZ_DecOpt& instance);
void AZ_DecodeUpper(AZ_CharDecoder& decoder);
void AZ_DecodeLower(AZ_CharDecoder& decoder);
void AZ_DecodeMixed(AZ_CharDecoder& decoder);
void AZ_DecodePunct(AZ_CharDecoder& decoder);
void AZ_DecodeDigit(AZ_CharDecoder& decoder);
void AZ_DecodeByteRun(AZ_CharDecoder& decoder);

}  // namespace velk::codes
