// The image stages of a run: preparation, binarisation, the symbol scan, the second pass and
// the half-resolution dot pass.
#pragma once

#include <cstdint>

#include "codes/datamatrix/context.h"
#include "codes/datamatrix/vector_lanes.h"

namespace velk::codes::datamatrix {

// Run set-up, size check, private copy, tile size, pre-filter, half-size reduction and the
// half-resolution mean image: 0, or -1 when the image is refused.
int32_t DM_PrepareImage(TDM_Decoder* decoder, int32_t rows, int32_t cols,
                        const uint8_t* const* rowPointers);
// Pre-filters 1, 2, 3 and 6 on the working rows; always 0.
int32_t DM_PreFilter(TDM_Decoder* decoder, int32_t rows, int32_t cols, int32_t stride,
                     int32_t method);
// Pre-filter 4: 0, or -1 when the image has no usable edges. level: 0 none, 1 3x3, 2 5x5.
int32_t DM_AdaptiveSharpen(TDM_Decoder* decoder, uint8_t* image, int32_t rows, int32_t cols,
                           int32_t stride, int32_t* level);
// Impulse-noise removal; does nothing unless resolutionMode is 2.
void DM_RemoveImpulseNoise(TDM_Decoder* decoder);

// Tile levels, seeds and the grown region: always 0.
int32_t DM_TileLevels(TDM_Decoder* decoder);
// The per-tile look-up tables applied to the working image: always 0.
int32_t DM_TileBinarise(TDM_Decoder* decoder);
void DM_TileHistogram(TDM_Decoder* decoder, int32_t tileRow, int32_t tileCol);
void DM_TileTransitions(TDM_Decoder* decoder);
void DM_TileScores(TDM_Decoder* decoder);

// The finder over the working image: symbols stored, 0 for none, -1 for an image too small.
int32_t DM_ScanCells(TDM_Decoder* decoder, int32_t pass);
// Second-pass local normalisation: always 0.
int32_t DM_NormaliseLocal(TDM_Decoder* decoder);
// Dot image of the half-resolution pass in the working rows of the private buffer; in deep
// mode also kept in the reader's dot copy, which the deep scan restores from. Always 0.
int32_t DM_PrepareDots(TDM_Decoder* decoder);
// Marks the cells of the dot image with at least four strong edge pixels (64).
void DM_MarkEdgeCells(TDM_Decoder* decoder);
// Gathers one blob of marked cells: 1 when recorded, 0 when larger than 25 cells.
int32_t DM_FloodBlob(TDM_Decoder* decoder, int32_t cellRow, int32_t cellCol);
// Keeps the blobs with a close neighbour; the dot pitch (0 for fewer than 21 blobs), and
// sets the dot size.
int32_t DM_DotPitch(TDM_Decoder* decoder);

}  // namespace velk::codes::datamatrix
