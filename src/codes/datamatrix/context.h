// The reader context and its instances (internal to the reader).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "codes/datamatrix/datamatrix.h"
#include "codes/datamatrix/candidate.h"
#include "codes/datamatrix/symbol.h"

namespace velk::codes::datamatrix {

inline constexpr int kMaxInstances = 32;
inline constexpr int kTextPerSymbol = 3200;
inline constexpr int kTextSymbolsMax = 10;
inline constexpr int kCellListEntries = 32004;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
// Zeroed heap block; large ones come straight from zero pages instead of being written.
template <typename T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;
template <typename T>
HeapArray<T> allocateZeroed(size_t count) {
  if (count == 0) count = 1;
  void* p = std::calloc(count, sizeof(T));
  if (!p) throw std::bad_alloc();
  return HeapArray<T>(static_cast<T*>(p));
}

// The second reading of a small image inside a frame (framed_reading.cpp).
struct FrameReading;
struct FrameReadingDeleter {
  void operator()(FrameReading* f) const;
};
using FrameReadingPtr = std::unique_ptr<FrameReading, FrameReadingDeleter>;

struct CellPoint {
  int16_t row;
  int16_t col;
};

inline constexpr int kMaxDotBlobs = 800;
inline constexpr int kDotHistogramBins = 50;

// A small bright blob of the dot image: centre in half-resolution pixels, size in 3 x 3
// cells, distance to its nearest neighbour (0 none yet).
struct DotBlob {
  int32_t row;
  int32_t col;
  int32_t size;
  int32_t distance;
};

}  // namespace velk::codes::datamatrix

struct TDM_DecOpt {
  char* text;               // min(maxSymbols, 10) x 3200 bytes
  uint8_t* halfResolution;  // only with resolutionMode 1 or 3
  TDM_OptMode options;      // clamped copy
  TDM_ImageInfo info;
  TDM_Info* results;     // maxSymbols records
  TDM_Decoder* decoder;  // null for an inert instance
  int32_t textSize;
};

struct TDM_Decoder {
  int32_t maxRows = 0;
  int32_t maxCols = 0;
  bool setUp = false;

  // Private copy of the caller's image and the row tables that point into it.
  velk::codes::datamatrix::HeapArray<uint8_t> image;
  velk::codes::datamatrix::HeapArray<uint8_t*> workRows;
  velk::codes::datamatrix::HeapArray<uint8_t*> deepRows;
  const uint8_t* const* callerRows = nullptr;
  // The grey image the deep scan restores its rows from: the caller's rows, or in the dot
  // pass the reader's own copy of the prepared dot image (the caller's rows are never written).
  const uint8_t* const* deepSource = nullptr;
  velk::codes::datamatrix::HeapArray<uint8_t> dotCopy;
  velk::codes::datamatrix::HeapArray<const uint8_t*> dotCopyRows;

  // Cell map: one byte per 3 x 3 pixels, with its row table.
  int32_t cellRows = 0;
  int32_t cellCols = 0;
  velk::codes::datamatrix::HeapArray<uint8_t> cellMap;
  velk::codes::datamatrix::HeapArray<uint8_t*> cellMapRows;
  // Second-pass arrays: one byte per 12 x 12 pixels each.
  size_t secondPassSize = 0;
  velk::codes::datamatrix::HeapArray<uint8_t> secondPass[3];
  velk::codes::datamatrix::HeapArray<velk::codes::datamatrix::CellPoint> cellList;

  // Back end of the current candidate.
  velk::codes::datamatrix::SymbolWork symbol;

  // Finder: tile tables, region stack, the candidate, near misses, the best failure.
  velk::codes::datamatrix::HeapArray<velk::codes::datamatrix::TileTables> tiles;
  velk::codes::datamatrix::HeapArray<uint16_t> regionRows;
  velk::codes::datamatrix::HeapArray<uint16_t> regionCols;
  velk::codes::datamatrix::DM_Candidate candidate{};
  velk::codes::datamatrix::NearMiss nearMisses[velk::codes::datamatrix::kMaxNearMisses] = {};
  int32_t nearMissCount = 0;
  velk::codes::datamatrix::BestFailure bestFailure{};
  int32_t retryFlag = 0;
  // Timing balance of the two timing sides (tenths): dark and light share per side.
  int32_t timingDark[2] = {};
  int32_t timingLight[2] = {};
  // Grid corrections in module units: per row and per column, along a and along b.
  float rowShiftA[velk::codes::datamatrix::kMaxModuleSide] = {};
  float rowShiftB[velk::codes::datamatrix::kMaxModuleSide] = {};
  float colShiftA[velk::codes::datamatrix::kMaxModuleSide] = {};
  float colShiftB[velk::codes::datamatrix::kMaxModuleSide] = {};
  // Mean grey level of every sampled module, row stride moduleCols.
  // Grading: the ideal symbol, the fixed-pattern segment grades and the modulation grade.
  uint8_t idealSymbol[velk::codes::datamatrix::kMaxModuleSide *
                      velk::codes::datamatrix::kMaxModuleSide] = {};
  int32_t segmentGrades[5] = {};
  int8_t modulationGrade = 0;
  uint8_t moduleValues[velk::codes::datamatrix::kMaxModuleSide *
                       velk::codes::datamatrix::kMaxModuleSide] = {};
  int32_t tileRows = 0;
  int32_t tileCols = 0;
  // Tile entries written since the tables were last reset; every entry past them still holds
  // its reset value.
  int32_t tilesWritten =
      velk::codes::datamatrix::kTileGridMax * velk::codes::datamatrix::kTileGridMax;
  int32_t cellRow0 = 1, cellCol0 = 1, cellRow1 = 0, cellCol1 = 0;
  uint8_t seedTable[8] = {};
  int32_t lastCandidateResult = 0;

