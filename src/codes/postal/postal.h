// The postal bar-code decoders as the linear reader's width dispatcher calls them: each reads
// the bar heights traced for the current line of the linear context.
#pragma once

#include <cstdint>

#include "codes/postal/imb_record.h"

namespace velk::codes {

struct TL_Decoder;
struct TL_Region;

// POSTNET: 8 on a read, else -1.
int32_t POSTNET_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk);
// USPS Intelligent Mail: 9 on a read, else -1; strength is the line's edge strength.
int32_t IMB_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk, int32_t strength);
// The four-state code with Reed-Solomon over GF(64): 17 on a read, else -1. Leaves the
// symbol's bar count in decoder->barCount.
int32_t FourStateRS_Decode(TL_Decoder* decoder, float* quality, uint8_t* checkOk, int32_t strength);

// Locators: each looks for its symbol in the code regions of columns firstCol..lastCol, rows
// firstRow..lastRow and answers the number of bars found, with the ends of a line along the
// symbol's row of bars and the bar pitch in pixels. They may overwrite the first region record
// with their own line.
// POSTNET sets barPitch to 0 at entry and leaves the four points unchanged when nothing is found.
int32_t POSTNET_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                       int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
                       int32_t* barPitch);
// Intelligent Mail sets all five outputs to 0 at entry; 65 bars for a complete symbol.
int32_t IMB_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                   int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2,
                   int32_t* barPitch);
// The four-state code sets all five outputs to 0 at entry.
int32_t FourStateRS_Locate(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                           int32_t lastRow, int32_t* row1, int32_t* col1, int32_t* row2,
                           int32_t* col2, int32_t* barPitch);

// ---- Bar scanning and bar geometry, shared by the postal locators and decoders ----

inline constexpr int32_t kPostalMaxBars = 99;

// Scan result: the ends of the best run of bars (it starts at end 1) and its pitch in samples.
enum PostalScanOut : int32_t { kScanRow1, kScanCol1, kScanRow2, kScanCol2, kScanPitch };

// The line through (row, col) with direction (dRow, dCol), clipped to the image inset by 5.
void Postal_ClipLine(const TL_Decoder* decoder, int32_t row, int32_t col, int32_t dRow,
                     int32_t dCol, int32_t* row1, int32_t* col1, int32_t* row2, int32_t* col2);
// The longest run of evenly spaced bars on a bundle of lines through the region: its length in
// bar events (at least 10), 0 when no line matched it, -1 for an unusable region or line.
// minRun is the best run so far.
int32_t Postal_ScanBarRun(const TL_Decoder* decoder, const TL_Region* region, int32_t minRun,
                          int32_t nOffsets, int32_t nLines, int32_t unit, int32_t out[5]);
// The POSTNET form: seven offset lines along the region direction, single-step edges.
int32_t POSTNET_ScanBarRun(const TL_Decoder* decoder, const TL_Region* region, int32_t minRun,
                           int32_t unit, int32_t out[5]);

// Region 0 set to the segment's line (centre, direction, score 100) for a second scan; false
// when the segment's squared length is below minLengthSq.
bool Postal_SetRegionLine(TL_Decoder* decoder, int32_t row1, int32_t col1, int32_t row2,
                          int32_t col2, int32_t minLengthSq);
// The first scan of a locator: how each code region of the window is scanned and which run
// is kept. `better` gets the region's run and the best so far (0 before any).
struct PostalRegionScan {
  int32_t regionLimit;  // regions taken from the window
  int32_t minRunDrop;   // the scan's minRun is the best run so far less this
  int32_t nOffsets;     // lines on each side of the region centre
  bool (*better)(const TL_Decoder& decoder, int32_t run, int32_t best);
};
// Scans every region scoring 10 or more as `scan` says and takes the ends and pitch of the
// kept run into the outputs (untouched when none is kept); answers its length, 0 for none.
int32_t Postal_BestRegionRun(TL_Decoder* decoder, const PostalRegionScan& scan, int32_t firstCol,
                             int32_t firstRow, int32_t lastCol, int32_t lastRow, int32_t* row1,
                             int32_t* col1, int32_t* row2, int32_t* col2, int32_t* barPitch);
// The ends and pitch of a scan result into a locator's outputs.
void Postal_TakeScan(const int32_t out[5], int32_t* row1, int32_t* col1, int32_t* row2,
                     int32_t* col2, int32_t* barPitch);
// Every adjacent pair of widths rounds to the widest pair: trunc(pair / widest + round) == 1.
bool Postal_EvenlySpaced(const TL_Decoder* decoder, float round);
// Image row and column of the profile sample nearest to position.
void Postal_SamplePoint(const TL_Decoder* decoder, float position, int32_t* row, int32_t* col);

// Re-centre the ends of a found run across the bars, in place.
void POSTNET_RefineEnds(const TL_Decoder* decoder, int32_t* row1, int32_t* row2, int32_t* col1,
                        int32_t* col2);
void FourStateRS_RefineEnds(const TL_Decoder* decoder, int32_t* row1, int32_t* row2, int32_t* col1,
                            int32_t* col2);
void IMB_RefineEnds(const TL_Decoder* decoder, int32_t* row1, int32_t* row2, int32_t* col1,
                    int32_t* col2);

// Both ends of every bar of the current profile into barEnds and barLengthSq.
int32_t Postal_TraceBarEnds(TL_Decoder* decoder);
// One bar traced from (row, col) across the vector toward (towardRow, towardCol); side 0 walks
// to the right-hand side of that vector, 1 to the left-hand side.
void POSTNET_TraceBarHeight(const TL_Decoder* decoder, int32_t col, int32_t row, int32_t towardRow,
                            int32_t towardCol, int32_t side, int32_t* endRow, int32_t* endCol);

