// The sweep's own work areas and steps: segment rating, bar orientation, hit checks, corners,
// measurement lines, scan slots and acceptance. Internal to the linear reader.
#pragma once

#include <cstdint>
#include <vector>

#include "codes/linear/linear_context.h"

namespace velk::codes {

inline constexpr int32_t kLinearMaxMatches = 300;
inline constexpr int32_t kLinearOtherQuads = 100;  // the last place is written, never counted
inline constexpr int32_t kLinearMeasures = 12;
inline constexpr int32_t kLinearGrades = 10;

struct TL_SegmentEntry {
  int32_t contrast;
  int32_t activity;  // 0: inactive
};

struct TL_EdgeListEntry {
  int32_t position;  // pixel where the steepest step of the edge ends
  int32_t width;     // to the next edge, or to the segment end
};

struct TL_ElementExtreme {
  int32_t index;
  int32_t value;  // units of 5 x grey
};

// Measures of one scan, in this order.
enum ScanMeasure : int32_t {
  kMeasureDecode,
  kMeasureSC,
  kMeasureRmin,
  kMeasureRmax,
  kMeasureThreshold,
  kMeasureECmin,
  kMeasureModulation,
  kMeasureDefects,
  kMeasureDecodability,
  kMeasureECminLow,
  kMeasureECminHigh,
  kMeasureERNmax,
};

struct LinearWork {
  // Segment rating of the current swept line.
  TL_SegmentEntry segments[4];
  int16_t segmentExtrema[4];
  int32_t histogram[256];

  // Edge lists of a segment and of its parallel line, and their matches.
  TL_EdgeListEntry listA[kLinearMaxSamples];
  TL_EdgeListEntry listB[kLinearMaxSamples];
  int32_t matches[kLinearMaxMatches][2];
  int32_t bestRun[kLinearMaxMatches][2];
  int32_t matchCount;

  // Profile extrema (sample index, value) in profile order, entry 0 the first sample.
  int32_t extrema[kLinearMaxEdges][2];
  int32_t extremaCount;

  // Grading of the current profile: reflectance and one extreme pair per element.
  int32_t rMin, rMax;
  TL_ElementExtreme characteristic[kLinearMaxEdges];
  TL_ElementExtreme opposite[kLinearMaxEdges];
  int32_t elementCount;

  // Per result index and slot.
  int32_t currentResult;
  float scanMeasures[kLinearMaxResults][kLinearScans][kLinearMeasures];
  float scanGrades[kLinearMaxResults][kLinearScans][kLinearGrades];
  float symbolGrades[kLinearMaxResults][kLinearGrades];

  // Quadrilaterals read as another symbology than the single id.
  TL_Point otherQuads[kLinearOtherQuads][4];
  int32_t otherCount;

  // Text of the reference read, for the measurement lines.
  char lastText[kLinearTextSize + 1];
  int32_t lastLength;
  uint8_t lastCheck;

  // Measurement lines: start points of lines 0..9, then their end points.
  TL_Point layout[2 * kLinearScans];

  // The image inside a light frame, for symbols whose bars run to the image's edge.
  std::vector<uint8_t> framedPixels;
  std::vector<const uint8_t*> framedRows;
};

// ---- Segment contrast and bar orientation ----
void L_ScanLineSegments(TL_Decoder* decoder, int32_t* segmentCount, int32_t segmentLength,
                        bool horizontal, int32_t linePos, int32_t start, int32_t end);
bool L_SegmentContrast(const int32_t* histogram, int32_t sampleCount, int32_t* contrast);
int32_t L_FindSegmentEdges(TL_Decoder* decoder, uint8_t* firstPolarity, int32_t start, int32_t end,
                           int32_t linePos, TL_EdgeListEntry* edgeList, int32_t threshold,
                           bool horizontal);
TL_LineRequest L_EstimateBarOrientation(TL_Decoder* decoder, int32_t start, int32_t end,
                                        int32_t linePos, bool horizontal, int32_t threshold);
int32_t L_MatchEdgeLists(TL_Decoder* decoder, uint8_t firstPolarityA, int32_t countA,
                         uint8_t firstPolarityB, int32_t countB);

// ---- Hit checks and the visited map ----
bool L_SegmentsCross(TL_Point a1, TL_Point a2, TL_Point b1, TL_Point b2);
bool L_CrossesStoredResult(const TL_Decoder* decoder, TL_Point p, TL_Point q);
bool L_CrossesOtherSymbology(const TL_Decoder* decoder, int32_t count, TL_Point p, TL_Point q);
bool L_AdjoinsStoredResult(const TL_Decoder* decoder, const TL_Point quad[4]);
// Adds a quadrilateral of another symbology; past the 99th it takes the uncounted last place.
void L_AddOtherSymbology(TL_Decoder* decoder, const TL_Point quad[4]);
bool L_CellVisited(const TL_Decoder* decoder, int32_t row, int32_t col);

// ---- Corners ----
void L_TraceBarEnd(TL_Decoder* decoder, float dirCol, float dirRow, TL_Point start, int32_t* row,
                   int32_t* col);

// ---- Measurement lines ----
int32_t L_ReadConfirmLine(TL_Decoder* decoder, int32_t col1, int32_t row1, int32_t col2,
                          int32_t row2, int32_t extendStart, int32_t extendEnd, int32_t contrast,
                          float* quality, uint8_t* quietZoneOk, uint8_t* checkOk, int32_t* n);
bool L_ConfirmScanLines(TL_Decoder* decoder, int32_t contrast, int32_t* referenceSlot,
                        int32_t leadingQuiet, int32_t trailingQuiet);

// ---- Scan slots ----
// Records scan k as decoded (grade 4) or not; with grading the profile is measured first.
void L_RecordScanGrade(TL_Decoder* decoder, int32_t k, bool decoded, float quality);
// Copies the grades of the record's reference slot and its symbol grades into the record.
void L_CopyResultGrades(TL_Decoder* decoder, int32_t index);
// The read's start and end sample points, in reading order.
void L_ReadEnds(const TL_Decoder* decoder, TL_Point* a, TL_Point* b);

// ---- The sweep ----
int32_t L_SweepScanLines(TL_Decoder* decoder);
int32_t L_AcceptSymbol(TL_Decoder* decoder, int32_t symbology, int32_t checkFlag,
                       const TL_Point quad[4], int32_t bars);
int32_t L_FinishSweep(TL_Decoder* decoder);

}  // namespace velk::codes
