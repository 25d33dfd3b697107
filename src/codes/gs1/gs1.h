// GS1 DataBar, GS1 Composite and the PDF417 codeword layer as the linear reader sees them: the
// DataBar and composite state every linear context holds, and the entries its width dispatcher
// calls on the widths of one scan; and the PDF417 codeword layer the PDF417 reader shares.
#pragma once

#include <array>
#include <cstdint>

namespace velk::codes {

struct TL_Decoder;
struct TL_Region;

// ---- DataBar and composite state ------------------------------------------------------------

// One per linear context, zeroed with it.
struct TRSS_State {
  int32_t ccStage;      // composite component: 0 none, 1 size votes, 2 grid filling
  int32_t orientation;  // composite rows: negative read as they are, positive read reversed
  int32_t regionReady;  // DataBar results of the last region held ready for storing
  // The region whose result is stored next: its record, copied whole, and the ready count.
  int32_t currentRegion[10];
  int32_t currentReady;
};

// ---- DataBar region driver ------------------------------------------------------------------

// Reads the DataBar candidates of one localised region (a copy the driver may move) with scan
// lines of its own along the region's direction; the symbology to store (above 0) or -1, and
// the number of results it holds ready in regionReady. A record scoring below 6 or without a
// direction component of magnitude 10 is refused at once. The index is not used.
int32_t RSS_DecodeRegion(TL_Decoder* decoder, TL_Region* region, int32_t index);
// Stores the ready result as result record resultCount (status, identifier, clamped corners of
// its box, visited cells); true when stored. The caller fills currentRegion first and raises
// the count afterwards.
bool RSS_StoreResult(TL_Decoder* decoder, int32_t symbology);

// ---- DataBar decoders on the current widths -------------------------------------------------
// The Line entries read one scan-line symbol; the Region entries measure one scan for the
// region driver. Each answers its symbology id (11, 12, 13) on a read, else -1; the text then
// stands in the context's text buffer with the read's element range and direction.

int32_t RSS_DecodeOmniLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
int32_t RSS_DecodeOmniRegion(TL_Decoder* decoder, float* quality);
int32_t RSS_DecodeLimitedLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
int32_t RSS_DecodeLimitedRegion(TL_Decoder* decoder, float* quality);
int32_t RSS_DecodeExpandedLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
int32_t RSS_DecodeExpandedRegion(TL_Decoder* decoder, float* quality);

// ---- Composite component ----------------------------------------------------------------------

// One scan's widths for the composite component while ccStage is not 0: 32 a row was used,
// 33 a row was used from its right end, -1 nothing.
int32_t CC_SearchComponent(TL_Decoder* decoder, float* quality);

// ---------------------------------------------------------------------------------------------
// PDF417 codeword layer: the codeword table, stream decoding with the compaction modes, and the
// GS1 compressed data of composite components. One copy serves the composite and PDF417 readers.
// ---------------------------------------------------------------------------------------------

// Codeword table: index = modules 2..16 of a 17-module codeword pattern (dark = 1, module 1 the
// highest bit of the 17, so pattern >> 1 & 0x7FFF); entry = (cluster << 13) | value with cluster
// 0, 3 or 6 and value 0..928, or kPDF417NoCodeword.
inline constexpr uint16_t kPDF417NoCodeword = 0xFFFF;
extern const std::array<uint16_t, 32768> PDF417_CodewordTable;
// The 17-module pattern of a codeword (first module highest bit); 0 for a cluster other than
// 0, 3, 6 or a value outside 0..928.
uint32_t PDF417_CodewordPattern(int cluster, int value);

inline constexpr int kPDF417DataSize = 6000;
inline constexpr int kPDF417MaxDataCodewords = 1500;

// Work record of one decoder context, reused for every component or symbol.
struct TPDF417_CodewordData {
  uint8_t bitMode;                // 1: codewords below 900 without a latch are base-928 bit groups
  char segmentIndex[6];           // macro segment index: five digits and a NUL
  char fileId[301];               // macro file identifier: digits, NUL-terminated
  uint8_t data[kPDF417DataSize];  // decoded bytes, or the bit stream in bit mode (MSB first)
  int32_t dataLength;
  int32_t bitLength;
  uint8_t bitsExhausted;                       // bit reader: the read position reached bitLength
  int32_t bitPos;                              // bit reader: next bit
  uint8_t linkageFlag;                         // codeword 920 was met
  int32_t codewords[kPDF417MaxDataCodewords];  // input, symbol order, filled by the caller
  char* out;  // compressed-data output text, set by CC_DecodeCompressedData
  int32_t outLength;
  int32_t outSize;      // bytes of out, its NUL included
  uint8_t outOverflow;  // the output did not fit into outSize
};

// Decodes codewords[0..count) into data. False for an unsupported mode codeword (the bytes so far
// stay), a null record, a count outside 0..1500 or a codeword outside 0..928.
bool PDF417_DecodeCodewords(TPDF417_CodewordData* data, int32_t count);
// n (1..15) base-900 codewords, most significant first, as decimal digit values least significant
// first into digits (room for 47); the number of digits, or -1 when the value is zero.
int32_t PDF417_Base900ToDecimal(const int32_t* codewords, int32_t n, uint8_t* digits);
// The whole codeword array as base-928 groups of seven, 10k - 1 bits per group of k.
void PDF417_Base928ToBits(TPDF417_CodewordData* data, int32_t count);
// One run of a compaction mode from codewords[index]; index is left at the first codeword not
// consumed.
void PDF417_TextCompaction(TPDF417_CodewordData* data, int32_t count, int32_t& index);
void PDF417_NumericCompaction(TPDF417_CodewordData* data, int32_t count, int32_t& index);
void PDF417_ByteCompaction(TPDF417_CodewordData* data, int32_t count, int32_t& index,
                           bool sixByteGroupsOnly);

// value * 2^n plus the next n (0..24) bits of the stream; bits past bitLength read as 0.
int32_t CC_ReadBits(TPDF417_CodewordData* data, int32_t value, int32_t n);
// Appends the element string (FNC1 as 0x0F) at out + outLength, writing only within outSize
// bytes and always NUL-terminating. False when it stopped short (out then holds what fitted) or
// on bad arguments; outLength holds the new length.
bool CC_DecodeCompressedData(TPDF417_CodewordData* data, char* out, int32_t& outLength,
                             int32_t outSize);
void CC_DecodeGeneralField(TPDF417_CodewordData* data, int32_t startAlphanumeric);
void CC_DecodeDateLotMethod(TPDF417_CodewordData* data);
void CC_DecodeAI90Method(TPDF417_CodewordData* data);
void CC_DateToDigits(TPDF417_CodewordData* data, int32_t value);

}  // namespace velk::codes