// Lines a*column + b*row + c = 0 with a^2 + b^2 = 1 and c <= 0.
void Postal_LineThroughPoints(int32_t col0, int32_t row0, int32_t col1, int32_t row1,
                              double line[3]);
// Least squares through n (column, row) pairs; -1 when the points are all identical.
int32_t Postal_FitLine(const int32_t* points, int32_t n, double* a, double* b, double* c);

// Grading only: the quiet zone outside one side, walked from `from` toward `to` with cross
// segments parallel to from..cross; true when the walk took all its steps.
bool Postal_QuietZoneRun(const TL_Decoder* decoder, int32_t toCol, int32_t toRow, int32_t fromCol,
                         int32_t fromRow, int32_t crossCol, int32_t crossRow, int32_t* steps);
// Grading only: dark-pixel count, grade and pass flags of every bar's blob.
void Postal_GradeBarBlobs(TL_Decoder* decoder, float scale, const uint8_t* classes, int32_t nBars);

// ---- The four-state code's formats ----

// Corrects codeword (k + c symbols of GF(64), index = power of x) in place: the symbols
// corrected, 0 when clean, -13 when it cannot be corrected.
int32_t FourStateRS_RSDecode(int32_t k, int32_t c, uint8_t* codeword, int32_t* count);
// 0 for "FAT".."TAF" (69 letters); "FDT".."TDF" is turned in place first; else -1.
int32_t FourStateRS_CheckStartStop(char* letters);
// Reed-Solomon over the 23 triples, or the 11 triples of a 37-bar symbol, letters rewritten:
// the symbols corrected, or a negative value.
int32_t FourStateRS_Correct69(TL_Decoder* decoder, char* letters);
int32_t FourStateRS_Correct37(TL_Decoder* decoder, char* letters);
// The nine fields of a 69-bar symbol as the decoder's text; its length.
int32_t FourStateRS_FormatFields(TL_Decoder* decoder, const char* letters);

// ---- Grading measurements of the four-state code, in TL_PostalDetail::reader ----

// Float offsets into the reader's room; per-bar lists hold kPostalMaxBars entries.
enum PostalGradeOffset : int32_t {
  kGradeQuietSteps = 0,  // sides A, D, S, E
  kGradeQuietPass = 4,   // 4 for a clean quiet zone, else 0
  kGradeEndDistance = 8,
  kGradeTilt = kGradeEndDistance + kPostalMaxBars,
  kGradePitch = kGradeTilt + kPostalMaxBars,
  kGradeCentreRow = kGradePitch + kPostalMaxBars,
  kGradeCentreCol = kGradeCentreRow + kPostalMaxBars,
  kGradeLength = kGradeCentreCol + kPostalMaxBars,
  kGradeClassLengths = kGradeLength + kPostalMaxBars,  // tracker, ascender, descender, full
  kGradeClassCounts = kGradeClassLengths + kPostalMaxBars,
  kGradeBlobCount = kGradeClassCounts + 4,
  kGradeBlobGrade = kGradeBlobCount + kPostalMaxBars,
  kGradeBlobLowPass = kGradeBlobGrade + kPostalMaxBars,
  kGradeBlobHighPass = kGradeBlobLowPass + kPostalMaxBars,
  kGradeEnd = kGradeBlobHighPass + kPostalMaxBars,
};

// ---- USPS Intelligent Mail ----

// The 65 bar states (profile order, index 0 first) into the record's text fields; false when
// they give no unambiguous reading. Uses the record's repair limit.
bool IMB_DecodeBars(IMB_DecodeRecord* record, const uint8_t* states);

// 13-bit character -> 0xFFFF when invalid, else the codeword value in bits 0-12 and bit 15 for
// a complemented character. Built once, on first use.
const uint16_t* IMB_CharacterTable();
// CRC-11 of the 102 bits of a data value (the two leading bits of 13 bytes skipped).
uint32_t IMB_Crc11(const uint8_t value[kImbValueBytes]);

// Big numbers of 13 base-256 digits, most significant first. Each answers the carry out of the
// top digit (0 when the result fits); IMB_BigDivMod answers the remainder.
int32_t IMB_BigAdd(int32_t number[kImbValueBytes], int32_t addend);
int32_t IMB_BigMul(int32_t number[kImbValueBytes], int32_t factor);
int32_t IMB_BigDivMod(int32_t number[kImbValueBytes], int32_t divisor);

// The steps of IMB_DecodeBars, on the record.
void IMB_BarsToCharacters(IMB_DecodeRecord* record);  // from the forward states
void IMB_ReadReversed(IMB_DecodeRecord* record);      // from the reversed states
bool IMB_CheckBitCounts(IMB_DecodeRecord* record);
bool IMB_CharactersToCodewords(IMB_DecodeRecord* record);
bool IMB_CodewordsToBinary(IMB_DecodeRecord* record);
void IMB_BinaryToCodewords(const uint8_t value[kImbValueBytes], uint16_t codewords[kImbCharacters]);
bool IMB_BinaryToFields(IMB_DecodeRecord* record);
// Repairs of two, three and four suspect characters: one bit changed in each.
bool IMB_Repair2(IMB_DecodeRecord* record);
bool IMB_Repair3(IMB_DecodeRecord* record);
bool IMB_Repair4(IMB_DecodeRecord* record);

}  // namespace velk::codes
