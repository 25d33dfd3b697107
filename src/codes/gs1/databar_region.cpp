// The DataBar region driver: parallel scans across a localised region, voted characters
// accepted once the scans are exhausted, and the store of the accepted symbol.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "codes/gs1/databar_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

constexpr int32_t kOmni = static_cast<int32_t>(LinearSymbology::DataBarOmni);
constexpr int32_t kLimited = static_cast<int32_t>(LinearSymbology::DataBarLimited);
constexpr int32_t kExpanded = static_cast<int32_t>(LinearSymbology::DataBarExpanded);
constexpr int32_t kCompositeRow = 32, kCompositeRowEnd = 33;
constexpr int32_t kBorder = 3;

// What a sweep's scans showed of a DataBar symbol: the scans that read a finder, and the scans
// since the current pass's last such scan (or its start).
struct SweepEvidence {
  int32_t finders = 0, barren = 0;
};

// A pass ends after this many scans in a row that read no finder: on grain or texture every
// line gives some widths, and a pass would otherwise run on to the image's border, hundreds of
// lines for each sweep of a region that holds no DataBar. The sweeps that read a symbol, over
// the real-world and generated sets, meet at most a few such scans in a row (a damaged band, the
// separator of a stacked symbol), the scans past the symbol's end aside, which vote nothing.
constexpr int32_t kBarrenScans = 32;

// What one sweep carries from scan to scan.
struct RegionSweep {
  const TL_Region* region;
  int32_t stepCol, stepRow;
  bool runOpen;       // a scan record stands for the current run of consistent scans
  bool havePrevious;  // ends of the previous consistent-chain scan
  TL_Point previous[2];
  int32_t graded;
  int32_t* recordSymbology;  // the symbology each scan record was read under
  bool sawFlat;              // a scan's middle quartiles shared one bin
  bool halfPixel;            // the profiles are taken half a sample on (shiftHalfASample)
  int32_t runRead[kRSSLastReads] = {};  // lastRead after the current run's latest read
  int32_t centreRange = -1;             // profileRange of the scan at the region's centre
  SweepLines* lines = nullptr;          // the sweep's lines measured so far, when kept
  SweepEvidence* evidence = nullptr;
};

// Moves the profile half a sample on along the line: sample i becomes the cubic (Catmull-Rom)
// value midway between samples i and i + 1, the ends repeated, and the profile is one sample
// shorter. Where the module edges lie mid-pixel, the samples straddle each narrow element's
// middle, and the mid-levels of its edges, taken from those extremes, widen it by some tenths
// of a pixel under blur; the samples midway between them meet the middles again. A linear mean
// would not: it never exceeds the samples it averages, and moves every level crossing by the
// same half sample. The values stay within the profile's own range, so that levels and grades
// taken from it do not go past the brightest sample. The sample positions are kept, so ends
// read from such a profile lie half a sample early.
void shiftHalfASample(TL_Decoder& d) {
  const int32_t last = d.profileLength - 1;
  const int32_t top = *std::max_element(d.profile, d.profile + d.profileLength);
  int32_t before = d.profile[0];
  for (int32_t i = 0; i < last; ++i) {
    const int32_t here = d.profile[i], next = d.profile[i + 1];
    const int32_t after = d.profile[std::min(i + 2, last)];
    d.profile[i] = std::clamp((9 * (here + next) - before - after) / 16, 0, top);
    before = here;
  }
  d.profileLength = last;
}

// The grey histogram of profile samples first..last.
struct BinCounts {
  int32_t counts[256] = {};
  int32_t total = 0;
};

BinCounts countBins(const TL_Decoder& d, const GreyBins& bins, int32_t first, int32_t last) {
  BinCounts h;
  for (int32_t i = first; i <= last; ++i) ++h.counts[bins(d.profile[i])];
  h.total = std::max(last - first + 1, 0);
  return h;
}

// The bins at which the running count of the counted samples first reaches each fraction
// eighths[k] / 8 (the fractions rising), all in one pass up to the last of them.
template <size_t kCount>
std::array<int32_t, kCount> eighthBins(const BinCounts& h,
                                       const std::array<int32_t, kCount>& eighths) {
  std::array<int32_t, kCount> at;
  at.fill(-1);
  int32_t running = 0;
  size_t k = 0;
  for (int32_t bin = 0; bin < 256 && k < kCount; ++bin) {
    running += h.counts[bin];
    while (k < kCount && 8 * running >= eighths[k] * h.total) at[k++] = bin;
  }
  return at;
}

// A spread of the middle quartiles under this many bins is a ground, not a symbol: a flat
// one (spread 0) or a camera's grain of a few grey levels.
constexpr int32_t kGroundSpread = 10;

// The contrast of the scan's profile in region round `round`: 3/10 of the spread of its middle
// quartiles. In the second (flat-ground) round a spread under kGroundSpread (the middle half of
// the line all ground, as when a symbol covers under half of it) is taken again over the part
// between the first and last sample off that ground: outside the quartiles widened by three
// spreads either way, so grain stays ground and a flat ground is exactly its one bin. `flat`
// reports such a spread. `fallback` is a fifth of the spread of the middle three quarters on a
// line off the ground, else 0: where the dark elements are under a quarter of the samples (a
// Stacked upper row of thin bars and wide spaces, with ground either side), both quartiles lie in
// the light and their spread is the noise's, while the eighths still reach the bars.
int32_t scanContrast(const TL_Decoder& d, int32_t n, int32_t round, bool* flat, int32_t* fallback) {
  *fallback = 0;
  // The samples from the 40th to the 40th from last, at least 81 of them: on a line shorter
  // than 161 samples (a small symbol cropped to its modules) the margins shrink to leave 81.
  constexpr int32_t kLeast = 81;
  if (d.profileLength < kLeast) return 0;
  const int32_t margin = std::min(40, (d.profileLength - kLeast) / 2);
  int32_t first = margin, last = d.profileLength - 1 - margin;
  const GreyBins bins(5 * std::max(n, 1));
  const BinCounts middle = countBins(d, bins, first, last);
  // The eighths 1 and 7 (the fallback's) and the quartiles 2 and 6 of eight.
  const auto [e1, quartile1, quartile3, e7] = eighthBins<4>(middle, {1, 2, 6, 7});
  int32_t q1 = quartile1, q3 = quartile3;
  const int32_t spread = q3 - q1;
  if (spread < kGroundSpread) *flat = true;
  if (spread >= kGroundSpread) *fallback = (e7 - e1) / 5;
  if (spread < kGroundSpread && round == 1) {
    // A line of ground throughout keeps its contrast.
    const int32_t low = q1 - 3 * spread, high = q3 + 3 * spread;
    const auto off = [&](int32_t i) {
      const int32_t bin = bins(d.profile[i]);
      return bin < low || bin > high;
    };
    while (first <= last && !off(first)) ++first;
    while (last >= first && !off(last)) --last;
    if (last - first + 1 < 81) return 3 * spread / 10;
    const auto quartiles = eighthBins<2>(countBins(d, bins, first, last), {2, 6});
    q1 = quartiles[0], q3 = quartiles[1];
  }
  return 3 * (q3 - q1) / 10;
}

