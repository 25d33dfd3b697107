// The linear reader's context and instance records, shared by the six calls and the decode stage.
#pragma once

#include <cstdint>

#include "codes/linear/linear.h"

namespace velk::codes {

inline constexpr uint32_t kLinearInstanceTag = 0x7178FB0D;
inline constexpr int32_t kLinearMaxInstances = 31;

struct LinearWork;  // the decode stage's own work areas

// Options as one decode uses them, clamped against that decode's image.
struct LinearSettings {
  int32_t maxResults;
  uint32_t symbologyMask;  // bits 1 << (8 + id)
  int32_t singleId;        // 0 when a mask was given
  bool gradeOn, flagITF, flagCode39, flagCodabar, option13;
  int32_t option6, option7, option8, direction, scanOrientation, scanStep, option18, option19;
  int32_t firstCol, lastCol, firstRow, lastRow;
};

struct LinearScanSlot {
  int16_t ends[4];
  uint8_t quietZoneOk;
  uint8_t checkOk;
  uint8_t length;
  char text[kLinearTextSize + 1];
};

// One stored result: a zero byte, the three identifier characters, then the text, so that the
// identifier stands just before the first text byte.
struct LinearResult {
  int32_t status;
  int32_t symbology;
  char identAndText[4 + kLinearTextSize + 1];
  int32_t length;
  int32_t corners[8];  // (row, column) pairs
  int32_t scanIndex;
  LinearScanSlot scans[kLinearScans];
  int32_t firstGrade[10];
  int32_t secondGrade[10];
  int32_t averageGrade[10];

  char* ident() { return identAndText; }
  char* text() { return identAndText + 4; }
  const char* text() const { return identAndText + 4; }
};

struct TL_Decoder {
  LinearSettings settings;
  int32_t rows, cols;
  const uint8_t* const* rowPointers;  // the caller's image: read only
  TL_ImageInfo summary;
  int32_t resultCount;
  LinearResult results[kLinearMaxResults];
  char scanTexts[kLinearMaxResults][kLinearScans][kLinearTextSize + 1];
  uint8_t postalDetail[256];                  // what TL_Info::shared designates
  TL_DecOpt* instances[kLinearMaxInstances];  // registered, in creation order
  int32_t instanceCount;
  TL_DecOpt* extraInstances;  // beyond the registered ones, linked through next
  LinearWork* work;
};

struct TL_DecOpt {
  uint32_t tag;
  TL_Decoder* decoder;
  TL_OptMode options;
  TL_ImageInfo info;
  TL_Info* results;
  int32_t resultCapacity;  // records owned, as the options gave them at creation
  TL_DecOpt* next;         // chain of unregistered instances
};

// Writes the symbology identifier of reported value v (id in bits 0..7, modifier in bits 8..11)
// before the record's text; the record's length must already be set.
void writeLinearIdentifier(LinearResult& record, int32_t v);

}  // namespace velk::codes
