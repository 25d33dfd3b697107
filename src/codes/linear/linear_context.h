// The linear reader's context and instance records, shared by the six calls, the decode stage,
// the width dispatcher and its symbology decoders, and the DataBar and postal readers.
#pragma once

#include <cstdint>
#include <vector>

#include "codes/gs1/gs1.h"
#include "codes/linear/linear.h"
#include "codes/postal/imb_record.h"

namespace velk::codes {

inline constexpr uint32_t kLinearInstanceTag = 0x7178FB0D;
inline constexpr int32_t kLinearMaxInstances = 31;

inline constexpr int32_t kLinearMaxEdges = 8000;     // edge table
// Every edge of a line can be strong, and a line may cross a long symbol after other print:
// the selected list and the widths hold the whole edge table, so no line is cut short.
inline constexpr int32_t kLinearMaxSelected = kLinearMaxEdges;   // selected-edge list
inline constexpr int32_t kLinearMaxWidths = kLinearMaxSelected;  // widths of one attempt
inline constexpr int32_t kLinearMaxSamples = 16000;  // profile samples
inline constexpr int32_t kLinearMaxChars = 300;      // per-character measurements
inline constexpr int32_t kLinearMapStride = 2001;    // visited-map cells per map row
inline constexpr int32_t kLinearMapRows = 2001;

struct LinearWork;  // the decode stage's own work areas

// Options as one decode uses them, clamped against that decode's image. The context starts
// with them, so each setting has exactly one copy.
struct LinearSettings {
  int32_t maxResults;
  uint32_t symbologyMask;  // bits 1 << (8 + id)
  int32_t singleId;        // 0 when a mask was given
  bool gradeOn, flagITF, flagCode39, flagCodabar, option13;
  int32_t option6, option7, option8, direction, scanOrientation, scanStep, option18, option19;
  int32_t firstCol, lastCol, firstRow, lastRow;
};

struct LinearScanRecord {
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
  LinearScanRecord scanRecord[kLinearScans];  // the scan records of this result
  int32_t firstGrade[10];
  int32_t secondGrade[10];
  int32_t averageGrade[10];