void traceEvent(const TL_Decoder& d, TRSS_TraceEvent event, const TRSS_TraceScan* scan,
                const TL_Region* region) {
  if (d.rssState.trace) d.rssState.trace(&d, event, scan, region, d.rssState.traceUser);
}

void traceScan(const TL_Decoder& d, int32_t k, int32_t contrast, int32_t result) {
  if (!d.rssState.trace) return;
  const TRSS_TraceScan scan{
      k, d.scanLine.col1, d.scanLine.row1, d.scanLine.col2, d.scanLine.row2, contrast, result};
  traceEvent(d, TRSS_TraceEvent::Scan, &scan, nullptr);
}

void pushScanEnd(TRSS_State& s, TL_Point now, TL_Point before) {
  if (s.scanEndCount >= kRSSScanEnds) return;
  s.scanEnds[s.scanEndCount][0] = now.col - before.col;
  s.scanEnds[s.scanEndCount][1] = now.row - before.row;
  ++s.scanEndCount;
}

void copyQuad(const TL_Point quad[4], int32_t out[4][2]) {
  for (int32_t k = 0; k < 4; ++k) out[k][0] = quad[k].row, out[k][1] = quad[k].col;
}

// Scan k of the sweep; false when it fails, which ends the pass.
// The grey range of the scan's profile (largest less smallest sample), in the contrast's bins.
int32_t profileRange(const TL_Decoder& d, int32_t n) {
  const auto [lo, hi] = std::minmax_element(d.profile, d.profile + d.profileLength);
  return (*hi - *lo) / (5 * std::max(n, 1));
}

// A scan whose grey range is under this fraction of the region centre's scan has left what the
// region shows: a pass otherwise runs on to the image's border wherever camera grain or paper
// texture gives every line some widths, hundreds of lines for each sweep of a region that
// holds no DataBar. Lines across a symbol's bars, any row of it, keep the range of its bars
// against their ground.
constexpr int32_t kRangeFraction = 4;  // a quarter

bool regionScan(TL_Decoder& d, RegionSweep& sw, int32_t k) {
  TRSS_State& s = d.rssState;
  const TL_Region& region = *sw.region;
  const int64_t x = region.centreCol + static_cast<int64_t>(k) * sw.stepCol;
  const int64_t y = region.centreRow + static_cast<int64_t>(k) * sw.stepRow;
  if (x < kBorder || y < kBorder || x >= d.cols - kBorder || y >= d.rows - kBorder) return false;
  const TL_LineRequest request{static_cast<int32_t>(x), static_cast<int32_t>(y),
                               static_cast<float>(region.dirCol),
                               static_cast<float>(region.dirRow)};
  if (sw.evidence && sw.evidence->barren >= kBarrenScans) return false;
  if (!L_SetupScanLine(&d, &request)) return false;
  const int32_t ex = std::abs(d.scanLine.col2 - d.scanLine.col1);
  const int32_t ey = std::abs(d.scanLine.row2 - d.scanLine.row1);
  const int32_t n = std::max(ex, ey);
  const bool oblique = 3 * ex < 4 * ey && 3 * ey < 4 * ex && s.ccStage == 0;
  d.profileLength = oblique ? L_SampleProfileOblique(&d) : L_SampleProfileAxial(&d);
  if (d.profileLength < 1) return false;
  if (sw.halfPixel) {
    shiftHalfASample(d);
    if (d.profileLength < 1) return false;
  }
  // The component scans of a symbol read in the flat-ground round take its contrast too: on a
  // flat ground its rows have none otherwise.
  const SweepLines::Measures* known = sw.lines ? sw.lines->find(d, k) : nullptr;
  SweepLines::Measures measured{};
  if (!known) {
    measured.contrast = scanContrast(d, n, s.regionRound, &measured.flat, &measured.fallback);
    measured.range = s.ccStage == 0 ? profileRange(d, n) : 0;
    if (sw.lines) sw.lines->keep(d, k, measured);
    known = &measured;
  }
  sw.sawFlat = sw.sawFlat || known->flat;
  int32_t fallback = known->fallback;
  int32_t contrast = known->contrast;
  if (contrast < 1) {
    traceScan(d, k, contrast, -2);
    return false;
  }
  if (s.ccStage == 0) {
    const int32_t range = known->range;
    if (k == 0 && sw.centreRange < 0) sw.centreRange = range;
    if (kRangeFraction * range < sw.centreRange) {
      traceScan(d, k, contrast, -3);
      return false;
    }
  }
  float quality = -1.0f;
  uint8_t quietOk = 0, checkOk = 0;
  int32_t strong = 0, r = -1;
  // A line reading nothing at its quartiles' contrast is tried once at the fallback's, if larger:
  // the lines that read keep theirs.
  for (int32_t attempt = 0; attempt < 2 && r < 1; ++attempt) {
    if (attempt == 1) {
      if (fallback <= contrast) break;
      contrast = fallback;
    }
    strong = contrast * n * 10;
    const bool widths =
        sw.lines ? sw.lines->profileToWidths(d, k, strong, n) : L_ProfileToWidths(&d, strong, n);
    if (!widths || !RSS_ScanExtent(&d)) {
      traceScan(d, k, contrast, -2);
      return false;
    }

    int32_t before[kRSSLastReads];
    std::copy(s.lastRead, s.lastRead + kRSSLastReads, before);
    const int32_t savedMode = d.regionMode;
    d.regionMode = 1;
    s.consistent = 0;
    // The votes know their line: a sweep's passes scan some lines twice.
    s.votes.omni.line = s.votes.limited.line = k;
    for (TRSS_VoteBuffer& buffer : s.votes.expanded) buffer.line = k;
    const int32_t record[1] = {strong};
    r = L_DecodeWidths(&d, record, n, &quality, &quietOk, &checkOk);
    d.regionMode = savedMode;
    traceScan(d, k, contrast, r);
    // A finder read leaves its values (or, read again, the same ones with `consistent`).
    if (sw.evidence &&
        (s.consistent != 0 || !std::equal(before, before + kRSSLastReads, s.lastRead))) {
      ++sw.evidence->finders;
      sw.evidence->barren = 0;
    } else if (sw.evidence && attempt == 0) {
      ++sw.evidence->barren;
    }
  }
  // A row of one kind can measure as a row of another (an Expanded row of 23 elements as an
  // upper Stacked row): the records of the other kind are set aside, not dropped, so a stray
  // read does not leave the box with the rows read after it only.
  if (r >= 1 && r != kCompositeRow && r != kCompositeRowEnd && r != s.regionSymbology) {
    s.regionSymbology = r;
    sw.runOpen = false;
    sw.havePrevious = false;
  }
  if (r < 1 || d.barEdgeCount < 4) return true;

  TL_Point a, b;
  L_ReadEnds(&d, &a, &b);
  const bool consistent = s.consistent != 0;
  if (consistent && sw.havePrevious) {
    pushScanEnd(s, a, sw.previous[0]);
    pushScanEnd(s, b, sw.previous[1]);
  }
  sw.previous[0] = a, sw.previous[1] = b;
  sw.havePrevious = true;
  TL_Point quad[4];
  bool haveQuad = false;
  // A scan agreeing only with a row a scan between failed to read (its finders were taken,
  // its characters not) starts a run of its own: on a Stacked symbol that is the other row,
  // whose bars the box needs.
  const bool sameRun =
      sw.runOpen && std::equal(s.lastRead, s.lastRead + kRSSLastReads, sw.runRead);
  std::copy(s.lastRead, s.lastRead + kRSSLastReads, sw.runRead);
  if (!consistent || !sameRun) {
    sw.runOpen = true;
    if (s.scanCornerCount < kRSSScanRecords) {
      sw.recordSymbology[s.scanCornerCount] = s.regionSymbology;
      TRSS_ScanRecord& rec = s.scanCorners[s.scanCornerCount++];
      L_ResultCorners(&d, &request, a, b, quad);
      haveQuad = true;
      rec.ends[0][0] = a.row, rec.ends[0][1] = a.col;
      rec.ends[1][0] = b.row, rec.ends[1][1] = b.col;
      copyQuad(quad, rec.corners);
      std::memcpy(rec.finder, s.lastRead, sizeof rec.finder);
      rec.contrast = contrast;
    }
  }
  if (d.gradeOn && sw.graded < kRSSGradedScans) {
    L_ProfileMinMax(&d, n);
    L_RecordScanGrade(&d, sw.graded, true, quality);
    L_StoreScanResult(&d, sw.graded, quietOk, checkOk, a.col, a.row, b.col, b.row, d.text,
                      std::clamp(d.textLength, 0, kLinearTextSize));
    ++sw.graded;
    if (s.resultCornerCount < kRSSResultCorners) {
      if (!haveQuad) L_ResultCorners(&d, &request, a, b, quad);
      copyQuad(quad, s.resultCorners[s.resultCornerCount++]);
    }
  }
  return true;
}

