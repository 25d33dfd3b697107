// The DataMatrix (ECC200) reader as the code engine sees it: a context sized once for the
// largest image, instances with their own options, run summary and result records, and six
// calls on opaque handles. The reader works on rows of 8-bit grey pixels.
#pragma once

#include <cstdint>

// Options of one instance, clamped by DM_CreateDecOpt.
struct TDM_OptMode {
  int32_t maxSymbols;      // 1..400: result records per run
  int32_t polarity;        // 1 dark finder, 2 light finder, 3 both
  int32_t hypotheses;      // 1 as sampled, 2 transposed (mirrored), 3 both
  int32_t imageMode;       // 0..6: half size, deep mode, second sampling, second pass
  int32_t gradeMask;       // 0..65535: quality measures to compute
  int32_t resolutionMode;  // 0..3: full resolution and/or the half-resolution dot pass
  int32_t option6;         // kept; nothing reads it
  int32_t binarization;    // image pre-filter, 0 none
  int32_t option8;         // 1: finer finder tests
};
static_assert(sizeof(TDM_OptMode) == 36);

// Summary of the last run of an instance.
struct TDM_ImageInfo {
  int32_t count;   // result records stored
  int32_t status;  // 0 decoded something; else the best failure's stage, framed re-read included
  int32_t error;   // always 0
  int32_t field3;  // always 0
  int32_t field4;  // sharpening chosen by the adaptive pre-filter
};
static_assert(sizeof(TDM_ImageInfo) == 20);

// One result record.
struct TDM_Info {
  float corners[8];      // four (y, x) corners in the caller's image
  int32_t length;        // text bytes, identifier excluded
  char* data;            // text, zero-terminated; the three bytes before it hold the identifier
  int32_t decodeStatus;  // >= 0 codewords corrected; negative: not decoded
  int32_t symbolRows;
  int32_t symbolCols;
  int32_t appendCount;  // structured append symbols; 255 for reader programming
  int32_t appendPosition;
  int32_t fileId1;
  int32_t fileId2;
  int32_t mirrored;
  int32_t halfResolution;
  int32_t polarity;  // 0 dark finder, 255 light, 127 undetermined
  float symbolContrast;
  float axialNonUniformity;
  float gridNonUniformity;
  float fixedPatternAverage;
  float unusedErrorCorrection;
  float printGrowthColumn;
  float printGrowthRow;
  float contrastGrade;
  float axialGrade;
  float gridGrade;
  float fixedPatternGrade;
  float uecGrade;
  float modulationGrade;
  float decodeGrade;
  float grade;
};

// Integer meaning of a grade value.
enum class QualityGrade : int32_t { F = 0, D = 1, C = 2, B = 3, A = 4 };

struct TDM_Decoder;
struct TDM_DecOpt;

// Null while the code engine has not been started.
TDM_Decoder* DM_CreateDecoder(int32_t maxRows, int32_t maxCols);
// Releases the context and its instances and sets *decoder to null.
void DM_DeleteDecoder(TDM_Decoder** decoder);
TDM_DecOpt* DM_CreateDecOpt(TDM_Decoder* decoder, const TDM_OptMode* options);
// Returns -1 for a bad instance, 0 when the image is refused, else the last scan's result.
int32_t DM_Decode(TDM_DecOpt* instance, int32_t rows, int32_t cols,
                  const uint8_t* const* rowPointers);
TDM_ImageInfo* DM_GetImageInfo(TDM_DecOpt* instance);
TDM_Info* DM_GetInfo(TDM_DecOpt* instance, int32_t index);
