// The QR and MicroQR reader as the code-reading driver sees it: the option, summary and result
// records and the six reader calls on opaque decoder and instance handles.
#pragma once

#include <cstdint>

namespace velk::codes {

inline constexpr int32_t kQrMaxRows = 5000;  // larger images are searched in their first part
inline constexpr int32_t kQrMaxCols = 8000;
inline constexpr int32_t kQrMaxSymbols = 10;

// Options of one instance; the instance keeps a clamped copy.
struct TQR_OptMode {
  int32_t maxSymbols;  // 1..10
  int32_t option1;     // polarity: 1 normal, 2 inverted, 3 both (else 1)
  int32_t mirrorMode;  // 1 unmirrored, 2 mirrored, 3 both (else 3)
  int32_t option3;     // always 0
  int32_t gradeMask;   // non-zero becomes 65535: grade every result
  int32_t option5;     // always 0
  int32_t option6;     // 0 and above, else 0
  int32_t prepare;     // 1: sharpen before the search (else 0)
  int32_t option8;     // 0 QR Code, 1 MicroQR, 2 both (else 0)
  int32_t option9;     // 1: alternative geometry rules (else 0)
};
static_assert(sizeof(TQR_OptMode) == 40);

// Summary of the last run of an instance.
struct TQR_ImageInfo {
  int32_t count;
  int32_t status;  // 0 decoded; 2 nothing; 3, 4, 5, 10 the first failure above 2
  int32_t error;   // always 0
  int32_t field3, field4, field5;
};
static_assert(sizeof(TQR_ImageInfo) == 24);

// One result.
struct TQR_Info {
  float corners[8];      // (row, column) pairs: column-axis end, origin, row-axis end, opposite
  int32_t length;        // 16-bit units of text
  uint16_t* text;        // zero-terminated, in the decoder's text store; "]Qn" stands before it
  int32_t decodeStatus;  // codewords corrected, -13 correction failed, -1 not reached
  int32_t symbolSize;
  int32_t version;
  int32_t ecLevel;  // 'L', 'M', 'Q', 'H' or '?'
  int32_t maskPattern;
  int32_t micro;
  int32_t pass;  // 1 normal polarity, 2 inverted
  int32_t mirrored;
  float symbolContrast;
  float axialNonUniformity;
  float gridNonUniformity;
  float unusedErrorCorrection;
  float contrastGrade, axialGrade, gridGrade, uecGrade, modulationGrade, fixedPatternGrade,
      formatGrade, versionGrade, decodeGrade, grade;
};

struct TQR_Decoder;  // the reader context
struct TQR_DecOpt;   // a decoder instance

// A new context sized for 5000 x 8000 (the arguments are not used); null while the code engine
// is not started or when memory runs out.
TQR_Decoder* QR_CreateDecoder(int32_t maxRows, int32_t maxCols);
// Frees the context and every instance of it; its handles are dead afterwards.
void QR_DeleteDecoder(TQR_Decoder* decoder);
// A new instance with a clamped copy of options; null on a bad decoder or no memory.
TQR_DecOpt* QR_CreateDecOpt(TQR_Decoder* decoder, const TQR_OptMode* options);
// 1 when the run completed (found or not), -1 for a bad instance or image. Never writes pixels.
int32_t QR_Decode(TQR_DecOpt* instance, int32_t rows, int32_t cols,
                  const uint8_t* const* rowPointers);
// Summary of the instance's last run; null for a bad instance.
TQR_ImageInfo* QR_GetImageInfo(TQR_DecOpt* instance);
// Result index of the last run; any index outside 0..count-1 gives slot 0 with the first
// record's fields and an empty text. Null for a bad instance.
TQR_Info* QR_GetInfo(TQR_DecOpt* instance, int32_t index);

}  // namespace velk::codes