void clearStage(TRSS_State& s) {
  std::fill(s.lastRead, s.lastRead + kRSSLastReads, -2);
  s.omniFinders[0] = s.omniFinders[1] = -2;
  std::memset(&s.votes, 0, sizeof s.votes);
}

// The step (column, row) from one scan line of a region to the next: e pixels along the larger
// component of the region's direction, at right angles to it, each component truncated toward
// zero; false when there is none.
bool sweepStep(const TL_Region& region, float e, int32_t* col, int32_t* row) {
  const int32_t a = region.dirRow, b = region.dirCol;
  const float m = static_cast<float>(std::max(std::abs(a), std::abs(b)));
  if (m < 1.0f) return false;
  *col = static_cast<int32_t>(e * static_cast<float>(a) / m);
  *row = static_cast<int32_t>(-e * static_cast<float>(b) / m);
  return *col != 0 || *row != 0;
}

// The three passes of a stage with scans e pixels apart; true when a scan's middle quartiles
// shared one bin. `spacing` receives the distance between neighbouring scan lines as stepped:
// the truncated smaller component of the step brings them closer than the unrounded step would,
// by up to 0.7 px near 45 degrees.
bool sweepRegion(TL_Decoder& d, const TL_Region& region, float e, bool third,
                 int32_t* recordSymbology, bool halfPixel, float* spacing,
                 SweepEvidence* evidence) {
  TRSS_State& s = d.rssState;
  RegionSweep sw{&region, 0, 0, false, false, {}, 0, recordSymbology, false, halfPixel};
  SweepEvidence local;
  sw.evidence = evidence ? evidence : &local;
  if (!sweepStep(region, e, &sw.stepCol, &sw.stepRow)) return false;
  const float a = static_cast<float>(region.dirRow), b = static_cast<float>(region.dirCol);
  *spacing = std::fabs(a * static_cast<float>(sw.stepCol) - b * static_cast<float>(sw.stepRow)) /
             std::hypot(a, b);
  const int32_t limit = std::max(d.rows, d.cols) + 1;  // scans leave the image before this
  // One set of line arenas per thread, emptied for each sweep: a sweep of grainy lines keeps
  // megabytes of edge tables, which grown afresh every sweep cost more in copies and fresh
  // pages than the tables save.
  thread_local SweepLines lines(0);
  lines.reset(limit);
  sw.lines = &lines;
  int32_t k = 0;
  sw.evidence->barren = 0;
  while (k < limit && regionScan(d, sw, k)) ++k;
  k = 0;
  sw.evidence->barren = 0;
  while (k > -limit && regionScan(d, sw, k)) --k;
  sw.evidence->barren = 0;
  if (!third) return sw.sawFlat;
  // The scan records stay: a third pass that stops at the separator of a two-row symbol would
  // otherwise leave only one row for the result box.
  s.scanEndCount = 0;
  sw.runOpen = false;
  sw.havePrevious = false;
  for (k += 2; k < limit && regionScan(d, sw, k);) ++k;
  return sw.sawFlat;
}