  char* ident() { return identAndText; }
  char* text() { return identAndText + 4; }
  const char* text() const { return identAndText + 4; }
};

// One edge of the current profile.
struct TL_Edge {
  float edgePos;        // along the profile in samples; -1.0 marks an empty entry
  int32_t strength;     // grey step, profile units
  int32_t reserveRank;  // place in the reserve list, -1 when not there
  uint8_t inUse;        // 1 while it stands in the selected-edge list
};

// The widths between neighbouring selected entries, before the quiet-zone split: the reserve
// refinement adds one edge at a time, and only the widths beside it are measured again.
struct TL_LineWidths {
  float width[kLinearMaxWidths];
  float start[kLinearMaxWidths];    // position of the width's first edge
  float end[kLinearMaxWidths];      // and of its second
  int32_t entry[kLinearMaxWidths];  // selected-list entry the width starts at
  uint8_t dark[kLinearMaxWidths];   // 1 for a bar
  int32_t count;
  float narrow;     // the narrowest width
  int32_t endPair;  // entry whose pair left the window and ended the list, -1 when none did
  float low, high;  // the window bounds it was measured with
  bool windowed;
  bool valid;  // cleared wherever the selected list is loaded anew
};

// What one symbology decoder measured per character, read by its decodability step.
struct TL_CharMeasure {
  float widthSum;
  float threshold;  // wide/narrow threshold, or the 1-module limit
  float largestNarrow;
  float smallestWide;
  float pairSums[5];  // sums of adjacent element pairs
  int32_t value;
};

// A scan-line request: a point on the line and its direction (any length). A dx of rows + cols
// is the orientation estimate's "no line".
struct TL_LineRequest {
  int32_t x, y;  // column, row
  float dx, dy;  // column and row components
};

// The current scan line: its two ends on the image border; samples run from end 1 to end 2.
struct TL_ScanLine {
  int32_t row1, col1, row2, col2;
};

struct TL_Point {
  int32_t row, col;
};

// ---- Code regions ----

inline constexpr int32_t kLinearRegionRecords = 90;  // records of each list
// A pixel's gradient counts towards a direction when gx^2 + gy^2 is above this.
inline constexpr int32_t kStrongGradient = 245;
inline constexpr int32_t kLinearMaxTiles = 89;       // tiles kept, best first

// A tile that passed the gradient census and the transition test.
struct TL_TileCandidate {
  int32_t score;
  int32_t centreRow, centreCol;
  int32_t dirRow, dirCol;  // gradient direction, the larger component of magnitude 12
};

// One localised region. Users copy records whole; the leading and trailing words belong to
// them (the finder leaves them 0).
struct TL_Region {
  int32_t lead;
  int32_t centreRow, centreCol;
  int32_t dirRow, dirCol;  // across the bars, the larger component +256; (0, 0) for one tile
  int32_t score;
  int32_t trailing[4];
};
static_assert(sizeof(TL_Region) == 40);

// ---- Region result box ----

inline constexpr int32_t kLinearRegionHits = 99;

// One scan stored by the DataBar region driver: the ends of its decoded span, the corner
// quadrilateral derived from them, its finder values and its contrast.
struct TL_RegionScan {
  TL_Point ends[2];
  TL_Point corners[4];
  int32_t finder[12];
  int32_t contrast;
};

// What the DataBar region driver collects for one symbol, read by L_ResultBoundingBox.
struct TL_RegionBlock {
  int32_t refRow, refCol;  // reference point of the region
  int32_t dirRow, dirCol;  // reference direction
  int32_t hitCount;
  TL_Point hits[kLinearRegionHits][4];  // four points of each decoded scan
  int32_t scanCount;
  TL_RegionScan scan;
};

// ---- Postal detail block ----

inline constexpr int32_t kPostalBarValues = 100;
inline constexpr int32_t kPostalReaderWords = 1200;

// Per-bar measures of the last postal read; what TL_Info::shared designates.
struct TL_PostalDetail {
  float gap[kPostalBarValues];
  float bar[kPostalBarValues];
  float low[kPostalBarValues];
  float diff[kPostalBarValues];
  float reader[kPostalReaderWords];  // the postal decoders' own grading measurements
  int32_t barCount;                  // bars of a four-state read
};

struct TL_Decoder : LinearSettings {
  int32_t rows, cols;
  const uint8_t* const* rowPointers;  // the caller's image, or the context's inverted copy
  TL_ImageInfo summary;
  int32_t resultCount;
  LinearResult resultSlots[kLinearMaxResults];
  char scanTexts[kLinearMaxResults][kLinearScans][kLinearTextSize + 1];
  TL_PostalDetail postalDetail;               // what TL_Info::shared designates
  TL_DecOpt* instances[kLinearMaxInstances];  // registered, in creation order
  int32_t instanceCount;
  TL_DecOpt* extraInstances;  // beyond the registered ones, linked through next
  LinearWork* work;

  // Inverted image for the four-state code's inverted mode; the caller's pixels stay as they are.
  std::vector<uint8_t> invertedPixels;
  std::vector<const uint8_t*> invertedRows;

  // DataBar and composite state, and the Intelligent Mail repair limit (1 at creation).
  TRSS_State rssState;
  TPDF417_CodewordData componentData;  // codeword layer of the composite component
  int32_t intelligentMailParam;
  IMB_DecodeRecord imbRecord;  // work record of the Intelligent Mail decode

  // Code regions of the last L_FindCodeRegions call, and its tile candidates.
  TL_TileCandidate tiles[kLinearRegionRecords];
  int32_t tileCount;
  TL_Region regions[kLinearRegionRecords];
  int32_t regionCount;
  TL_RegionBlock regionBlock;  // filled by the DataBar region driver

