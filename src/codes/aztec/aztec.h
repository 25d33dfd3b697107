// The Aztec reader as the code-reading driver sees it: the option, summary and result records
// and the six reader calls. A run reads at most one symbol.
#pragma once

#include <cstdint>

namespace velk::codes {

inline constexpr int32_t kAztecBadHandle = -200;

// Options of an instance: stored with it; no step of the reader reads them.
struct TAZ_OptMode {
  int32_t maxSymbols;
  int32_t option1, option2, option3, option4, option5, option6, option7, option8;
};
static_assert(sizeof(TAZ_OptMode) == 36);

// Summary of the last run.
struct TAZ_ImageInfo {
  int32_t count;  // 1 when the run produced a result
  int32_t error;  // 0 result available; -1 nothing or rejected; -7 mode message; -8 data
};
static_assert(sizeof(TAZ_ImageInfo) == 8);

// The result of the last run.
struct TAZ_Info {
  float corners[8];  // (y, x) centres of the corner modules: top-left, bottom-left,
                     // bottom-right, top-right in the symbol's reading orientation
  int32_t length;
  char* text;  // zero-terminated, owned by the instance
  int32_t corrected;
  int32_t symbolSize;
  int32_t compact;
  int32_t layers;
  int32_t dataCodewords;
};

struct TAZ_Decoder;  // the reader handle
struct TAZ_DecOpt;   // a decoder instance

// A reader handle for images up to rows x cols; null while the code engine is not started or
// for a size below 1.
TAZ_Decoder* AZ_CreateDecoder(int32_t rows, int32_t cols);
// Frees *handle with every instance made on it and clears *handle.
void AZ_DeleteDecoder(TAZ_Decoder** handle);
// A new instance sized for the handle's rows x cols with a copy of options; null on a bad
// handle or without memory.
TAZ_DecOpt* AZ_CreateDecOpt(TAZ_Decoder* handle, const TAZ_OptMode* options);
// 1 a symbol was read, 0 read but rejected, -1 nothing found (or an image the instance cannot
// take), -7 / -8 uncorrectable, -200 for a bad instance. Never writes the caller's pixels.
int32_t AZ_Decode(TAZ_DecOpt* instance, int32_t rows, int32_t cols,
                  const uint8_t* const* rowPointers);
// Summary of the last run; null for a bad instance.
TAZ_ImageInfo* AZ_GetImageInfo(TAZ_DecOpt* instance);
// The result when the last run had no error and index is 0 or 1, else null.
TAZ_Info* AZ_GetInfo(TAZ_DecOpt* instance, int32_t index);

}  // namespace velk::codes