bool widthsPresent(const TRSS_VoteSlot& slot, int32_t elements, bool confirmed) {
  if (slot.count <= 0 || (confirmed && slot.confirmed == 0)) return false;
  for (int32_t i = 0; i < elements; ++i)
    if (slot.widths[i] == 0) return false;
  return true;
}

// Whether scan lines `spacing` apart must cross a Stacked row twice, for a symbol of `module`
// pixels a module. A plain Stacked symbol is 13 modules tall, its upper row 5 and its lower row
// 7; a symbol whose Stacked finders were read over more than 16 modules is Stacked
// Omnidirectional, whose rows are at least 33 modules tall.
bool crossedTwice(const TRSS_RowLines& rows, bool upper, float module, float spacing) {
  const bool tall =
      rows.seen != 0 && static_cast<float>(rows.last - rows.first) * spacing > 16.0f * module;
  const float least = tall ? 33.0f : upper ? 5.0f : 7.0f;
  return least * module >= 2.0f * spacing;
}

// The widest spread of the four characters' module widths, as a fraction of the narrowest, when a
// row's characters stand on one scan line only. Such a line that measured wrong characters has
// split the row's elements wrongly, so its characters span some modules more or fewer than
// they count and their module widths stray from the rest; those of right characters agree
// within a few hundredths, each end of a character's span being blurred by a fraction of a
// pixel.
constexpr float kOneLineModuleSpread = 0.125f;

// The accepted symbol's text from the votes; its symbology, or -1. With `confirmed` every
// character must have been read on two scan lines (one line scanned again by a later pass is
// one reading): a line crossing the rows at a slant can read as a row, with a wrong finder and
// wrong characters, whose check then passes by chance. Without it, so must every character of
// a Stacked row that the sweep's lines, `lineSpacing` apart, crossed twice: under blur one line
// in a tall row can measure wrong characters that pass the modulo-79 check. A character read on
// a whole row, where both finders stand beside it, needs no second line. A Stacked row read on
// one line, crossed only once, has its characters' module widths checked against the others'.
int32_t acceptVotes(TL_Decoder& d, bool confirmed, float lineSpacing) {
  TRSS_State& s = d.rssState;
  if (s.regionSymbology == kOmni) {
    const TRSS_VoteSlot* slots = s.votes.omni.slots;
    float module = 0.0f;
    for (int32_t c = 1; c <= 4; ++c) {
      if (slots[c].count <= 0) return -1;
      module += 0.25f * slots[c].moduleWidth;
    }
    int32_t widths[4][8], values[4];
    bool oneLine = false;
    float narrowest = slots[1].moduleWidth, widest = narrowest;
    for (int32_t c = 0; c < 4; ++c) {
      const TRSS_VoteSlot& slot = slots[c + 1];
      const bool twoLines =
          confirmed ||
          (slot.wholeRow == 0 && crossedTwice(s.votes.stackedRows, c < 2, module, lineSpacing));
      if (!widthsPresent(slot, 8, twoLines)) return -1;
      std::memcpy(widths[c], slot.widths, sizeof widths[c]);
      values[c] = slot.value;
      oneLine = oneLine || (slot.wholeRow == 0 && slot.confirmed == 0);
      narrowest = std::min(narrowest, slot.moduleWidth);
      widest = std::max(widest, slot.moduleWidth);
    }
    if (oneLine && widest > (1.0f + kOneLineModuleSpread) * narrowest) return -1;
    if (!RSS_OmniChecksumFits(widths, s.omniFinders[0], s.omniFinders[1])) return -1;
    RSS_OmniText(&d, values);
    return kOmni;
  }
  if (s.regionSymbology == kLimited) {
    const TRSS_VoteSlot* slots = s.votes.limited.slots;
    for (int32_t c = 0; c < 3; ++c)
      if (!widthsPresent(slots[c], 14, confirmed)) return -1;
    if (RSS_LimitedChecksum(slots[0].widths, slots[2].widths) != slots[1].value) return -1;
    const int32_t values[2] = {slots[0].value, slots[2].value};
    RSS_LimitedText(&d, values);
    return kLimited;
  }
  if (s.regionSymbology == kExpanded) {
    const int32_t n = RSS_ExpandedCompleteLength(&d);
    if (n < kRSSFirstHypothesis || n >= kRSSFirstHypothesis + kRSSHypotheses) return -1;
    const TRSS_VoteSlot* slots = s.votes.expanded[n - kRSSFirstHypothesis].slots;
    int32_t values[kRSSVoteSlots];
    for (int32_t c = 0; c < n; ++c) {
      if (!widthsPresent(slots[c], 8, confirmed)) return -1;
      values[c] = slots[c].value;
    }
    const int32_t sum = RSS_ExpandedChecksum(slots, n);
    if (sum < 0 || 211 * (n - 4) + sum != slots[0].value) return -1;
    RSS_ExpandedData(&d, values, n);
    if (d.textLength <= 0) return -1;  // no element string
    return kExpanded;
  }
  return -1;
}

// A stray read of another kind (a component row, a noisy bar end) leaves the region on that
// kind, whose votes then fail: the last kind read before it that passes its own check becomes
// the region's kind. An Omnidirectional check takes the finders of a record read across the
// whole row, so that both were read together.
void preferCheckedKind(TL_Decoder& d, const int32_t* recordSymbology, bool confirmed,
                       float lineSpacing) {
  TRSS_State& s = d.rssState;
  if (acceptVotes(d, confirmed, lineSpacing) >= 0) return;
  const int32_t ending = s.regionSymbology;
  int32_t lastRead[kRSSLastReads];
  std::copy(s.lastRead, s.lastRead + kRSSLastReads, lastRead);
  const int32_t omniFinders[2] = {s.omniFinders[0], s.omniFinders[1]};
  for (int32_t i = std::min(s.scanCornerCount, kRSSScanRecords) - 1; i >= 0; --i) {
    if (recordSymbology[i] == ending || recordSymbology[i] < 1) continue;
    if (recordSymbology[i] == kOmni && s.scanCorners[i].finder[2] != 0) continue;
    s.regionSymbology = recordSymbology[i];
    std::copy(s.scanCorners[i].finder, s.scanCorners[i].finder + kRSSLastReads, s.lastRead);
    if (recordSymbology[i] == kOmni) std::copy(s.lastRead, s.lastRead + 2, s.omniFinders);
    if (acceptVotes(d, confirmed, lineSpacing) >= 0) return;
  }
  s.regionSymbology = ending;
  std::copy(lastRead, lastRead + kRSSLastReads, s.lastRead);
  std::copy(omniFinders, omniFinders + 2, s.omniFinders);
}

