// The PDF417 reader's context and instance records, shared by the six calls and the run stage.
#pragma once

#include <cstdint>

#include "codes/pdf417/pdf417.h"

namespace velk::codes {

inline constexpr uint32_t kPdf417InstanceTag = 0x49373134;  // the bytes "417I"

struct Pdf417Work;  // the run stage's own work areas

// Settings block of an instance, copied into the context by every run.
struct Pdf417Settings {
  int32_t maxSymbols = 1;
  int32_t preset = 2;
  uint8_t option2 = 0;
  int32_t option5 = 0;
  int32_t option3 = 2;
  int32_t codewordTrials = 2;
  int32_t edgeRefineLevel = 5;
  uint8_t fitRowPositions = 1;
  uint8_t tryAllOffsets = 1;
  int32_t option6 = 2;
  int32_t prefilter = 0;
  uint8_t allowNoStop = 1;
};

struct Pdf417Result {
  char textBuffer[kPdf417TextSize + 1];
  float corners[8];  // (row, column) pairs
  TPDF417_Info info;
};

// Resets a record as a run starts: nothing located, "BarCode not found", empty text.
void resetPdf417Record(Pdf417Result& record);

struct TPDF417_Decoder {
  int32_t maxRows, maxCols, side;
  int32_t currentCode;
  int32_t breakReason;
  // The running instance's result store, set for the duration of a run only.
  Pdf417Result* runResults;
  int32_t runCapacity;
  int32_t runCount;
  Pdf417Result scratch;
  Pdf417Result bestFailure;
  Pdf417Settings settings;
  TPDF417_DecOpt* instances;  // every instance made on this reader, linked through next
  Pdf417Work* work;
};

struct TPDF417_DecOpt {
  uint32_t tag;
  TPDF417_Decoder* decoder;
  Pdf417Result* results;
  int32_t storedCount;
  int32_t capacity;
  TPDF417_Info bestFailure;
  Pdf417Settings settings;
  TPDF417_ImageInfo info;
  TPDF417_DecOpt* next;
};

// The settings an instance gets from options on top of the defaults.
Pdf417Settings applyPdf417Options(const TPDF417_OptMode& options);

}  // namespace velk::codes
