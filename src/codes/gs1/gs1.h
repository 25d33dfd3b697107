// GS1 DataBar, GS1 Composite and the PDF417 codeword layer as the linear reader sees them: the
// DataBar and composite state every linear context holds, and the entries its width dispatcher
// calls on the widths of one scan; and the PDF417 codeword layer the PDF417 reader shares.
#pragma once

#include <array>
#include <cstdint>

#include "codes/common/gf929.h"

namespace velk::codes {

struct TL_Decoder;
struct TL_Region;

// ---- DataBar and composite state ------------------------------------------------------------

inline constexpr int32_t kRSSVoteSlots = 26;       // character slots of one voting buffer
inline constexpr int32_t kRSSHypotheses = 19;      // Expanded symbol lengths 4..22 characters
inline constexpr int32_t kRSSFirstHypothesis = 4;  // symbol characters of hypothesis 0
inline constexpr int32_t kRSSLastReads = 12;       // finder or character values of one scan
inline constexpr int32_t kRSSMeasureSlots = 32;    // characters measured on one scan
inline constexpr int32_t kRSSMeasureFinders = 16;  // finders measured on one scan
inline constexpr int32_t kRSSCharacterPairs = 13;  // pair sums of one character, at most
inline constexpr int32_t kRSSScanEnds = 512;       // end-point displacements of a region
inline constexpr int32_t kRSSScanRecords = 66;     // scan records of a region
inline constexpr int32_t kRSSResultCorners = 99;   // corner records of graded scans
inline constexpr int32_t kRSSOwnSweeps = 80;       // regions whose first sweep is remembered
inline constexpr int32_t kRSSGradedScans = 10;     // graded scans of a region
inline constexpr int32_t kCCSizes = 51;            // composite component sizes
inline constexpr int32_t kCCDenseSegments = 600;   // segments of the dense re-scan

// One voted character: its value, its votes, its module widths (8, or 14 for Limited) and
// the width of one module in pixels. line: the scan line whose vote stored the value;
// confirmed: another scan line voted the same value since (a sweep repeats its lines, and
// one line's repeats are one reading); wholeRow: a line reading a whole Omnidirectional row,
// both finders with it, voted the value.
struct TRSS_VoteSlot {
  int32_t value;
  int32_t count;
  int32_t widths[14];
  float moduleWidth;
  int32_t line;
  uint8_t confirmed;
  uint8_t wholeRow;
};

// line: the scan line now voting (the region driver numbers its lines; 0 otherwise).
struct TRSS_VoteBuffer {
  TRSS_VoteSlot slots[kRSSVoteSlots];
  int32_t line;
};

// The first and last scan line on which a Stacked row's finder was read (seen: any was).
struct TRSS_RowLines {
  int32_t first, last;
  uint8_t seen;
};

// Omnidirectional uses slots 1..4, Limited 0..2; Expanded has one buffer per symbol length,
// expanded[h - 4] for h symbol characters (check character included). stackedRows: the lines
// that read a Stacked row of the Omnidirectional buffer.
struct TRSS_Votes {
  TRSS_VoteBuffer omni;
  TRSS_RowLines stackedRows;
  TRSS_VoteBuffer limited;
  TRSS_VoteBuffer expanded[kRSSHypotheses];
};

// What the quality figure needs of the current scan: finder pair sums and spans, character
// pair sums, widths and module counts, by the slot the measuring call was given.
struct TRSS_Measures {
  float finderPairs[kRSSMeasureFinders][2];
  float finderSpans[kRSSMeasureFinders];
  float characterPairs[kRSSMeasureSlots][kRSSCharacterPairs];
  int32_t characterPairCount[kRSSMeasureSlots];
  float characterWidths[kRSSMeasureSlots];  // pixels, all elements
  int32_t characterModules[kRSSMeasureSlots];
};

// One stored scan of a region: the ends of its decoded span and its corner quadrilateral as
// (row, column) pairs, the finder values it read and its contrast.
struct TRSS_ScanRecord {
  int32_t ends[2][2];
  int32_t corners[4][2];
  int32_t finder[kRSSLastReads];
  int32_t contrast;
};

// What the region driver tells a stage observer (a developer's trace; none in use otherwise):
// a region begun, a sweep of it begun along a direction, one scan line done, and the outcome.
enum class TRSS_TraceEvent : int32_t { Region, Sweep, Scan, Outcome };

// The scan just done: its line number, end points, contrast and result (-1 nothing, -2 no
// widths or extent, -3 its grey range under the region centre's, else the dispatcher's); the
// widths, finders and votes stand in the context.
struct TRSS_TraceScan {
  int32_t line;
  int32_t col1, row1, col2, row2;
  int32_t contrast;
  int32_t result;
};

// Called at each event with the context and, for a scan, its record (else null).
using TRSS_Trace = void (*)(const TL_Decoder* decoder, TRSS_TraceEvent event,
                            const TRSS_TraceScan* scan, const TL_Region* region, void* user);

// One per linear context, zeroed with it.
struct TRSS_State {
  // The stage observer and its data; null when none.
  TRSS_Trace trace;
  void* traceUser;
  int32_t ccStage;      // composite component: 0 none, 1 size votes, 2 grid filling
  int32_t orientation;  // composite rows: negative read as they are, positive read reversed
  int32_t regionReady;  // DataBar results of the last region held ready for storing
  // The region whose result is stored next: its record, copied whole, and the ready count.
  int32_t currentRegion[10];
  int32_t currentReady;