// Half the mean module width of the accepted symbol's voted characters.
float moduleEstimate(const TRSS_State& s) {
  const TRSS_VoteSlot* slots = s.votes.omni.slots;
  int32_t first = 1, count = 4;
  if (s.regionSymbology == kLimited) {
    slots = s.votes.limited.slots;
    first = 0, count = 3;
  } else if (s.regionSymbology == kExpanded) {
    for (int32_t h = kRSSHypotheses - 1; h >= 0; --h) {
      bool complete = true;
      for (int32_t c = 0; c < h + kRSSFirstHypothesis && complete; ++c)
        complete = s.votes.expanded[h].slots[c].count > 0;
      if (complete) {
        slots = s.votes.expanded[h].slots;
        first = 0, count = h + kRSSFirstHypothesis;
        break;
      }
    }
  }
  float sum = 0.0f;
  for (int32_t c = first; c < first + count; ++c) sum += slots[c].moduleWidth;
  const float e = 0.5f * sum / static_cast<float>(count);
  return e <= 3.0f ? 1.0f : e;
}

// (row, col) turned by t radians and scaled so that its larger component is 256; false when
// there is no direction to turn.
bool turnedDirection(double row, double col, double t, int32_t out[2]) {
  const double r1 = row * std::cos(t) - col * std::sin(t),
               c1 = row * std::sin(t) + col * std::cos(t);
  const double m = std::max(std::fabs(r1), std::fabs(c1));
  if (!(m > 0.0)) return false;
  const double scale = 256.0 / m;
  out[0] = static_cast<int32_t>(std::lround(r1 * scale));
  out[1] = static_cast<int32_t>(std::lround(c1 * scale));
  return true;
}

}  // namespace

TL_Region turnedRegion(const TL_Region& region, double degrees) {
  if (degrees == 0.0) return region;
  int32_t dir[2];
  if (!turnedDirection(region.dirRow, region.dirCol, degrees * 3.14159265358979323846 / 180.0, dir))
    return region;
  TL_Region turned = region;
  turned.dirRow = dir[0];
  turned.dirCol = dir[1];
  return turned;
}

namespace {

// The scan direction at right angles to the bars as the records' traced bar ends show them:
// each record's two traces from one end of its span follow one bar edge, whatever the scan's
// own slant. In noise a trace misses its bar's end by a pixel or more, at both ends of the
// code alike, and the records of one symbol share those misses: on a short Stacked symbol a
// median of the chords' turns takes one end's tilt (4-6 degrees), where their mean, weighed
// by length, sets the two ends' against each other. A chord under 3/4 of the median length
// is left out: it is a trace that stopped short, or crossed one row of two, whose turn is the
// least sure and would tilt the mean. False when no chord is long enough to tell.
bool tracedDirection(const TRSS_State& s, const int32_t dir[2], int32_t out[2]) {
  const double barRow = -dir[1], barCol = dir[0];
  constexpr double kShortest = 8.0;
  constexpr int32_t kChords = 2 * kRSSScanRecords;
  double turns[kChords], lengths[kChords];  // angle from the bars of dir, length
  int32_t count = 0;
  for (int32_t i = 0; i < std::min(s.scanCornerCount, kRSSScanRecords); ++i) {
    const int32_t(*c)[2] = s.scanCorners[i].corners;
    for (const auto& [from, to] : {std::pair{0, 1}, std::pair{3, 2}}) {
      const double dr = c[to][0] - c[from][0], dc = c[to][1] - c[from][1];
      const double length = std::hypot(dr, dc);
      if (length < kShortest) continue;
      // The chord's angle from the bars, folded into (-90, 90] degrees.
      double t = std::atan2(dc * barRow - dr * barCol, dr * barRow + dc * barCol);
      if (t > M_PI / 2) t -= M_PI;
      if (t <= -M_PI / 2) t += M_PI;
      turns[count] = t, lengths[count] = length;
      ++count;
    }
  }
  if (count == 0) return false;
  double sorted[kChords];
  std::copy(lengths, lengths + count, sorted);
  std::nth_element(sorted, sorted + count / 2, sorted + count);
  const double least = 0.75 * sorted[count / 2];
  double along = 0.0, across = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    if (lengths[i] < least) continue;
    along += lengths[i] * std::cos(turns[i]);
    across += lengths[i] * std::sin(turns[i]);
  }
  // dir turned by the same angle as the bars.
  return turnedDirection(dir[0], dir[1], std::atan2(across, along), out);
}

// Whether a read's span starts on a dark bar: the pixels just inside its start a, towards b,
// against those just outside, each averaged along the bars of the across direction (ar, ac).
bool startsDark(const TL_Decoder& d, TL_Point a, TL_Point b, double ar, double ac) {
  double sr = b.row - a.row, sc = b.col - a.col;
  const double n = std::hypot(sr, sc), m = std::hypot(ar, ac);
  if (!(n > 0.0) || !(m > 0.0)) return true;
  sr /= n, sc /= n;
  const double br = -ac / m, bc = ar / m;
  const auto pixel = [&](double r, double c) {
    const int32_t rr = std::clamp(static_cast<int32_t>(std::lround(r)), 0, d.rows - 1);
    const int32_t cc = std::clamp(static_cast<int32_t>(std::lround(c)), 0, d.cols - 1);
    return static_cast<int32_t>(d.rowPointers[rr][cc]);
  };
  int32_t inside = 0, outside = 0;
  for (int32_t along = -4; along <= 4; along += 2)
    for (int32_t t = 1; t <= 2; ++t) {
      const double r = a.row + along * br, c = a.col + along * bc;
      inside += pixel(r + t * sr, c + t * sc);
      outside += pixel(r - (t + 1) * sr, c - (t + 1) * sc);
    }
  return inside < outside;
}