  // Second-pass normalisation: the global lowest and highest cell sample.
  int32_t normaliseLow = 255;
  int32_t normaliseHigh = 0;

  // Dot pass: size of the half-size mean image, blobs, distance histogram, pitch, dot size and
  // how far the growing moved the content up and left.
  int32_t halfRows = 0;
  int32_t halfCols = 0;
  velk::codes::datamatrix::DotBlob blobs[velk::codes::datamatrix::kMaxDotBlobs] = {};
  int32_t blobCount = 0;
  int32_t distanceHistogram[velk::codes::datamatrix::kDotHistogramBins] = {};
  int32_t dotPitch = 0;
  int32_t dotSize = 0;
  int32_t dotShift = 0;

  // Deep scan: block minimum and maximum grids (allocated on first use), box extremes and the
  // edge histogram.
  int32_t blockGridSide = 0;
  velk::codes::datamatrix::HeapArray<uint8_t> blockMin;
  velk::codes::datamatrix::HeapArray<uint8_t> blockMax;
  velk::codes::datamatrix::HeapArray<uint8_t*> blockMinRows;
  velk::codes::datamatrix::HeapArray<uint8_t*> blockMaxRows;
  int32_t boxMin = 0;
  int32_t boxMax = 0;
  uint32_t edgeHistogram[256] = {};
  // Lets a caller watch every candidate that the scan hands to the per-candidate driver.
  void (*candidateProbe)(TDM_Decoder*, void*) = nullptr;
  void* candidateProbeContext = nullptr;

  // The run: options of the instance that runs and its buffers.
  TDM_OptMode options{};
  char* text = nullptr;
  int32_t textSize = 0;
  TDM_Info* results = nullptr;
  uint8_t* halfResolution = nullptr;
  int32_t workRowsCount = 0;
  int32_t workCols = 0;
  int32_t fullRows = 0;
  int32_t fullCols = 0;
  int32_t tileSize = 0;
  float moduleFraction = 0.13f;
  int32_t pass = 1;
  bool halfResolutionPass = false;
  bool deep = false;
  bool secondSampling = false;
  int32_t sharpenLevel = 0;
  // The working image holds the caller's pixels again, without the pre-filter (the deep scan
  // restores them).
  bool callerPixels = false;
  int32_t resultCount = 0;
  int32_t textOffset = 0;
  int32_t runStatus = 1;
  int32_t errorCode = 0;

  // Registered instances, in creation order, and the ones created past the registry.
  TDM_DecOpt* instances[velk::codes::datamatrix::kMaxInstances] = {};
  int32_t instanceCount = 0;
  std::vector<TDM_DecOpt*> overflow;

  // A context of its own for reading small images inside a frame, made on first use; the
  // frame's context never frames again.
  velk::codes::datamatrix::FrameReadingPtr frameReading;
  bool frameContext = false;
};

namespace velk::codes::datamatrix {

// The run of one instance.
int32_t DM_DecodeImage(TDM_DecOpt* instance, int32_t rows, int32_t cols,
                       const uint8_t* const* rowPointers);
// Sets a record to its initial values (empty text preceded by "N/A").
void DM_ClearResult(TDM_Info& record);
// Allocates a context's buffers for images up to maxRows x maxCols.
void DM_SetupDecoder(TDM_Decoder& decoder, int32_t maxRows, int32_t maxCols);
// A small image whose plain run decoded nothing, read again inside a frame of its lightest and
// then of its darkest border grey; the instance's records change only when that decodes
// something, with the corners in the caller's image. Returns the framed run's result, or -1
// when the records were left as they were.
int32_t DM_ReadFramed(TDM_DecOpt* instance, int32_t rows, int32_t cols,
                      const uint8_t* const* rowPointers);

}  // namespace velk::codes::datamatrix