  // Character decoders. lastRead: the previous scan's finder values (Limited: its character
  // values) and, for Omnidirectional, its row kind in entry 2; -2 at the start of a region.
  int32_t lastRead[kRSSLastReads];
  // The Omnidirectional left and right finders last read with their row's voted characters.
  int32_t omniFinders[2];
  uint8_t consistent;   // the current scan agreed with lastRead
  int32_t linkageFlag;  // of the last symbol whose text was formed
  TRSS_Votes votes;
  TRSS_Measures measures;

  // Region driver.
  int32_t scanEnds[kRSSScanEnds][2];  // (column, row) displacements of consistent scans' ends
  int32_t scanEndCount;
  TRSS_ScanRecord scanCorners[kRSSScanRecords];
  int32_t scanCornerCount;
  int32_t resultCorners[kRSSResultCorners][4][2];  // corner quadrilaterals of graded scans
  int32_t resultCornerCount;
  int32_t regionSymbology;  // of the consistent reads, -1 before the first
  // The bars' direction (row, column) found from scanEnds for the result box; (0, 0): the
  // region's own.
  int32_t boxDirection[2];
  // The region path's round (0, then 1 for the flat-ground round), which the scans' contrast
  // takes: in round 1 a scan whose middle quartiles lie within a few bins (a flat ground or
  // grain) takes its contrast over the part off that ground.
  // flatSeen: a scan of the regions read since it was cleared had such a spread. singleSeen: a
  // region of one tile was left to the second round; singlesOnly: the second round is held for
  // those alone (no flat spread was seen), so other regions are not swept again.
  int32_t regionRound;
  int32_t flatSeen;
  int32_t singleSeen;
  int32_t singlesOnly;
  // Region index i's sweep along its own direction in round 0, when it read nothing and met no
  // such spread: with no result stored since, round 1's sweep of it along that direction takes
  // the same lines to the same end, so it is not made again. The region path clears `valid` at
  // the start of each decode.
  struct OwnSweep {
    uint8_t valid;
    uint8_t rowRead;    // a scan read some row
    uint8_t shown;      // its scans showed a DataBar symbol (databar_region.cpp); kept with or
                        // without `valid`, under the same region key
    int32_t results;    // results stored when it was made
    int32_t region[4];  // centre row and column, direction row and column
  };
  OwnSweep ownSweeps[kRSSOwnSweeps];