// A record's bar ends are traced at right angles to its own scan. A scan crossing the bars at
// a slant (a sweep along a direction well off the code's, reading the rows at an angle) has
// those traces running across the bar edges, which they lose within a few pixels, so its chords
// are short and turned towards the scan. Such records are traced again along the bars of `dir`.
void retraceSlantedRecords(TL_Decoder& d, const int32_t dir[2]) {
  constexpr double kSlant = 10.0 * M_PI / 180.0;
  TRSS_State& s = d.rssState;
  const double across = std::atan2(dir[0], dir[1]);
  const uint8_t polarity = d.polarity, reversed = d.reversed;
  for (int32_t i = 0; i < std::min(s.scanCornerCount, kRSSScanRecords); ++i) {
    TRSS_ScanRecord& rec = s.scanCorners[i];
    const TL_Point a{rec.ends[0][0], rec.ends[0][1]}, b{rec.ends[1][0], rec.ends[1][1]};
    if (a.row == b.row && a.col == b.col) continue;
    double gap = std::fabs(std::atan2(b.row - a.row, b.col - a.col) - across);
    gap = std::fmod(gap, M_PI);
    if (std::min(gap, M_PI - gap) <= kSlant) continue;
    d.polarity = startsDark(d, a, b, dir[0], dir[1]) ? 1 : 0;
    d.reversed = 0;
    TL_Point quad[4];
    if (!L_ResultCornersAcross(&d, dir[0], dir[1], a, b, quad)) continue;
    // Kept only when its traces followed the bars further.
    const auto chords = [](const int32_t (*c)[2]) {
      return std::hypot(c[1][0] - c[0][0], c[1][1] - c[0][1]) +
             std::hypot(c[2][0] - c[3][0], c[2][1] - c[3][1]);
    };
    int32_t again[4][2];
    copyQuad(quad, again);
    if (chords(again) > chords(rec.corners)) copyQuad(quad, rec.corners);
  }
  d.polarity = polarity;
  d.reversed = reversed;
}

// The accepted text is a stored result's and the region's centre lies on or next to that
// result's box: a region centred on a symbol's last bar ends, just outside the box marked
// visited, reads the same symbol again.
bool storedAlready(const TL_Decoder& d, const TL_Region& region, int32_t symbology) {
  constexpr double kNear = 8.0;
  const double pr = region.centreRow, pc = region.centreCol;
  for (int32_t i = 0; i < std::clamp(d.resultCount, 0, kLinearMaxResults); ++i) {
    const LinearResult& result = d.resultSlots[i];
    const int32_t length = std::clamp(d.textLength, 0, kLinearTextSize);
    // The same text, or the same linear text with a component after it.
    if (result.symbology != symbology || result.length < length ||
        std::memcmp(result.text(), d.text, length) != 0 ||
        (result.length > length && result.text()[length] != '|'))
      continue;
    double nearest = 1e30;
    int32_t negative = 0, positive = 0;
    for (int32_t k = 0; k < 4; ++k) {
      const double ar = result.corners[2 * k], ac = result.corners[2 * k + 1];
      const double br = result.corners[(2 * k + 2) % 8], bc = result.corners[(2 * k + 3) % 8];
      const double cross = (ar - pr) * (bc - pc) - (ac - pc) * (br - pr);
      negative += cross <= 0.0, positive += cross >= 0.0;
      const double er = br - ar, ec = bc - ac, e2 = er * er + ec * ec;
      const double t =
          e2 > 0.0 ? std::clamp(((pr - ar) * er + (pc - ac) * ec) / e2, 0.0, 1.0) : 0.0;
      nearest = std::min(nearest, std::hypot(ar + t * er - pr, ac + t * ec - pc));
    }
    if (negative == 4 || positive == 4 || nearest <= kNear) return true;
  }
  return false;
}

// The direction across the bars around the region's centre from the image's own gradients, at
// every pixel of a 49 x 49 window, their angles doubled so that the bar ends' gradients at right
// angles cancel the bars' instead of tilting them: the tiles' census samples every second pixel
// and sums both gradient groups as one, and on a short, squarish symbol at 2 px a module, its
// edges half a pixel off the pixel grid, that leaves the localised direction tens of degrees off.
// The larger component is 256; false when the window has no dominant direction.
bool gradientDirection(const TL_Decoder& d, const TL_Region& region, int32_t out[2]) {
  constexpr int32_t kHalf = 24;
  const int32_t r0 = std::max(region.centreRow - kHalf, 1),
                r1 = std::min(region.centreRow + kHalf, d.rows - 2);
  const int32_t c0 = std::max(region.centreCol - kHalf, 1),
                c1 = std::min(region.centreCol + kHalf, d.cols - 2);
  double xx = 0.0, yy = 0.0, xy = 0.0;
  for (int32_t r = r0; r <= r1; ++r) {
    const uint8_t* up = d.rowPointers[r - 1];
    const uint8_t* here = d.rowPointers[r];
    const uint8_t* down = d.rowPointers[r + 1];
    for (int32_t c = c0; c <= c1; ++c) {
      const int32_t gx = here[c + 1] - here[c - 1], gy = down[c] - up[c];
      if (gx * gx + gy * gy <= kStrongGradient) continue;
      xx += gx * gx, yy += gy * gy, xy += gx * gy;
    }
  }
  const double total = xx + yy;
  // A coherence under a fifth: gradients of every direction, no bars.
  if (!(total > 0.0) || std::hypot(xx - yy, 2.0 * xy) < 0.2 * total) return false;
  const double t = 0.5 * std::atan2(2.0 * xy, xx - yy);
  if (!turnedDirection(std::sin(t), std::cos(t), 0.0, out)) return false;
  if (std::abs(out[0]) == 256 ? out[0] < 0 : out[1] < 0) out[0] = -out[0], out[1] = -out[1];
  return true;
}

// Whether a region's own sweeps showed a DataBar symbol.
// Every symbol that a turn, the gradients' direction or the half-sample sweep read, over the
// real-world and generated sets, had some line of the region's own sweeps read a finder.
bool showsSymbol(const SweepEvidence& e) { return e.finders > 0; }

// Degrees between two directions as lines, 0..90.
double directionGap(const int32_t a[2], const int32_t b[2]) {
  double t = std::fabs(std::atan2(a[0], a[1]) - std::atan2(b[0], b[1])) * 180.0 / M_PI;
  t = std::fmod(t, 180.0);
  return t > 90.0 ? 180.0 - t : t;
}

// One sweep of a region: the direction its scans take; whether every character must be read on
// two lines, as on a blind turn around the localised direction, where scans cross the rows at a
// slant (a measured direction needs no second line); and whether the profiles are taken half a
// sample on.
struct RegionAttempt {
  TL_Region region;
  bool twoLines;
  bool halfPixel;
};

