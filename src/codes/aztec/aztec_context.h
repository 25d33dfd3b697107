// The Aztec reader's handle and instance records, shared by the six calls and the decode stage.
#pragma once

#include <cstdint>
#include <string>

#include "codes/aztec/aztec.h"

namespace velk::codes {

inline constexpr uint64_t kAztecDecoderTag = 0x0B924D94476789FBull;
inline constexpr uint64_t kAztecInstanceTag = 0x0B924D94475789FBull;

struct AztecWork;  // the decode stage's own work areas

// A byte plane allocated once for the handle's size; a run uses usedRows x usedCols of it.
struct AztecPlane {
  int32_t allocRows = 0, allocCols = 0;
  int32_t usedRows = 0, usedCols = 0;
  uint8_t** rows = nullptr;  // row r at pixels + r * usedCols (r * allocCols until a run)
  uint8_t* pixels = nullptr;
};

struct TAZ_Decoder {
  uint64_t tag;
  int32_t rows, cols;
  TAZ_DecOpt* instances;  // every instance made on this handle, linked through next
};

struct TAZ_DecOpt {
  uint64_t tag;
  TAZ_ImageInfo info;
  TAZ_Info result;
  std::string resultText;  // the bytes result.text points to
  int32_t rows, cols;      // of the current run
  AztecPlane image;        // the reader's copy of the caller's image
  AztecWork* work;
  TAZ_OptMode options;
  TAZ_Decoder* handle;
  TAZ_DecOpt* next;
};

}  // namespace velk::codes
