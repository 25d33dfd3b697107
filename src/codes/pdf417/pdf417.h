// The PDF417 reader as the code-reading driver sees it: the option, summary and result records
// and the six reader calls. The reader handle is itself a ready decoder instance.
#pragma once

#include <cstdint>

namespace velk::codes {

inline constexpr int32_t kPdf417BadHandle = -99;
inline constexpr int32_t kPdf417TextSize = 2711;  // bytes of a result text, without terminator

// The caller's options.
struct TPDF417_OptMode {
  int32_t maxSymbols;  // negative is taken as 0
  int32_t preset;      // effort preset 0, 1, 2 (99 = 2)
  int32_t option2;     // non-zero: measure print quality
  int32_t option3;     // scan orientations
  int32_t prefilter;   // -1 2x2 maximum, 1 2x2 minimum, else none
  int32_t option5;     // time limit of a run in ms, 0 none
  int32_t option6;     // scan-line step; below 1 the preset's
};
static_assert(sizeof(TPDF417_OptMode) == 28);

// Print-quality measures and grades of a result (-1: not measured).
struct TPDF417_Quality {
  float SC, Rmin, Rmax, threshold, ECmin, MOD, defects, decodability, aspect, UEC;
  float decodeGrade, scGrade, rminGrade, ecminGrade, modGrade, defectsGrade, decodabilityGrade,
      uecGrade, overallGrade;
};
static_assert(sizeof(TPDF417_Quality) == 19 * sizeof(float));

// One result, or the best failed candidate of a run that read nothing.
struct TPDF417_Info {
  int32_t rejectCode;  // PDF417Status, 0 for a read symbol
  int32_t corners[8];  // (row, column) pairs, clamped into the image
  int32_t located;
  int32_t corrected;
  int32_t columns;
  int32_t rows;
  const char* message;  // text of rejectCode
  int32_t ecLevel;
  int32_t length;
  char* text;
  char* text2;
  TPDF417_Quality quality;
};

// Summary of the last run of an instance.
struct TPDF417_ImageInfo {
  int32_t count;
  int32_t rejectCode;
  const char* message;
  int32_t breakReason;  // PDF417Break: 0 all inspected, 1 time-out, 2 terminated
  const char* statusText;
};

struct TPDF417_DecOpt;  // a decoder instance, the handle of every call

// Text of a PDF417Status code ("??" for codes outside the vocabulary).
const char* pdf417StatusText(int32_t code);
// Text of a PDF417Break value.
const char* pdf417BreakText(int32_t reason);

// A reader for images up to maxRows x maxCols (below 1: 5000) with one instance of default
// options, returned as the handle; null while the code engine is not started or without memory.
TPDF417_DecOpt* PDF417_CreateDecoder(int32_t maxRows, int32_t maxCols);
// Frees the reader of *handle with every instance made on it and clears *handle.
void PDF417_DeleteDecoder(TPDF417_DecOpt** handle);
// A new instance on the handle's reader with the options applied; null on a bad handle.
TPDF417_DecOpt* PDF417_CreateDecOpt(TPDF417_DecOpt* handle, const TPDF417_OptMode* options);
// Runs the instance on an 8-bit grey image; the number of symbols read, 0 after a break,
// -99 for a bad instance or image. Never writes the caller's pixels.
int32_t PDF417_Decode(TPDF417_DecOpt* instance, int32_t rows, int32_t cols,
                      const uint8_t* const* rowPointers);
// Summary of the instance's last run; null for a bad instance.
TPDF417_ImageInfo* PDF417_GetImageInfo(TPDF417_DecOpt* instance);
// Result i of the last run; i below 1 with nothing read gives the best failed candidate.
TPDF417_Info* PDF417_GetInfo(TPDF417_DecOpt* instance, int32_t i);

}  // namespace velk::codes