// Keeps the scan records the box is made of: those read under the symbology the region ends
// with and, once an Omnidirectional symbol is accepted (`omniAccepted`), those whose own row's
// finder (left unless a lower row, right unless an upper row) is the accepted symbol's, unless
// none is. A record of another finder read another row as this one, or noise beyond the bars.
void keepBoxRecords(TRSS_State& s, const int32_t* recordSymbology, bool omniAccepted) {
  const auto ownKind = [&](int32_t k) { return recordSymbology[k] == s.regionSymbology; };
  const auto ownFinders = [&](int32_t k) {
    const int32_t* f = s.scanCorners[k].finder;
    return (f[2] == 2 || f[0] == s.omniFinders[0]) && (f[2] == 1 || f[1] == s.omniFinders[1]);
  };
  bool anyAgrees = false;
  for (int32_t k = 0; k < s.scanCornerCount && omniAccepted && !anyAgrees; ++k)
    anyAgrees = ownKind(k) && ownFinders(k);
  int32_t kept = 0;
  for (int32_t k = 0; k < s.scanCornerCount; ++k)
    if (ownKind(k) && (!anyAgrees || ownFinders(k))) s.scanCorners[kept++] = s.scanCorners[k];
  s.scanCornerCount = kept;
}

// The sweeps of `attempts` in order until one is accepted; its symbology, or -1. `region`
// receives the direction of the last sweep made; `rowRead` is set when a sweep read a row of
// some kind, `flat` when a scan's middle quartiles shared one bin.
int32_t sweepAttempts(TL_Decoder& d, const RegionAttempt* attempts, int32_t count,
                      TL_Region* region, bool* rowRead, bool* flat = nullptr,
                      SweepEvidence* shown = nullptr) {
  TRSS_State& s = d.rssState;
  for (int32_t i = 0; i < count; ++i) {
    *region = attempts[i].region;
    traceEvent(d, TRSS_TraceEvent::Sweep, nullptr, region);
    clearStage(s);
    s.regionSymbology = -1;
    s.scanCornerCount = 0;
    s.scanEndCount = 0;
    s.resultCornerCount = 0;
    L_ResetCandidateScans(&d, d.resultCount);
    int32_t recordSymbology[kRSSScanRecords];
    float lineSpacing = 8.0f;
    SweepEvidence ev;
    if (shown) ev = *shown;
    const bool sawFlat = sweepRegion(d, *region, 8.0f, true, recordSymbology, attempts[i].halfPixel,
                                     &lineSpacing, &ev);
    if (sawFlat) {
      s.flatSeen = 1;
      if (flat) *flat = true;
    }
    if (s.regionSymbology >= 1) *rowRead = true;
    // A small symbol's rows may be crossed by one line only along the gradients' direction.
    preferCheckedKind(d, recordSymbology, attempts[i].twoLines, lineSpacing);
    const int32_t symbology = acceptVotes(d, attempts[i].twoLines, lineSpacing);
    keepBoxRecords(s, recordSymbology, symbology == kOmni);
    if (s.trace) {
      const TRSS_TraceScan outcome{-1, 0, 0, 0, 0, 0, symbology};
      traceEvent(d, TRSS_TraceEvent::Outcome, &outcome, region);
    }
    if (shown) *shown = ev;
    if (symbology >= 0) return symbology;
  }
  return -1;
}

}  // namespace

