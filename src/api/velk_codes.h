// Code reading: the engine, code searches on the current frame, the found codes with their
// DataMatrix quality records, the stream overlay and the code settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/velk_api.h"

// One found code. The text is the runtime's standard string; field order and widths are part
// of the host interface.
struct _CODEDATA {
  std::string text;
  int32_t length;     // bytes of text
  double corners[8];  // x0, y0, x1, y1, x2, y2, x3, y3 in pixels of the searched frame
};
static_assert(sizeof(std::string) == 32);
static_assert(sizeof(_CODEDATA) == 104);
static_assert(offsetof(_CODEDATA, length) == 32);
static_assert(offsetof(_CODEDATA, corners) == 40);

// A found DataMatrix code with its symbol attributes and grade. A code of another symbology
// carries grade -1 and decodeStatus -1 (not graded).
struct _VerificatorDATA {
  std::string text;
  int32_t length;
  double corners[8];
  int32_t halfResolution;
  int32_t symbolCols;
  int32_t symbolRows;
  int32_t polarity;
  int32_t mirrored;
  double grade;
  int32_t decodeStatus;
};
static_assert(sizeof(_VerificatorDATA) == 144);
static_assert(offsetof(_VerificatorDATA, length) == 32);
static_assert(offsetof(_VerificatorDATA, corners) == 40);
static_assert(offsetof(_VerificatorDATA, halfResolution) == 104);
static_assert(offsetof(_VerificatorDATA, mirrored) == 120);
static_assert(offsetof(_VerificatorDATA, grade) == 128);
static_assert(offsetof(_VerificatorDATA, decodeStatus) == 136);

// Engine: (re)load unloads first; Ok or CodeEngineNotLoaded.
VELK_API ReturnCode ReloadLibraryDM();
VELK_API bool ExitLibraryDM();

// Searches the current frame on the caller's thread (loads the engine when needed). The
// argument is not used. The result does not say whether codes were found: FoundCodeValue does.
VELK_API ReturnCode SearchData(int32_t Param);
// Publishes the last search into the host-side set and answers its size.
VELK_API int32_t FoundCodeValue();
// The host-side array (owned by the library, valid until the next FoundCodeValue) and its size.
VELK_API ReturnCode SearchArrayOfCodes(_CODEDATA*& pCodesArray, int32_t& sizeT);
// Copies the text of code pos, at most len bytes and a zero, into str (len + 1 bytes).
VELK_API ReturnCode SearchArrayOfCodesC_v2(int32_t pos, char* str, int32_t len);
// Copies the verification records of the host-side set into the host's array (sized from
// FoundCodeValue); sizeT receives the count.
VELK_API ReturnCode VerificationCodes(_VerificatorDATA*& pCodesArray, int32_t& sizeT);

// Stream overlay, its success statistic and the target rectangle.
VELK_API ReturnCode ShowCodesInStream(bool Enable);
VELK_API ReturnCode ShowStatisticofCodes(bool Enable);
VELK_API ReturnCode ShowTargetOfCodes(bool Enable);
// Target in millimetres from the frame centre (X right, Y up), angle in radians; Error when
// it does not lie inside the frame (it is shown all the same) or millimetres per pixel is 0.
VELK_API ReturnCode TargetOfCodes(float X, float Y, float width, float height, float angle);

// The symbology families of GetScanSetting and SetScanSetting.
enum class CodeFamily : int32_t {
  Linear = 0,
  DataMatrix = 1,
  QR = 2,
  PDF417 = 3,
  Aztec = 4,
};

// Search depth 1..3 and the symbology families (0 linear, 1 DataMatrix, 2 QR, 3 PDF417,
// 4 Aztec); the setters save "CPS.yml".
VELK_API int32_t GetDepthScan();
VELK_API ReturnCode SetDepthScan(int32_t Param);
VELK_API bool GetScanSetting(int32_t Param);
VELK_API ReturnCode SetScanSetting(int32_t Param, bool value);
// Saves and loads "CPS.yml".
VELK_API void CPS_();
VELK_API void CPL_();
// The code-reading settings dialog, modal; returns when it is closed ("CPS.yml" is written at
// every change and at closing).
VELK_API void CodeVariants();
