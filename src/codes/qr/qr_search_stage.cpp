// The whole-image search of one run: polarity passes, the four finder scans, candidates, the
// triplet loop (QR Code) and the single loop (MicroQR), and the result records with the run
// status rules. The caller's pixels are only read: preparation and the inverted pass work on a
// private copy of the searched area.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codes/qr/qr_search.h"
#include "codes/qr/qr_stage.h"

namespace velk::codes {

namespace {

constexpr int kTextStoreUnits = kQrTextStoreUnits;
// The second geometry of a triplet that did not decode: under perspective the corner opposite
// the origin lies beyond where the three finders put it, and guides through the first estimate
// cut across the symbol; the second estimate lies this fraction of its distance further out.
constexpr float kFarReach = 0.4f;
static_assert(kTextStoreUnits >= kQrMaxSymbols * (kQrTextUnits + 1));
// Triplets with dark content beside their finders decoded in one pass. A picture of finder-like
// texture proposes hundreds of them and decodes none; where such a triplet read, it came first
// or second of its pass in every corpus image and generated set.
constexpr int kCrowdedTriplets = 16;

struct Run {
  TQR_Decoder& d;
  QrStageWork& w;
  QrPixels im;
  bool copied = false;
  bool micro = false;
  bool ended = false;
  // The image inside a light margin (searchInsideMargin): its width and the pixel scale, in
  // the searched image's pixels.
  int margin = 0;
  int scale = 1;
};

// Makes the private copy of the searched area (inverted when asked) and searches it from then.
void useCopy(Run& run, bool invert) {
  TQR_Decoder& d = run.d;
  for (int r = 0; r < d.rows; ++r) {
    uint8_t* dst = run.w.copyRows[r];
    const uint8_t* src = run.copied ? dst : d.rowPointers[r];
    if (invert)
      for (int c = 0; c < d.cols; ++c) dst[c] = uint8_t(255 - src[c]);
    else
      std::memcpy(dst, src, size_t(d.cols));
  }
  run.copied = true;
  run.im = QrPixels{run.w.copyRows, d.cols, d.rows};
}

void resetPassStatistics(QrWork& w) {
  w.textLength = 0;
  w.blockCapacity = 0;
  w.largestCorrection = -1;
  w.correctedTotal = -1;
}

void storeResult(Run& run) {
  TQR_Decoder& d = run.d;
  const QrWork& w = run.w;
  if (d.resultCount >= d.options.maxSymbols) return;
  TQR_Info& r = d.results[d.resultCount];
  r = TQR_Info{};
  r.pass = d.pass;
  r.mirrored = w.mirrored;
  static constexpr int kCornerOrder[4] = {2, 1, 0, 3};
  // Corners in the caller's image: a pixel's centre lies (scale - 1)/2 into its scaled copy.
  const float shift = float(run.margin) + float(run.scale - 1) / 2;
  for (int k = 0; k < 4; ++k) {
    const QrPoint& p = run.w.geometry.corners[kCornerOrder[k]];
    r.corners[2 * k] = std::clamp((p.y - shift) / float(run.scale), 0.0f, float(d.rows - 1));
    r.corners[2 * k + 1] = std::clamp((p.x - shift) / float(run.scale), 0.0f, float(d.cols - 1));
  }
  r.decodeStatus = w.correctedTotal;
  r.symbolSize = w.size;
  r.version = w.version;
  r.ecLevel = w.level;
  r.maskPattern = w.mask;
  r.micro = w.micro;
  int length = std::clamp(w.textLength, 0, kQrTextUnits);
  if (d.textFill + length + 1 > kTextStoreUnits) length = 0;  // never: the store holds ten
  uint16_t* at = d.textStore + std::min(d.textFill, kTextStoreUnits - 1);
  std::copy(w.text, w.text + length, at);
  at[length] = 0;
  d.textFill = std::min(d.textFill + length + 1, kTextStoreUnits - 1);
  r.text = at;
  r.length = length;
  // Ungraded records say "not measured" rather than what an earlier record left in the block.
  if (d.options.gradeMask != 0)
    gradeQrSymbol(run.im, w, d.gradeBlock);
  else
    std::fill(std::begin(d.gradeBlock), std::end(d.gradeBlock), -1.0f);
  float* fields[14] = {&r.symbolContrast,    &r.axialNonUniformity,
                       &r.gridNonUniformity, &r.unusedErrorCorrection,
                       &r.contrastGrade,     &r.axialGrade,
                       &r.gridGrade,         &r.uecGrade,
                       &r.modulationGrade,   &r.fixedPatternGrade,
                       &r.formatGrade,       &r.versionGrade,
                       &r.decodeGrade,       &r.grade};
  for (int i = 0; i < 14; ++i) *fields[i] = d.gradeBlock[i];
  // The identifier stays just before the text, also when nothing follows it.
  if (r.length >= 3) {
    r.text += 3;
    r.length -= 3;
  }
  ++d.resultCount;
}

void storeSuccess(Run& run) {
  if (run.d.runStatus != 0) {  // drops a kept failure record, and its text
    run.d.resultCount = 0;
    run.d.textFill = 0;
  }
  run.d.runStatus = 0;
  storeResult(run);
  if (run.d.resultCount >= run.d.options.maxSymbols) run.ended = true;
}

void storeFailure(Run& run, int code) {
  if (run.d.resultCount != 0 || code <= run.d.runStatus) return;
  run.d.runStatus = code;
  storeResult(run);
}

void setUpTriplet(Run& run, const QrTriplet& t) {
  QrGeometry& g = run.w.geometry;
  g = QrGeometry{};
  const QrSegment* members[3] = {&t.a, &t.c, &t.b};
  for (int k = 0; k < 3; ++k) {
    g.points[k] = QrPoint{float(members[k]->x), float(members[k]->y)};
    g.widths[k] = float(members[k]->width);
    g.records[k] = members[k];
  }
  g.points[3] = QrPoint{float(t.a.x + t.b.x - t.c.x), float(t.a.y + t.b.y - t.c.y)};
  g.widths[3] = (g.widths[0] + g.widths[2]) / 2;
  g.records[3] = nullptr;
  g.centre = QrPoint{float((t.a.x + t.b.x) / 2), float((t.a.y + t.b.y) / 2)};
  g.moduleSize = (g.widths[0] + g.widths[2]) / 6;
  g.dark = (t.a.dark + t.b.dark + t.c.dark) / 3;
  g.light = (t.a.light + t.b.light + t.c.light) / 3;
  g.micro = false;
}

int traced(const QrStageWork& w, const char* stage, int code) {
  if (w.trace) w.trace->symbol(w, stage, code);
  return code;
}

// How one geometry of a triplet differs from the first.
struct Attempt {
  float farReach = 0;                  // the estimate beyond D further out by this fraction
  bool onDarkPoints = false;           // the borders left on their dark edge points
  const QrPoint* farCorner = nullptr;  // the estimate beyond D beyond this corner instead
};

// farCornerMissed tells, when the corners were found, whether the one opposite the origin lies
// beyond the guides (qrFarCornerBeyondGuides).
int decodeGeometry(Run& run, const QrTriplet& t, const Attempt& attempt = {},
                   bool* farCornerMissed = nullptr) {
  QrStageWork& w = run.w;
  QrGeometry& g = w.geometry;
  resetQrSymbol(w);
  setUpTriplet(run, t);
  g.onDarkPoints = attempt.onDarkPoints;
  estimateQrCorners(run.im, g, run.d.options.option9, attempt.farReach);
  if (attempt.farCorner) estimateQrFarCornerBeyond(run.im, g, *attempt.farCorner);
  if (farCornerMissed) *farCornerMissed = false;
  const int code = fitQrBorders(run.im, g, w.geometryWork);
  if (code) return traced(w, "corners", code);
  if (farCornerMissed) *farCornerMissed = qrFarCornerBeyondGuides(g);
  for (const QrPoint& p : g.corners)
    if (p.x < 0 || p.y < 0 || p.x > float(run.im.cols - 1) || p.y > float(run.im.rowCount - 1))
      return traced(w, "corners inside", 3);
  return traced(w, "symbol",
                decodeQrSymbol(w, run.im, g.corners, g.points[0], g.points[1], g.points[2],
                               run.d.mirrorFirst, run.d.mirrorLast));
}

// Perspective that puts the far corner off the finders' parallelogram also shows the near
// finders wider than the far one: the widest at least half as wide again as the narrowest.
bool seenSteeply(const QrTriplet& t) {
  const int widest = std::max({t.a.width, t.b.width, t.c.width});
  const int narrowest = std::min({t.a.width, t.b.width, t.c.width});
  return 2 * widest >= 3 * narrowest;
}

// A triplet that fails is tried once more with the far corner's estimate further out (not one
// with dark content beside its finders: a crowded picture proposes many). When the first
// attempt got as far as its blocks, its grid was nearly right: moving the borders out to the
// mid-grey crossing, which keeps small modules in their rows, can put a bent card's rows a
// fraction of a module off, so it is also tried with the borders on their dark edge points.
// Seen steeply, the far corner can lie well off the finders' parallelogram, beyond the guides
// through its estimate, where no walk reaches its borders: when the first fit put it there and
// the finders' widths show that perspective, the walks are run once more toward an estimate
// just beyond it (also beside dark content: a paper's edge near a finder seen that steeply is
// close). When all fail, the first attempt stands: it is run again when its failure is about to
// be recorded.
int decodeTriplet(Run& run, const QrTriplet& t, bool quiet) {
  bool farCornerMissed = false;
  const int code = decodeGeometry(run, t, {}, &farCornerMissed);
  if (code == 0 || run.d.options.option9 != 0) return code;
  const QrPoint farCorner = run.w.geometry.corners[3];
  if (quiet) {
    if (decodeGeometry(run, t, {kFarReach}) == 0) return 0;
    if (code == 4 && decodeGeometry(run, t, {0, true}) == 0) return 0;  // 4: the blocks failed
  }
  if (farCornerMissed && seenSteeply(t) && decodeGeometry(run, t, {0, false, &farCorner}) == 0)
    return 0;
  if (quiet && run.d.resultCount == 0 && code > run.d.runStatus) decodeGeometry(run, t);
  return code;
}

void tripletLoop(Run& run) {
  QrCandidates& cands = run.w.cands;
  QrTriplet t;
  int crowded = 0;
  while (!run.ended && proposeQrTriplet(cands, run.d.options.option9, t)) {
    const bool quiet = run.d.options.option9 != 0 || qrQuietZonePasses(run.im, t);
    if (run.w.trace) run.w.trace->triplet(t, quiet);
    // The proposal goes on as before (it parks the same singles); only the decoding stops.
    if (!quiet && ++crowded > kCrowdedTriplets) continue;
    // Dark content beside the finders (a quiet zone narrower than the test's reach, a frame
    // printed around the symbol) does not rule the triplet out: it is still decoded, and only a
    // decoded symbol leaves a trace, as no failure of such a triplet is recorded.
    const int code = decodeTriplet(run, t, quiet);
    if (code != 0) {
      if (quiet) storeFailure(run, code);
      continue;
    }
    storeSuccess(run);
    if (run.ended) return;
    // The members are candidate 0 and the proposal's pair (i, j).
    const int i = cands.nextI, j = cands.nextJ - 1;
    removeQrCandidate(cands, j);
    removeQrCandidate(cands, i);
    removeQrCandidate(cands, 0);
    if (cands.count < 3) return;
    cands.nextI = 1;
    cands.nextJ = 2;
    cands.wideSweep = false;
  }
}

void reverseOutline(QrSegment& s) {
  std::swap(s.outline[0], s.outline[3]);
  std::swap(s.outline[1], s.outline[2]);
}

// One MicroQR attempt on a single for mirror m; true when it stored a result.
bool decodeSingle(Run& run, const QrSegment& single, int m, bool blurred) {
  QrStageWork& w = run.w;
  QrGeometry& g = w.geometry;
  resetQrSymbol(w);
  g = QrGeometry{};
  g.micro = true;
  g.dark = single.dark;
  g.light = single.light;
  if (traced(w, "micro geometry", findMicroQrGeometry(run.im, single, g, w, blurred)) != 0)
    return false;
  if (fitQrBorderLines(run.im, g, w.geometryWork) == 0) replaceQrCornersFromLines(run.im, g);
  setQrCorners(w, g.corners);
  sampleQrGrid(w, run.im, 0, 0);
  if (blurred) rereadMicroQrFormat(w);
  setMicroQrFunctions(w);
  removeMicroQrMask(w);
  readQrCodewords(w);
  const int code = traced(w, "micro blocks", correctQrBlocks(w));
  if (code != 0) {
    storeFailure(run, code);
    return false;
  }
  w.textLength = 0;
  w.bitPosition = 0;
  bool stored = false;
  if (traced(w, "micro bit stream", decodeQrBitStream(w)) == 0) {
    w.mirrored = m == 1;
    storeSuccess(run);
    stored = true;
  }
  if (run.d.resultCount >= run.d.options.maxSymbols) run.ended = true;
  return stored;
}

void singleLoop(Run& run) {
  QrCandidates& cands = run.w.cands;
  run.micro = true;
  for (int i = 0; i < cands.count && cands.singleCount < kQrCandidateSlots; ++i)
    cands.singles[cands.singleCount++] = &cands.slots[i];
  for (int s = 0; s < cands.singleCount && !run.ended; ++s) {
    QrSegment& single = *cands.singles[s];
    for (int m = run.d.mirrorFirst; m <= run.d.mirrorLast && !run.ended; ++m) {
      if (m == 1) reverseOutline(single);
      // A blurred symbol's timing modules and format bits sit at the edge of the finder's
      // threshold: when the first attempt reads nothing, a second one with the blur rules follows.
      for (int blurred = 0; blurred <= 1 && !run.ended; ++blurred)
        if (decodeSingle(run, single, m, blurred == 1)) break;
    }
  }
}

// One list's two scan families, each followed by thinning; false when the list stays empty.
bool scanFamily(const QrPixels& im, QrSegmentList& list, int kind,
                void (*straight)(const QrPixels&, QrSegmentList&),
                void (*diagonal)(const QrPixels&, QrSegmentList&)) {
  list.count = 0;
  list.kind = kind;
  straight(im, list);
  thinQrList(list);
  diagonal(im, list);
  thinQrList(list);
  return list.count != 0;
}

void searchPass(Run& run) {
  QrStageWork& w = run.w;
  resetPassStatistics(w);
  if (!scanFamily(run.im, w.rowList, 0, scanQrRows, scanQrFallingDiagonals)) return;
  const bool cols = scanFamily(run.im, w.colList, 2, scanQrColumns, scanQrRisingDiagonals);
  if (w.trace) w.trace->pass(run.d.pass, w.rowList, w.colList);
  if (!cols) return;

  QrCandidates& cands = w.cands;
  clusterQrCandidates(w.rowList, w.colList, cands, run.d.options.maxSymbols, run.d.options.option9);
  if (cands.count == 0) return;
  for (int i = 0; i < cands.count; ++i) measureQrCandidate(run.im, cands.slots[i], cands);
  if (w.trace) w.trace->candidates(cands);
  cands.singleCount = 0;
  cands.parked = 0;
  cands.nextI = 1;
  cands.nextJ = 2;
  cands.wideSweep = false;
  run.micro = false;
  const int families = run.d.options.option8;
  if (families == 0 || families == 2) tripletLoop(run);
  if (!run.ended && (families == 1 || families == 2)) singleLoop(run);
}

// A symbol printed without quiet zone, or cut from its ground, can touch the image's edge:
// there the scans see no edge before a finder's outer dark run, the quiet-zone test and the
// border walks meet no light beyond it. The printed symbol had light around it, so when the
// run read nothing and lines at the image's edge begin with a finder's cross-section, the
// passes run once more on the image inside a light margin. Finders of under two pixels a
// module have runs of one pixel, which the scans' edge detector (confirming an edge a sample
// later) does not resolve: such an image is searched with each pixel read twice over.
void searchInsideMargin(Run& run, int first, int last) {
  TQR_Decoder& d = run.d;
  const QrPixels original{d.rowPointers, d.cols, d.rows};
  for (int pass = first; pass <= last && !run.ended; ++pass) {
    const QrEdgeFinders edge = qrEdgeFinders(original, pass == 2);
    if (edge.widest == 0) continue;
    const int scale = edge.median < 14 ? 2 : 1;
    const int margin = std::clamp(edge.widest, 8, 64) * scale;
    if (d.cols * scale + 2 * margin > kQrMaxCols || d.rows * scale + 2 * margin > kQrMaxRows)
      continue;
    run.im = makeQrMarginCopy(original, run.w.copyRows, pass == 2, margin, scale);
    run.copied = true;
    if (d.options.prepare == 1) prepareQrImage(run.w.copyRows, run.im.rowCount, run.im.cols);
    run.margin = margin;
    run.scale = scale;
    d.pass = pass;
    searchPass(run);
  }
  run.margin = 0;
  run.scale = 1;
}

}  // namespace

QrWork* createQrWork() {
  auto* work = new QrStageWork();                                 // zeroed
  void* block = std::calloc(size_t(kQrMaxRows) * kQrMaxCols, 1);  // zero pages until used
  if (!block) {
    delete work;
    throw std::bad_alloc();
  }
  work->copy.reset(static_cast<uint8_t*>(block));
  for (int r = 0; r < kQrMaxRows; ++r)
    work->copyRows[r] = work->copy.get() + size_t(r) * kQrMaxCols;
  resetQrSymbol(*work);
  return work;
}

void destroyQrWork(QrWork* work) { delete static_cast<QrStageWork*>(work); }

void runQrSearch(TQR_Decoder& d) {
  Run run{d, static_cast<QrStageWork&>(*d.work), QrPixels{d.rowPointers, d.cols, d.rows}};
  if (d.options.prepare == 1 && d.rows >= 20 && d.cols >= 20) {
    useCopy(run, false);
    prepareQrImage(run.w.copyRows, d.rows, d.cols);
  }
  const int first = d.options.option1 == 2 ? 2 : 1;
  const int last = d.options.option1 == 1 ? 1 : 2;
  for (int pass = first; pass <= last && !run.ended; ++pass) {
    d.pass = pass;
    if (pass == 2) useCopy(run, true);
    searchPass(run);
  }
  if (!run.ended && (d.resultCount == 0 || d.runStatus != 0)) searchInsideMargin(run, first, last);
}

}  // namespace velk::codes
