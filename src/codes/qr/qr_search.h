// The finder search of the QR reader: finder-pattern line scans into segment lists, candidates
// and triplets, and the symbol corners of a triplet. Internal to the reader; the whole-image
// search (qr_search_stage.cpp) drives these stages and the symbol codec.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codes/qr/qr.h"
#include "codes/qr/qr_codec.h"

namespace velk::codes {

inline constexpr int kQrSegmentRecords = 8000;
inline constexpr int kQrSegmentFull = 7999;
inline constexpr int kQrCandidateSlots = 44;
inline constexpr int kQrCandidatesCopied = 42;
inline constexpr int kQrOutlineRadius = 40;  // the visited map is the square ±40 around a centre
inline constexpr int kQrOutlineMap = 2 * kQrOutlineRadius + 1;
inline constexpr int kQrFillStack = 5000;
inline constexpr int kQrGuidePoints = 8000;
inline constexpr int kQrMaxClusters = 180;
inline constexpr int kQrClusterPoints = 35;
inline constexpr int kQrClusterLanes = (kQrClusterPoints + 3) / 4 * 4;

struct QrOutlinePoint {
  int16_t x, y;
};

// A merged run of finder hits, and a finder candidate.
struct QrSegment {
  int16_t y, x;
  uint16_t count, width;
  int32_t sumY, sumX, sumWidth;
  QrOutlinePoint outline[4];  // consecutive corners of the centre square
  uint8_t threshold, light, dark;
};

struct QrSegmentList {
  QrSegment records[kQrSegmentRecords];
  int32_t count;
  int32_t kind;  // 0 rows and falling diagonals (widths in columns), 2 columns and rising ones
};

// Eight values of a passed window: columns of its first edge, centre start, centre end and last
// edge, then the rows of the same points.
struct QrLineHit {
  int16_t col[4];
  int16_t row[4];
};

// The searched image: the caller's rows or the stage's private copy.
using QrPixels = QrImage;

inline bool qrInside(const QrPixels& im, int x, int y) {
  return x >= 0 && y >= 0 && x < im.cols && y < im.rowCount;
}

// --- Preparation and line scans ---

// Sharpens the image in place (3 × 3 or 5 × 5 by its gradients), or leaves it. Returns the
// filter used: 0 none, 3 or 5.
int prepareQrImage(uint8_t* const* rows, int rowCount, int cols);

// One line through the edge detector and the window test; hits go into list. Returns the
// number of hits. swing is the family's minimum swing, adapted by the line.
int scanQrLine(const QrPixels& im, int x0, int y0, int dx, int dy, int n, int32_t& swing,
               QrSegmentList& list);
// Adds one window's hit to a list, merging it with a record on the same spot.
void addQrHit(QrSegmentList& list, const QrLineHit& hit);
// The four scan families with their neighbour lines; each starts its swing at 12.
void scanQrRows(const QrPixels& im, QrSegmentList& list);
void scanQrFallingDiagonals(const QrPixels& im, QrSegmentList& list);
void scanQrColumns(const QrPixels& im, QrSegmentList& list);
void scanQrRisingDiagonals(const QrPixels& im, QrSegmentList& list);
// The 1:1:3:1:1 test of a window of six edges (dark, light, dark, light, dark runs).
bool qrWindowPasses(const uint16_t* e);
// Removes every record with a single hit.
void thinQrList(QrSegmentList& list);
void removeQrRecord(QrSegment* records, int32_t& count, int index);

// --- The image's edge as quiet zone ---

// Lines at the image's edge that begin with a finder's cross-section, as they do where a symbol
// without quiet zone touches the edge: the median and the widest of their widths in pixels,
// both 0 when fewer than two lines do. invert reads light-on-dark.
struct QrEdgeFinders {
  int median = 0, widest = 0;
};
QrEdgeFinders qrEdgeFinders(const QrPixels& im, bool invert);
// Writes the image (inverted when asked), each pixel scale times in both directions, inside a
// margin of that many pixels at the searched polarity's light level, into rows.
QrPixels makeQrMarginCopy(const QrPixels& src, uint8_t* const* rows, bool invert, int margin,
                          int scale);

// --- Candidates and triplets ---

struct QrCandidates {
  QrSegment slots[kQrCandidateSlots];
  int32_t count;   // listed from slot 0
  int32_t parked;  // parked singles from slot 43 down
  QrSegment* singles[kQrCandidateSlots];
  int32_t singleCount;
  int32_t nextI, nextJ;  // resumable proposal position
  bool wideSweep;        // the proposal's second sweep over candidate 0's pairs
  uint8_t visited[kQrOutlineMap * kQrOutlineMap];
  int16_t stack[kQrFillStack][2];  // row, column
};

struct QrTriplet {
  QrSegment a, c, b;
};

enum class QrSortKey { X, Y, CountDown };
// The lists' quicksort: middle pivot, Hoare partition, recursion cut at depth 29; insertion
// sort for short ranges when insertionBelow is non-zero.
void sortQrSegments(QrSegment* records, int count, QrSortKey key, int insertionBelow);
// Joins the two lists into the candidate list (empty when the row list is). maxSymbols and
// option9 from the run.
void clusterQrCandidates(QrSegmentList& rowList, QrSegmentList& colList, QrCandidates& cands,
                         int maxSymbols, int option9);
// Grey levels and centre-square outline of one candidate.
void measureQrCandidate(const QrPixels& im, QrSegment& s, QrCandidates& work);
// The next triplet passing the width and shape tests, or false; parks unpaired candidate 0s.
bool proposeQrTriplet(QrCandidates& cands, int option9, QrTriplet& out);
// C the corner, A and B the others ordered by orientation (A bottom-left of an upright symbol).
// runnerUp takes the member with the second smallest sum of squared distances as the corner.
void orderQrTriplet(const QrSegment& p, const QrSegment& q, const QrSegment& r, QrTriplet& out,
                    bool runnerUp = false);
bool qrShapePasses(const QrTriplet& t, int option9);
bool qrQuietZonePasses(const QrPixels& im, const QrTriplet& t);
void removeQrCandidate(QrCandidates& cands, int index);
void parkQrCandidate(QrCandidates& cands, int index);

// --- Corners, border lines and perspective ---

struct QrCluster {
  float meanX, meanY;
  int32_t capacity;
  int32_t sumX, sumY;
  int32_t count;
  int16_t points[kQrClusterPoints][2];  // column, row
  int32_t stored;
  bool full;
  // The stored points less the symbol centre, made once for the line scores of every pair,
  // and NaN up to the next multiple of four (lanes that count on neither side).
  float shiftedX[kQrClusterLanes], shiftedY[kQrClusterLanes];
};

struct QrGuidePoint {
  int16_t x, y;
};

// The geometry of one candidate symbol: the set-up of a triplet (or a single) and what the
// corner stage finds from it.
struct QrGeometry {
  QrPoint points[4];            // A, C, B, D (column, row)
  float widths[4];              // finder widths; D the mean of A's and B's
  const QrSegment* records[4];  // null for D
  QrPoint centre;
  float moduleSize;
  int32_t dark, light;
  QrGuidePoint estimates[4];  // beyond A, C, B, D
  float lines[4][3];          // left, top, right, bottom: a·x + b·y + c = 0
  QrPoint corners[4];         // row-axis end, origin, column-axis end, opposite
  bool micro;                 // a single candidate: MicroQR rules of the border fit
  bool reachingFar;           // the estimate beyond D lies further out (estimateQrCorners)
  bool onDarkPoints;          // QR Code borders stay on their dark edge points, not moved out
};

struct QrGeometryWork {
  QrGuidePoint guides[2][kQrGuidePoints];
  int32_t guideCount[2];
  QrGuidePoint edges[2][kQrGuidePoints];  // near and far border points of one pass
  QrGuidePoint startEdges[kQrGuidePoints];  // near points as first found, before ground
  int32_t edgeCount[2];
  QrCluster clusters[kQrMaxClusters];
};

// The four corner estimates beyond the finders (with option9 the outward walk). farReach moves
// the estimate beyond D further out by that fraction of D's distance from the centre.
void estimateQrCorners(const QrPixels& im, QrGeometry& g, int option9, float farReach = 0);
// The estimate beyond D two modules beyond a far corner that an earlier fit found, away from
// the centre.
void estimateQrFarCornerBeyond(const QrPixels& im, QrGeometry& g, QrPoint corner);
// True when the fitted corner opposite the origin lies beyond one of the two guide lines that
// end at the estimate beyond D: the walks between the guides never crossed it.
bool qrFarCornerBeyondGuides(const QrGeometry& g);
// Border points and the four lines from the estimates. 0, 2 (no line) or 3.
int fitQrBorderLines(const QrPixels& im, QrGeometry& g, QrGeometryWork& work);
// The lines' crossings replace the corners one by one until two parallel lines stop it.
void replaceQrCornersFromLines(const QrPixels& im, QrGeometry& g);
// Border points, lines and corners from the estimates. 0, 2 (no line) or 3.
int fitQrBorders(const QrPixels& im, QrGeometry& g, QrGeometryWork& work);
// The integer line between two points, at most capacity points; returns the count.
int qrIntegerLine(QrGuidePoint from, QrGuidePoint to, QrGuidePoint* out, int capacity);
// Of the n points (xs[i], ys[i]), n a multiple of four, adds to outside those with
// a·x + b·y + c > band and to on those with -band <= a·x + b·y + c <= band (NaN neither).
void countQrLineSides(const float* xs, const float* ys, int n, float a, float b, float c,
                      float band, int& on, int& outside);
// One border line from its point list. 0, 2 or 3.
int fitQrBorderLine(const QrGuidePoint* points, int n, const QrGeometry& g, QrCluster* clusters,
                    float line[3]);
// Corners from the four lines, clipped, with the convexity test. 0 or 3.
int intersectQrBorders(const QrPixels& im, QrGeometry& g);

// --- MicroQR and grades (single-finder path) ---

// The MicroQR finder geometry of a single candidate: corners, estimates, format. 0 or 2. The
// blur attempt (blurred) reads the timing patterns and corners with the rules for soft edges.
int findMicroQrGeometry(const QrPixels& im, const QrSegment& single, QrGeometry& g, QrWork& w,
                        bool blurred);
// The format read beside the finder is single pixels at the finder's threshold: under blur and
// with the finder's corners a pixel off, bits come from their neighbours. When that word needed
// correcting, the sampled grid's format modules are read too and their word is taken when it
// needs fewer corrections and names a symbol of the sampled size.
void rereadMicroQrFormat(QrWork& w);
// Function patterns and version set-up of the MicroQR symbol in w.
void setMicroQrFunctions(QrWork& w);
void removeMicroQrMask(QrWork& w);
// The fourteen grade values of the result in w (symbol contrast ... overall).
void gradeQrSymbol(const QrPixels& im, const QrWork& w, float grades[14]);

// --- The stage's work area ---

struct QrStageWork;

// What each stage kept, for a developer's stage dump; the search calls it only when one is set
// and prints nothing itself. stage names the step that gave code (0 success).
struct QrTrace {
  virtual ~QrTrace() = default;
  virtual void pass(int /*pass*/, const QrSegmentList& /*rows*/, const QrSegmentList& /*cols*/) {}
  virtual void candidates(const QrCandidates& /*cands*/) {}
  virtual void triplet(const QrTriplet& /*t*/, bool /*quietZonePasses*/) {}
  virtual void symbol(const QrStageWork& /*w*/, const char* /*stage*/, int /*code*/) {}
};

struct FreeBlock {
  void operator()(void* p) const { std::free(p); }
};

struct QrStageWork : QrWork {
  QrSegmentList rowList;
  QrSegmentList colList;
  QrCandidates cands;
  QrGeometry geometry;
  QrGeometryWork geometryWork;
  // Private copy of the searched area for preparation and the inverted pass, from zero pages.
  std::unique_ptr<uint8_t, FreeBlock> copy;
  uint8_t* copyRows[kQrMaxRows];
  QrTrace* trace = nullptr;
};

}  // namespace velk::codes