  // Postal path: the dispatcher's result of the postal read, and the line record's threshold,
  // which the postal decoders may lower.
  int32_t lastPostalResult;
  int32_t postalThreshold;

  // Cells of symbols already read in this decode; rows of kLinearMapStride cells.
  uint8_t visitedMap[kLinearMapRows * kLinearMapStride];  // one byte per 4 x 4 pixel cell
  // 1 from a decode's clearing of the map until a cell is marked: the per-sample and per-edge
  // look-ups of a decode that has stored nothing are skipped. 0 (not known) otherwise.
  uint8_t visitedClear;

  // ---- Profile and edges of the current line (filled by the scan-line and edge code) ----
  TL_ScanLine scanLine;
  uint8_t denseEdges;  // bar direction came from gradients: oblique sampling off the diagonal
  int32_t profile[kLinearMaxSamples];
  int32_t sampleRow[kLinearMaxSamples];
  int32_t sampleCol[kLinearMaxSamples];
  int32_t profileLength;
  TL_Edge edges[kLinearMaxEdges];
  int32_t edgeCount;
  int32_t selectedEdges[kLinearMaxSelected];  // edge indices in profile order; entry 0 may be -1
  int32_t selectedCount;
  int32_t reserveEdges[kLinearMaxEdges];  // weaker edges by rising strength, -1 once taken
  int32_t reserveStrengths[kLinearMaxEdges];
  int32_t reserveCount;
  uint8_t edgePolarity;  // 1 when selected entry 0 stands for a falling edge (a bar follows)

  // ---- Width dispatcher ----
  int32_t regionMode;              // widths come from the DataBar region driver
  float windowLow, windowHigh;     // sample window of region mode
  uint8_t sweepMode;               // the sweep calls: a read must widen extentBox
  int32_t extentBox[4];            // lowest row, highest row, lowest column, highest column
  float widths[kLinearMaxWidths];  // bar and space widths in samples
  int32_t widthCount;
  float widthsBackup[kLinearMaxWidths];  // unreversed copy for the DataBar decoders
  float savedWidths[kLinearMaxWidths];   // the previous attempt's widths, for the repeat test
  int32_t savedWidthCount;
  uint8_t widthDark[kLinearMaxWidths];   // colour of each width: 1 bar, 0 space
  int32_t widthEdge[kLinearMaxWidths];   // selected-list entry each width starts at
  float barEdges[kLinearMaxWidths + 3];  // each width's start and the last one's end
  int32_t barEdgeCount;
  TL_LineWidths lineWidths;  // the selected list's widths, kept across the reserve refinement
  int32_t barCount;          // bars of the current postal read
  int32_t barEnds[99][4];    // postal: column, row of end L, then of end R, per bar
  int32_t barLengthSq[99];   // postal: squared distance between a bar's two ends
  uint8_t barClass[99];      // four-state: 0 tracker, 1 ascender, 2 descender, 3 full bar
  float narrowWidth;         // narrowest width; after a read the symbol's module
  uint8_t polarity;          // colour of the first width, 1 = bar
  uint8_t reversed;          // 1 when the read runs against the profile
  int32_t readFirstElement;  // first width of the read, -1 when none
  int32_t readElementCount;  // widths of the read
  char text[kLinearTextSize + 1];
  int32_t textLength;

