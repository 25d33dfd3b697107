// The linear (1-D) code reader as the code-reading driver sees it: the option, summary and
// result records and the six reader calls. The handle is always a decoder instance; the reader
// context behind it is reached through the instance.
#pragma once

#include <cstdint>

namespace velk::codes {

// Id of a 1-D symbology; as the bit 1 << (8 + id) it is a member of a symbology mask.
enum class LinearSymbology : int32_t {
  Code128 = 1,
  Code39 = 2,
  Codabar = 3,
  Interleaved2of5 = 4,
  EAN13 = 5,
  EAN8 = 6,
  UPCE = 7,
  Postnet = 8,
  IntelligentMail = 9,
  Pharmacode = 10,
  DataBarOmni = 11,
  DataBarLimited = 12,
  DataBarExpanded = 13,
  EAN13AddOn = 14,
  UPCEAddOn = 15,
  Code93 = 16,
  FourStateRS = 17,
  FourStateRS69 = 18,  // an option value only: decodes as FourStateRS with option18 = 69
};

inline constexpr uint32_t kLinearDefaultSet = 0x1C0FE00;  // ids 1 to 7 and 14 to 16
inline constexpr uint32_t kLinearDataBarSet = 0x380000;   // ids 11 to 13
inline constexpr int32_t kLinearMaxResults = 100;
inline constexpr int32_t kLinearMaxSide = 8000;  // largest image side a context reads
inline constexpr int32_t kLinearScans = 10;      // scans kept per result
inline constexpr int32_t kLinearTextSize = 256;  // bytes of a text, without its terminator

// Options of one instance; clamped into the context at each decode.
struct TL_OptMode {
  int32_t maxResults;  // 1..100, else 1
  int32_t symbology;   // one LinearSymbology or a mask
  int32_t option2;
  int32_t gradeOn;          // 1 = on
  int32_t flagITF;          // 1 = on
  int32_t flagCode39;       // 1 = on
  int32_t option6;          // 4..18, else -1
  int32_t option7;          // raw
  int32_t option8;          // raw
  int32_t direction;        // 0..5, else 0
  int32_t scanOrientation;  // above 2 (unsigned) becomes 2
  int32_t scanStep;         // 1..20, else 8
  int32_t flagCodabar;      // 1 = on
  int32_t option13;         // 1 = on
  int32_t roiLeft;
  int32_t roiRight;
  int32_t roiTop;
  int32_t roiBottom;
  int32_t option18;  // 20..99, else 65
  int32_t option19;  // 1..2, else 1
};
static_assert(sizeof(TL_OptMode) == 20 * 4);

// Options of the first instance of a new context.
inline constexpr TL_OptMode kLinearCreateDefaults{1, -1, 0, 1, 0,  0,  -1, 0,  2,  0,
                                                  2, 8,  0, 0, -1, -1, -1, -1, 65, 3};

// Summary of the last decode on the context.
struct TL_ImageInfo {
  int32_t count;
  int32_t status;  // 1 after set-up, 0 once a symbol was decoded, 2 when none was
  int32_t extra;   // 0 after every decode
};
static_assert(sizeof(TL_ImageInfo) == 12);

// One scan of a result.
struct TL_ScanData {
  int16_t ends[4];  // the symbol's two ends as (column, row), the reading start first
  uint8_t selected;
  uint8_t quietZoneOk;
  uint8_t checkOk;
  uint8_t length;
  char* text;  // copy of the scan's text in the context, terminated at length
};

// One result as handed out.
struct TL_Info {
  uint16_t readStatus;
  int16_t corners[8];  // four (row, column) pairs
  uint16_t symbology;  // LinearSymbology without modifier bits
  uint8_t scanIndex;
  uint8_t length;
  char* text;  // terminated at length; "]xy" stands just before it, a zero byte before that
  TL_ScanData scanData[kLinearScans];
  int32_t grades[3][9];  // written only while grading is on
  void* shared;          // postal detail block of the context, the same for every result
};

struct TL_DecOpt;  // a decoder instance: the reader handle

// Returns the first instance of a new context, or null while the code engine is not started.
// rows and cols are not used: the capacity is fixed.
TL_DecOpt* L_CreateDecoder(int32_t rows, int32_t cols);
// Frees the context and every instance of it; any handle of the context is dead afterwards.
void L_DeleteDecoder(TL_DecOpt* handle);
// A further instance on the handle's context with a copy of options; null on a bad handle.
TL_DecOpt* L_CreateDecOpt(TL_DecOpt* handle, const TL_OptMode* options);
// Decodes an 8-bit grey image given as rows pointers to cols bytes; -1 for a bad handle or
// image, else the value of the decode stage (0 when nothing was stored). Never writes pixels.
int32_t L_Decode(TL_DecOpt* handle, int32_t rows, int32_t cols, const uint8_t* const* rowPointers);
// Summary of the context's last decode, copied into the instance; null for a bad handle.
TL_ImageInfo* L_GetImageInfo(TL_DecOpt* handle);
// Result index of the last decode; null for a bad handle or an index out of range.
TL_Info* L_GetInfo(TL_DecOpt* handle, int32_t index);

}  // namespace velk::codes