  // Composite component (ccStage and orientation above): size votes, the chosen size, the
  // codeword grid of (value, votes) cells, and the work of its decoding.
  int32_t variantScore[kCCSizes];
  int32_t columns, rows, variant;  // variant -1 until chosen
  int32_t ecCount, corrections;    // of the last decoding, -1 before
  int32_t grid[53][4][2];          // value (-1 none) and votes
  float rowQuality;                // smallest quality figure of the current measurement
  int32_t erasures[53 * 4];
  int32_t erasureCount;
  TPDF417_RSWork rsWork;
  int32_t rowsUsed;            // scans a composite row was taken from in this stage
  int32_t firstRowOffset;      // scan offset of the stage-1 row nearest the region centre
  int32_t denseSegments[kCCDenseSegments][4];  // column, row of both ends
  int32_t denseSegmentCount;
};

// ---- DataBar region driver ------------------------------------------------------------------

// Reads the DataBar candidates of one localised region (a copy the driver may move) with scan
// lines of its own along the region's direction; the symbology to store (above 0) or -1, and
// the number of results it holds ready in regionReady. A record scoring below 6 is refused at
// once, and so is one without a direction component of magnitude 10 (a single tile) in the
// first round; the second sweeps that along its gradients. The index is the region's place in
// `TL_Decoder::regions`, by which the first round's sweeps are remembered for the second.
int32_t RSS_DecodeRegion(TL_Decoder* decoder, TL_Region* region, int32_t index);
// Stores the ready result as result record resultCount (status, identifier, clamped corners of
// its box, visited cells); true when stored. The caller fills currentRegion first and raises
// the count afterwards.
bool RSS_StoreResult(TL_Decoder* decoder, int32_t symbology);

// The stretch of the current profile that holds the symbol, as the window of the dispatcher's
// region mode (windowLow, windowHigh: the previous start and end); false when none.
bool RSS_ScanExtent(TL_Decoder* decoder);
// Refines the region's direction from the scan-end displacements before the composite search.
bool RSS_EstimateBarDirection(TL_Decoder* decoder, TL_Region* region);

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

// ---- Measuring shared by the DataBar kinds -----------------------------------------------------

// The direction pair test: pair sum a against the four-element span t.
inline bool RSS_PairFits(float a, float t) {
  return 12.0f * a >= 9.5f * t && 12.5f * t >= 14.0f * a;
}
// Restores widths from widthsBackup and decides the reading direction: 0 left to right, 1 right
// to left (widths reversed in place, reversed set), -1 none.
int32_t RSS_FinderDirection(TL_Decoder* decoder);
// Module widths of the eight-element character from element start (taken downwards when
// backwards) into out; the character width over modules, or -1.0f. The pair sums go to the
// measures under slot (ignored outside 0..kRSSMeasureSlots - 1).
float RSS_MeasureCharacter(TL_Decoder* decoder, int32_t* out, int32_t modules, int32_t start,
                           int32_t slot, bool backwards);
// The combinatorial value of elements widths (modules) whose widest is maxWidth.
int32_t RSS_WidthsValue(const int32_t* widths, int32_t elements, int32_t maxWidth, bool noNarrow);
// Votes count characters into slots firstSlot.. of a buffer: values, their module widths
// (elementsPerCharacter each) and their module widths in pixels.
void RSS_VoteCharacters(TRSS_VoteBuffer* votes, int32_t firstSlot, int32_t count,
                        const int32_t* values, const int32_t* widths, int32_t elementsPerCharacter,
                        const float* moduleWidths);
// Smallest distance, in half modules, of the measured pair sums to their rounding thresholds
// (finders of slots 0..finders - 1, characters of slots in characterSlots); the figure of a
// fully on-grid scan is near 1.
float RSS_QualityFigure(const TRSS_Measures& measures, int32_t finders,
                        const int32_t* characterSlots, int32_t characters);

// Omnidirectional finder value 0..8 or -1: which 1 the left finder, 0 the right finder of a
// full row, 2 the right finder of a lower Stacked row.
int32_t RSS_OmniFinderValue(TL_Decoder* decoder, int32_t which);
// Module widths of a 14-element Limited character from element start into out.
float RSS_MeasureLimitedCharacter(TL_Decoder* decoder, int32_t* out, int32_t modules, int32_t start,
                                  int32_t slot);
// Write "01" + GTIN-14 from the character values into the text; the linkage flag.
int32_t RSS_OmniText(TL_Decoder* decoder, const int32_t* characters);
int32_t RSS_LimitedText(TL_Decoder* decoder, const int32_t* characters);
// The GTIN check digit ('0'..'9') of count digit characters, weights 3, 1, 3, ... from the first.
char RSS_GtinCheckDigit(const char* digits, int32_t count);

// Decimal numbers of up to 20 digits, least significant first.
inline constexpr int32_t kRSSDecimalDigits = 20;
void RSS_DecimalNormalize(int32_t* digits);
void RSS_DecimalMulConst(int32_t* out, const int32_t* digits, const int32_t* constant);

// ---- DataBar Expanded pieces the region driver uses ------------------------------------------

// Finder value 0..11 of the finder starting at element start (forward or the other
// orientation), measures under finder index; -1.
int32_t RSS_ExpandedFinderValue(TL_Decoder* decoder, bool forward, int32_t start, int32_t index);
// Direction 0, 1 or -1 of a region scan and its start offset 1 or 2.
int32_t RSS_ExpandedDirection(TL_Decoder* decoder, int32_t& start);
// The largest hypothesis (symbol characters) whose slots all hold a voted value, or -1.
int32_t RSS_ExpandedCompleteLength(TL_Decoder* decoder);
// Clears the text and writes the element strings of count characters (the check character
// first); the linkage flag.
int32_t RSS_ExpandedData(TL_Decoder* decoder, const int32_t* characters, int32_t count);
// S mod 211 of the data characters (slots 1..n - 1) of a symbol of n characters, weighted by
// the sequence of that length; -1 for n outside 4..22.
int32_t RSS_ExpandedChecksum(const TRSS_VoteSlot* slots, int32_t n);

// ---- Composite component ----------------------------------------------------------------------

// The composite stages over a region whose linked DataBar symbol was just read (its text in
// the context): sweeps with scans moduleEstimate pixels apart; true when the component's
// element string was appended to the text.
bool CC_ReadComponentStages(TL_Decoder* decoder, TL_Region* region, float moduleEstimate);
// One scan's widths for the composite component while ccStage is not 0: 32 a row was used,
// 33 a row was used from its right end, -1 nothing.
int32_t CC_SearchComponent(TL_Decoder* decoder, float* quality);
// One scan k steps of step pixels from the region's centre, as the region driver's sweeps lay
// them (no grading); false when the scan fails.
bool RSS_RegionScan(TL_Decoder* decoder, const TL_Region* region, float step, int32_t k);
// Clears the layouts and variant flags of the row candidates (one set for the process).
void CC_ResetRowState();
// Forgets the previous scan's layouts, so that the next scan votes whatever came before.
void CC_ForgetPreviousRows();
// Stage 1 on the current widths: 1 new size votes, 0 nothing new, -1 too few or too narrow
// widths, -2 no RAP and codeword at the start. CC_ReadRowEnd: the same from the row's end at
// lastIndex, after a 0.
int32_t CC_ReadRows(TL_Decoder* decoder);
int32_t CC_ReadRowEnd(TL_Decoder* decoder, int32_t lastIndex);
// Stage 2: the row starting at element start or ending at lastIndex votes its codewords into
// the grid; true when one was stored, with its quality figure.
bool CC_FindRowAddressLeft(TL_Decoder* decoder, int32_t start, float* quality);
bool CC_FindRowAddressRight(TL_Decoder* decoder, int32_t lastIndex, float* quality);
// The size with the most votes (the first of equals) into variant, columns and rows; -1 none.
int32_t CC_ChooseVariant(TL_Decoder* decoder);
// The chosen size's codewords in symbol order from the grid's (value, votes) cells, -2 where a
// cell has none (total + 1 entries written); the number missing, -1 for a bad variant.
int32_t CC_CollectCodewords(int32_t* codewords, const int32_t grid[53][4][2], int32_t variant);
// Corrects and decodes the grid and appends "|" and the element string to the text: 32, or -1
// (the text then unchanged).
int32_t CC_DecodeComponent(TL_Decoder* decoder);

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
// The same field in the DataBar Expanded form (expandedForm true): see the definition.
void CC_DecodeGeneralField(TPDF417_CodewordData* data, int32_t startAlphanumeric, bool expandedForm);
void CC_DecodeDateLotMethod(TPDF417_CodewordData* data);
void CC_DecodeAI90Method(TPDF417_CodewordData* data);
void CC_DateToDigits(TPDF417_CodewordData* data, int32_t value);

}  // namespace velk::codes