  // ---- Symbology decoders ----
  TL_CharMeasure charMeasures[kLinearMaxChars];
  int32_t charCount;
  float classSum[4];  // wide bars, wide spaces, narrow bars, narrow spaces
  int32_t classCount[4];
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

// ---- Scan lines, profiles, edges, corners and scan slots, as the DataBar and postal readers
// use them ----

// Clips the line of request to the image into decoder->scanLine; false when it misses.
bool L_SetupScanLine(TL_Decoder* decoder, const TL_LineRequest* request);
// Samples decoder->scanLine with the sampler its slope asks for; the sample count (0: none).
int32_t L_SampleScanLine(TL_Decoder* decoder);
int32_t L_SampleProfileAxial(TL_Decoder* decoder);
int32_t L_SampleProfileOblique(TL_Decoder* decoder);
// A segment lengthened by 2 x extendStart and 2 x extendEnd pixels while inside the image;
// n receives the lengthened segment's Chebyshev length. Returns the sample count.
int32_t L_SampleLineSegment(TL_Decoder* decoder, int32_t col1, int32_t row1, int32_t col2,
                            int32_t row2, int32_t extendStart, int32_t extendEnd, int32_t* n);
int32_t L_SampleSegmentOblique(TL_Decoder* decoder, int32_t col1, int32_t row1, int32_t col2,
                               int32_t row2, int32_t extendStart, int32_t extendEnd, int32_t* n);
// Edges, selected list and reserve of the current profile; false below 4 selected entries.
bool L_ProfileToWidths(TL_Decoder* decoder, int32_t strongThreshold, int32_t n);
// The four corners of a read from its start A and end B on the line of request.
bool L_ResultCorners(TL_Decoder* decoder, const TL_LineRequest* request, TL_Point a, TL_Point b,
                     TL_Point corners[4]);
// The same with the bar ends traced along the bars of the direction (dirRow, dirCol) across
// them rather than at right angles to the scan; false when A and B share a bar.
bool L_ResultCornersAcross(TL_Decoder* decoder, int32_t dirRow, int32_t dirCol, TL_Point a,
                           TL_Point b, TL_Point corners[4]);
// Lays the ten measurement lines; -1 when they do not fit, slot receives the read's slot.
int32_t L_SampleLineProfile(TL_Decoder* decoder, TL_Point a, TL_Point b, const TL_Point quad[4],
                            int32_t intervals, int32_t* slot);
void L_MarkQuadVisited(TL_Decoder* decoder, const TL_Point quad[4]);

// Scan slots of result index c, and grading of the current profile into them.
void L_ResetCandidateScans(TL_Decoder* decoder, int32_t c);
void L_StoreScanResult(TL_Decoder* decoder, int32_t k, uint8_t quietZoneOk, uint8_t checkOk,
                       int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow,
                       const char* text, int32_t length);
void L_ProfileMinMax(TL_Decoder* decoder, int32_t n);
void L_MeasureScanProfile(TL_Decoder* decoder, float decode, float decodability, int32_t k);
void L_GradeScan(TL_Decoder* decoder, int32_t k);
void L_AverageScanGrades(TL_Decoder* decoder);

// ---- Code regions, the region box and the postal path ----

// Regions of likely bar codes in columns firstCol..lastCol, rows firstRow..lastRow, best first,
// into decoder->regions; their number, at most limit - 2. 0 when the area leaves the image.
int32_t L_FindCodeRegions(TL_Decoder* decoder, int32_t firstCol, int32_t firstRow, int32_t lastCol,
                          int32_t lastRow, int32_t limit);
// The corners ((row, column) pairs) of the smallest rectangle along the block's direction
// that encloses its hits; then empties the hit list. A zero direction gives the reference
// point four times.
void L_ResultBoundingBox(TL_RegionBlock* block, int32_t out[8]);
// The postal path: true when its one result was stored.
bool L_DecodePostal(TL_Decoder* decoder);
// Per-bar levels of the postal detail block from the element extremes of the graded profile.
void L_PostalBarProfile(TL_Decoder* decoder, bool reversed, int32_t barCount);

// Writes the symbology identifier of reported value v (id in bits 0..7, modifier in bits 8..11)
// before the record's text; the record's length must already be set.
void L_ResultSymbologyId(LinearResult& record, int32_t v);

}  // namespace velk::codes
