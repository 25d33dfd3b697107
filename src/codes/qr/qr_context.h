// The QR reader's context and instance records, shared by the six calls and the search stage.
#pragma once

#include <cstdint>

#include "codes/qr/qr.h"

namespace velk::codes {

inline constexpr int32_t kQrMaxInstances = 32;
// Room for every result at the longest text of one symbol (7093 units and its terminator).
inline constexpr int32_t kQrTextStoreUnits = kQrMaxSymbols * 7094;

struct QrWork;  // the search stage's own work areas

struct TQR_Decoder {
  const uint8_t* const* rowPointers;  // the caller's image: read only
  int32_t cols, rows;                 // clamped to 8000 and 5000
  int32_t firstCol, lastCol, firstRow, lastRow;
  int32_t mirrorFirst, mirrorLast;
  int32_t pass;
  int32_t runStatus;
  int32_t resultCount;
  TQR_Info results[kQrMaxSymbols];
  uint16_t textStore[kQrTextStoreUnits];
  int32_t textFill;
  uint16_t emptyText;  // always 0: the text of a record handed out outside the results
  float gradeBlock[14];
  int32_t statusBlock[3];
  TQR_OptMode options;  // the running instance's
  TQR_DecOpt* instances[kQrMaxInstances];
  int32_t instanceCount;
  TQR_DecOpt* extraInstances;  // beyond the registry's slots, linked through next
  QrWork* work;
};

struct TQR_DecOpt {
  TQR_OptMode options;  // clamped
  TQR_ImageInfo info;
  TQR_Info* results;  // options.maxSymbols records
  TQR_Decoder* decoder;
  TQR_DecOpt* next;
};

// The clamps an instance applies to its copy of the options.
TQR_OptMode clampQrOptions(const TQR_OptMode& given);

}  // namespace velk::codes
