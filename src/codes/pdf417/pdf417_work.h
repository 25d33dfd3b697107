// Work areas of a PDF417 run and the detection steps that share them: the image store and its
// samplers, scan frames, scan lines, hits, clusters, candidates, the timer and the run state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "codes/common/gf929.h"
#include "codes/gs1/gs1.h"
#include "codes/pdf417/pdf417_context.h"

namespace velk::codes {

// A point of a scan frame: line and position along the line. In the identity frame (and after
// conversion) it is (row, column). Pixel i covers i .. i + 1 on both axes.
struct Pdf417Point {
  float line;
  float pos;
};

struct Pdf417Frame {
  int32_t swap;  // lines are image columns
  int32_t flip;  // positions run from the far end of the line
};

inline constexpr Pdf417Frame kPdf417Frames[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

// ---- Image store ----------------------------------------------------------------------------

inline constexpr int32_t kPdf417Margin = 50;

// The reader's copy of the image: room for (side + 100)^2 bytes with a white 50-pixel margin.
// The room is taken from the allocator untouched; only the part the images stored so far reach
// (each with its margin) is ever written, so a load costs no pass over the whole store.
struct Pdf417ImageStore {
  int32_t side = 0;
  int32_t stride = 0;
  std::unique_ptr<uint8_t[]> buffer;
  int32_t rows = 0, cols = 0;            // of the image stored last
  int32_t readyRows = 0, readyCols = 0;  // buffer rows and columns written white or image

  void create(int32_t side);
  // Copies the caller's rows (cropped to side - 1), through the 2 x 2 pre-filter when asked
  // (-1 maximum, 1 minimum); the caller's pixels are only read.
  void store(int32_t rows, int32_t cols, const uint8_t* const* rowPointers, int32_t prefilter);
  // Makes the buffer white wherever an image of rows x cols and its margin reach and no
  // earlier image did.
  void reach(int32_t rows, int32_t cols);
  // Any pixel; white outside the stored image (everything beyond it and its margin is white).
  uint8_t at(int32_t row, int32_t col) const {
    if (row < -kPdf417Margin || col < -kPdf417Margin || row >= rows + kPdf417Margin ||
        col >= cols + kPdf417Margin)
      return 255;
    return buffer[std::size_t(row + kPdf417Margin) * stride + std::size_t(col + kPdf417Margin)];
  }
};

// std::lround of a float below 2^31 in magnitude, without the library call: x - trunc(x) is
// exact in float, and above 2^23 every float is whole.
inline int32_t pdf417Round(float x) {
  const int32_t i = int32_t(x);
  const float fraction = x - float(i);
  return fraction >= 0.5f ? i + 1 : fraction <= -0.5f ? i - 1 : i;
}

// Frame point to image (row, column) and back, for an image of rows x cols.
Pdf417Point frameToImage(Pdf417Frame f, Pdf417Point p, int32_t rows, int32_t cols);
Pdf417Point imageToFrame(Pdf417Frame f, Pdf417Point p, int32_t rows, int32_t cols);

// Grey profile from a to b (frame points) with sampling mode 1..4 (Part of the run's pass
// plan): one sample per pixel of length; fewer than 18 samples give 0. Returns the count.
int32_t samplePdf417Profile(const Pdf417ImageStore& s, Pdf417Frame f, Pdf417Point a, Pdf417Point b,
                            int32_t mode, int32_t* out, int32_t capacity);
// Mean grey between a and b (frame points); 255 when either lies outside the image, or with
// throughMargin more than a pixel outside it (nearer, the samples read the white margin).
// A mean that will reach `enough` may be given as the mean of the samples summed so far, at
// least `enough` and at most the whole mean: for callers that only ask whether it does.
float pdf417SegmentMean(const Pdf417ImageStore& s, Pdf417Frame f, Pdf417Point a, Pdf417Point b,
                        bool throughMargin = false,
                        float enough = std::numeric_limits<float>::infinity());

// ---- Scan lines -----------------------------------------------------------------------------

struct Pdf417Edges {
  std::vector<int32_t> pos;       // alternating: start of a dark element, start of a light one
  std::vector<int32_t> contrast;  // grey difference of the two extremes
  int32_t count = 0;              // without the two sentinels that follow
  int32_t capacity = 0;
  int32_t widestDark = 0;
  int32_t narrowest = 0;
};

// Transitions of profile p (length n) with threshold t.
void extractPdf417Edges(const int32_t* p, int32_t n, int32_t t, Pdf417Edges& edges);

// The first and last edge that a scan line of an unflipped frame found: where a pass saw
// anything at its threshold.
struct Pdf417LineSpan {
  int32_t swap, line, first, last;
};

struct Pdf417Hit {
  float line;
  float pos;    // sample index of the pattern's first edge
  float width;  // samples over its first eight elements (17 modules)
};

enum class Pdf417Pattern { Start, Stop };

// Patterns of one kind on an edge list of one line; appends hits while out has room (capacity).
void findPdf417Patterns(const Pdf417Edges& edges, Pdf417Pattern kind, float line,
                        std::vector<Pdf417Hit>& out, std::size_t capacity);

// ---- Clusters -------------------------------------------------------------------------------

struct Pdf417Cluster {
  uint8_t flags[4];  // first line, first position, last line, last position set
  Pdf417Point first, last;
  float widthSum;
  int32_t count;
  float span() const {
    return last.line > first.line ? last.line - first.line : first.line - last.line;
  }
  float meanWidth() const { return count > 0 ? widthSum / float(count) : 0.0f; }
};

struct Pdf417FrameCluster {
  int32_t swap, flip;
  Pdf417Cluster cluster;
  int32_t pair;  // best partner on the other side, -1 none
};

inline constexpr std::size_t kPdf417PoolSize = 500;

// Links hits sorted by line into straight clusters with the given gap; appends while out has
// room. The hits' widths are set to 0 as they are used.
void linkPdf417Hits(std::vector<Pdf417Hit>& hits, float gap, std::vector<Pdf417Cluster>& out,
                    std::size_t capacity);
// Longest span first.
void sortPdf417Clusters(std::vector<Pdf417Cluster>& clusters);
// Cuts before the first short cluster and drops the near-copies after an exactly straight one.
void trimPdf417Clusters(std::vector<Pdf417Cluster>& clusters);
// Moves the ends of a cluster onto the pattern's first bar in the image.
void refinePdf417Cluster(const Pdf417ImageStore& s, Pdf417Frame f, Pdf417Pattern kind,
                         int32_t threshold, Pdf417Cluster& c);

// ---- Candidates -----------------------------------------------------------------------------

struct Pdf417Candidate {
  Pdf417Point inner[4];  // start first, start last, stop last, stop first
  float width;           // 17 modules
  int32_t swap, flip;
  Pdf417Point outer[4];  // widened to the symbol's outer edges
  float outerWidth;
  int32_t outerSwap, outerFlip;
  uint8_t noStop;  // the stop side was assumed
};

float pdf417Cross(Pdf417Point u, Pdf417Point v);  // u.line * v.pos - u.pos * v.line

// Widens a candidate's inner quadrilateral to its outer one.
void widenPdf417Candidate(Pdf417Candidate& c);
// 0 for a plausible outer quadrilateral, else -1 or -13.
int32_t checkPdf417Geometry(const Pdf417Candidate& c);
// The candidate (in its frame) repeats a stored result: centre within 5 pixels of a corner, or
// inside the result's quadrilateral.
bool pdf417Repeats(const Pdf417Candidate& c, const Pdf417Result& stored, int32_t rows,
                   int32_t cols);
// Everything the pass saw, its start and stop sides and the edges of every scan line, lies on
// symbols stored in this run (none stored: false).
bool pdf417PassAllRead(const TPDF417_Decoder& d);

// ---- Timer ----------------------------------------------------------------------------------

using Pdf417TickSource = int64_t (*)();

struct Pdf417Timer {
  int64_t startTicks = 0, lastTicks = 0, accumulated = 0;
  bool running = false;
  double ticksPerMs = 1e6;            // steady clock nanoseconds
  Pdf417TickSource source = nullptr;  // null: the steady clock
};

// ---- Run state ------------------------------------------------------------------------------

// What the current candidate has given so far; the reconstruction fills the symbol fields.
struct Pdf417RunState {
  int32_t threshold = 0;
  int32_t lineMode = 1;
  Pdf417Frame frame{0, 0};
  Pdf417Candidate current{};
  bool located = false;
  int32_t corrected = -1, columns = -1, rows = -1, ecLevel = -1;
  int32_t length = 0;
  bool mirrored = false;                     // corners in the order Q1, Q0, Q3, Q2
  int32_t profileMin = 255, profileMax = 0;  // over every scan line, for the quality record
  char text[kPdf417TextSize + 1] = {};
};

// ---- Symbol reconstruction ------------------------------------------------------------------

// One codeword as read: value 0..928 (-1 not read) and its start and end points.
struct Pdf417Cell {
  int32_t value;
  Pdf417Point start, end;
};

inline constexpr int32_t kPdf417GridRows = 91;  // rows 1..90, row 0 unused
inline constexpr int32_t kPdf417GridCols = 31;  // data columns 1..30
inline constexpr int32_t kPdf417MaxSymbolCodewords = 2700;

// Votes of the row indicators and the row numbers of the left indicator per sample line.
struct Pdf417IndicatorVotes {
  int32_t rowGroups[30];  // (rows - 1) / 3
  int32_t rowRest[3];     // (rows - 1) mod 3
  int32_t level[9];
  int32_t columns[30];   // columns - 1
  int32_t lineRow[300];  // row number of each sample line, 0 none
  int32_t lines;
};

// Row position along a side, in rows from the side's first point: slope * row number + offset.
struct Pdf417RowFit {
  float slope, offset;
  bool valid;
};

// Reed-Solomon work of the reader, with the reader whose time limit the decoding tests.
struct Pdf417TimedRSWork {
  TPDF417_Decoder* reader;
  TPDF417_RSWork rs;
};

// ---- Print quality --------------------------------------------------------------------------

// What one attempt measured and knew; reflectances in percent of 255, -1 not measured.
struct Pdf417QualityRecord {
  int32_t decodeGrade;           // 4 decoded, else 0
  int32_t scanMin, scanMax;      // grey over the detection's scan lines
  int32_t sampleMin, sampleMax;  // grey over the codeword samples
  float Rmin, Rmax, threshold, SC, ECmin, edgeEC, MOD, ERNmax, defects, decodability, aspect;
  int32_t pass[2];  // edge threshold, sampling mode
  uint8_t located, mirrored;
  float corners[4][3];  // working quadrilateral Q0..Q3 as (row, column, 0)
  int32_t corrected, ecCount, erasures;
  int32_t rows, columns, ecLevel;
  int32_t code;
  uint8_t noStop;  // the stop side was assumed: the scans end at the data
};

inline constexpr int32_t kPdf417QualityHistory = 20;
inline constexpr int32_t kPdf417QualityElements = 300;
inline constexpr int32_t kPdf417ElementSamples = 99;

// One element of a measured profile: its samples first .. first + count - 1.
struct Pdf417ProfileElement {
  int32_t first, count;
  float extreme;  // lowest (dark) or highest (light) percent
  bool dark;
};

struct Pdf417QualityWork {
  Pdf417QualityRecord record;
  Pdf417QualityRecord history[kPdf417QualityHistory];
  int32_t historyCount;
  Pdf417ProfileElement elements[kPdf417QualityElements];
};

struct Pdf417Work {
  Pdf417ImageStore image;
  std::vector<int32_t> profile;
  Pdf417Edges edges;
  std::vector<Pdf417Hit> startHits, stopHits;
  std::vector<Pdf417Cluster> startClusters, stopClusters;
  std::vector<Pdf417FrameCluster> startFrame, stopFrame;
  std::vector<Pdf417LineSpan> spans;
  std::vector<Pdf417Candidate> candidates;
  std::size_t candidateCapacity = 0;
  Pdf417Timer timer;
  Pdf417RunState state;
  // Reconstruction of the current candidate.
  Pdf417Cell grid[kPdf417GridRows][kPdf417GridCols];
  Pdf417IndicatorVotes votes;
  Pdf417RowFit leftFit, rightFit;
  int32_t codewords[kPdf417MaxSymbolCodewords];
  int32_t erasures[kPdf417MaxSymbolCodewords];
  Pdf417TimedRSWork rsWork;
  TPDF417_CodewordData codewordData;
  Pdf417QualityWork quality;
};

// Test hook: the tick source of one reader (null: the steady clock) and its ticks per ms.
void setPdf417TickSource(TPDF417_Decoder& d, Pdf417TickSource source, double ticksPerMs);

void startPdf417Timer(TPDF417_Decoder& d);
// True when the run must stop: the break reason was set, or the limit ran out (which sets it
// to 1 and the current code to -1).
bool pdf417TimeUp(TPDF417_Decoder& d);
// Elapsed milliseconds of the run, updated by this call.
double pdf417ElapsedMs(TPDF417_Decoder& d);

// ---- Scan of one pass -----------------------------------------------------------------------

// Frames, lines, clusters, pairing and candidates with edge threshold t and the run state's
// line mode: the number of candidates, or a negative code (-1, or -13 for a lone candidate
// that failed the geometry check). Loads the first candidate as the current one.
int32_t scanPdf417Pass(TPDF417_Decoder& d, int32_t t);
// The pass's candidates to image coordinates; the current frame becomes the identity and the
// symbol counts as located.
void convertPdf417Candidates(TPDF417_Decoder& d);
// Pairs the frame clusters and builds the candidate list; the count or a negative code.
int32_t buildPdf417Candidates(TPDF417_Decoder& d);

// ---- Reconstruction and quality ------------------------------------------------------------

// Reads the current candidate: 0 on success, else a PDF417Status code.
int32_t decodePdf417Candidate(TPDF417_Decoder& d);
// Empties the codeword grid.
void clearPdf417Grid(Pdf417Work& w);

// Working quadrilateral: Q0, Q1 the start side, Q3, Q2 the stop side (image points).
struct Pdf417Quad {
  Pdf417Point q[4];
};

// Row indicators of the current candidate into the run state's rows, columns and level (and
// the row-position fits): true when they are consistent.
bool readPdf417Indicators(TPDF417_Decoder& d, const Pdf417Quad& quad);
// Grid, error correction and text of the current candidate: 0 or a PDF417Status code.
int32_t decodePdf417Grid(TPDF417_Decoder& d, Pdf417Quad quad);

// 15-bit pattern (modules 2..16, first highest) of 17 module samples.
uint32_t pdf417ModulePattern(const int32_t* samples);

// Where and how one codeword is read.
struct Pdf417CodewordRead {
  int32_t cluster;         // 0, 3, 6; negative: any, one trial
  float step;              // trial step in rows and modules
  float rowHeight;         // pixels
  Pdf417Point start, end;  // in: expected; out: as read
};
// Table index of the codeword read, or -1.
int32_t readPdf417Codeword(TPDF417_Decoder& d, Pdf417CodewordRead& read);

// The reader's Reed-Solomon decoding: as PDF417_RSDecode, with the reader's time limit tested
// at every step (-1, break reason 1, when it runs out).
int32_t PDF417_RSDecodeTimed(Pdf417TimedRSWork* work, int32_t dataCount, int32_t ecCount,
                             int32_t* codewords, const int32_t* erasures, int32_t erasureCount,
                             int32_t* status);
// The stream of a symbol: codewords 1 .. descriptor - 1 of data->codewords (symbol order).
bool PDF417_DecodeSymbolCodewords(TPDF417_CodewordData* data, int32_t descriptor);
// Error correction of the grid (rows x columns at level): the corrected count, or -7, -8;
// sets the run state's corrected count and leaves the codewords in symbol order.
int32_t correctPdf417Grid(TPDF417_Decoder& d);
// Codeword layer and hand-over of the corrected codewords into the run state's text: 0 or -9.
int32_t decodePdf417Text(TPDF417_Decoder& d);
// The record as the run state leaves it: code, corners, located, symbol fields and text.
void fillPdf417Record(TPDF417_Decoder& d, Pdf417Result& record);

void resetPdf417Quality(TPDF417_Decoder& d);
void addPdf417Attempt(TPDF417_Decoder& d);
void choosePdf417BestAttempt(TPDF417_Decoder& d);
void measurePdf417Quality(TPDF417_Decoder& d);
void gradePdf417Quality(TPDF417_Decoder& d, Pdf417Result& record);
// The measures a candidate leaves in the record (and the run state's scan extremes, when a pass
// starts) go back to unmeasured before the next candidate is read.
void resetPdf417CandidateQuality(TPDF417_Decoder& d);
// The pass's scan-line extremes (option2) into the record.
void notePdf417ScanExtremes(TPDF417_Decoder& d);
// The working quadrilateral the grid settled on, for the measurement.
void notePdf417QualityQuad(TPDF417_Decoder& d, const Pdf417Quad& quad);
// Module width over row height of the decode (200 below 0.005).
void notePdf417Aspect(TPDF417_Decoder& d, float rowHeightOverModule);
// Extreme greys and the lowest edge contrast of the module values a codeword was read from.
void notePdf417Trial(TPDF417_Decoder& d, int32_t lowest, int32_t highest, int32_t edgeContrast);
// Reflectances, threshold, SC, MOD and defects from the record's raw measures.
void setUpPdf417Reflectance(Pdf417QualityRecord& q);
// The quality block of a result from a record (after its reflectance set-up).
TPDF417_Quality gradePdf417Record(const Pdf417QualityRecord& q);
// Measures -1 and counts unset; decodeGrade 0.
void clearPdf417QualityRecord(Pdf417QualityRecord& q);
// Every measure -1; the symbol fields stay.
void clearPdf417QualityMeasures(Pdf417QualityRecord& q);
// As pdf417ModulePattern; edgeContrast (when not null) gets the smallest grey difference of
// neighbouring extremes that decide the modules, -1 with fewer than two.
uint32_t pdf417ModulePattern(const int32_t* samples, int32_t* edgeContrast);

// Best failure: the scratch record beats the kept one.
bool pdf417FailureBetter(const TPDF417_Info& scratch, const TPDF417_Info& kept);

}  // namespace velk::codes