int32_t RSS_DecodeRegion(TL_Decoder* decoder, TL_Region* region, int32_t index) {
  TL_Decoder& d = *decoder;
  TRSS_State& s = d.rssState;
  s.regionReady = 0;
  s.ccStage = 0;
  const int32_t m = std::max(std::abs(region->dirRow), std::abs(region->dirCol));
  if (region->score < 6) return -1;
  // In the second round a region read along none of its own direction is swept again along
  // directions turned a few degrees either way: a small symbol's localised direction can be
  // that far off, and scans along it leave a short row before crossing it whole. Beyond those
  // turns, and for a region of one tile, which has no direction of its own, the direction of the
  // image's gradients around its centre is swept with a few turns of its own. The first round
  // leaves a region of one tile to the second.
  constexpr int32_t kBlindTurns[] = {3, -3, 6, -6, 10, -10, 15, -15};
  constexpr int32_t kGradientTurns[] = {0, 3, -3, 6, -6};
  constexpr double kBeyondTurns = 12.0;  // degrees
  const TL_Region localised = *region;
  traceEvent(d, TRSS_TraceEvent::Region, nullptr, region);
  const bool singleTile = m < 10;
  // A second round held only for regions of one tile reads nothing else again.
  if (s.singlesOnly != 0 && !singleTile) return -1;
  int32_t gradient[2];
  if (singleTile) {
    if (!gradientDirection(d, localised, gradient)) return -1;
    if (s.regionRound == 0) {
      s.singleSeen = 1;
      return -1;
    }
  }
  int32_t symbology = -1;
  bool rowRead = false;
  bool alongGradient = singleTile;
  // The turns, the gradients' sweeps and the half-sample sweep are for a symbol the region's
  // own sweeps crossed at a slant or read in part: a region whose own sweeps showed no DataBar
  // symbol (showsSymbol) does not get them.
  bool shown = false;
  if (!singleTile) {
    TRSS_State::OwnSweep* memo =
        index >= 0 && index < kRSSOwnSweeps ? &s.ownSweeps[index] : nullptr;
    const int32_t key[4] = {localised.centreRow, localised.centreCol, localised.dirRow,
                            localised.dirCol};
    const bool known = memo && s.regionRound == 1 && std::equal(key, key + 4, memo->region);
    const bool sweptAlready = known && memo->valid && memo->results == d.resultCount;
    if (sweptAlready) rowRead = memo->rowRead != 0;
    bool flat = false;
    SweepEvidence evidence;
    if (!sweptAlready) {
      const RegionAttempt own = {localised, false, false};
      symbology = sweepAttempts(d, &own, 1, region, &rowRead, &flat, &evidence);
    }
    shown = showsSymbol(evidence) || (known && memo->shown != 0);
    if (memo && s.regionRound == 0) {
      memo->valid = symbology < 0 && !flat;
      memo->rowRead = rowRead;
      memo->shown = shown;
      memo->results = d.resultCount;
      std::copy(key, key + 4, memo->region);
    }
    if (symbology < 0 && s.regionRound == 1 && shown) {
      RegionAttempt turned[std::size(kBlindTurns)];
      int32_t count = 0;
      for (const int32_t turn : kBlindTurns)
        turned[count++] = {turnedRegion(localised, turn), true, false};
      symbology = sweepAttempts(d, turned, count, region, &rowRead);
    }
    if (symbology < 0 && s.regionRound == 1 && shown) {
      const int32_t ownDirection[2] = {localised.dirRow, localised.dirCol};
      alongGradient = gradientDirection(d, localised, gradient) &&
                      directionGap(ownDirection, gradient) > kBeyondTurns;
    }
  }
  if (alongGradient) {
    TL_Region base = localised;
    base.dirRow = gradient[0], base.dirCol = gradient[1];
    RegionAttempt measured[std::size(kGradientTurns)];
    int32_t count = 0;
    for (const int32_t turn : kGradientTurns)
      measured[count++] = {turnedRegion(base, turn), false, false};
    symbology = sweepAttempts(d, measured, count, region, &rowRead);
  }
  // Last, a region whose sweeps read some row but no symbol is swept along its own direction
  // once more with the profiles half a sample on, every character read on two lines: with the
  // module edges mid-pixel, blur can leave a finder's pair sum short of rounding to its modules.
  if (symbology < 0 && rowRead && shown && s.regionRound == 1 && !singleTile) {
    const RegionAttempt halfOn[] = {{localised, true, true}};
    symbology = sweepAttempts(d, halfOn, 1, region, &rowRead);
  }
  if (symbology < 0) {
    if (d.summary.status > 1) d.summary.status = 1;
    return -1;
  }
  if (storedAlready(d, localised, symbology)) return -1;
  d.summary.status = 0;
  // The localised direction can be some degrees off; the consistent scans' ends show the bars'.
  TL_Region refined = *region;
  s.boxDirection[0] = s.boxDirection[1] = 0;
  if (region->dirRow != localised.dirRow || region->dirCol != localised.dirCol)
    s.boxDirection[0] = region->dirRow, s.boxDirection[1] = region->dirCol;
  if (RSS_EstimateBarDirection(&d, &refined) && (refined.dirRow != 0 || refined.dirCol != 0)) {
    s.boxDirection[0] = refined.dirRow;
    s.boxDirection[1] = refined.dirCol;
  }
  if (s.linkageFlag == 1) {
    const float e = moduleEstimate(s);
    const std::array<char, kLinearTextSize + 1> linear = [&] {
      std::array<char, kLinearTextSize + 1> t{};
      std::memcpy(t.data(), d.text, t.size());
      return t;
    }();
    const int32_t linearLength = d.textLength;
    d.summary.status = 9;
    // Without consistent scans to refine it, the localised direction serves the component.
    RSS_EstimateBarDirection(&d, region);
    if (CC_ReadComponentStages(&d, region, e)) {
      d.summary.status = 0;
    } else {
      // A failed component leaves the linear text as it was read.
      std::memcpy(d.text, linear.data(), linear.size());
      d.textLength = linearLength;
    }
    s.ccStage = 0;
  }
  s.regionReady = 1;
  return symbology;
}

bool RSS_StoreResult(TL_Decoder* decoder, int32_t symbology) {
  TL_Decoder& d = *decoder;
  TRSS_State& s = d.rssState;
  const int32_t index = d.resultCount;
  if (index < 0 || index >= kLinearMaxResults) return false;
  LinearResult& result = d.resultSlots[index];
  if (s.resultCornerCount > 0) L_CopyResultGrades(&d, index);
  result.status = d.summary.status;
  result.symbology = symbology;
  const int32_t length = std::clamp(d.textLength, 0, kLinearTextSize);
  std::memcpy(result.text(), d.text, length);
  result.text()[length] = 0;
  result.length = length;
  L_ResultSymbologyId(result, symbology);

  TL_RegionBlock& block = d.regionBlock;
  TL_Region region;
  static_assert(sizeof region == sizeof s.currentRegion);
  std::memcpy(&region, s.currentRegion, sizeof region);
  block.refRow = region.centreRow, block.refCol = region.centreCol;
  block.dirRow = region.dirRow, block.dirCol = region.dirCol;
  if (s.boxDirection[0] != 0 || s.boxDirection[1] != 0)
    block.dirRow = s.boxDirection[0], block.dirCol = s.boxDirection[1];
  // Scans along a direction some degrees off the code's read rows in part, and their ends
  // then tilt the estimate too: the bars' own edges, as traced, square the box.
  const int32_t estimated[2] = {block.dirRow, block.dirCol};
  retraceSlantedRecords(d, estimated);
  int32_t traced[2];
  if (tracedDirection(s, estimated, traced)) block.dirRow = traced[0], block.dirCol = traced[1];
  block.hitCount = 0;
  for (int32_t i = 0; i < std::min(s.scanCornerCount, kRSSScanRecords); ++i) {
    if (block.hitCount >= kLinearRegionHits) break;
    TL_Point* hit = block.hits[block.hitCount++];
    for (int32_t k = 0; k < 4; ++k)
      hit[k] = {s.scanCorners[i].corners[k][0], s.scanCorners[i].corners[k][1]};
  }
  int32_t box[8];
  L_ResultBoundingBox(&block, box);
  TL_Point quad[4];
  for (int32_t k = 0; k < 4; ++k) {
    quad[k] = {std::clamp(box[2 * k], 0, d.rows - 1), std::clamp(box[2 * k + 1], 0, d.cols - 1)};
    result.corners[2 * k] = quad[k].row;
    result.corners[2 * k + 1] = quad[k].col;
  }
  L_MarkQuadVisited(&d, quad);
  return true;
}

}  // namespace velk::codes

namespace velk::codes {

bool RSS_RegionScan(TL_Decoder* decoder, const TL_Region* region, float step, int32_t k) {
  // Grading stays with the linear symbol's scans.
  int32_t recordSymbology[kRSSScanRecords];
  RegionSweep sw{region, 0, 0, false, false, {}, kRSSGradedScans, recordSymbology, false, false};
  if (!sweepStep(*region, step, &sw.stepCol, &sw.stepRow)) return false;
  return regionScan(*decoder, sw, k);
}

}  // namespace velk::codes
